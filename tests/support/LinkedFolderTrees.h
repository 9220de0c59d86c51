#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace nuvel::test
{
/** Writes a short silent mono WAV; false when it could not be written. */
inline bool writeShortWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0) };

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> silence (1, 441);
    silence.clear();
    return writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}

/** Makes parent/L/d1 ... dN, each folder holding one sound "sK.wav" and links "lJ" to each of
    the other folders: a walk that keeps out only the links back up its current path takes N!
    paths through them. Returns the folder L, or none when something could not be made.
*/
inline juce::File makeLinkedFolders (const juce::File& parent, int count)
{
    const auto linked = parent.getChildFile ("L");

    if (! linked.createDirectory().wasOk())
        return {};

    for (int k = 1; k <= count; ++k)
    {
        const auto folder = linked.getChildFile ("d" + juce::String (k));

        if (! folder.createDirectory().wasOk() || ! writeShortWav (folder.getChildFile ("s" + juce::String (k) + ".wav")))
            return {};
    }

    for (int k = 1; k <= count; ++k)
        for (int j = 1; j <= count; ++j)
            if (j != k
                && ::symlink (linked.getChildFile ("d" + juce::String (j)).getFullPathName().toRawUTF8(),
                              linked.getChildFile ("d" + juce::String (k) + "/l" + juce::String (j)).getFullPathName().toRawUTF8())
                       != 0)
                return {};

    return linked;
}

/** Makes a tree of folders below top: fanOut folders in top, fanOut in each of those, and so
    on for the given number of levels, with one sound in every folder of the last level but one
    ("x.wav"). Returns the number of folders made (top not counted), or -1 when one failed.
*/
inline int makeFolderTree (const juce::File& top, int fanOut, int levels)
{
    if (! top.isDirectory() && ! top.createDirectory().wasOk())
        return -1;

    int made = 0;

    // One level at a time, by path, as File::createDirectory looks at every level above.
    std::vector<std::string> current { top.getFullPathName().toStdString() };

    for (int level = 0; level < levels; ++level)
    {
        std::vector<std::string> next;

        for (const auto& folder : current)
        {
            if (level == levels - 1 && ! writeShortWav (juce::File (juce::String::fromUTF8 ((folder + "/x.wav").c_str()))))
                return -1;

            for (int i = 0; i < fanOut; ++i)
            {
                next.push_back (folder + "/t" + std::to_string (i));

                if (::mkdir (next.back().c_str(), 0755) != 0)
                    return -1;

                ++made;
            }
        }

        current.swap (next);
    }

    return made;
}
} // namespace nuvel::test
