#include "ui/XcbConnection.h"

#include "ui/DisplayConnectionLoss.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace tovrin::ui
{

XcbConnection::XcbConnection()
{
    if (DisplayConnectionLoss::hasHappened())
        return;

    int screenNumber = 0;
    connection = xcb_connect (nullptr, &screenNumber);

    // A display that could not be reached at all has not gone: there was none to lose.
    if (xcb_connection_has_error (connection) != 0)
        return;

    opened = true;
    auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));

    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next (&screens);

    if (screens.rem > 0)
        root = screens.data->root;
}

XcbConnection::~XcbConnection()
{
    // Also for a connection that failed: XCB hands back an object to free either way.
    if (connection != nullptr)
        xcb_disconnect (connection);
}

bool XcbConnection::isOpen()
{
    if (! opened)
        return false;

    const auto error = xcb_connection_has_error (connection);

    if (error == 0)
        return true;

    // Only a failed socket is the display going; the other errors are faults of this
    // connection's own requests, which end this connection alone.
    if (error == XCB_CONN_ERROR && ! reportedBroken)
    {
        reportedBroken = true;
        DisplayConnectionLoss::report();
    }

    return false;
}

int XcbConnection::getDescriptor() const
{
    return connection != nullptr ? xcb_get_file_descriptor (connection) : -1;
}

xcb_atom_t XcbConnection::internAtom (const char* name)
{
    if (! isOpen())
        return XCB_ATOM_NONE;

    const auto cookie = xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name);
    auto* reply = xcb_intern_atom_reply (connection, cookie, nullptr);
    const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    std::free (reply);
    return atom;
}

xcb_window_t XcbConnection::createWindow (uint32_t eventMask)
{
    if (! isOpen() || root == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;

    const auto window = xcb_generate_id (connection);
    xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                       XCB_CW_EVENT_MASK, &eventMask);
    return window;
}

bool XcbConnection::flush()
{
    return isOpen() && xcb_flush (connection) > 0 && isOpen();
}

XcbConnection::Event XcbConnection::nextEvent()
{
    while (isOpen())
    {
        Event event (xcb_poll_for_event (connection));

        if (event == nullptr)
        {
            // No event, or the read that looked for one found the connection gone.
            [[maybe_unused]] const auto stillOpen = isOpen();
            return nullptr;
        }

        if (event->response_type != 0)
            return event;
    }

    return nullptr;
}

void XcbConnection::waitForInput (int timeoutMs, int wakeDescriptor)
{
    pollfd watched[2] { { getDescriptor(), POLLIN, 0 }, { wakeDescriptor, POLLIN, 0 } };
    ::poll (watched, wakeDescriptor >= 0 ? 2 : 1, timeoutMs);
}

size_t XcbConnection::maximumPropertyBytesFor (juce::uint64 maximumRequestUnits)
{
    // ChangeProperty's own fields take 24 bytes, and 4 more where BIG-REQUESTS lengthens a
    // request past the core's 65,535 units; what is left is kept to whole units.
    constexpr juce::uint64 header = 28;
    const auto requestBytes = maximumRequestUnits * 4;
    return requestBytes > header ? (size_t) ((requestBytes - header) & ~(juce::uint64) 3) : 0;
}

void XcbConnection::blockBrokenPipeSignalOnThisThread()
{
    sigset_t brokenPipe;
    sigemptyset (&brokenPipe);
    sigaddset (&brokenPipe, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &brokenPipe, nullptr);
}

} // namespace tovrin::ui
