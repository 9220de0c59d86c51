#include "engine/system/XmlTextCheck.h"

#include <cstring>

namespace
{
/** The white space the reader skips, as far as it matters here (others count as text). */
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith (const char* text, size_t length, const char* prefix) noexcept
{
    const auto prefixLength = std::strlen (prefix);
    return length >= prefixLength && std::memcmp (text, prefix, prefixLength) == 0;
}

/** Where `terminator` ends at or after position `from`, or past `length` when it never comes. */
size_t endOf (const char* text, size_t length, size_t from, const char* terminator) noexcept
{
    const auto terminatorLength = std::strlen (terminator);

    for (auto i = from; i + terminatorLength <= length; ++i)
        if (std::memcmp (text + i, terminator, terminatorLength) == 0)
            return i + terminatorLength;

    return length + 1;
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

    while (end < length && text[end] != 0 && std::strchr ("<>&;\"' \t\r\n", text[end]) == nullptr)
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

bool XmlTextCheck::anyInstructionStallsTheReader (const char* text, size_t length) noexcept
{
    if (text == nullptr)
        return false;

    for (size_t i = 0; i + 1 < length;)
    {
        if (text[i] != '<' || text[i + 1] != '?')
        {
            ++i;
            continue;
        }

        // Where the reader's skipping from this instruction stops. Instructions met on the
        // way (and any "<?" inside them) end where this one does, so they stop there too.
        auto p = i;

        for (;;)
        {
            if (p < length && isSpace (text[p]))
            {
                ++p;
            }
            else if (startsWith (text + p, length - p, "<?"))
            {
                p = endOf (text, length, p + 2, "?>");

                // Unterminated: the reader runs out of text here, and every later "<?" lies
                // in this instruction, unterminated too.
                if (p > length)
                    return false;
            }
            else if (startsWith (text + p, length - p, "<!--"))
            {
                const auto end = juce::jmin (length, endOf (text, length, p + 4, "-->"));

                if (endOf (text, end, p + 4, "<?") <= end)
                    return true;

                p = end;
            }
            else
            {
                break;
            }
        }

        if (p < length && text[p] != '<')
            return true;

        i = p;
    }

    return false;
}
