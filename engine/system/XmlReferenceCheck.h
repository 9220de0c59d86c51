#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Checks the "&" references of an XML text before the framework's reader sees it.

    That reader takes an unknown "&name" to run up to the next ";" wherever it is, and reads
    a malformed character reference ("&#1<", "&#x<") a few characters too far; either way it
    steps over markup that a check of the text's structure saw (a comment, a character data
    section, a processing instruction), so the two no longer agree on what the text holds. A
    text whose every "&" starts one of the five predefined entities or a complete character
    reference reads the same in both. Without a document type declaration (which the readers
    of outside XML refuse) there are no other entities, and the framework's writer produces
    nothing else.
*/
class XmlReferenceCheck final
{
public:
    /** True when every "&" in the text starts "&amp;", "&lt;", "&gt;", "&quot;", "&apos;"
        (in any case, as the reader takes them), "&#" with 1 to 12 decimal digits and ";", or
        "&#x" with 1 to 8 hexadecimal digits and ";".
    */
    [[nodiscard]] static bool allReferencesAreWellFormed (const char* text, size_t length) noexcept;

    XmlReferenceCheck() = delete;
};
