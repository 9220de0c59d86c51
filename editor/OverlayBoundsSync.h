#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Keeps an overlay covering a window: it takes the window's local bounds when created and
    again whenever the window is resized (moves alone change nothing).

    Both are held by weak references, so either may be deleted first; the sync stops listening
    to a window that still exists when it is destroyed. Message thread only.
*/
class OverlayBoundsSync final : public juce::ComponentListener
{
public:
    OverlayBoundsSync (juce::Component& window, juce::Component& overlay);
    ~OverlayBoundsSync() override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    [[nodiscard]] juce::Component* getWindow() const noexcept { return window.getComponent(); }
    [[nodiscard]] juce::Component* getOverlay() const noexcept { return overlay.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayBoundsSync)
};
