#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Case rules for what the program itself names: identifiers, keys, environment variable
    names, protocol words, header names, file names and extensions.

    The framework's case functions (toUpperCase, toLowerCase and every ...IgnoreCase) and the
    C library's tolower/toupper follow the process locale, and a host sets the user's locale
    before it loads the plug-in: under a Turkish locale "i" becomes "İ" and "I" becomes "ı", so
    "openai" turns into "OPENAİ" and ".MID" no longer ends with ".mid". These map only A-Z and
    a-z, and compare every other character exactly, whatever the locale.

    Text the user searches through is folded by TextFolding instead.
*/
class AsciiText final
{
public:
    //==============================================================================
    [[nodiscard]] static constexpr juce::juce_wchar toLowerCase (juce::juce_wchar c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }

    [[nodiscard]] static constexpr juce::juce_wchar toUpperCase (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    }

    /** The text with A-Z as a-z; every other character as it is. */
    [[nodiscard]] static juce::String toLowerCase (const juce::String& text);

    /** The text with a-z as A-Z; every other character as it is. */
    [[nodiscard]] static juce::String toUpperCase (const juce::String& text);

    //==============================================================================
    [[nodiscard]] static bool equalsIgnoreCase (const juce::String& a, const juce::String& b);
    [[nodiscard]] static bool startsWithIgnoreCase (const juce::String& text, const juce::String& start);
    [[nodiscard]] static bool endsWithIgnoreCase (const juce::String& text, const juce::String& end);
    [[nodiscard]] static bool containsIgnoreCase (const juce::String& text, const juce::String& part);

    /** The character index of the first match, or -1. */
    [[nodiscard]] static int indexOfIgnoreCase (const juce::String& text, const juce::String& part);

    /** Negative, zero or positive as a sorts before, with or after b, A-Z taken as a-z. */
    [[nodiscard]] static int compareIgnoreCase (const juce::String& a, const juce::String& b);

    /** The index of the first entry equal to the text (A-Z taken as a-z), or -1. */
    [[nodiscard]] static int indexOfIgnoreCase (const juce::StringArray& entries, const juce::String& text);

    /** juce::File::hasFileExtension by these rules: true when the file's extension is one of
        the ";"-separated extensions, each given with or without its dot (".wav;ogg").
    */
    [[nodiscard]] static bool hasFileExtension (const juce::File& file, const juce::String& extensions);

    AsciiText() = delete;
};
