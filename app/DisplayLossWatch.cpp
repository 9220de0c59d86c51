/*
 * Watches the main window's native X window for its destruction over an XCB connection of its own,
 * whose descriptor the Linux event loop reads on the message thread. The connection-lost response
 * is installed before anything opens. followWindow selects structure events on whichever native
 * window the component has now, and readEvents drains the queue and separates a closed window from
 * one the framework replaced.
 */
#include "app/DisplayLossWatch.h"

#include "ui/DisplayConnectionLoss.h"
#include "ui/XcbConnection.h"

using tovrin::ui::DisplayConnectionLoss;
using tovrin::ui::XcbConnection;

//==============================================================================
DisplayLossWatch::DisplayLossWatch (juce::Component& windowToWatch, std::function<void()> windowDestroyed, std::function<void()> connectionLost)
    : window (&windowToWatch)
    , onWindowDestroyed (std::move (windowDestroyed))
{
    JUCE_ASSERT_MESSAGE_THREAD

    DisplayConnectionLoss::setResponse (std::move (connectionLost));
    connection = std::make_unique<XcbConnection>();

    if (! connection->isOpen())
        return;

    descriptor = connection->getDescriptor();
    // The callback captures this; the destructor's stopReading unregisters it first.
    juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { readEvents(); });
    followWindow();
}

DisplayLossWatch::~DisplayLossWatch()
{
    stopReading();
    DisplayConnectionLoss::setResponse (nullptr);
}

void DisplayLossWatch::stopReading()
{
    if (descriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (std::exchange (descriptor, -1));
}

void DisplayLossWatch::followWindow()
{
    if (descriptor < 0 || window == nullptr)
        return;

    auto* peer = window->getPeer();
    const auto handle = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;

    // Zero means no native window yet; a window already watched is not selected twice.
    if (handle == 0 || handle == watchedWindow)
        return;

    watchedWindow = handle;
    const uint32_t structureChanges = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes (connection->get(), (xcb_window_t) handle, XCB_CW_EVENT_MASK, &structureChanges);
    connection->flush();
}

void DisplayLossWatch::readEvents()
{
    bool destroyed = false;

    // Every queued event is read in one go. Masking with 0x7f drops the bit X sets on events
    // another client sent, so such a DestroyNotify still counts.
    while (auto event = connection->nextEvent())
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY
            && reinterpret_cast<const xcb_destroy_notify_event_t&> (*event).window == (xcb_window_t) watchedWindow)
            destroyed = true;

    if (! connection->isOpen())
    {
        // Told already, by the connection: the response runs once, whoever noticed first.
        stopReading();
        return;
    }

    if (! destroyed)
        return;

    // The framework destroys a window itself when it makes the window anew: the one it has
    // now is watched instead. Gone from under the window it still has, the window was closed.
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto handle = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;

    if (handle != 0 && handle == watchedWindow)
    {
        watchedWindow = 0;

        if (onWindowDestroyed != nullptr)
            onWindowDestroyed();
    }
    else
    {
        watchedWindow = 0;
        followWindow();
    }
}
