#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** Draws a toggle button as a pill-shaped track with a sliding round thumb and optional neon
    glow rings, and animates the thumb towards the toggle state at 60 Hz.

    The thumb lags the toggle state: a paint that sees a new state retargets the slide and
    starts the timer, which moves the thumb 30% of the remaining way per tick.
*/
class TovrinPillSwitchLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** Drives the thumb animation; one tick is one animation step. */
    class SlideTimer final : public juce::Timer
    {
    public:
        explicit SlideTimer (TovrinPillSwitchLookAndFeel& owner)
            : lookAndFeel (owner)
        {
        }
        void timerCallback() override;

    private:
        TovrinPillSwitchLookAndFeel& lookAndFeel;
        JUCE_DECLARE_NON_COPYABLE (SlideTimer)
    };

    TovrinPillSwitchLookAndFeel();
    ~TovrinPillSwitchLookAndFeel() override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** One animation step, exactly what a timer tick does (tests step the slide with it). */
    void stepSlide();

    /** True while the thumb is still travelling. */
    [[nodiscard]] bool isSliding() const { return slideTimer != nullptr && slideTimer->isTimerRunning(); }

    /** The weights of the glow rings k = 1..n for a glow intensity (clamped to 0..1); the
        array's size is the ring count. */
    [[nodiscard]] static juce::Array<float> glowRingWeights (float intensity);

    /** The thumb's square for a button of the given size at a thumb position 0..1. */
    [[nodiscard]] static juce::Rectangle<float> thumbBounds (float width, float height, float position);

    /** The track's rectangle for a button of the given size. */
    [[nodiscard]] static juce::Rectangle<float> trackBounds (float width, float height);

    /** The faint dark line along the track's edge of a switch that stands on no known colour. */
    static constexpr juce::uint32 restingTrackOutline = 0x40000000;

    //==============================================================================
    std::unique_ptr<SlideTimer> slideTimer;
    juce::Colour baseColour { 0xff14161a };
    juce::Colour thumbColour { 0xff4a505a };
    juce::Colour trackColour { 0xff3a3f46 };
    juce::Colour onColour { 0xff5ac8fa };
    /** The line along the track's edge while the switch is off; it fades to the resting line
        as the switch turns on, where the on colour shows the track. */
    juce::Colour trackOutlineColour { restingTrackOutline };
    bool neonGlow = true;
    float neonGlowIntensity = 1.0f;
    bool targetOn = false;
    float position = 0.0f;
    /** The button last painted: the one the timer repaints. */
    juce::Component::SafePointer<juce::Button> button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPillSwitchLookAndFeel)
};

} // namespace tovrin::ui
