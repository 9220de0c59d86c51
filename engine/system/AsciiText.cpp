/*
 * Maps and compares only the 26 ASCII letters, leaving every other character as it is, so results
 * do not depend on the process locale. The text mappers look for a first letter that would change
 * and return the argument itself when there is none. The comparisons fold each character to upper
 * case one at a time through compareFolded, which the equality, prefix, suffix and ordering checks
 * share.
 */
#include "AsciiText.h"

namespace
{
template <typename Mapping>
juce::String mapped (const juce::String& text, Mapping map)
{
    // Only ASCII letters change, so a text without one needs no copy.
    auto p = text.getCharPointer();
    bool changes = false;

    // Stops at the first character the mapping changes; a text of digits and punctuation is
    // scanned to its end and returned as given.
    while (! p.isEmpty() && ! changes)
    {
        const auto c = p.getAndAdvance();
        changes = map (c) != c;
    }

    if (! changes)
        return text;

    juce::String result;
    // ASCII letters map to ASCII letters, so the result has exactly the input's UTF-8 byte count.
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto q = text.getCharPointer(); ! q.isEmpty();)
        result += map (q.getAndAdvance());

    return result;
}

/** Compares up to maxChars characters (all of them when negative), a-z taken as A-Z: the
    order the framework's compareIgnoreCase gives under the "C" locale, as the standalone has it. */
int compareFolded (juce::String::CharPointerType a, juce::String::CharPointerType b, int maxChars)
{
    // A negative maxChars compares until a difference or the terminator; otherwise at most
    // maxChars characters are compared.
    for (int n = 0; maxChars < 0 || n < maxChars; ++n)
    {
        // Folding to upper case decides the order against non-letters: "aB" sorts before "a_"
        // because 'B' is below '_'.
        const auto ca = AsciiText::toUpperCase (a.getAndAdvance());
        const auto cb = AsciiText::toUpperCase (b.getAndAdvance());

        if (ca != cb)
            return ca < cb ? -1 : 1;

        // Both characters are equal here, so a zero means both texts ended together.
        if (ca == 0)
            return 0;
    }

    return 0;
}
} // namespace

//==============================================================================
juce::String AsciiText::toLowerCase (const juce::String& text)
{
    return mapped (text, [] (juce::juce_wchar c) { return toLowerCase (c); });
}

juce::String AsciiText::toUpperCase (const juce::String& text)
{
    return mapped (text, [] (juce::juce_wchar c) { return toUpperCase (c); });
}

//==============================================================================
bool AsciiText::equalsIgnoreCase (const juce::String& a, const juce::String& b)
{
    return compareFolded (a.getCharPointer(), b.getCharPointer(), -1) == 0;
}

bool AsciiText::startsWithIgnoreCase (const juce::String& text, const juce::String& start)
{
    const auto length = start.length();
    // A text shorter than the prefix cannot start with it; checking the length first spares the
    // comparison.
    return text.length() >= length && compareFolded (text.getCharPointer(), start.getCharPointer(), length) == 0;
}

bool AsciiText::endsWithIgnoreCase (const juce::String& text, const juce::String& end)
{
    const auto length = end.length(), textLength = text.length();
    // The length check keeps the offset non-negative; for "song.MID" and ".mid" the comparison
    // starts at character 4.
    return textLength >= length && compareFolded ((text.getCharPointer() + (textLength - length)), end.getCharPointer(), length) == 0;
}

bool AsciiText::containsIgnoreCase (const juce::String& text, const juce::String& part)
{
    return indexOfIgnoreCase (text, part) >= 0;
}

int AsciiText::indexOfIgnoreCase (const juce::String& text, const juce::String& part)
{
    // One character stays one character, so an index in the mapped text is one in the text.
    return toLowerCase (text).indexOf (toLowerCase (part));
}

int AsciiText::compareIgnoreCase (const juce::String& a, const juce::String& b)
{
    return compareFolded (a.getCharPointer(), b.getCharPointer(), -1);
}

// Linear scan; with duplicate entries the lowest index wins.
int AsciiText::indexOfIgnoreCase (const juce::StringArray& entries, const juce::String& text)
{
    for (int i = 0; i < entries.size(); ++i)
        if (equalsIgnoreCase (entries[i], text))
            return i;

    return -1;
}

bool AsciiText::hasFileExtension (const juce::File& file, const juce::String& extensions)
{
    // The extension includes its dot, ".WAV" for "take.WAV", so a listed extension gets a dot
    // added where it has none.
    const auto own = file.getFileExtension();

    // A file without an extension never matches, whatever the list holds.
    if (own.isEmpty())
        return false;

    for (auto extension : juce::StringArray::fromTokens (extensions, ";", {}))
    {
        // Tokens are trimmed and empty ones skipped, so " wav ; ;ogg" lists "wav" and "ogg".
        extension = extension.trim();

        if (extension.isNotEmpty() && equalsIgnoreCase (own, extension.startsWithChar ('.') ? extension : "." + extension))
            return true;
    }

    return false;
}
