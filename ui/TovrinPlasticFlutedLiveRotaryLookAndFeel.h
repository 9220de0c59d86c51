#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** Draws the fluted rotary knob: bezel, LED ring, fluted plastic body turning with the value,
    brushed aluminium cap, pointer groove and optional neon glows.

    The fields are public data: the owner (or ControlStyle / applyThemeToRotary) writes them and
    repaints the knob. Values are clamped where they are used, not where they are stored.
*/
class TovrinPlasticFlutedLiveRotaryLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TovrinPlasticFlutedLiveRotaryLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The whole knob drawing with the "being turned" state given explicitly; drawRotarySlider
        passes whether a mouse button is held on the slider. */
    void drawKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                   bool enabled, bool turning) const;

    /** The star-shaped body outline: n flutes whose flat tips are chords on the outer radius,
        the first tip centred on the given angle, joined by quadratic dips to the inner radius. */
    [[nodiscard]] static juce::Path createFlutedPath (juce::Point<float> centre, float outerRadius, float innerRadius,
                                                      int numFlutes, float angle, float tipRatio);

    /** How far LED i of n is lit at the given slider position (0..1), before the disabled dimming. */
    [[nodiscard]] static float ledLitAmount (int ledIndex, int numLeds, float sliderPos);

    /** The angle, clockwise from twelve o'clock, that the knob shows for a position 0..1. */
    [[nodiscard]] static float angleForPosition (float sliderPos);

    //==============================================================================
    juce::Colour bodyColour { 0xff1a1c20 };
    juce::Colour aluminiumColour { 0xffb0b2b5 };
    juce::Colour bezelColour { 0xff3a3f46 };
    juce::Colour accentColour { 0xff5ac8fa };
    juce::Colour ledOffColour { 0xff3a3f46 };
    float neonIntensity = 1.0f;
    int numSides = 8;
    int numLeds = 10;
    float aluminiumSizeRatio = 0.58f;
    float metallicIntensity = 1.0f;
    float darkness = 0.5f;
    bool grooveGlow = false;
    bool edgesGlowOnTurn = false;
    float tipFlatRatio = 0.14f;
    bool rimGlowOnTurn = false;
    bool drawOutline = true;
    float bodyDiameterInsetPx = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPlasticFlutedLiveRotaryLookAndFeel)
};

} // namespace tovrin::ui
