#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The one folding for text a user searches or sorts (model names, preset and sound names):
    the query and what it is matched against go through the same fold.

    Each character is taken to its upper case and that to its lower case by the Unicode rules
    of the fixed "C.UTF-8" locale, never the process locale, so "GEMINI" finds "gemini" and
    "ÄRGER" finds "ärger" under every user's locale, and "İstanbul" finds "İstanbul" under a
    Turkish one too. Where that locale is missing, only A-Z fold (AsciiText) and every other
    character must match exactly.
*/
class TextFolding final
{
public:
    [[nodiscard]] static juce::juce_wchar fold (juce::juce_wchar c) noexcept;

    /** The text with every character folded. */
    [[nodiscard]] static juce::String fold (const juce::String& text);

    /** True when the folded text contains the folded part. */
    [[nodiscard]] static bool contains (const juce::String& text, const juce::String& part);

    /** Negative, zero or positive as a sorts before, with or after b once both are folded
        (folded letters compared as capitals, as the framework's compareIgnoreCase orders
        ASCII names).
    */
    [[nodiscard]] static int compare (const juce::String& a, const juce::String& b);

    TextFolding() = delete;
};
