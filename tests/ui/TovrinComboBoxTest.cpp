/*
 * Tests TovrinComboBox and its look-and-feel: the colours a new box carries, how applyTheme
 * spreads one theme over the box and its pop-up, how the pop-up background is painted, which
 * setter reaches which colour id, and that destroying the box takes its open menu off the desktop.
 * When the light theme would leave the outline and arrow too faint, applyTheme adjusts them just
 * past a contrast threshold. Colours are read both through findColour and from painted pixels,
 * with the paintComponent, coloursNear and describe helpers. The last test needs an X server and
 * pumps the message loop while a real menu window comes and goes.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/PixelChecks.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinComboBox.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::describe;

namespace
{
// The image is 50 by 40 and starts fully transparent. Whatever drawPopupMenuBackground leaves can
// then be read directly: the fill at the centre and the frame on the outermost pixels.
juce::Image popupBackground (TovrinComboBoxLookAndFeel& lf)
{
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, 50, 40);
    return image;
}
} // namespace

TEST (TovrinComboBoxTest, FreshBoxShowsTheDefaultDarkPalette)
{
    TovrinComboBox combo;
    const auto& lf = combo.getComboLookAndFeel();
    // The box installs its own look-and-feel, so colours read from lf are the ones the box paints
    // with.
    EXPECT_EQ (&combo.getLookAndFeel(), &lf);

    const struct
    {
        int id;
        juce::uint32 argb;
    } entries[] = {
        { juce::ComboBox::backgroundColourId, 0xff1a222b },
        { juce::ComboBox::outlineColourId, 0xff526272 },
        { juce::ComboBox::textColourId, 0xffe8eef7 },
        { juce::ComboBox::arrowColourId, 0xff69d2ff },
        { juce::PopupMenu::backgroundColourId, 0xff11161d },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff69d2ff },
        { juce::PopupMenu::highlightedTextColourId, 0xff071018 },
        { juce::PopupMenu::textColourId, 0xffe8eef7 },
    };

    // On a failure the colour id is printed in hex, so the framework's id constant can be
    // identified.
    for (const auto& e : entries)
        EXPECT_EQ (lf.findColour (e.id).getARGB(), e.argb) << std::hex << e.id;

    combo.setBounds (0, 0, 150, 30);
    // Point (8, 15) lies near the left edge, halfway down the 30-pixel box, where only the
    // background fill is painted; each channel may differ by 1.
    const auto px = nuvel::test::paintComponent (combo).getPixelAt (8, 15);
    EXPECT_TRUE (coloursNear (px, juce::Colour (0xff1a222b), 1)) << describe (px);
}

// Theme 1 is a light theme whose own outline and focus colours fall below the contrast threshold.
// The asserts confirm this first, so the adjustment checks below mean something.
TEST (TovrinComboBoxTest, ThemeRecoloursBoxAndPopUp)
{
    TovrinComboBox combo;
    combo.setBounds (0, 0, 150, 30);
    const auto theme = getThemeByIndex (1);
    combo.applyTheme (theme);
    auto& lf = combo.getComboLookAndFeel();

    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId), theme.controlBackground);
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), theme.controlText);
    // The pale box hardly differs from the white panel it stands on, and neither does the
    // theme's outline: the outline is darkened just far enough to show where the box is.
    const auto outline = combo.findColour (juce::ComboBox::outlineColourId);
    ASSERT_LT (ColourContrast::ratio (theme.controlBackground, theme.panelBackground), ColourContrast::minimumMarkRatio);
    ASSERT_LT (ColourContrast::ratio (theme.controlOutline, theme.panelBackground), ColourContrast::minimumMarkRatio);
    // The adjusted outline must reach minimumMarkRatio against the panel, but by less than 0.5,
    // and it must be darker than the theme's outline. In other words, it moves only as far as the
    // threshold needs.
    EXPECT_GE (ColourContrast::ratio (outline, theme.panelBackground), ColourContrast::minimumMarkRatio);
    EXPECT_LT (ColourContrast::ratio (outline, theme.panelBackground), ColourContrast::minimumMarkRatio + 0.5);
    EXPECT_LT (outline.getPerceivedBrightness(), theme.controlOutline.getPerceivedBrightness());
    // The light theme's focus colour would vanish on its pale box: the arrow, as the framework
    // strokes it (90 % opaque), is moved just far enough to stand out.
    const auto arrow = combo.findColour (juce::ComboBox::arrowColourId);
    // The contrast of the arrow is measured at 90 % opacity over the box's background, the way it
    // is stroked, not as an opaque colour.
    ASSERT_LT (ColourContrast::ratioOn (theme.focusOutline.withAlpha (0.9f), theme.controlBackground), ColourContrast::minimumMarkRatio);
    EXPECT_GE (ColourContrast::ratioOn (arrow.withAlpha (0.9f), theme.controlBackground), ColourContrast::minimumMarkRatio);
    EXPECT_LT (ColourContrast::ratioOn (arrow.withAlpha (0.9f), theme.controlBackground), ColourContrast::minimumMarkRatio + 0.5);
    // The look-and-feel carries the same adjusted arrow colour as the box, so the painted arrow
    // and the frame of the pop-up both use it.
    EXPECT_EQ (lf.findColour (juce::ComboBox::arrowColourId), arrow);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), theme.panelBackground);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme.selectedBackground);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), theme.selectedText);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::textColourId), theme.controlText);

    const auto px = nuvel::test::paintComponent (combo).getPixelAt (8, 15);
    EXPECT_TRUE (coloursNear (px, theme.controlBackground, 1)) << describe (px);

    // The pop-up background: filled, with a 1-pixel frame in the arrow colour at 85%.
    const auto popup = popupBackground (lf);
    // The frame is the panel background blended 85 % of the way toward the arrow colour. The four
    // points tested sit in the middle of each side of the 50 by 40 image.
    const auto frame = theme.panelBackground.interpolatedWith (arrow, 0.85f);
    EXPECT_TRUE (coloursNear (popup.getPixelAt (25, 20), theme.panelBackground, 1));
    for (auto edge : { juce::Point<int> (0, 20), { 49, 20 }, { 25, 0 }, { 25, 39 } })
        EXPECT_TRUE (coloursNear (popup.getPixelAt (edge.x, edge.y), frame, 2)) << edge.x << "," << edge.y << " " << describe (popup.getPixelAt (edge.x, edge.y));
    // The pixel just inside the left edge must already be plain fill, which limits the frame to
    // exactly one pixel.
    EXPECT_TRUE (coloursNear (popup.getPixelAt (1, 20), theme.panelBackground, 1)) << "the frame is one pixel";
}

// With a transparent fill the centre stays at alpha 0. The frame still shows at about alpha 217,
// which is 0.85 × 255. This means the frame is laid down as the arrow colour at 85 % opacity, not
// as a blend with the fill.
TEST (TovrinComboBoxTest, TransparentPopUpBackgroundStillGetsItsFrame)
{
    TovrinComboBoxLookAndFeel lf;
    lf.setPopupBackgroundColour (juce::Colours::transparentBlack);
    lf.setArrowColour (juce::Colour (0xff00ff00));
    const auto popup = popupBackground (lf);

    EXPECT_EQ (popup.getPixelAt (25, 20).getAlpha(), 0);
    const auto edge = popup.getPixelAt (0, 20);
    EXPECT_NEAR (edge.getAlpha(), 217, 2);
    EXPECT_GT (edge.getGreen(), 250);
}

// Order matters here: setTextColour writes both the box and the pop-up text ids, so calling it
// after setPopupTextColour overwrites the pop-up colour just set. setPopupTextColour alone leaves
// the box text alone.
TEST (TovrinComboBoxTest, TextColourSetsBoxAndPopUpWhilePopUpTextSetsOnlyThePopUp)
{
    TovrinComboBoxLookAndFeel lf;
    const auto boxTextBefore = lf.findColour (juce::ComboBox::textColourId);

    lf.setPopupTextColour (juce::Colours::red);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::textColourId), juce::Colours::red);
    EXPECT_EQ (lf.findColour (juce::ComboBox::textColourId), boxTextBefore);

    lf.setTextColour (juce::Colours::yellow);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::textColourId), juce::Colours::yellow);
    EXPECT_EQ (lf.findColour (juce::ComboBox::textColourId), juce::Colours::yellow);

    lf.setBackgroundColour (juce::Colours::blue);
    lf.setOutlineColour (juce::Colours::green);
    lf.setPopupHighlightColour (juce::Colours::orange);
    lf.setPopupHighlightedTextColour (juce::Colours::purple);
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), juce::Colours::blue);
    EXPECT_EQ (lf.findColour (juce::ComboBox::outlineColourId), juce::Colours::green);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colours::orange);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::purple);
}

// Runs against a bare X server, because the menu is a real top-level window that has to appear on
// the desktop.
TEST (TovrinComboBoxTest, DeletingTheBoxClosesItsOpenPopUp)
{
    nuvel::test::prepareBareXServer();

    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);

    auto combo = std::make_unique<TovrinComboBox>();
    combo->setBounds (10, 10, 150, 30);
    window.addAndMakeVisible (*combo);
    combo->addItem ("one", 1);
    combo->addItem ("two", 2);

    // The menu window comes up from a posted call. Stop pumping the moment it is on the desktop:
    // the menu closes itself shortly after when this process has no keyboard focus, and on a
    // shared X server another test's window may well hold it.
    auto& desktop = juce::Desktop::getInstance();
    // The desktop count taken before showPopup is the baseline. The menu has appeared once the
    // count rises, and is gone once it falls back.
    const auto windowsBefore = desktop.getNumComponents();
    combo->showPopup();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 30000))
        << "the menu window never appeared";
    EXPECT_TRUE (combo->isPopupActive());

    // Destroying the box while its menu is open must also remove the menu window. The wait allows
    // up to 30 seconds, since the removal may take message-loop turns.
    combo.reset();
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return desktop.getNumComponents() == windowsBefore; }, 30000))
        << "the menu window stayed on the desktop";
    // dismissAllActiveMenus returns true only if it had a menu to close, so false confirms nothing
    // was left behind.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu window is left open";
}
