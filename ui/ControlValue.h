#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

//==============================================================================
/** Numbers from outside (a host project's state, a preset file, a demo script) on their way
    to a control.

    A slider handed NaN never settles: NaN compares unequal to itself, so the slider and its
    value post change messages to each other for ever and the message thread never gets back
    to the display's events. Every such number passes here first: anything that is not a
    finite number (NaN, infinities) is refused and the caller's fallback taken instead, and a
    finite value is clamped into the control's range. Number texts ("3", "1e999", "nan") are
    read as numbers, without the framework's exponent overflow.
*/
class ControlValue final
{
public:
    /** The value as a finite number; nothing for NaN and infinities. A value that is no number
        at all (void, an object, a text without digits) reads as 0, as the framework reads it.
    */
    [[nodiscard]] static std::optional<double> readFinite (const juce::var& value);

    /** The value clamped into [low, high]; the fallback when it is not a finite number. */
    [[nodiscard]] static double clamped (const juce::var& value, double low, double high, double fallback);

    /** As clamped, as a whole number with the fraction cut off (the framework's conversion). */
    [[nodiscard]] static int clampedInt (const juce::var& value, int low, int high, int fallback);

    /** The value clamped into the slider's range; the slider's current value when it is not a
        finite number, so a refused number leaves the control as it was.
    */
    [[nodiscard]] static double forSlider (const juce::Slider& slider, const juce::var& value);

    /** For a combo box whose items are numbers (the octave box): the value as a whole number
        clamped into the range its items span, as the text to show; the fallback text when the
        value is not a finite number or the box holds no numbers.
    */
    [[nodiscard]] static juce::String forNumberBox (const juce::ComboBox& box, const juce::var& value, const juce::String& fallback);

    /** What a person typed into a slider's text box: the slider's current value when the
        text, read whole, is no number ("abc", "12 beats"); otherwise the number clamped into
        the slider's range ("1e9" reads as a billion, so it becomes the maximum).
    */
    [[nodiscard]] static double forTypedText (const juce::Slider& slider, const juce::String& text);

    /** The whole text (blanks around it aside) as a decimal number: a sign, digits with at
        most one decimal point, and an exponent; nothing for any other text.
    */
    [[nodiscard]] static std::optional<double> readWholeNumber (const juce::String& text);

    ControlValue() = delete;
};
