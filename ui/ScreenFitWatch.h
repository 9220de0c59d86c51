#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tovrin::ui
{
//==============================================================================
/** Fits a window on the screen again once the window manager has framed and placed it.

    A window is fitted before it shows, when the frame its window manager will put around it
    is not known yet: the framework then hands the window's own position over as the frame's,
    and the window manager may place it itself besides, so the window ended up a title bar's
    height lower than fitted, its bottom below the screen. From each showing until the window
    has been fitted with the frame the window manager reports (and briefly after, for the move
    that fit asks for), every move or resize of the window, and a short timer while the frame
    is still unknown, fit it again where it does not lie in its room. Later moves are the
    user's own and are left alone. Message thread.
*/
class ScreenFitWatch final : private juce::Timer,
                             private juce::ComponentListener
{
public:
    /** fitWindow moves the window into its room (ScreenFit::fitWindow, say); the window must
        outlive this.
    */
    ScreenFitWatch (juce::Component& window, std::function<void()> fitWindow);
    ~ScreenFitWatch() override;

    /** The window has just been shown (its visibilityChanged): fits it, and watches it until
        the window manager has framed and placed it.
    */
    void windowShown();

    /** True while the window is still being watched. */
    [[nodiscard]] bool isWatching() const noexcept { return watching; }

    /** How long moves are still watched after the window was fitted with its known frame. */
    static constexpr int settleMilliseconds = 1500;
    /** A window manager that keeps the window where it wants is not fought for longer. */
    static constexpr int maximumFits = 10;
    /** The least time between two fits. */
    static constexpr int retryMilliseconds = 100;

private:
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void check();
    void stop();

    juce::Component& window;
    std::function<void()> fit;
    bool watching = false, checking = false;
    // The frame the last fit knew of, and when the watch ends once it is known.
    std::optional<juce::BorderSize<int>> fittedWith;
    juce::uint32 settledAt = 0;
    int fitsLeft = 0;
    juce::uint32 lastFitAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenFitWatch)
};

} // namespace tovrin::ui
