/*
 * Reads an AI Enhance answer in steps that never fail. stripCodeFence trims the text and drops a
 * surrounding code fence. read then tries three parses, from strict to loose, and only when one
 * yields a JSON object does it take the correction flag, summary and rewritten instructions from
 * it. Any field it does not find keeps its default, empty or false.
 */
#include "editor/EnhanceAnswer.h"

#include "engine/system/BoundedJson.h"

namespace
{
const juce::String fence ("```");

/** Only text counts: a prompt given as an object or a list is no instruction text. */
juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

/** The text from its first "{" to its last "}", or empty when there is no such pair. */
juce::String outermostBraces (const juce::String& text)
{
    const int first = text.indexOfChar ('{');
    const int last = text.lastIndexOfChar ('}');

    // This also rejects a "}" that comes before the first "{": "} a {" gives empty.
    if (first < 0 || last <= first)
        return {};

    return text.substring (first, last + 1);
}
} // namespace

juce::String EnhanceAnswer::stripCodeFence (const juce::String& answer)
{
    auto s = answer.trim();

    if (! s.startsWith (fence))
        return s;

    const int lineEnd = s.indexOfChar ('\n');

    if (lineEnd >= 0)
        s = s.substring (lineEnd + 1);

    const int closing = s.lastIndexOf (fence);

    if (closing >= 0)
        s = s.substring (0, closing);

    return s.trim();
}

EnhanceAnswer EnhanceAnswer::read (const juce::String& answer)
{
    EnhanceAnswer result;
    result.text = stripCodeFence (answer);

    auto value = BoundedJson::fromString (result.text);

    // An object sent as a quoted JSON string is parsed again from the string's content. The string
    // is kept when that second parse gives nothing.
    if (value.isString())
    {
        const auto inner = BoundedJson::fromString (value.toString().trim());

        if (! inner.isVoid())
            value = inner;
    }

    // Prose around an object, as in "Here it is: {...} Done.", still parses: only the span from
    // the first "{" to the last "}" is read.
    if (value.isVoid())
    {
        const auto braces = outermostBraces (result.text);

        if (braces.isNotEmpty())
            value = BoundedJson::fromString (braces);
    }

    result.value = value;

    if (! value.isObject())
        return result;

    result.needsCorrection = (bool) value.getProperty ("needsCorrection", false);
    result.summary = textOf (value.getProperty ("summary", {}));

    const auto spec = value.getProperty ("finalSpecification", {});
    juce::String fromSpec;

    if (spec.isObject())
    {
        fromSpec = textOf (spec.getProperty ("prompt", {}));
    }
    else if (spec.isString())
    {
        fromSpec = spec.toString();
        const auto parsedSpec = BoundedJson::parse (fromSpec);

        if (parsedSpec.isObject())
            fromSpec = textOf (parsedSpec.getProperty ("prompt", {}));
    }

    // finalSpecification wins whenever it yields text, whether as an object's prompt, as a string
    // holding such an object, or as plain string text. Otherwise the top-level prompt is used.
    result.rewrittenText = fromSpec.isNotEmpty() ? fromSpec : textOf (value.getProperty ("prompt", {}));
    return result;
}
