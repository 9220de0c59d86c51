#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tovrin::audio
{
//==============================================================================
/** One row of the package front's own sound-type table: how a sound type's folder is
    named and which preview defaults a file of that type gets.
*/
struct PackageSoundType
{
    juce::String id;
    juce::String displayName;
    int typeId = 0;
    int rootNote = 60;
    double attackSeconds = 0.0;
    double releaseSeconds = 0.0;
};

/** One row of the package front's own variant table. */
struct PackageVariant
{
    int variantId = 0;
    juce::String name;
    juce::String displayName;
};

/** The 27 package sound types, row index = typeId. */
[[nodiscard]] const std::vector<PackageSoundType>& packageSoundTypeTable();

/** The 5 package variants, row index = variantId. */
[[nodiscard]] const std::vector<PackageVariant>& packageVariantTable();

//==============================================================================
/** Creates a folder with all its missing parents; true when it exists afterwards.

    Unlike File::createDirectory this does not fail when another thread or process creates
    some of the same folders at the same moment (two package runs on a fresh data folder).
*/
bool createFolderChain (const juce::File& folder);

/** The folder "Sounds" inside the product's data folder. Not created here. */
[[nodiscard]] juce::File getSoundsDirectory();

/** The folder "Nuvel/Sounds" inside the user's documents folder. Not created here. */
[[nodiscard]] juce::File getDocumentsSoundsDirectory();

/** The folders the preview sound library scans: the sounds folder, then the documents
    sounds folder.
*/
[[nodiscard]] juce::Array<juce::File> getPreviewSoundFolders();

/** The name under which the preview sound library lists a sound file: "Taiko Drum Reverbed 3"
    for Package_3/Taiko Drum/Reverbed/taiko_reverbed.wav, else the file's base name.
*/
[[nodiscard]] juce::String getSoundDisplayName (const juce::File& file);

/** True for the sound types that are struck rather than held: Taiko Drum, Shaker,
    Percussion, Konga, Electronic Drums and Synthwave Drums.
*/
[[nodiscard]] bool isPercussiveSoundType (int typeId) noexcept;

/** True for a sound file that a sustain loop must never hold: one named like a package sound
    of a percussive type ("konga_delayed.wav"), or lying below a folder named after such a type
    ("Percussion", "Electronic Drums", ...), ignoring case.
*/
[[nodiscard]] bool isPercussiveSound (const juce::File& file);

/** Looks up the preview defaults of a file named like a package sound ("taiko_normal").
    On a match the three values are set and true is returned; otherwise they are left alone.
*/
bool lookupSoundDefaults (const juce::String& baseName, int& rootNote, double& attackSeconds, double& releaseSeconds);

} // namespace tovrin::audio
