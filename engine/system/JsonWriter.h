#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The framework's JSON writer for texts that leave the program (request bodies, texts a
    model reads as JSON).

    The framework writes the control character BEL (U+0007) as "\a", an escape JSON does not
    have: a strict reader, as every provider runs, refuses the whole text. Every other control
    character it already writes as JSON requires ("\b", "\f", "\n", "\r", "\t" or "\u00XX").
*/
class JsonWriter final
{
public:
    /** juce::JSON::toString with every control character escaped as JSON allows. */
    [[nodiscard]] static juce::String toString (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces = 15);

    /** A text written by the framework's JSON writer, with its "\a" escapes written as
        "\u0007". An escaped backslash followed by "a" ("\\a") is left as it is.
    */
    [[nodiscard]] static juce::String escapeForJson (const juce::String& frameworkJson);

    JsonWriter() = delete;
};
