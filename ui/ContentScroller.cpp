/*
 * Shows a large content component through a smaller area of its holder, with a vertical and a
 * horizontal scroll bar. layOut must run first: it decides which bars are needed, sizes the view
 * and the content, and places the bars. After that, setScrollPosition is the single place that
 * clamps the position, updates both bars and moves the content. Wheel turns, bar drags,
 * scrollToShow and keyboard focus changes all pass through it. The scroller listens for focus
 * changes on the desktop from construction until its destructor.
 */
#include "ui/ContentScroller.h"

namespace tovrin::ui
{
namespace
{
    /** A wheel's turn as a distance, the way juce::Viewport takes it (steps of 16 pixels). */
    int wheelDistance (float delta)
    {
        // No turn, no movement; without this the minimum below would move a zero turn by one
        // pixel.
        if (delta == 0.0f)
            return 0;

        // The turn is scaled by 224. A delta of 0.05 gives 11.2, which rounds to 11 pixels.
        const auto distance = delta * 14.0f * 16.0f;
        // Any turn, however small, moves at least one pixel in its direction. For example, 0.001
        // gives 0.224, which is raised to 1.
        return juce::roundToInt (distance < 0.0f ? juce::jmin (distance, -1.0f) : juce::jmax (distance, 1.0f));
    }
} // namespace

ContentScroller::ContentScroller (juce::Component& holderToUse, juce::Component& contentToScroll)
    : holder (holderToUse)
    , content (contentToScroll)
{
    for (auto* bar : { &vertical, &horizontal })
    {
        // In front of the content whichever order the holder adds its children in.
        bar->setAlwaysOnTop (true);
        // Whether a bar shows is decided only by layOut, never by the bar itself.
        bar->setAutoHide (false);
        bar->setSingleStepSize (16.0);
        // Drags and clicks on either bar come back through scrollBarMoved.
        bar->addListener (this);
        // Added hidden; layOut shows a bar only when the content needs it.
        holder.addChildComponent (*bar);
    }

    setColours (juce::Colour (0xff1b1f27), juce::Colour (0xffa8afba));

    // Content already placed in the holder is left where it is in the holder's child order.
    if (content.getParentComponent() != &holder)
        holder.addAndMakeVisible (content);

    // Matched by the removal in the destructor, so the desktop never calls a destroyed scroller.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ContentScroller::~ContentScroller()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto* bar : { &vertical, &horizontal })
    {
        bar->removeListener (this);
        // The bars are members destroyed with this object, so the holder must stop holding them
        // first.
        holder.removeChildComponent (bar);
    }
}

void ContentScroller::setColours (juce::Colour track, juce::Colour thumb)
{
    for (auto* bar : { &vertical, &horizontal })
    {
        bar->setColour (juce::ScrollBar::backgroundColourId, track);
        bar->setColour (juce::ScrollBar::trackColourId, track);
        bar->setColour (juce::ScrollBar::thumbColourId, thumb);
        bar->repaint();
    }
}

//==============================================================================
void ContentScroller::layOut (juce::Rectangle<int> newArea, juce::Point<int> neededSize)
{
    area = newArea;
    bool needsVertical = false, needsHorizontal = false;

    // Each bar takes room from the other direction: twice settles both.
    for (int i = 0; i < 2; ++i)
    {
        // With an area of 300 by 200, a bar thickness of 10 and a needed size of 295 by 250, the
        // first pass wants only the vertical bar. The second pass sees 290 < 295 and adds the
        // horizontal one.
        needsHorizontal = area.getWidth() - (needsVertical ? barThickness : 0) < neededSize.x;
        needsVertical = area.getHeight() - (needsHorizontal ? barThickness : 0) < neededSize.y;
    }

    // The trim is capped at the area's size, so an area thinner than a bar leaves an empty view
    // rather than a negative one.
    view = area.withTrimmedRight (needsVertical ? juce::jmin (barThickness, area.getWidth()) : 0)
               .withTrimmedBottom (needsHorizontal ? juce::jmin (barThickness, area.getHeight()) : 0);
    // Content is never smaller than the view, so it always fills what shows.
    contentSize = { juce::jmax (view.getWidth(), neededSize.x), juce::jmax (view.getHeight(), neededSize.y) };

    vertical.setBounds (view.getRight(), area.getY(), barThickness, view.getHeight());
    horizontal.setBounds (area.getX(), view.getBottom(), view.getWidth(), barThickness);
    vertical.setVisible (needsVertical);
    horizontal.setVisible (needsHorizontal);

    // A new size can shrink the range, so the old position is clamped again.
    setScrollPosition (position);
}

void ContentScroller::setScrollPosition (juce::Point<int> newPosition)
{
    // The furthest start is the content size less the view, floored at 0. Content 500 high in a
    // view 200 high gives 0 to 300.
    position = { juce::jlimit (0, juce::jmax (0, contentSize.x - view.getWidth()), newPosition.x),
                 juce::jlimit (0, juce::jmax (0, contentSize.y - view.getHeight()), newPosition.y) };

    // No notification is sent, so setting the bars does not call scrollBarMoved back into this
    // method.
    vertical.setRangeLimits (0.0, (double) contentSize.y, juce::dontSendNotification);
    vertical.setCurrentRange ((double) position.y, (double) view.getHeight(), juce::dontSendNotification);
    horizontal.setRangeLimits (0.0, (double) contentSize.x, juce::dontSendNotification);
    horizontal.setCurrentRange ((double) position.x, (double) view.getWidth(), juce::dontSendNotification);

    // The content moves opposite to the position, so the visible part lines up with the view.
    content.setBounds (view.getX() - position.x, view.getY() - position.y, contentSize.x, contentSize.y);
}

juce::Rectangle<int> ContentScroller::getVisibleArea() const
{
    // The result is in the content's own coordinates, the ones scrollToShow compares against.
    return { position.x, position.y, view.getWidth(), view.getHeight() };
}

//==============================================================================
bool ContentScroller::scrollForWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Modified wheels belong to whatever the holder's owner does with them (zoom, say).
    if (e.mods.isAltDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
        return false;

    // Bar visibility, as layOut set it, stands for whether that direction can scroll.
    const bool canScrollVertically = vertical.isVisible();
    const bool canScrollHorizontally = horizontal.isVisible();

    if (! canScrollVertically && ! canScrollHorizontally)
        return false;

    const auto dx = wheelDistance (wheel.deltaX);
    const auto dy = wheelDistance (wheel.deltaY);
    auto target = position;

    // Both deltas and both bars scroll diagonally. Otherwise a sideways turn, Shift, or having
    // only the horizontal bar turns the wheel into horizontal movement.
    if (dx != 0 && dy != 0 && canScrollVertically && canScrollHorizontally)
        target -= juce::Point<int> (dx, dy);
    else if (canScrollHorizontally && (dx != 0 || e.mods.isShiftDown() || ! canScrollVertically))
        target.x -= dx != 0 ? dx : dy;
    else if (canScrollVertically)
        target.y -= dy;

    const auto before = position;
    setScrollPosition (target);
    // Reports whether anything moved, so a wheel at an edge can be left to the caller.
    return position != before;
}

void ContentScroller::scrollToShow (juce::Rectangle<int> areaOfContent)
{
    const auto visible = getVisibleArea();
    auto target = position;

    const auto along = [] (int start, int size, int visibleStart, int visibleSize, int current) {
        // A start before the visible part, or an area too large to fit, is shown from its start.
        if (start < visibleStart || size >= visibleSize)
            return start;

        // A visible part from 100, 200 long, and an area at 280, 40 long, give 320 - 200 = 120.
        if (start + size > visibleStart + visibleSize)
            return start + size - visibleSize;

        return current;
    };

    target.x = along (areaOfContent.getX(), areaOfContent.getWidth(), visible.getX(), visible.getWidth(), target.x);
    target.y = along (areaOfContent.getY(), areaOfContent.getHeight(), visible.getY(), visible.getHeight(), target.y);
    setScrollPosition (target);
}

// The bar's new start becomes the position on its own axis, still clamped by setScrollPosition.
void ContentScroller::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    auto target = position;

    if (bar == &vertical)
        target.y = juce::roundToInt (newRangeStart);
    else
        target.x = juce::roundToInt (newRangeStart);

    setScrollPosition (target);
}

// The focused control's bounds are converted into content coordinates, which scrollToShow expects.
void ContentScroller::globalFocusChanged (juce::Component* focused)
{
    // A control reached with the Tab key comes into view, as one reached with the mouse is.
    if (focused != nullptr && isScrolling() && content.isParentOf (focused))
        scrollToShow (content.getLocalArea (focused, focused->getLocalBounds()));
}

} // namespace tovrin::ui
