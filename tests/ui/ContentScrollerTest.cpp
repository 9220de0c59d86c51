#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/MissingNeed.h"
#include "support/PeerInput.h"
#include "support/X11TestDisplay.h"
#include "ui/ContentScroller.h"

namespace
{
/** A holder as the editor and the settings pages are: it passes its size and the wheel on. */
struct Holder final : juce::Component
{
    explicit Holder (juce::Point<int> neededSize)
        : needed (neededSize)
    {
    }

    void resized() override { scroller.layOut (getLocalBounds(), needed); }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (! scroller.scrollForWheel (e, wheel))
            juce::Component::mouseWheelMove (e, wheel);
    }

    juce::Point<int> needed;
    juce::Component content;
    tovrin::ui::ContentScroller scroller { *this, content };
};

constexpr int bar = tovrin::ui::ContentScroller::barThickness;
} // namespace

TEST (ContentScrollerTest, TheContentFillsItsRoomWhereThatIsEnoughAndKeepsWhatItNeedsBelowThat)
{
    struct Case
    {
        int width, height;
        juce::Point<int> expectedContent;
        bool vertical, horizontal;
    };

    // The content needs 800x560.
    const Case cases[] = {
        { 1000, 700, { 1000, 700 }, false, false },
        { 800, 560, { 800, 560 }, false, false },
        { 900, 500, { 900 - bar, 560 }, true, false },
        { 700, 700, { 800, 700 - bar }, false, true },
        { 700, 500, { 800, 560 }, true, true },
        // Only a little too low: the vertical bar's width leaves too little width as well.
        { 805, 550, { 800, 560 }, true, true },
    };

    for (const auto& c : cases)
    {
        Holder holder ({ 800, 560 });
        holder.setSize (c.width, c.height);
        const auto what = juce::String (c.width) + "x" + juce::String (c.height);

        EXPECT_EQ (holder.content.getWidth(), c.expectedContent.x) << what;
        EXPECT_EQ (holder.content.getHeight(), c.expectedContent.y) << what;
        EXPECT_EQ (holder.content.getPosition(), juce::Point<int>()) << what;
        EXPECT_EQ (holder.scroller.getVerticalScrollBar().isVisible(), c.vertical) << what;
        EXPECT_EQ (holder.scroller.getHorizontalScrollBar().isVisible(), c.horizontal) << what;
        EXPECT_EQ (holder.scroller.isScrolling(), c.vertical || c.horizontal) << what;

        // The content stays the holder's own child, behind the bars.
        EXPECT_EQ (holder.content.getParentComponent(), &holder) << what;
        EXPECT_LT (holder.getIndexOfChildComponent (&holder.content), holder.getIndexOfChildComponent (&holder.scroller.getVerticalScrollBar())) << what;
    }
}

TEST (ContentScrollerTest, TheWheelTheBarsAndTheKeyboardFocusBringEveryPartIntoView)
{
    nuvel::test::prepareBareXServer();

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // Only too low: the vertical bar leaves the content the width it needs.
    Holder holder ({ 300, 900 });
    juce::TextButton top ("top"), bottom ("bottom");
    holder.content.addAndMakeVisible (top);
    holder.content.addAndMakeVisible (bottom);
    holder.setSize (400, 300);
    top.setBounds (10, 10, 100, 30);
    bottom.setBounds (10, 850, 100, 30);
    holder.addToDesktop (0);
    holder.setVisible (true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return holder.isShowing(); }));
    ASSERT_TRUE (holder.scroller.getVerticalScrollBar().isVisible());
    ASSERT_FALSE (holder.scroller.getHorizontalScrollBar().isVisible());

    // Wheel notches over the content (not over a control) scroll it down to its end, and no
    // further.
    nuvel::test::PeerInput input;
    int notches = 0;

    while (! holder.scroller.getVisibleArea().contains (bottom.getBounds()) && notches++ < 100)
        ASSERT_TRUE (input.wheel (holder, { 200, 150 }, -1.0f));

    EXPECT_TRUE (holder.scroller.getVisibleArea().contains (bottom.getBounds())) << "after " << notches << " notches";
    EXPECT_EQ (holder.scroller.getScrollPosition().y, 900 - 300);
    EXPECT_EQ (holder.content.getY(), -600);
    EXPECT_EQ (holder.getComponentAt (bottom.getBounds().getCentre() + holder.content.getPosition()), &bottom);

    // The bar follows, and dragging it (its range moved) scrolls the content back.
    EXPECT_EQ ((int) holder.scroller.getVerticalScrollBar().getCurrentRangeStart(), 600);
    holder.scroller.getVerticalScrollBar().setCurrentRangeStart (100.0, juce::sendNotificationSync);
    EXPECT_EQ (holder.content.getY(), -100);

    // The Tab key's focus moving to a hidden control brings it into view, scrolling no further
    // than it takes.
    top.setWantsKeyboardFocus (true);
    top.grabKeyboardFocus();
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return holder.scroller.getVisibleArea().contains (top.getBounds()); }));
    EXPECT_EQ (holder.content.getY(), -top.getY());

    holder.removeFromDesktop();
}
