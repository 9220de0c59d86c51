/*
 * Tests TovrinIconTextButton's painting and layout. It checks which background colour wins for
 * each combination of state, toggle and enabled, and that the icon is drawn with the opacity of
 * the colour current at paint time. It also checks how layoutContent divides the inner box between
 * icon and text for each placement, that applyTheme overwrites colours set earlier through
 * setters, and that very small sizes still paint. Pixels are read from images made by
 * paintComponent.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinIconTextButton.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::describe;

namespace
{
// An opaque white square stands out against every background, so the pixel at the icon's centre
// shows how the icon was drawn.
juce::Image whiteSquare (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}
} // namespace

TEST (TovrinIconTextButtonTest, BackgroundFollowsTheStateWithToggleAndDisabledFirst)
{
    TovrinIconTextButton button ("Go");
    button.setBounds (0, 0, 120, 40);

    struct Case
    {
        const char* what;
        bool enabled, toggled;
        juce::Button::ButtonState state;
        juce::Colour expected;
    };

    // The expected colours come from the button's own getters, so the table tests precedence, not
    // palette values. Toggled beats hover and pressed, and disabled beats toggled.
    const Case cases[] = {
        { "rest", true, false, juce::Button::buttonNormal, button.getBackgroundColour() },
        { "hover", true, false, juce::Button::buttonOver, button.getHoverColour() },
        { "pressed", true, false, juce::Button::buttonDown, button.getPressedColour() },
        { "toggled while pressed", true, true, juce::Button::buttonDown, button.getToggledColour() },
        { "toggled while hovered", true, true, juce::Button::buttonOver, button.getToggledColour() },
        { "disabled and toggled", false, true, juce::Button::buttonNormal, button.getDisabledBackgroundColour() },
    };

    for (const auto& c : cases)
    {
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.state);
        const auto px = nuvel::test::paintComponent (button).getPixelAt (8, 20);
        EXPECT_TRUE (coloursNear (px, c.expected, 1)) << c.what << ": " << describe (px);
    }
}

TEST (TovrinIconTextButtonTest, IconTakesTheOpacityOfTheColourCurrentWhenDrawn)
{
    TovrinIconTextButton button ("Save");
    button.setBounds (0, 0, 120, 40);
    button.setIcon (whiteSquare (18));

    // Icon left of the text: icon area (7, 7, 18, 26), so the icon is centred on (16, 20).
    EXPECT_TRUE (coloursNear (nuvel::test::paintComponent (button).getPixelAt (16, 20), juce::Colours::white, 1));

    // When disabled, the icon is drawn at half opacity over the disabled background, so its centre
    // lands halfway to white within 3 per channel.
    button.setEnabled (false);
    const auto halfWhite = button.getDisabledBackgroundColour().interpolatedWith (juce::Colours::white, 0.5f);
    const auto px = nuvel::test::paintComponent (button).getPixelAt (16, 20);
    EXPECT_TRUE (coloursNear (px, halfWhite, 3)) << "half the border's opacity: " << describe (px);

    // With no text the icon is centred: in a 60-wide button it spans x = 21 to 39. Pixel 19 lies
    // just outside it and must show the background.
    TovrinIconTextButton iconOnly;
    iconOnly.setBounds (0, 0, 60, 40);
    iconOnly.setIcon (whiteSquare (18));
    const auto image = nuvel::test::paintComponent (iconOnly);
    EXPECT_TRUE (coloursNear (image.getPixelAt (30, 20), juce::Colours::white, 1)) << "icon alone is centred";
    EXPECT_TRUE (coloursNear (image.getPixelAt (19, 20), iconOnly.getBackgroundColour(), 1));
}

TEST (TovrinIconTextButtonTest, ContentIsSplitByPlacement)
{
    TovrinIconTextButton button ("x");

    // Placements 0 to 3 put the icon left, right, top or bottom. At width 120, the 1-pixel inset
    // and margin of 6 leave x = 7 to 113, 106 wide; the 18-wide icon and 6 gap leave 82 for text
    // at x = 31. At width 24 only 10 remain, so the icon shrinks to 10 and the text gets 0. At
    // height 30 with the icon on top, 16 remain, so the icon gets 16 and the text 0.
    struct Case
    {
        int placement;
        float width, height;
        juce::Rectangle<float> icon, text;
    };

    // Inner margin 6 inside a 1-pixel inset box; icon size 18, gap 6.
    const Case cases[] = {
        { 0, 24.0f, 40.0f, { 7, 7, 10, 26 }, { 17, 7, 0, 26 } },
        { 0, 120.0f, 40.0f, { 7, 7, 18, 26 }, { 31, 7, 82, 26 } },
        { 1, 120.0f, 40.0f, { 95, 7, 18, 26 }, { 7, 7, 82, 26 } },
        { 2, 60.0f, 80.0f, { 7, 7, 46, 18 }, { 7, 31, 46, 42 } },
        { 3, 60.0f, 80.0f, { 7, 55, 46, 18 }, { 7, 7, 46, 42 } },
        { 2, 60.0f, 30.0f, { 7, 7, 46, 16 }, { 7, 23, 46, 0 } },
    };

    for (const auto& c : cases)
    {
        button.setIconPlacement (c.placement);
        const auto layout = button.layoutContent (c.width, c.height);
        EXPECT_EQ (layout.iconArea, c.icon) << c.placement << " " << c.width;
        EXPECT_EQ (layout.textArea, c.text) << c.placement << " " << c.width;
    }
}

TEST (TovrinIconTextButtonTest, ThemeOverwritesEveryColourTheSettersSet)
{
    TovrinIconTextButton button ("Go");
    // Every setter first sets hot pink. Any colour that applyTheme failed to overwrite would then
    // show as a mismatch.
    for (auto set : { &TovrinIconTextButton::setBackgroundColour, &TovrinIconTextButton::setHoverColour,
                      &TovrinIconTextButton::setPressedColour, &TovrinIconTextButton::setToggledColour,
                      &TovrinIconTextButton::setBorderColour, &TovrinIconTextButton::setTextColour })
        (button.*set) (juce::Colours::hotpink);

    // Hover and pressed are derived from the theme's control background, brightened by 0.12 and
    // 0.22, rather than read from the theme.
    const auto theme = getThemeByIndex (13);
    button.applyTheme (theme);
    EXPECT_EQ (button.getBackgroundColour(), theme.controlBackground);
    EXPECT_EQ (button.getHoverColour(), theme.controlBackground.brighter (0.12f));
    EXPECT_EQ (button.getPressedColour(), theme.controlBackground.brighter (0.22f));
    EXPECT_EQ (button.getToggledColour(), theme.selectedBackground);
    EXPECT_EQ (button.getToggledTextColour(), theme.selectedText);
    EXPECT_EQ (button.getBorderColour(), theme.controlOutline);
    EXPECT_EQ (button.getTextColour(), theme.controlText);
    EXPECT_EQ (button.getDisabledBackgroundColour(), theme.disabledBackground);
    EXPECT_EQ (button.getDisabledTextColour(), theme.disabledText);
}

// At 1 by 1 and 2 by 2 the margins are larger than the button. Only a valid image is required,
// showing that painting completes at these sizes.
TEST (TovrinIconTextButtonTest, TinyButtonsPaintWithoutFaults)
{
    TovrinIconTextButton button ("Generate");
    button.setIcon (whiteSquare (18));

    for (auto size : { juce::Point<int> (1, 1), { 2, 2 }, { 10, 5 } })
    {
        button.setSize (size.x, size.y);
        EXPECT_TRUE (nuvel::test::paintComponent (button).isValid());
    }
}
