/*
 * Frames an owned page in a ContentScroller, which lays it out at no less than the needed size and
 * takes mouse-wheel scrolling.
 */
#include "ui/ScrollingPage.h"

namespace tovrin::ui
{

ScrollingPage::ScrollingPage (std::unique_ptr<juce::Component> pageToShow)
    : page (std::move (pageToShow))
{
}

ScrollingPage::~ScrollingPage() = default;

void ScrollingPage::setNeededSize (juce::Point<int> size)
{
    if (size == neededSize)
        return;

    neededSize = size;
    resized();
}

void ScrollingPage::resized()
{
    scroller.layOut (getLocalBounds(), neededSize);
}

void ScrollingPage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel movement the scroller does not use goes on to the framework's default handling.
    if (! scroller.scrollForWheel (e, wheel))
        juce::Component::mouseWheelMove (e, wheel);
}

} // namespace tovrin::ui
