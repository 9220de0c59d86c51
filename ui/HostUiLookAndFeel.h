#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The main view's look-and-feel: the framework's V4 drawing plus a faint accent glow around
    enabled buttons and a button font rule.

    The six palette colours are public fields; the owner rewrites them from the colour theme.
    Only accentColour is read by the drawing here.
*/
class HostUiLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** paletteType 0..4 (anything else gives 0); glowMode 0 none, 1 soft, 2 strong. */
    HostUiLookAndFeel (int paletteType, int glowMode);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** The glow drawn behind an enabled button occupying the given local bounds. */
    void drawButtonGlow (juce::Graphics& g, juce::Rectangle<float> bounds) const;

    /** The button font height for a button of the given height in pixels. */
    [[nodiscard]] float buttonFontHeightFor (int buttonHeight) const;

    /** Ring count and alpha base of a glow mode: {0, 0} for none. */
    struct GlowLayers
    {
        int count = 0;
        float alphaBase = 0.0f;
    };
    [[nodiscard]] static GlowLayers glowLayersFor (int glowMode);

    //==============================================================================
    int paletteType = 0;
    int glowMode = 1;
    juce::Colour windowColour;
    juce::Colour panelColour;
    juce::Colour panelHighlightColour;
    juce::Colour textColour;
    juce::Colour secondaryTextColour;
    juce::Colour accentColour;
    /** Absent on Linux: the font falls back to the default sans-serif. */
    juce::String buttonFontName { "Segoe UI Symbol" };
    float largeButtonFontHeight = 28.0f;
    int largeButtonMinHeight = 36;
    int smallButtonMinFontHeight = 11;
    int smallButtonMaxFontHeight = 15;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostUiLookAndFeel)
};
