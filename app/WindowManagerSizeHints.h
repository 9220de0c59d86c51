#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Tells the window manager the smallest size a top-level window may be given.

    The framework passes a window's size limits to the X window manager only for a window with
    the system's title bar; one that draws its own title bar (the standalone program's) is sent
    just its position and size, so a tiling window manager or a half-screen snap makes it
    smaller than its content can be laid out in. The framework also replaces these hints each
    time it moves or resizes the window, so they are set again after every move and resize.
    Message thread.
*/
class WindowManagerSizeHints final
{
public:
    /** Sets the window's minimum size (in the window's own units), with its current position
        and size, in the hints its window manager reads. False when the window has no X window.
    */
    static bool setMinimumSize (juce::Component& window, juce::Point<int> minimumSize);

    /** The smallest size the window's constrainer lets it take. */
    [[nodiscard]] static juce::Point<int> findMinimumSize (juce::ResizableWindow& window);

    WindowManagerSizeHints() = delete;
};
