/*
 * Checks HostUiLookAndFeel three ways: each palette type's colour fields against a table, the
 * button font height for a range of button heights, and the glow rings that drawButtonBackground
 * paints around a button in each glow mode. The second constructor argument is that glow mode, the
 * same number passed to glowLayersFor in the last test.
 */
#include <gtest/gtest.h>

#include "ui/HostUiLookAndFeel.h"

TEST (HostUiLookAndFeelTest, PalettesFillTheColourFieldsAndUnknownTypesGivePaletteZero)
{
    struct Case
    {
        int type;
        juce::uint32 window, panel, highlight, text, secondary, accent;
    };

    // The rows for 7 and -1 repeat the row for 0, so a type outside 0 to 4 takes palette 0's
    // colours.
    const Case cases[] = {
        { 0, 0xff0f1217, 0xff15181f, 0xff1b2028, 0xffffffff, 0xffd3d3d3, 0xff78d99a },
        { 1, 0xffeef2f5, 0xffffffff, 0xffdce4eb, 0xff17212b, 0xff4b5a68, 0xff277a59 },
        { 2, 0xff0b1420, 0x99202f43, 0xcc172638, 0xffffffff, 0xffd3d3d3, 0xff70e8ff },
        { 3, 0xff120d25, 0xff21153d, 0xff28194a, 0xffffffff, 0xffd3d3d3, 0xff55ff9a },
        { 4, 0xff0c0d0f, 0xff242629, 0xff303236, 0xffffffff, 0xffd3d3d3, 0xffffa51f },
        { 7, 0xff0f1217, 0xff15181f, 0xff1b2028, 0xffffffff, 0xffd3d3d3, 0xff78d99a },
        { -1, 0xff0f1217, 0xff15181f, 0xff1b2028, 0xffffffff, 0xffd3d3d3, 0xff78d99a },
    };

    for (const auto& c : cases)
    {
        HostUiLookAndFeel lf (c.type, 1);
        // paletteType keeps the number it was given, even 7 or -1, while the colours fall back to
        // palette 0.
        EXPECT_EQ (lf.paletteType, c.type);
        EXPECT_EQ (lf.windowColour.getARGB(), c.window) << c.type;
        EXPECT_EQ (lf.panelColour.getARGB(), c.panel) << c.type;
        EXPECT_EQ (lf.panelHighlightColour.getARGB(), c.highlight) << c.type;
        EXPECT_EQ (lf.textColour.getARGB(), c.text) << c.type;
        EXPECT_EQ (lf.secondaryTextColour.getARGB(), c.secondary) << c.type;
        EXPECT_EQ (lf.accentColour.getARGB(), c.accent) << c.type;
    }
}

TEST (HostUiLookAndFeelTest, ButtonFontHeightFollowsTheButtonHeight)
{
    HostUiLookAndFeel lf (0, 1);
    EXPECT_EQ (lf.buttonFontName, "Segoe UI Symbol");

    // The cases pin the height at 11 for 5 and 16, 12 for 20, 15 for 24 and 35, and 28 for 36 and
    // 200, so 35 and 36 sit on either side of a jump.
    const struct
    {
        int height;
        float font;
    } cases[] = { { 24, 15.0f }, { 20, 12.0f }, { 16, 11.0f }, { 5, 11.0f }, { 35, 15.0f }, { 36, 28.0f }, { 200, 28.0f } };

    juce::TextButton button ("x");

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, c.height).getHeight(), c.font) << c.height;
}

TEST (HostUiLookAndFeelTest, GlowRingsSitOutsideEnabledButtonsOnly)
{
    EXPECT_EQ (HostUiLookAndFeel::glowLayersFor (0).count, 0);
    EXPECT_EQ (HostUiLookAndFeel::glowLayersFor (1).count, 2);
    EXPECT_FLOAT_EQ (HostUiLookAndFeel::glowLayersFor (1).alphaBase, 0.14f);
    EXPECT_EQ (HostUiLookAndFeel::glowLayersFor (2).count, 4);
    EXPECT_FLOAT_EQ (HostUiLookAndFeel::glowLayersFor (2).alphaBase, 0.34f);

    // The innermost ring (k = 1) fully covers the column 1 pixel left of the button; its
    // alpha is 0.2 times the mode's base.
    const struct
    {
        int mode;
        bool enabled;
        int alpha;
    } cases[] = { { 0, true, 0 }, { 1, true, 7 }, { 2, true, 17 }, { 2, false, 0 } };

    // Expected alphas are 0.2 times the mode's base times 255: mode 1 gives 0.2 × 0.14 × 255 ≈ 7
    // and mode 2 gives 0.2 × 0.34 × 255 ≈ 17, while a disabled button in mode 2 gets no ring.
    for (const auto& c : cases)
    {
        HostUiLookAndFeel lf (0, c.mode);
        // A white accent lets the pixel's alpha alone show the ring's strength.
        lf.accentColour = juce::Colours::white;

        juce::TextButton button ("x");
        button.setSize (40, 20);
        button.setEnabled (c.enabled);

        juce::Image image (juce::Image::ARGB, 80, 60, true);
        {
            juce::Graphics g (image);
            // Moving the origin by 20 puts the 40 by 20 button at x 20 to 59 and y 20 to 39,
            // leaving room for rings on every side.
            g.setOrigin ({ 20, 20 });
            lf.drawButtonBackground (g, button, juce::Colours::transparentBlack, false, false);
        }

        // (19, 30) is the column just left of the button on its middle row; (5, 30) lies 15 pixels
        // out, where no mode's rings may reach.
        EXPECT_NEAR (image.getPixelAt (19, 30).getAlpha(), c.alpha, 1) << c.mode << (c.enabled ? " enabled" : " disabled");
        EXPECT_EQ (image.getPixelAt (5, 30).getAlpha(), 0);
    }
}
