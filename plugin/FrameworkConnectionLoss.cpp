// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/FrameworkConnectionLoss.h"

#include "ui/DisplayConnectionLoss.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>

namespace
{
using ExitHandler = void (*) (Display*, void*);
using SetIOErrorHandler = XIOErrorHandler (*) (XIOErrorHandler);
using SetIOErrorExitHandler = void (*) (Display*, ExitHandler, void*);

struct State
{
    // The framework's open connection, or null; read by the handler on any thread.
    std::atomic<Display*> display { nullptr };
    std::atomic<int> descriptor { -1 };
    std::atomic<bool> descriptorRemovalPosted { false };
    std::atomic<bool> broken { false };
    // How many threads are in the handler ours passes another connection's end on to.
    std::atomic<int> passingAnEndOn { 0 };

    // The handler ours passes every other connection on to; read on any thread.
    std::atomic<XIOErrorHandler> handlerBefore { nullptr };

    // Message thread only.
    bool handlerInstalled = false;
    SetIOErrorHandler setIOErrorHandler = nullptr;
    SetIOErrorExitHandler setIOErrorExitHandler = nullptr;
};

// Never destroyed: the process's handler stays ours while other copies' handlers above it
// still pass connections on to it, and a connection may break while the process ends.
State& state()
{
    static auto* const s = new State();
    return *s;
}

FrameworkConnectionLoss* instance = nullptr;

void frameworkConnectionBroke (int descriptor)
{
    state().broken = true;
    tovrin::ui::DisplayConnectionLoss::report();

    if (state().descriptorRemovalPosted.exchange (true))
        return;

    // Its descriptor stays readable for good (the server hung up): the message loop, and the
    // host's loop that serves it, would call back for it without end. Not from in here: the
    // X library is still inside the framework's call on the connection.
    juce::MessageManager::callAsync ([descriptor] {
        const auto registered = juce::LinuxEventLoopInternal::getRegisteredFds();

        if (state().display.load() != nullptr && std::find (registered.begin(), registered.end(), descriptor) != registered.end())
            juce::LinuxEventLoop::unregisterFdCallback (descriptor);
    });
}

int handleBrokenConnection (Display* display)
{
    auto& s = state();

    if (display != nullptr && display == s.display.load())
    {
        frameworkConnectionBroke (s.descriptor.load());
        return 0;
    }

    // The handler before ours usually ends the process from in here (GTK's, Qt's and the X
    // library's own do): the exit then knows that a display has ended.
    const auto before = s.handlerBefore.load();
    ++s.passingAnEndOn;
    const auto result = before != nullptr ? before (display) : 0;
    --s.passingAnEndOn;
    return result;
}

// Returning leaves the connection marked broken, and the X library returns from the call
// that met the end.
void leaveConnectionBroken (Display*, void*) {}

// True once the server has hung up the framework's connection (it ended, crashed or dropped the
// connection), whether or not a call on it has met that yet.
bool serverHungUp (int descriptor)
{
    pollfd ready { descriptor, POLLIN, 0 };

    if (::poll (&ready, 1, 0) <= 0)
        return false;

    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;

    char next = 0;
    const auto peeked = ::recv (descriptor, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The first thing the process's exit does once the display has gone. A host ends the process
// with exit() from its own handler of its own connection's end, often on two of its threads at
// once, and the C library's exit does not bear two threads running the process's exit handlers
// together: one frees the list the other walks. Meanwhile the plug-in's threads go on using
// static objects that the exit handlers destroy. With the display gone nothing is left for
// those handlers to do that outlives the process: it ends here with the status the host gave,
// once what was written to the standard streams is out.
void endAtOnceOnceTheDisplayIsGone (int status, void*)
{
    auto& s = state();

    // The server closes its connections one after another as it ends: the host may be ending
    // on its own connection's end before the framework's has been hung up.
    if (s.display.load() == nullptr || ! (s.broken.load() || s.passingAnEndOn.load() > 0 || serverHungUp (s.descriptor.load())))
        return;

    std::fflush (nullptr);
    std::_Exit (status);
}

// This module's code must stay while a handler installed after ours still passes connections
// on to it.
void keepThisModuleLoaded()
{
    Dl_info info {};

    if (::dladdr (reinterpret_cast<void*> (&handleBrokenConnection), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace

//==============================================================================
/** Waits for the framework to open its display: it registers the connection's descriptor
    while it does, before its window system is at hand. */
class FrameworkConnectionLoss::Waiter final : private juce::DeletedAtShutdown,
                                              private juce::LinuxEventLoopInternal::Listener
{
public:
    Waiter() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }

    ~Waiter() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        waiter = nullptr;
    }

    static inline Waiter* waiter = nullptr;

private:
    void fdCallbacksChanged() override
    {
        juce::MessageManager::callAsync ([] { FrameworkConnectionLoss::watchInPlugin(); });
    }
};

void FrameworkConnectionLoss::watchInPlugin()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance != nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr)
    {
        delete Waiter::waiter;
        instance = new FrameworkConnectionLoss (display);
    }
    else if (Waiter::waiter == nullptr)
    {
        Waiter::waiter = new Waiter();
    }
}

FrameworkConnectionLoss::FrameworkConnectionLoss (void* displayToWatch)
{
    auto* display = static_cast<Display*> (displayToWatch);
    auto& s = state();

    // The library the framework loaded (it stays while the framework's display is open).
    juce::DynamicLibrary x11;
    s.setIOErrorHandler = nullptr;
    s.setIOErrorExitHandler = nullptr;

    if (x11.open ("libX11.so.6"))
    {
        s.setIOErrorHandler = reinterpret_cast<SetIOErrorHandler> (x11.getFunction ("XSetIOErrorHandler"));
        s.setIOErrorExitHandler = reinterpret_cast<SetIOErrorExitHandler> (x11.getFunction ("XSetIOErrorExitHandler"));
    }

    // Before version 1.8 the library ends the process whatever a handler does; the host's
    // handler then decides as before.
    if (s.setIOErrorHandler == nullptr || s.setIOErrorExitHandler == nullptr)
        return;

    s.descriptor = ConnectionNumber (display);
    s.descriptorRemovalPosted = false;
    s.broken = false;
    s.display = display;
    s.setIOErrorExitHandler (display, leaveConnectionBroken, nullptr);

    if (! s.handlerInstalled)
    {
        s.handlerBefore = s.setIOErrorHandler (handleBrokenConnection);
        s.handlerInstalled = true;
    }

    // The C library keeps the exit handler past an unloading of the module, and a handler
    // installed after ours may pass connections on to it: the module's code stays for good.
    // Registered after the host's exit handlers and the framework's, it runs before them.
    static bool endRegistered = false;

    if (! endRegistered)
    {
        keepThisModuleLoaded();
        endRegistered = ::on_exit (endAtOnceOnceTheDisplayIsGone, nullptr) == 0;
    }
}

FrameworkConnectionLoss::~FrameworkConnectionLoss()
{
    instance = nullptr;

    auto& s = state();
    s.display = nullptr;

    if (! s.handlerInstalled || s.setIOErrorHandler == nullptr)
        return;

    const auto current = s.setIOErrorHandler (s.handlerBefore.load());

    if (current == handleBrokenConnection)
    {
        s.handlerInstalled = false;
        return;
    }

    // A handler installed after ours (another copy's, or the host's) may pass connections on
    // to ours: it stays, and passes every one on (the module stays loaded since it took over).
    s.setIOErrorHandler (current);
}
