#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** Tells the standalone program when its display goes away under it: its main window destroyed
    by another client (a plain XDestroyWindow, `xdotool windowclose`), or its connection to the X
    server broken (the server ended or crashed, the session's X server gone before the session's
    signal came, `xkill`).

    The framework ignores the first, leaving a program without a window that nothing ends; on the
    second it ends the process in the X library at once. The window is watched over a connection
    of this watch's own, read on the message thread. A broken connection is told from inside the
    X library's handler for it, before the framework's own handler and the end of the process:
    connectionLost must then make no call to the display, and may end the process itself; when
    it returns, the X library ends it.
    It is only told on the message thread (where the framework makes its X calls); a connection
    found broken on another thread ends the process as it would have.

    At most one exists at a time. Message thread only.
*/
class DisplayLossWatch final
{
public:
    DisplayLossWatch (juce::Component& windowToWatch, std::function<void()> windowDestroyed, std::function<void()> connectionLost);
    ~DisplayLossWatch();

    /** Watches the window's present native window, as it may have been made anew. */
    void followWindow();

private:
    class Connection;

    static int handleBrokenConnection (void* display);
    void readEvents();

    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> onWindowDestroyed;
    std::function<void()> onConnectionLost;
    std::unique_ptr<Connection> connection;
    unsigned long watchedWindow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayLossWatch)
};
