/*
 * Checks ControlValue's conversion of a juce::var into a control value. Numbers and numeric
 * strings are clamped into range, non-finite values are refused in favour of the fallback, and
 * text that is not a number reads as 0. forSlider keeps the slider's current value for a refused
 * input, and forNumberBox maps a number onto one of a combo box's item texts, keeping the given
 * text when the input is refused or the box is empty.
 */
#include "ui/ControlValue.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ControlValueTest, NonFiniteNumbersAreRefusedAndFiniteOnesClamped)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // Overflowing strings such as "1e999" are refused, but "1e-99999999999" underflows to a finite
    // 0 and is kept. "words" and a void var read as 0, not as the fallback. The huge finite
    // integer is clamped to 10, and 2.7 truncates to 2 for the int form.
    const struct
    {
        juce::var value;
        double clamped; // into -10..10, fallback 7
        int whole;
    } cases[] = {
        { 3, 3.0, 3 },
        { 2.7, 2.7, 2 },
        { -40, -10.0, -10 },
        { "4", 4.0, 4 },
        { "1e999", 7.0, 7 },
        { "-1e99999999999", 7.0, 7 },
        { "1e-99999999999", 0.0, 0 },
        { "nan", 7.0, 7 },
        { "NaN", 7.0, 7 },
        { "-nan", 7.0, 7 },
        { "inf", 7.0, 7 },
        { "-Infinity", 7.0, 7 },
        { nan, 7.0, 7 },
        { inf, 7.0, 7 },
        { -inf, 7.0, 7 },
        { "99999999999999999999999", 10.0, 10 },
        { "words", 0.0, 0 },
        { juce::var(), 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        // Both forms get the same inputs, and the comparisons are exact, so the clamped double
        // must be the bound itself.
        EXPECT_EQ (ControlValue::clamped (c.value, -10.0, 10.0, 7.0), c.clamped) << c.value.toString();
        EXPECT_EQ (ControlValue::clampedInt (c.value, -10, 10, 7), c.whole) << c.value.toString();
    }
}

TEST (ControlValueTest, SlidersKeepTheirValueForARefusedNumberAndNumberBoxesTheirText)
{
    juce::Slider knob;
    knob.setRange (-10.0, 10.0, 1.0);
    // The range is -10..10 with step 1 and the current value is -3, which is what a refused input
    // must leave.
    knob.setValue (-3.0);

    EXPECT_EQ (ControlValue::forSlider (knob, "NaN"), -3.0);
    EXPECT_EQ (ControlValue::forSlider (knob, std::numeric_limits<double>::infinity()), -3.0);
    EXPECT_EQ (ControlValue::forSlider (knob, 25), 10.0);
    EXPECT_EQ (ControlValue::forSlider (knob, "-6"), -6.0);

    juce::ComboBox octaves;
    octaves.addItemList ({ "2", "3", "4", "5", "6" }, 1);

    // Items "2".."6": 5 gives "5", while "9" and -1 are clamped to the last and first items. "nan"
    // gives the fallback "4", and a box with no items gives the fallback text whatever the number.
    EXPECT_EQ (ControlValue::forNumberBox (octaves, 5, "4"), "5");
    EXPECT_EQ (ControlValue::forNumberBox (octaves, "9", "4"), "6");
    EXPECT_EQ (ControlValue::forNumberBox (octaves, -1, "4"), "2");
    EXPECT_EQ (ControlValue::forNumberBox (octaves, "nan", "4"), "4");
    EXPECT_EQ (ControlValue::forNumberBox (juce::ComboBox(), 3, "kept"), "kept");
}
