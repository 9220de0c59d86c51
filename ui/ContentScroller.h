#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** Scrolls one component inside the component that holds it, once the room it is given is
    smaller than the size its layout needs.

    At that size or more the content fills the room exactly and no scroll bar shows, so the
    layout is the one it always had; below it the content keeps the size it needs, and scroll
    bars, the mouse wheel (over any part of the content that does not use the wheel itself) and
    the keyboard focus moving to a hidden control bring every part of it into view.

    Unlike a juce::Viewport the content stays a direct child of its holder, where the code
    around it finds it; the scroll bars are the holder's children too, in front of the content.
    The holder passes its resized() and mouseWheelMove() on. Message thread.
*/
class ContentScroller final : private juce::ScrollBar::Listener,
                              private juce::FocusChangeListener
{
public:
    /** Makes content (and the scroll bars) children of holder; both must outlive this. */
    ContentScroller (juce::Component& holder, juce::Component& content);
    ~ContentScroller() override;

    /** Lays the content out over area (in the holder's coordinates), at no less than
        neededSize; the scroll position is kept as far as the new sizes allow.
    */
    void layOut (juce::Rectangle<int> area, juce::Point<int> neededSize);

    /** The holder's mouseWheelMove: scrolls when there is something to scroll that way and
        says whether it did (else the holder passes the wheel on as usual).
    */
    bool scrollForWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

    /** Scrolls as little as it takes to show that part of the content (its own coordinates). */
    void scrollToShow (juce::Rectangle<int> areaOfContent);

    /** How far the content is scrolled: the content's point at the area's top left. */
    [[nodiscard]] juce::Point<int> getScrollPosition() const noexcept { return position; }
    void setScrollPosition (juce::Point<int> newPosition);

    /** The part of the content in view, in the content's coordinates. */
    [[nodiscard]] juce::Rectangle<int> getVisibleArea() const;

    /** True when the room is smaller than the content needs, in either direction. */
    [[nodiscard]] bool isScrolling() const noexcept { return vertical.isVisible() || horizontal.isVisible(); }

    [[nodiscard]] juce::ScrollBar& getVerticalScrollBar() noexcept { return vertical; }
    [[nodiscard]] juce::ScrollBar& getHorizontalScrollBar() noexcept { return horizontal; }

    /** The bars' track and thumb. The track is painted whole, so the bars read the same over
        whatever part of the content lies under them; by default a dark track, a light thumb.
    */
    void setColours (juce::Colour track, juce::Colour thumb);

    /** The scroll bars' thickness. */
    static constexpr int barThickness = 12;

private:
    /** A scroll bar that paints its track before the look's thumb. */
    struct Bar final : public juce::ScrollBar
    {
        using juce::ScrollBar::ScrollBar;

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ScrollBar::backgroundColourId));
            juce::ScrollBar::paint (g);
        }
    };

    void scrollBarMoved (juce::ScrollBar*, double) override;
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& holder;
    juce::Component& content;
    Bar vertical { true };
    Bar horizontal { false };
    // The room given, and the part of it the content shows in (less the bars).
    juce::Rectangle<int> area, view;
    juce::Point<int> contentSize;
    juce::Point<int> position;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentScroller)
};

} // namespace tovrin::ui
