#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::demo
{
//==============================================================================
/** A transparent layer over a window while a demo runs: a pulsing highlight box, an animated
    arrow pointer, a caption at the bottom and a thin progress bar. It never takes clicks, so
    the window underneath stays usable. The demo controller owns what it shows: it copies the
    state, changes it and writes it back whole.
*/
class DemoOverlay final : public juce::Component,
                          private juce::Timer
{
public:
    /** Everything the overlay draws. */
    struct State
    {
        juce::String captionText;
        juce::String fontName { "Arial" };
        juce::Rectangle<float> highlightBounds;
        juce::Point<float> pointerPosition;
        juce::Colour mouseColour { 0xffffffff };
        juce::Colour mouseBorderColour { 0xff000000 };
        juce::Colour fontColour { 0xffffffff };
        juce::Colour fontBorderColour { 0xff000000 };
        juce::Colour highlightBorderColour { 0xff00ffff };
        juce::Colour highlightFillColour { 0xff00ffff };
        float mouseSpeed = 0.3f;  ///< glide time of pointer moves, seconds
        float mouseSize = 1.0f;   ///< scale of the pointer arrow
        float fontSize = 24.0f;
        float captionBackgroundOpacity = 0.65f;
        float highlightFillOpacity = 0.1f;
        float progress = 0.0f;        ///< share of the width, 0..1
        float fontBorderWidth = 1.0f; ///< radius of the caption outline; 0 = none
        int progressBarHeight = 5;
        bool showProgress = true;
        bool showCaption = true;
        bool showHighlight = true;
        bool showMouse = false;
        bool autoHighlight = false; ///< highlight actions also move the pointer there
    };

    DemoOverlay();
    ~DemoOverlay() override;

    /** Replaces the whole state, the pointer position included, and repaints. */
    void setState (const State& newState);
    [[nodiscard]] const State& getState() const noexcept { return state; }

    /** Glides the pointer to the destination in the given seconds (at once for 0 or less). */
    void moveTo (juce::Point<float> destination, float seconds);

    /** One animation step (pulse and glide), as the 30 Hz timer takes it while visible. */
    void advanceAnimation();

    /** The box the caption is drawn in at the present state and size, across the bottom;
        empty while no caption shows. */
    [[nodiscard]] juce::Rectangle<int> getCaptionArea() const;

    /** How many passes the last caption took (outline passes plus the text itself). */
    [[nodiscard]] int getLastCaptionDrawCount() const noexcept { return lastCaptionDrawCount; }
    [[nodiscard]] bool isGliding() const noexcept { return glideDuration > 0.0; }

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

    static constexpr int animationRateHz = 30;

private:
    void timerCallback() override;
    [[nodiscard]] juce::Font getCaptionFont() const;
    [[nodiscard]] juce::Rectangle<float> getCaptionBox() const;

    State state;
    juce::Point<float> glideStart, glideEnd;
    double glideStartSeconds = 0.0;
    double glideDuration = 0.0;
    float pulsePhase = 0.0f;
    int lastCaptionDrawCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoOverlay)
};

} // namespace tovrin::demo
