// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/DisplayLossWatch.h"

#include <atomic>

namespace
{
// The X library keeps one handler for broken connections per process.
std::atomic<DisplayLossWatch*> currentWatch { nullptr };
XIOErrorHandler handlerBefore = nullptr;
std::atomic<bool> connectionLossTold { false };
} // namespace

//==============================================================================
/** A connection to the display of this watch's own, read on the message thread. */
class DisplayLossWatch::Connection final
{
public:
    explicit Connection (std::function<void()> onEvents)
    {
        auto& x11 = *juce::X11Symbols::getInstance();
        display = x11.xOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        descriptor = x11.xConnectionNumber (display);
        juce::LinuxEventLoop::registerFdCallback (descriptor, [callback = std::move (onEvents)] (int) { callback(); });
    }

    ~Connection()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        juce::X11Symbols::getInstance()->xCloseDisplay (display);
    }

    ::Display* display = nullptr;
    int descriptor = -1;
};

//==============================================================================
DisplayLossWatch::DisplayLossWatch (juce::Component& windowToWatch, std::function<void()> windowDestroyed, std::function<void()> connectionLost)
    : window (&windowToWatch)
    , onWindowDestroyed (std::move (windowDestroyed))
    , onConnectionLost (std::move (connectionLost))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // After the framework's display exists, whose handler this one goes before.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();

    if (currentWatch.exchange (this) == nullptr)
    {
        const auto previous = x11.xSetIOErrorHandler ([] (::Display* display) { return handleBrokenConnection (display); });

        if (previous != nullptr)
            handlerBefore = previous;
    }

    connection = std::make_unique<Connection> ([this] { readEvents(); });
    followWindow();
}

DisplayLossWatch::~DisplayLossWatch()
{
    // The framework's handler goes back in place; it still ends the process.
    auto* expected = this;

    if (currentWatch.compare_exchange_strong (expected, nullptr) && handlerBefore != nullptr)
        juce::X11Symbols::getInstance()->xSetIOErrorHandler (handlerBefore);

    connection = nullptr;
}

int DisplayLossWatch::handleBrokenConnection (void* display)
{
    // Every X call from here on would find the connection broken again: what is told makes none.
    if (auto* watch = currentWatch.load(); watch != nullptr && ! connectionLossTold.exchange (true)
                                           && juce::MessageManager::existsAndIsCurrentThread() && watch->onConnectionLost != nullptr)
        watch->onConnectionLost();

    return handlerBefore != nullptr ? handlerBefore (static_cast<::Display*> (display)) : 0;
}

void DisplayLossWatch::followWindow()
{
    if (connection == nullptr || connection->display == nullptr || window == nullptr)
        return;

    auto* peer = window->getPeer();
    const auto handle = peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;

    if (handle == 0 || handle == watchedWindow)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    watchedWindow = handle;
    x11.xSelectInput (connection->display, (::Window) handle, StructureNotifyMask);
    x11.xFlush (connection->display);
}

void DisplayLossWatch::readEvents()
{
    if (connection == nullptr || connection->display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    bool destroyed = false;

    while (x11.xPending (connection->display) > 0)
    {
        XEvent event {};
        x11.xNextEvent (connection->display, &event);

        if (event.type == DestroyNotify && event.xdestroywindow.window == (::Window) watchedWindow)
            destroyed = true;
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
