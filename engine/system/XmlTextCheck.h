#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Checks for the texts on which the framework's XML reader goes wrong, for the readers of
    outside XML to refuse before that reader sees them, and a reader of plain XML for texts
    that reader would take too long over.

    - The reader takes "&name" to run up to the next ";" wherever it is, and reads a malformed
      character reference ("&#1<", "&#x<") a few characters too far; either way it steps over
      markup that a check of the text's structure saw (a comment, a character data section, a
      processing instruction), so the two no longer agree on what the text holds.
    - Inside an element, the reader steps over a processing instruction to look for the next
      child, finds character data, steps back before the instruction to read that text, stops
      at the instruction again, and never moves on.
*/
class XmlTextCheck final
{
public:
    /** True when every "&" in the text starts "&#" with 1 to 12 decimal digits and ";", "&#x"
        with 1 to 8 hexadecimal digits and ";", or a name and ";" (the five predefined
        entities; any other name reads as itself, since the readers refuse document types).
    */
    [[nodiscard]] static bool allReferencesAreWellFormed (const char* text, size_t length) noexcept;

    /** True when some "<?" in the text, wherever it stands (the reader's idea of where an
        element, a comment or a value ends can differ from any check's after an error it
        carries on from), is followed by character data after the white space, comments and
        instructions the reader skips, or when a comment it would skip holds a "<?". The
        framework's writer produces neither; an XML declaration before the root passes.
    */
    [[nodiscard]] static bool anyInstructionStallsTheReader (const char* text, size_t length) noexcept;

    /** Ok when the text is one element in plain XML that the framework's reader reads exactly
        as written: an optional prolog (white space, comments, instructions), the element, then
        only white space, comments and instructions. Names are ASCII, attribute values quoted,
        every "&" a complete reference (see allReferencesAreWellFormed), close tags match,
        no document type, no instruction before text (see anyInstructionStallsTheReader), and
        elements nest at most @p maximumDepth deep. Anything else fails with the reason.

        Only such a text can be measured without the reader: after an error the reader carries
        on from wherever it stopped, which no check can follow, and it recurses once per level.
    */
    [[nodiscard]] static juce::Result checkPlainXml (const char* text, size_t length, int maximumDepth);

    /** More names than this (elements and attributes together) and readPlainXml refuses the
        text: each new name goes into the framework's pool of names, which grows by an insert
        into one sorted array.
    */
    static constexpr int maximumNamesRead = 4096;

    /** Reads a text that checkPlainXml passes into its elements and their attributes, in time
        linear in the text's length: the framework's reader grows a value by a new allocation
        per reference, so a value with a million "&quot;" in it takes minutes.

        References read as that reader reads them: the five predefined entities in any letter
        case, character references (nothing for &#0;, U+FFFD for a code that is no character,
        where that reader would write bytes that are no UTF-8), any other name as itself. Of two
        attributes with one name the first counts. Character data, comments and instructions
        are left out. Null, with the reason, for any text checkPlainXml refuses and for one
        with more than maximumNamesRead names.
    */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> readPlainXml (const char* text, size_t length, int maximumDepth,
                                                                         juce::String& whyRefused);

    /** A value tree reads an attribute named "base64:..." whose value holds a "." as binary
        data of the size claimed before the "." and allocates that much whatever follows: a
        claim of "2000000000" or "-1" takes the program down. True when every such claim in the
        element and its children is one the characters after it can fill.
    */
    [[nodiscard]] static bool binaryValuesFitTheirData (const juce::XmlElement& element);

    XmlTextCheck() = delete;
};
