#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
class XcbConnection;
} // namespace tovrin::ui

//==============================================================================
/** Tells the standalone program when its display goes away under it: its main window destroyed
    by another client (a plain XDestroyWindow, `xdotool windowclose`), or the display itself gone
    (the X server ended or crashed, the session's X server gone before the session's signal
    came, `xkill`).

    The framework ignores the first, leaving a program without a window that nothing ends; on the
    second the X library ends the process at once, on whichever thread met the broken connection.
    The window is watched over a connection of this watch's own, read on the message thread. The
    display's end is the program's response to DisplayConnectionLoss, which every connection of
    the program's own reports to: connectionLost runs once, on the message thread, whichever
    connection and thread met the end first. It must make no call to the display, and may end the
    process itself; when it returns on a broken connection of the framework's, the X library ends it.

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
    void readEvents();
    void stopReading();

    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> onWindowDestroyed;
    std::unique_ptr<tovrin::ui::XcbConnection> connection;
    int descriptor = -1;
    unsigned long watchedWindow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayLossWatch)
};
