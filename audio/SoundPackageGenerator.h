#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace tovrin::audio
{
struct SoundRenderSpec;

//==============================================================================
/** Writes one complete package of 135 generated sounds ("Package_N/<Type>/<Variant>/<file>")
    into the first writable of the given sounds folder and the documents sounds folder.

    @param soundsFolder  the preferred sounds folder
    @param message       receives the summary on success and the reason on failure
    @param seed          the package seed; 0 lets the clock choose one
    @param variety       0..100, handed to every sound unchanged
    @param format        1 writes Ogg Vorbis, every other value WAV
    @returns true when all sounds were written

    Several processes (the standalone program and plug-ins) share the sounds folder, so the
    package name is claimed under a lock that spans processes: two runs never share a folder.

    A package is complete or not there: it is written into a hidden unfinished folder
    (".Package_N.partial", which the sound scan skips) and moved into place in one step once
    every sound is written. A run that fails or is stopped removes its unfinished folder; one
    left by a killed process is removed by a later run once it has stood untouched for ten
    minutes.
*/
bool generateSoundPackage (const juce::File& soundsFolder, juce::String& message, int seed, int variety, int format);

/** Renders one package sound into the buffer; false when it could not be rendered. */
using PackageSoundRenderer = std::function<bool (const SoundRenderSpec&, juce::AudioBuffer<float>&)>;

/** generateSoundPackage with the rendering step supplied by the caller, for callers that
    need to time or shorten the rendering.
*/
bool generateSoundPackageWith (const juce::File& soundsFolder,
                               juce::String& message,
                               int seed,
                               int variety,
                               int format,
                               const PackageSoundRenderer& render);

/** "Package_" (in any letter case) followed by one or more decimal digits. */
[[nodiscard]] bool isPackageFolderName (const juce::String& name);

/** The folder in which a package is written until it is complete (".Package_N.partial"). */
[[nodiscard]] bool isUnfinishedPackageFolder (const juce::File& folder);

/** The same by the folder's name alone, for walks that hold no full path. */
[[nodiscard]] bool isUnfinishedPackageFolderName (const juce::String& name);

/** A package folder holding fewer sound files than a package has: what an interrupted run of
    an earlier version left behind. Any other folder is not an incomplete package.
*/
[[nodiscard]] bool isIncompletePackage (const juce::File& packageFolder);

/** The seed of one package sound: the package seed plus a hash of the sound's file name,
    in wrapping 32-bit arithmetic.
*/
[[nodiscard]] int getPackageSoundSeed (int packageSeed, const juce::String& fileName) noexcept;

} // namespace tovrin::audio
