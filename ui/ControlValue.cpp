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
    return number.has_value() ? juce::jlimit (low, high, *number) : fallback;
}

int ControlValue::clampedInt (const juce::var& value, int low, int high, int fallback)
{
    const auto number = readFinite (value);
    return number.has_value() ? (int) std::trunc (juce::jlimit ((double) low, (double) high, *number)) : fallback;
}

double ControlValue::forSlider (const juce::Slider& slider, const juce::var& value)
{
    return clamped (value, slider.getMinimum(), slider.getMaximum(), slider.getValue());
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
        lowest = juce::jmin (lowest.value_or (number), number);
        highest = juce::jmax (highest.value_or (number), number);
    }

    const auto number = readFinite (value);

    if (! number.has_value() || ! lowest.has_value())
        return fallback;

    return juce::String (clampedInt (*number, *lowest, *highest, *lowest));
}
