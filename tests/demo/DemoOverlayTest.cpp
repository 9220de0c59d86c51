/*
 * Tests drive DemoOverlay through setState and moveTo, paint it off screen with paintComponent,
 * and check the alpha or colour of chosen pixels. Each drawing test starts from quietState, which
 * switches every layer off, and then enables one layer. Any opaque pixel can then only come from
 * the layer under test. The glide test needs the component to be visible and the message loop to
 * be pumped before the pointer reaches its target.
 */
#include "demo/DemoOverlay.h"

#include "support/MessagePump.h"
#include "support/PixelChecks.h"

#include <gtest/gtest.h>

using namespace tovrin::demo;
using nuvel::test::paintComponent;

namespace
{
// Starts from the default state, where progress, caption and highlight are on, and clears all four
// flags so that a test can switch on exactly one layer.
DemoOverlay::State quietState()
{
    DemoOverlay::State state;
    state.showProgress = false;
    state.showCaption = false;
    state.showHighlight = false;
    state.showMouse = false;
    return state;
}

// Returns false at the first pixel with non-zero alpha. An image with no pixels counts as
// transparent.
bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

TEST (DemoOverlayTest, StartsWithTheDocumentedStateAndLetsClicksThrough)
{
    DemoOverlay overlay;
    const auto& s = overlay.getState();
    EXPECT_EQ (s.fontName, "Arial");
    EXPECT_EQ (s.highlightBorderColour.getARGB(), 0xff00ffffu);
    EXPECT_FLOAT_EQ (s.mouseSpeed, 0.3f);
    EXPECT_FLOAT_EQ (s.fontSize, 24.0f);
    EXPECT_FLOAT_EQ (s.captionBackgroundOpacity, 0.65f);
    EXPECT_FLOAT_EQ (s.highlightFillOpacity, 0.1f);
    EXPECT_EQ (s.progressBarHeight, 5);
    EXPECT_TRUE (s.showProgress && s.showCaption && s.showHighlight);
    EXPECT_FALSE (s.showMouse || s.autoHighlight);

    // Both flags start true, so the checks fail unless getInterceptsMouseClicks writes false into
    // both.
    bool clicksSelf = true, clicksChildren = true;
    overlay.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
}

TEST (DemoOverlayTest, AHighlightWithoutAreaIsNotDrawn)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 200, 100);
    auto state = quietState();
    state.showHighlight = true;
    // A zero width gives the highlight no area, so neither the fill nor the outline may appear.
    state.highlightBounds = { 20.0f, 20.0f, 0.0f, 40.0f };
    overlay.setState (state);
    EXPECT_TRUE (isTransparent (paintComponent (overlay)));

    // Bounds of 50 by 40 at (20, 20) span x 20 to 70. Pixel (45, 40) lies in the fill, (16, 40)
    // lies 4 px left of the bounds inside the outline, and (150, 40) lies far outside both.
    state.highlightBounds = { 20.0f, 20.0f, 50.0f, 40.0f };
    overlay.setState (state);
    const auto image = paintComponent (overlay);
    EXPECT_GT (image.getPixelAt (45, 40).getAlpha(), 0) << "the fill";
    EXPECT_GT (image.getPixelAt (16, 40).getAlpha(), 100) << "the outline, 5 px outside the bounds";
    EXPECT_EQ (image.getPixelAt (150, 40).getAlpha(), 0);
}

TEST (DemoOverlayTest, ProgressFillsItsShareOfTheBottomEdge)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 200, 100);
    auto state = quietState();
    state.showProgress = true;

    // A progress of zero must leave the whole image untouched.
    state.progress = 0.0f;
    overlay.setState (state);
    EXPECT_TRUE (isTransparent (paintComponent (overlay)));

    state.progress = 1.0f;
    overlay.setState (state);
    auto image = paintComponent (overlay);
    // With the default bar height of 5 on a 100 px component, the bar covers rows 95 to 99. Rows
    // 95 and 97 are therefore full colour at both ends, and row 94 stays empty.
    EXPECT_EQ (image.getPixelAt (0, 97).getARGB(), 0xff00ffffu);
    EXPECT_EQ (image.getPixelAt (199, 95).getARGB(), 0xff00ffffu);
    EXPECT_EQ (image.getPixelAt (100, 94).getAlpha(), 0);

    state.progress = 0.5f;
    overlay.setState (state);
    image = paintComponent (overlay);
    // Half of 200 px is 100 px, so column 99 is filled and column 101 is not.
    EXPECT_EQ (image.getPixelAt (99, 97).getARGB(), 0xff00ffffu);
    EXPECT_EQ (image.getPixelAt (101, 97).getAlpha(), 0);
}

TEST (DemoOverlayTest, CaptionOutlineTakesThirtyTwoExtraPasses)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 400, 200);
    auto state = quietState();
    state.showCaption = true;
    state.captionText = "Hello demo";

    // With no border width, the caption text is drawn in a single pass.
    state.fontBorderWidth = 0.0f;
    overlay.setState (state);
    auto image = paintComponent (overlay);
    EXPECT_EQ (overlay.getLastCaptionDrawCount(), 1);
    EXPECT_GT (image.getPixelAt (5, 195).getAlpha(), 100) << "the caption box at the bottom";
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    // A border width of 2 adds 32 outline passes to the one text pass. The border colour is fully
    // transparent, so the count of 33 does not depend on anything being visible.
    state.fontBorderWidth = 2.0f;
    state.fontBorderColour = juce::Colours::transparentBlack;
    overlay.setState (state);
    paintComponent (overlay);
    EXPECT_EQ (overlay.getLastCaptionDrawCount(), 33);
}

TEST (DemoOverlayTest, AVeryLongCaptionUsesATwoLineBox)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 300, 300);
    auto state = quietState();
    state.showCaption = true;
    state.fontBorderWidth = 0.0f;
    // Forty repeats of a 23-character phrase give 920 characters, far more than one line of a 300
    // px box holds.
    state.captionText = juce::String::repeatedString ("very long caption text ", 40);
    overlay.setState (state);
    const auto image = paintComponent (overlay);

    // Two lines of 24 px plus 20 px: the box starts 68 px above the bottom.
    EXPECT_GT (image.getPixelAt (2, 300 - 66).getAlpha(), 100);
    EXPECT_EQ (image.getPixelAt (2, 300 - 72).getAlpha(), 0);
}

TEST (DemoOverlayTest, PointerGlidesToItsDestinationWhileVisible)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 300, 300);
    // A duration of zero places the pointer at once, without gliding.
    overlay.moveTo ({ 40.0f, 50.0f }, 0.0f);
    EXPECT_EQ (overlay.getState().pointerPosition, juce::Point<float> (40.0f, 50.0f)) << "0 s places it at once";

    // Keeps a copy of the state before the glide so that it can be restored afterwards.
    const auto copied = overlay.getState();
    // Per the test name, the glide only runs while the overlay is visible, so visibility is set
    // before moveTo.
    overlay.setVisible (true);
    overlay.moveTo ({ 200.0f, 100.0f }, 0.3f);
    EXPECT_TRUE (overlay.isGliding());
    // Pumps the message loop until the pointer sits exactly on the destination. Exact equality
    // means the glide must end on the target itself, not merely near it.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return overlay.getState().pointerPosition == juce::Point<float> (200.0f, 100.0f); }, 10000));
    EXPECT_FALSE (overlay.isGliding());

    // setState also replaces pointerPosition, so the copied state undoes the glide.
    overlay.setState (copied);
    EXPECT_EQ (overlay.getState().pointerPosition, juce::Point<float> (40.0f, 50.0f)) << "a copied state puts the pointer back";
}

TEST (DemoOverlayTest, PointerIsDrawnAtItsPosition)
{
    DemoOverlay overlay;
    overlay.setBounds (0, 0, 200, 200);
    auto state = quietState();
    state.showMouse = true;
    state.pointerPosition = { 50.0f, 50.0f };
    overlay.setState (state);
    const auto image = paintComponent (overlay);
    // The point (55, 70) lies 5 px right of and 20 px below the tip at (50, 50), inside the
    // arrow's body.
    EXPECT_GT (image.getPixelAt (55, 70).getAlpha(), 200) << "inside the arrow";
    EXPECT_EQ (image.getPixelAt (150, 150).getAlpha(), 0);
}
