#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tovrin::ui
{
//==============================================================================
/** Where a top-level window may go on the display it opens on.

    A window larger than a small screen (1024x600, or a desktop scaled by 2) would otherwise
    open with its title bar above the screen or its resize corner below it, and a smallest size
    larger than the screen would leave no way to bring them back. Every window of ours opens
    wholly inside the user area (the screen less panels and docks) of its display, no larger
    than that area, and allows itself to be made as small as that area. Message thread.
*/
class ScreenFit final
{
public:
    /** The user area of the display that holds most of the window, less the frame the window
        manager puts around it, in the window's own units: the most a window's bounds may cover.
    */
    [[nodiscard]] static juce::Rectangle<int> getRoomFor (const juce::Component& window);

    /** The frame around the window that is not part of its bounds: none for a window that draws
        its own title bar; the window manager's once the window has been shown, else one of the
        usual size for a window with the system's title bar.
    */
    [[nodiscard]] static juce::BorderSize<int> getFrameOf (const juce::Component& window);

    /** The frame around the window as it is known now: none for a window that draws its own
        title bar; for one with the system's title bar only once the window manager has framed
        it (before that, nothing).
    */
    [[nodiscard]] static std::optional<juce::BorderSize<int>> getKnownFrameOf (const juce::Component& window);

    /** Moves the window, and shrinks it where it must, to lie wholly inside its room
        (getRoomFor). A resizable window's smallest size becomes smallestWanted, each dimension
        capped at what that room holds.
    */
    static void fitWindow (juce::ResizableWindow& window, juce::Point<int> smallestWanted);

    /** Each dimension of wanted, no larger than room's (and at least 1). */
    [[nodiscard]] static juce::Point<int> capToRoom (juce::Point<int> wanted, juce::Point<int> room);

    /** A frame assumed for a window with the system's title bar before it has been shown. */
    static constexpr int assumedTitleBarHeight = 32;
    static constexpr int assumedBorderWidth = 4;

    ScreenFit() = delete;
};

} // namespace tovrin::ui
