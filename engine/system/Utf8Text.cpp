/*
 * Checks and decodes UTF-8 by the strict per-sequence rules of validSequenceLength. isValid walks
 * the bytes one whole sequence at a time. fromBytes passes valid input straight through and
 * otherwise replaces each byte that starts no valid sequence with U+FFFD. loadFile reads a
 * size-limited file and drops a leading byte order mark.
 */
#include "engine/system/Utf8Text.h"

#include <cstring>

namespace
{
/** The length of the well-formed sequence at the start of the bytes, or 0 when it is
    malformed (the rules of RFC 3629 / Unicode table 3-7).
*/
size_t validSequenceLength (const unsigned char* p, size_t available) noexcept
{
    const auto lead = p[0];

    // A zero byte counts as malformed, so bytes with an embedded NUL fail isValid, and fromBytes
    // replaces the NUL.
    if (lead == 0)
        return 0;

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    // Only some lead bytes narrow this range. For example, E0 needs A0 to BF, so the overlong E0
    // 80 80 is rejected.
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    // C0 and C1 could only begin overlong two-byte forms, so two-byte leads start at C2.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
    {
        length = 3;
        low = 0xa0;
    }
    else if (lead == 0xed)
    {
        length = 3;
        high = 0x9f; // no surrogate halves
    }
    else if (lead >= 0xe1 && lead <= 0xef)
        length = 3;
    else if (lead == 0xf0)
    {
        length = 4;
        low = 0x90;
    }
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else if (lead == 0xf4)
    {
        length = 4;
        high = 0x8f; // nothing beyond U+10FFFF
    }
    else
        return 0;

    // The length is checked before p[1] is read, so a sequence cut off at the end of the data
    // gives 0 rather than a read past it.
    if (available < length || p[1] < low || p[1] > high)
        return 0;

    // The bytes after the second only need the 10xxxxxx continuation form.
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return length;
}
} // namespace

bool Utf8Text::isValid (const void* data, size_t numBytes) noexcept
{
    if (numBytes == 0)
        return true;

    if (data == nullptr)
        return false;

    const auto* p = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = validSequenceLength (p + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

bool Utf8Text::isValid (const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    return isValid (raw, std::strlen (raw));
}

juce::String Utf8Text::fromBytes (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    // The length is clamped to int, the type String::fromUTF8 takes.
    if (isValid (data, numBytes))
        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));

    static constexpr unsigned char replacement[] = { 0xef, 0xbf, 0xbd };
    const auto* p = static_cast<const unsigned char*> (data);
    juce::MemoryOutputStream repaired (numBytes + 16);

    for (size_t i = 0; i < numBytes;)
    {
        if (const auto length = validSequenceLength (p + i, numBytes - i); length > 0)
        {
            repaired.write (p + i, length);
            i += length;
        }
        else
        {
            repaired.write (replacement, sizeof (replacement));
            // Moving on by a single byte keeps the next valid sequence. For example, E2 41 is too
            // short for E2's three bytes, so it gives U+FFFD followed by 'A'.
            ++i;
        }
    }

    return juce::String::fromUTF8 (static_cast<const char*> (repaired.getData()), (int) juce::jmin (repaired.getDataSize(), (size_t) std::numeric_limits<int>::max()));
}

juce::String Utf8Text::fromBytes (const juce::MemoryBlock& block)
{
    return fromBytes (block.getData(), block.getSize());
}

juce::String Utf8Text::loadFile (const juce::File& file, juce::int64 maximumBytes)
{
    // The size is checked again after loading, since the file may have grown in between.
    if (! file.existsAsFile() || file.getSize() > maximumBytes)
        return {};

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block) || (juce::int64) block.getSize() > maximumBytes)
        return {};

    // A byte order mark some editors write is not part of the text.
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    if (block.getSize() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return fromBytes (bytes + 3, block.getSize() - 3);

    return fromBytes (block);
}
