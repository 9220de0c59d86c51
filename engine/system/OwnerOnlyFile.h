#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Files that may hold secrets: written so that only the owner can read them, and replaced
    in one step so that a crash or a full disk never leaves a half-written file behind.
*/
class OwnerOnlyFile final
{
public:
    /** Writes the bytes to a new owner-only (0600) file in the target's folder and renames it
        over the target. The target's folder is created when missing. On any failure the old
        target is left as it was, no temporary file remains, and the result is false; when
        problem is given it then says what failed, naming the path and the system's reason.
    */
    static bool write (const juce::File& target, const void* data, size_t numBytes, juce::String* problem = nullptr);

    /** The same for a text, written as UTF-8 without a byte-order mark. */
    static bool writeText (const juce::File& target, const juce::String& text, juce::String* problem = nullptr);

    /** Creates the folder with its parents. False when that fails; problem then names the
        folder and the reason.
    */
    static bool createFolder (const juce::File& folder, juce::String* problem = nullptr);

    /** True when the file is a regular file of the current user that neither its group nor
        anyone else may read or write. Files that steer secrets are only trusted in this form.
    */
    [[nodiscard]] static bool isOwnerOnly (const juce::File& file);

    OwnerOnlyFile() = delete;
};
