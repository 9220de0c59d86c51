// A sound file in a sounds folder, described as the sound browser describes the selected sound
// (the root note read from the WAV chunks or the Ogg comments).

#include "FuzzTarget.h"

#include "presets/SoundMetadata.h"

#include <cstring>

NUVEL_FUZZ_TARGET (SoundRootNote)
{
    // The browser lists sounds by extension; the reader is chosen by it too.
    const bool looksLikeOgg = size >= 4 && std::memcmp (data, "OggS", 4) == 0;
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (looksLikeOgg ? "fuzz-sound.ogg" : "fuzz-sound.wav");

    if (! file.replaceWithData (data, size))
        return;

    const auto note = tovrin::presets::readRootNote (file);
    nuvel::fuzz::requireThat (note >= -1 && note <= 127, "the root note is a MIDI note or none");
    nuvel::fuzz::requireThat (tovrin::presets::describeRootNote (file).startsWith ("Root: "), "the description names the root note");
}
