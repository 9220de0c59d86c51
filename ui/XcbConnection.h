#pragma once

#include <juce_core/juce_core.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tovrin::ui
{

//==============================================================================
/** A connection of the program's own to the X server, over XCB.

    The X library ends the process when one of its connections breaks, on whichever thread met
    the break, after a handler that is one per process (inside a plug-in, the host's). XCB ends
    nothing: from the break on, every call fails at once and the connection says it is broken.
    The first call that finds it broken tells DisplayConnectionLoss; the user of the connection
    then stops using it.

    X errors of the requests made here come back as events on this connection alone, where
    they are read and dropped: they never reach a handler of the process's.

    One thread at a time.
*/
class XcbConnection final
{
public:
    /** Connects to the display of $DISPLAY; nothing once the display is known to have gone. */
    XcbConnection();
    ~XcbConnection();

    /** Connected, and not found broken so far (one found broken is reported). */
    [[nodiscard]] bool isOpen();

    [[nodiscard]] xcb_connection_t* get() const noexcept { return connection; }
    [[nodiscard]] xcb_window_t getRootWindow() const noexcept { return root; }
    [[nodiscard]] int getDescriptor() const;

    /** The atom of that name; XCB_ATOM_NONE where the connection broke. */
    [[nodiscard]] xcb_atom_t internAtom (const char* name);

    /** A window of our own, 1x1 and never shown, that takes the events of eventMask. */
    [[nodiscard]] xcb_window_t createWindow (uint32_t eventMask);

    /** Sends what is queued; false where the connection broke. */
    bool flush();

    struct FreeEvent
    {
        void operator() (xcb_generic_event_t* event) const noexcept { std::free (event); }
    };

    using Event = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

    /** The next event already read or waiting on the socket, without waiting for one; null
        when there is none or the connection broke. Errors of our requests are dropped here.
    */
    [[nodiscard]] Event nextEvent();

    /** Waits up to timeoutMs for something to read on the connection, or on wakeDescriptor. */
    void waitForInput (int timeoutMs, int wakeDescriptor = -1);

    /** The most bytes of 8-bit data one ChangeProperty request can carry, given the server's
        largest request in 4-byte units (with BIG-REQUESTS where the server has it).
    */
    [[nodiscard]] static size_t maximumPropertyBytesFor (juce::uint64 maximumRequestUnits);

    /** Keeps a write to a server that has gone from ending the whole process with SIGPIPE: the
        calling thread's SIGPIPE is blocked, so that the write fails instead and the connection
        is found broken. For threads of the program's own only.
    */
    static void blockBrokenPipeSignalOnThisThread();

private:
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    bool opened = false, reportedBroken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XcbConnection)
};

} // namespace tovrin::ui
