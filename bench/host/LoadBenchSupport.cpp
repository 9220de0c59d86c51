#include "LoadBenchSupport.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace nuvel::bench
{
namespace
{
juce::File soundsFolder()
{
    // Where the plug-in looks under the fresh home this program sets up: the plug-in honours
    // XDG_CONFIG_HOME, which the framework's own application-data folder does not.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto appData = configHome.startsWithChar ('/') ? juce::File (configHome)
                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return appData.getChildFile ("Tovrin/Nuvel/Sounds");
}

/** A quarter of a second of a 16-bit stereo 44.1 kHz sine as a WAV file (the host program has
    no audio-format module of its own).
*/
juce::MemoryBlock makeShortStereoWav()
{
    constexpr int frames = 11025;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * 4);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (frames * 4);

    for (int i = 0; i < frames; ++i)
    {
        const auto sample = (short) (9000.0 * std::sin (i * 0.05));
        out.writeShort (sample);
        out.writeShort (sample);
    }

    return out.getMemoryBlock();
}

} // namespace

void ensurePackages (int count)
{
    auto sounds = soundsFolder();
    if (sounds.findChildFiles (juce::File::findDirectories, false, "Package_*").size() == count)
        return;

    sounds.deleteRecursively();
    const auto wavBytes = makeShortStereoWav();

    for (int package = 1; package <= count; ++package)
    {
        for (int type = 0; type < 27; ++type)
        {
            for (int variant = 0; variant < 5; ++variant)
            {
                auto file = sounds.getChildFile ("Package_" + juce::String (package))
                                .getChildFile ("Type " + juce::String (type))
                                .getChildFile ("Variant " + juce::String (variant))
                                .getChildFile ("sound_" + juce::String (type) + "_" + juce::String (variant) + ".wav");
                file.getParentDirectory().createDirectory();
                file.replaceWithData (wavBytes.getData(), wavBytes.getSize());
            }
        }
    }
}

} // namespace nuvel::bench
