#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** In a host, the framework's own display connection meets the display's end quietly and
    leaves the ending to the host.

    The X library hears of a broken connection from whichever call met it, on whichever
    thread made it, and calls the process's one handler: in a host that is the host's, and a
    GTK host's handler ends the process there and then. The framework's connection is read on
    the host's main thread, so without this the host would end from inside the plug-in, at
    the same moment as a thread of the host's own meets the host's connection and ends it its
    own way: two threads running the process's exit at once.

    So, while the framework's display is open, the process's handler is ours: for the
    framework's connection it only says that the display ended (DisplayConnectionLoss) and
    returns, and the connection's own exit handler returns as well, which leaves the
    connection marked broken: every later call on it returns at once, and its descriptor
    leaves the message loop so that the host's loop does not spin on it. Every other
    connection goes on to the handler that was there before, so the host's own connection
    ends the host its own way.

    The host then ends the process with exit(), often from two of its threads at once (each
    meets its own connection's end), while the plug-in's threads still run. Once the display is
    gone, the first of the process's exit handlers is ours: it ends the process at once, with
    the host's status, so that no static object is destroyed under a running thread and no two
    threads walk the C library's list of exit handlers together.

    Several copies of this module in one host (the VST3 and the CLAP) each put their handler
    on top of the one before. A copy that goes while another put its handler above it cannot
    take itself out of that chain: it passes everything on. A module that took over stays
    loaded for the rest of the process.

    Message thread only.
*/
class FrameworkConnectionLoss final : private juce::DeletedAtShutdown
{
public:
    /** Takes the framework's connection's end away from the host, once the framework's
        display is open (now, or as soon as it opens). Does nothing in an application of our
        own, whose end the program decides (see DisplayConnectionLoss::setResponse).
    */
    static void watchInPlugin();

    ~FrameworkConnectionLoss() override;

private:
    // Made once the display is open, so that it goes before the framework's X window system,
    // which closes the connection.
    explicit FrameworkConnectionLoss (void* display);

    class Waiter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameworkConnectionLoss)
};
