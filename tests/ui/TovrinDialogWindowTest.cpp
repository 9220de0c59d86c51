/*
 * Tests TovrinDialogWindow, which is built from an Options struct around a content component that
 * the caller keeps. The tests cover sizing from the content or from given dimensions, size limits
 * that apply only when the window is resizable, and close and Escape hiding the window without
 * releasing the content. They also cover the contrast of the close cross, the content outliving
 * the window, an owner held weakly, centring on another component, inheriting always-on-top from
 * visible windows, and staying within the display's user area when the content is larger. Each
 * test prepares a bare X server first. The windows are built hidden until a test shows them.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/MissingNeed.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/TovrinDialogWindow.h"

using tovrin::ui::TovrinDialogWindow;

namespace
{
// The fixed 300 by 200 size lets a test tell whether the window resized its content.
struct Content final : public juce::Component
{
    Content() { setSize (300, 200); }
};

// The limits run from 520 by 420 to 1400 by 1000. The 300-wide content is narrower than that
// minimum, which shows whether a window applied the limits.
TovrinDialogWindow::Options optionsWith (int width, int height, bool resizable)
{
    TovrinDialogWindow::Options o;
    o.title = "Sounds";
    o.backgroundColour = juce::Colour (0xff11161d);
    o.resizable = resizable;
    o.width = width;
    o.height = height;
    o.minWidth = 520;
    o.minHeight = 420;
    o.maxWidth = 1400;
    o.maxHeight = 1000;
    return o;
}
} // namespace

TEST (TovrinDialogWindowTest, EachDimensionFitsTheContentUnlessGiven)
{
    nuvel::test::prepareBareXServer();
    struct Case
    {
        int width, height;
        bool widthFromContent, heightFromContent;
    };

    // Zero or negative values mean the dimension follows the content. A positive value sets the
    // window's own dimension, and the cases vary width and height independently.
    const Case cases[] = { { 0, 0, true, true }, { -5, -1, true, true }, { 500, 0, false, true }, { 0, 450, true, false }, { 640, 480, false, false } };

    for (const auto& c : cases)
    {
        Content content;
        TovrinDialogWindow window (&content, optionsWith (c.width, c.height, false));
        EXPECT_FALSE (window.isVisible()) << "built hidden";

        // When a dimension comes from the content, the content keeps its own 300 or 200. When it
        // is given, the window takes that exact size.
        if (c.widthFromContent)
            EXPECT_EQ (content.getWidth(), 300) << c.width;
        else
            EXPECT_EQ (window.getWidth(), c.width);

        if (c.heightFromContent)
            EXPECT_EQ (content.getHeight(), 200) << c.height;
        else
            EXPECT_EQ (window.getHeight(), c.height);
    }
}

TEST (TovrinDialogWindowTest, LimitsApplyOnlyToResizableWindows)
{
    nuvel::test::prepareBareXServer();
    Content fixedContent;
    auto fixedOptions = optionsWith (0, 0, false);
    TovrinDialogWindow fixed (&fixedContent, fixedOptions);
    EXPECT_FALSE (fixed.isResizable());
    // A fixed window may have no constrainer at all. If it has one, it must not carry the minimum
    // width from the options.
    if (auto* constrainer = fixed.getConstrainer())
    {
        EXPECT_NE (constrainer->getMinimumWidth(), 520);
    }
    // The content would have been stretched if the 520 minimum had been applied to a fixed window.
    EXPECT_EQ (fixedContent.getWidth(), 300) << "a minimum width of 520 would have widened it";

    Content content;
    TovrinDialogWindow resizable (&content, optionsWith (760, 560, true));
    EXPECT_TRUE (resizable.isResizable());
    ASSERT_NE (resizable.getConstrainer(), nullptr);
    EXPECT_EQ (resizable.getConstrainer()->getMinimumWidth(), 520);
    EXPECT_EQ (resizable.getConstrainer()->getMinimumHeight(), 420);
    EXPECT_EQ (resizable.getConstrainer()->getMaximumWidth(), 1400);
    EXPECT_EQ (resizable.getConstrainer()->getMaximumHeight(), 1000);
    EXPECT_EQ (resizable.getWidth(), 760);
    EXPECT_EQ (resizable.getHeight(), 560);
}

TEST (TovrinDialogWindowTest, CloseAndEscapeHideTheWindowAndKeepItsContent)
{
    nuvel::test::prepareBareXServer();
    Content content;
    TovrinDialogWindow window (&content, optionsWith (0, 0, false));
    EXPECT_EQ (window.getName(), "Sounds");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff11161d));
    EXPECT_FALSE (window.isUsingNativeTitleBar());

    window.setVisible (true);
    // closeButtonPressed hides the window instead of deleting it. The same content stays attached
    // at its size, ready to be shown again.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), &content);

    window.setVisible (true);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getContentComponent(), &content);
    EXPECT_EQ (content.getWidth(), 300);

    // The window reports the Escape key as handled, and the content remains parented to the hidden
    // window.
    EXPECT_TRUE (window.escapeKeyPressed());
    EXPECT_FALSE (window.isVisible());
    EXPECT_NE (content.getParentComponent(), nullptr) << "still attached to the hidden window";
}

TEST (TovrinDialogWindowTest, TheCloseCrossStandsOutFromTheTitleBarAndKeepsItsRed)
{
    namespace cc = tovrin::ui::ColourContrast;
    nuvel::test::prepareBareXServer();
    Content content;
    TovrinDialogWindow window (&content, optionsWith (0, 0, false));
    window.setVisible (true);
    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);

    // The cross where it is drawn whole, the bar beside it.
    const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    // The button's bounds are relative to its parent, so they are converted into window
    // coordinates before sampling the snapshot.
    const auto button = window.getLocalArea (close->getParentComponent(), close->getBounds());
    const auto bar = picture.getPixelAt (button.getX() - 4, button.getCentreY());
    const auto cross = picture.getPixelAt (button.getCentreX(), button.getCentreY());
    EXPECT_GE (cc::ratio (cross, bar), cc::minimumMarkRatio) << cross.toDisplayString (false) << " on " << bar.toDisplayString (false);
    // Red must exceed green by more than 40, so the contrast comes from a reddish cross and not
    // from one that has turned grey.
    EXPECT_GT (cross.getRed(), cross.getGreen() + 40) << "still a red cross";

    // The content draws as the framework's default look would draw it.
    EXPECT_EQ (content.findColour (juce::ResizableWindow::backgroundColourId), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // And the cross still closes the window.
    close->triggerClick();
    // triggerClick completes asynchronously, so the hide is awaited by pumping messages.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! window.isVisible(); }));
}

TEST (TovrinDialogWindowTest, DeletingTheWindowLeavesTheContentToItsOwner)
{
    nuvel::test::prepareBareXServer();
    Content content;
    auto window = std::make_unique<TovrinDialogWindow> (&content, optionsWith (0, 0, false));
    window->setVisible (true);
    // The content lives on the stack, so the window must detach it and not delete it. The content
    // then resizes as a free component.
    window.reset();

    EXPECT_EQ (content.getParentComponent(), nullptr);
    content.setSize (120, 80);
    EXPECT_EQ (content.getWidth(), 120);
}

TEST (TovrinDialogWindowTest, OwnerIsHeldWeaklyAndCentringFollowsTheComponent)
{
    nuvel::test::prepareBareXServer();
    // The host is added to the desktop by its constructor and has no title buttons. Its screen
    // bounds are the reference for centring.
    juce::DocumentWindow host ("host", juce::Colours::black, 0, true);
    host.setBounds (200, 150, 800, 600);
    host.setVisible (true);

    auto owner = std::make_unique<juce::Component>();
    Content content;
    auto options = optionsWith (400, 300, false);
    options.owner = owner.get();
    options.centreAround = &host;
    TovrinDialogWindow window (&content, options);

    EXPECT_EQ (window.getOwnerComponent(), owner.get());
    // Once the owner is destroyed, getOwnerComponent returns null instead of a dangling pointer.
    owner.reset();
    EXPECT_EQ (window.getOwnerComponent(), nullptr);

    // Centring uses centreAround, the host, not the owner, and is allowed 2 pixels of rounding.
    EXPECT_NEAR (window.getBounds().getCentreX(), host.getScreenBounds().getCentreX(), 2);
    EXPECT_NEAR (window.getBounds().getCentreY(), host.getScreenBounds().getCentreY(), 2);
}

TEST (TovrinDialogWindowTest, AlwaysOnTopWhenTheProcessShowsAnAlwaysOnTopWindow)
{
    nuvel::test::prepareBareXServer();
    {
        Content content;
        TovrinDialogWindow normal (&content, optionsWith (0, 0, false));
        EXPECT_FALSE (normal.isAlwaysOnTop());
    }

    juce::DocumentWindow floating ("floating", juce::Colours::black, 0, true);
    floating.setBounds (10, 10, 200, 100);
    floating.setAlwaysOnTop (true);
    floating.setVisible (true);
    // The always-on-top decision is made when a dialog is built, from the windows visible at that
    // moment.
    ASSERT_TRUE (TovrinDialogWindow::isAnyVisibleWindowAlwaysOnTop());

    Content content;
    TovrinDialogWindow dialog (&content, optionsWith (0, 0, false));
    EXPECT_TRUE (dialog.isAlwaysOnTop());

    // Once the floating window is hidden, a dialog built afterwards does not float.
    floating.setVisible (false);
    Content other;
    TovrinDialogWindow later (&other, optionsWith (0, 0, false));
    EXPECT_FALSE (later.isAlwaysOnTop()) << "a hidden always-on-top window does not count";
}

// A window whose content asks for more than the screen holds (the settings on a 1024x600
// screen, the sounds window on a desktop scaled by 2) opens wholly inside the display's user
// area, no larger than it, and a resizable one may be made as small as that area; so again
// when it shows after its owner has set the content's size once more.
TEST (TovrinDialogWindowTest, AWindowLargerThanTheScreenOpensWhollyInsideItsUserArea)
{
    nuvel::test::prepareBareXServer();
    // Without a primary display there is no user area to test against, so the test reports the
    // missing need.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto area = display->userArea;

    for (const bool resizable : { false, true })
    {
        Content content;
        // Both the content and the minimum size exceed the user area. The window therefore has to
        // shrink below both to fit, and for a resizable window its minimum must come down as well.
        content.setSize (area.getWidth() + 300, area.getHeight() + 200);
        auto options = optionsWith (0, 0, resizable);
        options.minWidth = area.getWidth() + 100;
        options.minHeight = area.getHeight() + 100;
        options.maxWidth = options.maxHeight = 8000;
        TovrinDialogWindow window (&content, options);
        const auto what = resizable ? "resizable" : "fixed";

        EXPECT_TRUE (area.contains (window.getBounds())) << what << ": " << window.getBounds().toString() << " in " << area.toString();

        if (resizable)
        {
            EXPECT_LE (window.getConstrainer()->getMinimumWidth(), area.getWidth()) << what;
            EXPECT_LE (window.getConstrainer()->getMinimumHeight(), area.getHeight()) << what;
        }

        window.setVisible (true);
        EXPECT_TRUE (area.contains (window.getBounds())) << what << " once shown: " << window.getBounds().toString();

        window.setVisible (false);
        // The content is doubled while the window is hidden. Showing it again must clamp once more
        // and lay the content out at the window's size.
        content.setSize (area.getWidth() * 2, area.getHeight() * 2);
        window.setVisible (true);
        EXPECT_TRUE (area.contains (window.getBounds())) << what << " shown again: " << window.getBounds().toString();
        // The content is laid out at the window's size, not at the size that did not fit.
        EXPECT_LE (content.getHeight(), window.getHeight()) << what;
    }
}
