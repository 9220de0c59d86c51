#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::presets
{
//==============================================================================
/** What the library records about a sound file, taken from its place below the sounds folder
    (optionally described by a "package.txt" mapping).
*/
struct SoundMetadata
{
    juce::String name, author, type, style, package;
    juce::StringArray tags;
};

/** Reads a sound's metadata from its folder path below the sounds folder. */
[[nodiscard]] SoundMetadata readSoundMetadata (const juce::File& soundsFolder, const juce::File& file);

/** The entries of the line after the first "##MAPPING" line of a "package.txt" (trimmed, empty
    ones dropped), or an empty list.
*/
[[nodiscard]] juce::StringArray readPackageMapping (const juce::File& packageTxt);

/** "Root: " + the root note stored in the file (WAV sampler chunk, Ogg "RootNote=" comment) or
    "n/a", three blanks and the file name.
*/
[[nodiscard]] juce::String describeRootNote (const juce::File& soundFile);

/** The stored root note (0..127) of a WAV or Ogg file, or -1. Reads a bounded number of bytes. */
[[nodiscard]] int readRootNote (const juce::File& soundFile);

} // namespace tovrin::presets
