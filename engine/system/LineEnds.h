#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Line-end conversion, in one pass, for the text files the program writes and reads back and
    for text pasted or shown in its fields.

    juce::String::replace copies the whole text for every match it replaces, so a log or
    diagnostics text of tens of thousands of lines took minutes to convert, and a long paste
    with CR LF line ends held the window. These work on the UTF-8 bytes instead: CR and LF
    never occur inside a multi-byte sequence.
*/
class LineEnds final
{
public:
    /** Writes the text with every LF as CR LF; a CR LF pair already in the text stays one pair
        and a lone CR stays as it is. False when the stream refused a write.
    */
    static bool writeWindows (juce::OutputStream& out, const juce::String& text);

    /** Writes the text with a CR put in front of every LF, also one that already follows a CR. */
    static bool writeCrBeforeEveryLf (juce::OutputStream& out, const juce::String& text);

    /** Every CR LF pair as a single LF; a lone CR stays. The text itself where it holds no pair. */
    [[nodiscard]] static juce::String withoutCrLfPairs (const juce::String& text);

    /** Every line end, a CR LF pair, a lone CR or an LF, as one LF. The text itself where it
        holds no CR.
    */
    [[nodiscard]] static juce::String withEveryLineEndAsLf (const juce::String& text);

    /** Every CR LF pair as one space, and every other CR or LF as a space: the text as one
        paragraph. The text itself where it holds neither.
    */
    [[nodiscard]] static juce::String withLineEndsAsSpaces (const juce::String& text);

    LineEnds() = delete;
};
