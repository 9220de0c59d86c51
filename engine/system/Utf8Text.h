#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The one place where bytes from outside become text.

    juce::String and every reader built on it (JSON, XML, the character pointers) assume
    valid UTF-8: a stray lead byte makes them step over the end of the buffer. Every text
    that arrives from outside the program (provider answers and error bodies, model lists,
    catalogue files, host state, preset XML, demo scripts) passes through here first, and is
    either refused (isValid) or repaired (fromBytes) before any reader sees it.
*/
class Utf8Text final
{
public:
    /** True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
        over-long forms, no surrogate halves, nothing beyond U+10FFFF. Zero bytes count as
        invalid, because a juce::String would silently end there.
    */
    [[nodiscard]] static bool isValid (const void* data, size_t numBytes) noexcept;

    /** The same check on the bytes a juce::String holds (up to its terminating zero). */
    [[nodiscard]] static bool isValid (const juce::String& text) noexcept;

    /** The bytes as text, each malformed sequence (and each zero byte) replaced by U+FFFD.
        Valid input comes back unchanged.
    */
    [[nodiscard]] static juce::String fromBytes (const void* data, size_t numBytes);

    /** fromBytes on the whole block. */
    [[nodiscard]] static juce::String fromBytes (const juce::MemoryBlock& block);

    /** A file's whole content through fromBytes; an empty text when it cannot be read or is
        larger than maximumBytes.
    */
    [[nodiscard]] static juce::String loadFile (const juce::File& file, juce::int64 maximumBytes);

    Utf8Text() = delete;
};
