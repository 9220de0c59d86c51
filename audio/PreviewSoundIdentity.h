#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tovrin::audio
{
//==============================================================================
/** A preview sound named by what it is: which of the sounds folders holds it and its path
    below that folder, with "/" separators.

    A position in the sound list names another sound as soon as a sound is added or removed
    before it; the folder is named by its role ("data" for the data folder's Sounds, "documents"
    for the one in the documents folder) rather than by its path, so the name still holds once
    the data folder has moved.
*/
struct PreviewSoundIdentity
{
    juce::String folder;       ///< "data" or "documents"
    juce::String relativePath; ///< below that folder, "/" separators

    /** The state keys the identity is kept under, beside "previewPreset". */
    static const juce::Identifier folderKey;
    static const juce::Identifier pathKey;

    [[nodiscard]] bool isEmpty() const noexcept { return folder.isEmpty() && relativePath.isEmpty(); }

    /** The identity of a sound in one of the folders (in the order getPreviewSoundFolders gives
        them); empty when none of them holds it.
    */
    [[nodiscard]] static PreviewSoundIdentity of (const juce::File& sound, const juce::Array<juce::File>& soundsFolders);

    /** The file the identity names, or none when it names no folder or leads out of its
        folder (a state is outside input).
    */
    [[nodiscard]] juce::File resolve (const juce::Array<juce::File>& soundsFolders) const;

    /** What a state holds; empty when it holds no identity (older states). */
    [[nodiscard]] static PreviewSoundIdentity readFrom (const juce::ValueTree& state);

    /** Writes both keys; an empty identity removes them. */
    void writeTo (juce::ValueTree& state) const;

    [[nodiscard]] bool operator== (const PreviewSoundIdentity& other) const noexcept;
    [[nodiscard]] bool operator!= (const PreviewSoundIdentity& other) const noexcept { return ! operator== (other); }
};

} // namespace tovrin::audio
