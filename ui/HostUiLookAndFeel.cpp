/*
 * A look-and-feel on the framework's V4 drawing that takes one of five built-in palettes by type
 * and draws an accent glow of rounded rings behind each enabled button before the usual
 * background. glowLayersFor turns the glow mode into a ring count and a strength, and
 * buttonFontHeightFor sizes the text button font from the button's height.
 */
#include "ui/HostUiLookAndFeel.h"

namespace
{
struct Palette
{
    // Each colour is a packed ARGB value.
    juce::uint32 window, panel, panelHighlight, text, secondaryText, accent;
};

constexpr Palette palettes[] = {
    { 0xff0f1217, 0xff15181f, 0xff1b2028, 0xffffffff, 0xffd3d3d3, 0xff78d99a },
    { 0xffeef2f5, 0xffffffff, 0xffdce4eb, 0xff17212b, 0xff4b5a68, 0xff277a59 },
    { 0xff0b1420, 0x99202f43, 0xcc172638, 0xffffffff, 0xffd3d3d3, 0xff70e8ff },
    { 0xff120d25, 0xff21153d, 0xff28194a, 0xffffffff, 0xffd3d3d3, 0xff55ff9a },
    { 0xff0c0d0f, 0xff242629, 0xff303236, 0xffffffff, 0xffd3d3d3, 0xffffa51f },
};
} // namespace

HostUiLookAndFeel::HostUiLookAndFeel (int type, int mode)
    : paletteType (type)
    , glowMode (mode)
{
    // Any type outside 1..4 takes the first palette.
    const auto& p = palettes[(type >= 1 && type <= 4) ? type : 0];
    windowColour = juce::Colour (p.window);
    panelColour = juce::Colour (p.panel);
    panelHighlightColour = juce::Colour (p.panelHighlight);
    textColour = juce::Colour (p.text);
    secondaryTextColour = juce::Colour (p.secondaryText);
    accentColour = juce::Colour (p.accent);
}

HostUiLookAndFeel::GlowLayers HostUiLookAndFeel::glowLayersFor (int mode)
{
    if (mode == 2)
        return { 4, 0.34f };

    if (mode == 1)
        return { 2, 0.14f };

    // Any mode other than 1 or 2 gives zero rings, so drawButtonGlow draws nothing.
    return {};
}

void HostUiLookAndFeel::drawButtonGlow (juce::Graphics& g, juce::Rectangle<float> bounds) const
{
    const auto layers = glowLayersFor (glowMode);

    if (layers.count == 0)
        return;

    // Inset by one pixel; the corner radius is 0.28 of the inner height, at most 6.
    const float x1 = bounds.getX() + 1.0f;
    const float y1 = bounds.getY() + 1.0f;
    const float w1 = juce::jmax (bounds.getWidth() - 2.0f, 0.0f);
    const float h1 = juce::jmax (bounds.getHeight() - 2.0f, 0.0f);
    const float cr = juce::jmin (0.28f * h1, 6.0f);

    // Rings grow outward from the button's edge and fade with their distance.
    for (int k = layers.count; k >= 1; --k)
    {
        // Ring k lies 1.5k pixels outside the inset edge with alpha 0.2 / k times alphaBase; in
        // strong mode that is 0.068 for k = 1 and 0.017 for k = 4, drawn from the outermost
        // inward.
        const float kf = (float) k;
        g.setColour (accentColour.withAlpha ((0.2f / kf) * layers.alphaBase));
        g.drawRoundedRectangle (x1 - 1.5f * kf, y1 - 1.5f * kf, juce::jmax (w1 + 3.0f * kf, 0.0f),
                                juce::jmax (h1 + 3.0f * kf, 0.0f), kf + cr, 1.5f);
    }
}

void HostUiLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (button.isEnabled())
        drawButtonGlow (g, button.getLocalBounds().toFloat());

    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

float HostUiLookAndFeel::buttonFontHeightFor (int buttonHeight) const
{
    // E.g. height 40 gives 28; height 30 gives 22 clamped to 15; height 16 gives 8 clamped to 11.
    if (buttonHeight >= largeButtonMinHeight)
        return largeButtonFontHeight;

    return (float) juce::jlimit (smallButtonMinFontHeight, smallButtonMaxFontHeight, buttonHeight - 8);
}

juce::Font HostUiLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font (buttonFontName, buttonFontHeightFor (buttonHeight), juce::Font::plain);
}
