#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The framework's JSON reader for texts from outside (provider answers, downloaded lists).

    That reader recurses once per bracket, so a text of a few million "[" exhausts the stack of
    whichever thread reads it. These readers refuse such texts before parsing; the limit lies far
    beyond any real answer.
*/
class BoundedJson final
{
public:
    static constexpr int maximumNesting = 256;

    /** False when brackets nest deeper than maximumNesting. Strings are skipped by the reader's
        own rules (double or single quotes, backslash escapes), so brackets hidden in them
        neither count nor hide real ones.
    */
    [[nodiscard]] static bool isNestingParseable (const juce::String& text);

    /** juce::JSON::parse (an object or array); a void var when the text nests too deeply. */
    [[nodiscard]] static juce::var parse (const juce::String& text);

    /** juce::JSON::fromString (any value); a void var when the text nests too deeply. */
    [[nodiscard]] static juce::var fromString (const juce::String& text);

    BoundedJson() = delete;
};
