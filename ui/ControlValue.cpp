/*
 * Turns outside numbers and typed text into values a control can take. readFinite refuses
 * non-finite numbers, clamped and clampedInt add a range and a fallback, and the slider and combo
 * box helpers take that range and fallback from the control itself.
 */
#include "ui/ControlValue.h"

#include "engine/system/BoundedJson.h"

#include <cmath>

std::optional<double> ControlValue::readFinite (const juce::var& value)
{
    const auto number = BoundedJson::toDouble (value);

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

double ControlValue::clamped (const juce::var& value, double low, double high, double fallback)
{
    const auto number = readFinite (value);
    // Infinity is refused rather than clamped to high, so a var holding +inf gives the fallback.
    return number.has_value() ? juce::jlimit (low, high, *number) : fallback;
}

int ControlValue::clampedInt (const juce::var& value, int low, int high, int fallback)
{
    const auto number = readFinite (value);
    // Clamping in double before the cast keeps the truncated value within int's range; 3.9 gives 3
    // and -2.7 gives -2.
    return number.has_value() ? (int) std::trunc (juce::jlimit ((double) low, (double) high, *number)) : fallback;
}

double ControlValue::forSlider (const juce::Slider& slider, const juce::var& value)
{
    return clamped (value, slider.getMinimum(), slider.getMaximum(), slider.getValue());
}

double ControlValue::forTypedText (const juce::Slider& slider, const juce::String& text)
{
    const auto number = readWholeNumber (text);
    return number.has_value() ? juce::jlimit (slider.getMinimum(), slider.getMaximum(), *number) : slider.getValue();
}

std::optional<double> ControlValue::readWholeNumber (const juce::String& text)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto skipDigits = [&p, &isDigit] {
        int count = 0;

        for (; isDigit (*p); ++p)
            ++count;

        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    // Digits before and after the point are counted together, so "-.5" and "5." are accepted,
    // while a lone "." or "+" is not.
    auto digits = skipDigits();

    if (*p == '.')
    {
        ++p;
        digits += skipDigits();
    }

    if (digits == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        // An e must be followed by at least one digit, so "1e" and "1e+" are refused.
        if (skipDigits() == 0)
            return std::nullopt;
    }

    // Anything left after the number, as in "12 beats", refuses the whole text.
    if (! p.isEmpty())
        return std::nullopt;

    // Read with the exponent clamped; a huge one gives an infinity, which still clamps.
    const auto number = BoundedJson::readNumber (t);
    return std::isnan (number) ? std::nullopt : std::optional<double> (number);
}

juce::String ControlValue::forNumberBox (const juce::ComboBox& box, const juce::var& value, const juce::String& fallback)
{
    std::optional<int> lowest, highest;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        const auto text = box.getItemText (i).trim();

        if (text.isEmpty() || ! text.containsOnly ("-0123456789"))
            continue;

        const auto number = text.getIntValue();
        // The first numeric item seeds both bounds. Items "-2" to "2" give a range of -2..2, so a
        // value of 7 shows as "2".
        lowest = juce::jmin (lowest.value_or (number), number);
        highest = juce::jmax (highest.value_or (number), number);
    }

    const auto number = readFinite (value);

    if (! number.has_value() || ! lowest.has_value())
        return fallback;

    return juce::String (clampedInt (*number, *lowest, *highest, *lowest));
}
