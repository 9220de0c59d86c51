#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tovrin::ui
{

//==============================================================================
/** The one place that hears that the X display has gone: the server ended or crashed, or it
    dropped one of the program's connections (xkill).

    Every connection of the program's own tells it, from whichever thread meets the broken
    connection first: the framework's own connection (through the X library's handler: the
    program's here, a plug-in's in FrameworkConnectionLoss), the clipboard's owner and readers,
    and the program's window watch. Telling
    it decides nothing and waits for nothing: the thread that noticed stops using its
    connection and ends its work quietly. Only the X library ends a process on a broken
    connection, and it does so on whichever thread met it, taking the process's static objects
    down under the threads still running; so every connection of ours that a thread of our own
    reads is an XCB one (see XcbConnection), which ends nothing.

    What follows is decided once, on the message thread. The program sets a response (write
    what the quit keeps, say so, end), which runs there whichever thread noticed first. A plug-in
    sets none: the process is the host's, and the host's own connection meets the same end and
    decides, as it would without the plug-in (FrameworkConnectionLoss keeps the framework's
    connection from deciding for it).
*/
class DisplayConnectionLoss final
{
public:
    /** Tells that a connection of ours found the display gone. Any thread. On the message
        thread the response runs at once (and may end the process); on any other it is posted
        to the message thread, and this returns at once.
    */
    static void report();

    /** True once any connection of ours found the display gone: a newcomer opens none. */
    [[nodiscard]] static bool hasHappened() noexcept;

    /** What the program does once its display is gone; it runs at most once, on the message
        thread. While one is set, the framework's own connection reports here too: the X
        library's handler for broken connections is ours, and the handler it had comes back
        when the response is cleared (nullptr). Message thread only, once the framework's
        display is open.
    */
    static void setResponse (std::function<void()> response);

    DisplayConnectionLoss() = delete;

private:
    static void respondOnMessageThread();
    static int handleBrokenFrameworkConnection (void* display);
};

} // namespace tovrin::ui
