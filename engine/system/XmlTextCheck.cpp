#include "engine/system/XmlTextCheck.h"

#include <cstring>

namespace
{
bool startsWith (const char* text, size_t length, const char* prefix) noexcept
{
    const auto prefixLength = std::strlen (prefix);
    return length >= prefixLength && std::memcmp (text, prefix, prefixLength) == 0;
}

/** Where `terminator` ends after position `from`, or `length` when it never comes. */
size_t endOf (const char* text, size_t length, size_t from, const char* terminator) noexcept
{
    const auto terminatorLength = std::strlen (terminator);

    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;

    return length;
}

/** The length of the reference at text[0] (which is "&"), or 0 when the reader would not
    consume exactly it.
*/
size_t referenceLength (const char* text, size_t length) noexcept
{
    if (length >= 2 && text[1] == '#')
    {
        const bool hex = length > 2 && (text[2] == 'x' || text[2] == 'X');
        const size_t firstDigit = hex ? 3 : 2;
        const size_t maximumDigits = hex ? 8 : 12;
        auto end = firstDigit;

        while (end < length && end - firstDigit <= maximumDigits
               && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[end]) >= 0
                       : (text[end] >= '0' && text[end] <= '9')))
            ++end;

        const auto digits = end - firstDigit;
        return digits == 0 || digits > maximumDigits || end >= length || text[end] != ';' ? 0 : end + 1;
    }

    // A name: the reader runs to the first ";", so nothing of the markup may lie before it.
    size_t end = 1;

    while (end < length && std::strchr ("<>&;\"' \t\r\n", text[end]) == nullptr)
        ++end;

    return end == 1 || end >= length || text[end] != ';' ? 0 : end + 1;
}
} // namespace

bool XmlTextCheck::allReferencesAreWellFormed (const char* text, size_t length) noexcept
{
    if (text == nullptr)
        return length == 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '&')
            continue;

        const auto referenced = referenceLength (text + i, length - i);

        if (referenced == 0)
            return false;

        i += referenced - 1;
    }

    return true;
}

bool XmlTextCheck::instructionStallsTheReader (const char* text, size_t length, size_t at) noexcept
{
    // What the reader skips before deciding what comes next: white space, comments and
    // instructions (an unterminated one ends the text, which the reader leaves cleanly).
    auto i = at;

    while (i < length)
    {
        if (std::strchr (" \t\r\n", text[i]) != nullptr)
            ++i;
        else if (startsWith (text + i, length - i, "<?"))
            i = endOf (text, length, i + 2, "?>");
        else if (startsWith (text + i, length - i, "<!--"))
            i = endOf (text, length, i + 4, "-->");
        else
            break;
    }

    return i < length && text[i] != '<';
}
