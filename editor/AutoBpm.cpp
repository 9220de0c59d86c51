/*
 * Extracts a tempo from free text or from an Enhance JSON answer, accepting only values that
 * isUsable passes. The text search tries the digits after each keyword, then the digits before
 * "bpm". resolve prefers the answer's own tempo and falls back to the text search.
 */
#include "editor/AutoBpm.h"
#include "engine/system/AsciiText.h"

namespace
{
bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

int digitsAfterKeyword (const juce::String& text, const juce::String& keyword)
{
    const int found = AsciiText::indexOfIgnoreCase (text, keyword);

    if (found < 0)
        return 0;

    int i = found + keyword.length();
    const int length = text.length();

    // Skips whatever lies between the keyword and the first digit, so both "BPM: 128" and "tempo =
    // 90" are read.
    while (i < length && ! isDigit (text[i]))
        ++i;

    int value = 0;

    // At most three digits are read, so "tempo 1200" reads as 120, which isUsable accepts; no
    // digits at all leave 0.
    for (int read = 0; read < 3 && i < length && isDigit (text[i]); ++read, ++i)
        value = value * 10 + (int) (text[i] - '0');

    return value;
}
} // namespace

int AutoBpm::findBpmInText (const juce::String& text)
{
    for (const auto* keyword : { "bpm", "tempo" })
    {
        const int value = digitsAfterKeyword (text, keyword);

        if (isUsable (value))
            return value;
    }

    const int found = AsciiText::indexOfIgnoreCase (text, "bpm");

    // A found index of 0 means "bpm" opens the text, so nothing stands before it to be read.
    if (found <= 0)
        return 0;

    int i = found - 1;

    while (i >= 0 && ! isDigit (text[i]))
        --i;

    const int runEnd = i + 1;

    while (i >= 0 && isDigit (text[i]))
        --i;

    auto digits = text.substring (i + 1, runEnd);

    if (digits.isEmpty())
        return 0;

    // Any number of digits may stand there ("0120 BPM"): leading zeros carry no value, and what
    // is left beyond three digits can only be out of range (and must not overflow an int).
    digits = digits.trimCharactersAtStart ("0");

    if (digits.length() > 3)
        return 0;

    const int value = digits.getIntValue();
    return isUsable (value) ? value : 0;
}

double AutoBpm::resolve (const juce::String& text, const juce::var& enhanceJson)
{
    double bpm = 0.0;

    if (enhanceJson.getDynamicObject() != nullptr)
    {
        // A missing "bpm" counts as 0, which lets the nested finalSpecification value have its
        // turn.
        bpm = enhanceJson.hasProperty ("bpm") ? (double) enhanceJson["bpm"] : 0.0;

        if (bpm <= 0.0 && enhanceJson["finalSpecification"].getDynamicObject() != nullptr)
            bpm = (double) enhanceJson["finalSpecification"]["bpm"];

        if (! isUsable (bpm))
            bpm = findBpmInText (text);
    }
    else
    {
        bpm = findBpmInText (text);
    }

    return isUsable (bpm) ? bpm : 0.0;
}
