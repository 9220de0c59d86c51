/*
 * Turns a model's answer for one preset into a JSON object, and the object's loose values into
 * file names, integers and flags. Parsing peels layers in order: an optional {"text": ...}
 * wrapper, then a fenced json block, then the outermost braces. The value helpers accept numbers,
 * booleans and numeric strings alike.
 */
#include "editor/PresetPackageAnswer.h"

#include "engine/system/BoundedJson.h"
#include "engine/system/AsciiText.h"

#include <cmath>

juce::var PresetPackageAnswer::parsePackageAnswer (const juce::String& answer)
{
    auto text = answer;
    const auto wrapper = BoundedJson::parse (answer);

    // An answer that is not such a wrapper object keeps the whole answer as the text.
    if (wrapper.isObject() && wrapper.hasProperty ("text"))
        text = wrapper.getProperty ("text", {}).toString();

    text = text.trim();

    const int fence = AsciiText::indexOfIgnoreCase (text, "```json");

    if (fence >= 0)
    {
        // Seven is the length of the fence marker; a fence that is never closed keeps everything
        // after it.
        auto inside = text.substring (fence + 7);
        const int closing = inside.indexOf ("```");

        if (closing >= 0)
            inside = inside.substring (0, closing);

        text = inside.trim();
    }

    // The text runs from the first "{" to the last "}", so "Here: {"a":1} done" parses as {"a":1}.
    const int first = text.indexOfChar ('{');
    const int last = text.lastIndexOfChar ('}');

    if (first < 0 || last < first)
        return {};

    return BoundedJson::parse (text.substring (first, last + 1));
}

juce::String PresetPackageAnswer::sanitiseFileName (const juce::String& text, const juce::String& fallback)
{
    static const juce::String replaced ("\\/:*?\"<>|");
    juce::String cleaned;
    cleaned.preallocateBytes ((size_t) maximumNameLength * 4 + 1);
    int length = 0;

    // Leading dots (a hidden file, ".", "..") and tildes (read as a home folder) and the blanks
    // between them are left out; the model's text can be long, but no more of it is read than
    // the name can hold.
    for (auto c : text)
    {
        // Skipped characters do not count toward the length, so "..~ x" begins at "x".
        if (length == 0 && (c == '.' || c == '~' || juce::CharacterFunctions::isWhitespace (c)))
            continue;

        cleaned += (replaced.containsChar (c) || c < 0x20 || c == 0x7f) ? juce::juce_wchar ('_') : c;

        if (++length >= maximumNameLength)
            break;
    }

    cleaned = cleaned.trimEnd();
    return cleaned.isEmpty() ? fallback : cleaned;
}

int PresetPackageAnswer::clampedInt (const juce::var& value, int low, int high, int fallback)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString()))
        return fallback;

    if (value.isString() && value.toString().trim().isEmpty())
        return fallback;

    // The value is clamped before the cast below, so infinities become low or high, and -7.8 in
    // 0..10 gives 0.
    const double number = BoundedJson::toDouble (value);

    if (std::isnan (number))
        return fallback;

    // Whole numbers as the framework's conversion gives them: the fraction cut off.
    return (int) std::trunc (juce::jlimit ((double) low, (double) high, number));
}

bool PresetPackageAnswer::isTrue (const juce::var& value)
{
    if (value.isBool())
        return (bool) value;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        // The text "TRUE" in any case counts as true; otherwise the text is read as a number, and
        // any non-zero value counts as true.
        return AsciiText::equalsIgnoreCase (text, "true") || BoundedJson::readNumber (text) != 0.0;
    }

    if (value.isInt() || value.isInt64() || value.isDouble())
        return BoundedJson::toDouble (value) != 0.0;

    return false;
}
