/*
 * Drives a slider toward a target value in equal steps, either through direct calls to step() or
 * through the animator's own timer.
 */
#include "editor/SliderValueAnimator.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

TEST (SliderValueAnimatorTest, StepsEvenlyAndEndsExactlyOnTheTarget)
{
    juce::Slider slider;
    slider.setRange (0.0, 100.0);
    slider.setValue (10.0);

    std::vector<double> seen;
    slider.onValueChange = [&] { seen.push_back (slider.getValue()); };

    // From 10 to 50 in 4 steps each step adds 10, giving 20, 30, 40 and exactly 50.
    SliderValueAnimator animator (slider, 50.0, 4, 35);
    animator.step();
    animator.step();
    animator.step();
    animator.step();

    EXPECT_TRUE (animator.isFinished());
    ASSERT_EQ (seen.size(), 4u);
    EXPECT_DOUBLE_EQ (seen[0], 20.0);
    EXPECT_DOUBLE_EQ (seen[1], 30.0);
    EXPECT_DOUBLE_EQ (seen[2], 40.0);
    EXPECT_DOUBLE_EQ (seen[3], 50.0);
}

TEST (SliderValueAnimatorTest, StopsWhenTheSliderIsGone)
{
    auto slider = std::make_unique<juce::Slider>();
    slider->setRange (0.0, 1.0);
    bool finished = false;

    SliderValueAnimator animator (*slider, 1.0, 50, 35);
    animator.onFinished = [&] { finished = true; };
    animator.step();
    // The slider is destroyed between steps, so the next step must finish the animation and call
    // onFinished.
    slider.reset();
    animator.step();

    EXPECT_TRUE (animator.isFinished());
    EXPECT_TRUE (finished);
}

TEST (SliderValueAnimatorTest, RunsOnItsTimer)
{
    juce::Slider slider;
    slider.setRange (0.0, 10.0);
    SliderValueAnimator animator (slider, 7.0, 3, 35);
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return animator.isFinished(); }, 20000));
    EXPECT_DOUBLE_EQ (slider.getValue(), 7.0);
    // A step count of 0 still reports one step.
    EXPECT_EQ (SliderValueAnimator (slider, 1.0, 0, 35).getTotalSteps(), 1);
}
