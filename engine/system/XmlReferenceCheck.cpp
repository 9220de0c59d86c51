/*
 * Scans a byte range for "&" and measures the reference that starts at each one with
 * referenceLength. The scan jumps over every reference it accepts and returns false at the first
 * "&" that starts none.
 */
#include "engine/system/XmlReferenceCheck.h"

#include <cstring>

namespace
{
/** The length of the reference at text[0] (which is "&"), or 0 when it is not one the
    framework's reader consumes exactly.
*/
size_t referenceLength (const char* text, size_t length) noexcept
{
    for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
    {
        const auto nameLength = std::strlen (name);

        // The test length > nameLength needs the "&" and the whole name to lie inside the text,
        // and the compare ignores letter case, so "&AMP;" is measured as 5.
        if (length > nameLength && juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (text + 1), juce::CharPointer_ASCII (name), (int) nameLength) == 0)
            return 1 + nameLength;
    }

    if (length < 2 || text[1] != '#')
        return 0;

    const bool hex = length > 2 && (text[2] == 'x' || text[2] == 'X');
    const size_t firstDigit = hex ? 3 : 2;
    const size_t maximumDigits = hex ? 8 : 12;
    auto end = firstDigit;

    // The bound lets in one digit beyond the maximum so the check below can tell a run that is too
    // long: thirteen decimal digits stop here with digits 13 and give 0.
    while (end < length && end - firstDigit <= maximumDigits
           && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[end]) >= 0
                   : (text[end] >= '0' && text[end] <= '9')))
        ++end;

    const auto digits = end - firstDigit;

    if (digits == 0 || digits > maximumDigits || end >= length || text[end] != ';')
        return 0;

    return end + 1;
}
} // namespace

bool XmlReferenceCheck::allReferencesAreWellFormed (const char* text, size_t length) noexcept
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

        // Lands on the reference's ";", so the loop's ++i resumes just after it.
        i += referenced - 1;
    }

    return true;
}
