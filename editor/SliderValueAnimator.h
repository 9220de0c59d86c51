#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Moves a slider to a value in equal steps on a timer, as a demo script asks.

    The editor owns every animator and deletes it with itself, so none outlives the editor (or
    the plug-in module). An animator whose slider is gone stops at its next tick. Several may
    run on the same slider at once. Message thread only.
*/
class SliderValueAnimator final : private juce::Timer
{
public:
    /** Starts at once: steps (at least 1) ticks of intervalMs each, the last one setting the
        target exactly, each with synchronous change notification. The target is clamped into
        the slider's range; one that is not a finite number keeps the slider where it is.
    */
    SliderValueAnimator (juce::Slider& slider, double targetValue, int steps, int intervalMs);
    ~SliderValueAnimator() override;

    /** True once the target has been set or the slider has gone. */
    [[nodiscard]] bool isFinished() const noexcept { return finished; }
    [[nodiscard]] int getTotalSteps() const noexcept { return totalSteps; }
    [[nodiscard]] int getStepsLeft() const noexcept { return stepsLeft; }
    [[nodiscard]] int getIntervalMs() const noexcept { return interval; }

    /** One step, as the timer takes it. */
    void step();

    /** Called (on the message thread, from the last step) when the animator has finished. */
    std::function<void()> onFinished;

private:
    void timerCallback() override { step(); }

    juce::Component::SafePointer<juce::Slider> slider;
    double startValue = 0.0;
    double targetValue = 0.0;
    int stepsLeft = 1;
    int totalSteps = 1;
    int interval = 35;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderValueAnimator)
};
