#pragma once

#include "ui/ContentScroller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tovrin::ui
{
//==============================================================================
/** A page (a tab's content, say) shown at no less than the size its layout needs: in less
    room it scrolls, with scroll bars and the mouse wheel; in as much or more it fills the room
    exactly, as it would without this frame. The frame owns the page.
*/
class ScrollingPage final : public juce::Component
{
public:
    explicit ScrollingPage (std::unique_ptr<juce::Component> pageToShow);
    ~ScrollingPage() override;

    /** The size below which the page scrolls rather than being laid out smaller. */
    void setNeededSize (juce::Point<int> size);
    [[nodiscard]] juce::Point<int> getNeededSize() const noexcept { return neededSize; }

    [[nodiscard]] juce::Component& getPage() const noexcept { return *page; }
    [[nodiscard]] ContentScroller& getScroller() noexcept { return scroller; }

    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    std::unique_ptr<juce::Component> page;
    ContentScroller scroller { *this, *page };
    juce::Point<int> neededSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingPage)
};

} // namespace tovrin::ui
