/*
 * Steps a slider from its value at construction toward a clamped target on a timer, one linear
 * step per tick. It reports completion once through onFinished, whether the target was reached or
 * the slider went away.
 */
#include "editor/SliderValueAnimator.h"

#include "ui/ControlValue.h"

SliderValueAnimator::SliderValueAnimator (juce::Slider& sliderToMove, double target, int steps, int intervalMs)
    : slider (&sliderToMove)
    , startValue (sliderToMove.getValue())
    , targetValue (ControlValue::forSlider (sliderToMove, target)) // NaN would never let the slider settle
    , stepsLeft (juce::jmax (1, steps))
    , totalSteps (juce::jmax (1, steps))
    , interval (juce::jmax (1, intervalMs))
{
    startTimer (interval);
}

SliderValueAnimator::~SliderValueAnimator()
{
    stopTimer();
}

void SliderValueAnimator::step()
{
    if (finished)
        return;

    if (auto* s = slider.getComponent())
    {
        --stepsLeft;
        // With 4 steps from 0 to 8, the ticks give 2, 4, 6 and then exactly 8.
        const auto value = stepsLeft <= 0 ? targetValue
                                          : startValue + (targetValue - startValue) * (1.0 - (double) stepsLeft / (double) totalSteps);
        s->setValue (value, juce::sendNotificationSync);

        if (stepsLeft > 0)
            return;
    }

    // Reached both after the last step and when the slider is gone.
    finished = true;
    stopTimer();

    if (onFinished)
        onFinished();
}
