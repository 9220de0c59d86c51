/*
 * Runs the framework's Linux message loop from the host's main thread. The constructor checks the
 * host's extensions and then picks one of four modes: host descriptor registrations, a host timer,
 * both, or a watcher thread that asks the host for main-thread callbacks. Host calls come in
 * through handleFd, handleTimer and handleMainThreadCallback. Each of them dispatches framework
 * work behind the shared dispatching flag, so a dispatch never runs inside another. A change to
 * the framework's descriptors made off the main thread is only flagged in descriptorsChanged, and
 * the host is asked for a callback that applies it.
 */
#include "plugin/clap/HostEventLoop.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace juce
{
// The framework's own step of its Linux message loop: handles every descriptor that is ready
// now and returns false when none was (with true as its argument it never waits).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tovrin::clap
{
namespace
{
template <typename Extension>
const Extension* getHostExtension (const abi::Host& host, const char* id)
{
    // A host without getExtension counts as offering no extension, so the caller falls back to a
    // simpler mode.
    return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id)) : nullptr;
}

// The framework's step may not run inside itself (it reuses one list of callbacks), and a
// message handler that calls into the host could bring the host back here.
bool dispatching = false;
} // namespace

//==============================================================================
HostEventLoop::HostEventLoop (const abi::Host& hostToUse)
    : host (hostToUse)
{
    // fdCallbacksChanged uses isThisTheMessageThread to decide whether it may update the host
    // directly, which depends on this line.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    fdSupport = getHostExtension<abi::HostPosixFdSupport> (host, abi::extPosixFdSupport);
    timerSupport = getHostExtension<abi::HostTimerSupport> (host, abi::extTimerSupport);

    // An extension that lacks either function of its pair is dropped as a whole, so later code
    // only tests the extension pointer before calling.
    if (fdSupport != nullptr && (fdSupport->registerFd == nullptr || fdSupport->unregisterFd == nullptr))
        fdSupport = nullptr;

    if (timerSupport != nullptr && (timerSupport->registerTimer == nullptr || timerSupport->unregisterTimer == nullptr))
        timerSupport = nullptr;

    if (fdSupport != nullptr)
    {
        // synchroniseDescriptors keeps only the descriptors the host accepted, so a set smaller
        // than the framework's means at least one was refused.
        synchroniseDescriptors();

        // A host that refuses a descriptor cannot be relied on for any of them.
        if (hostDescriptors.size() != juce::LinuxEventLoopInternal::getRegisteredFds().size())
        {
            unregisterAllDescriptors();
            fdSupport = nullptr;
        }
    }

    // If the host refuses the timer, timerId becomes invalid again, so the destructor does not
    // unregister a timer that never existed.
    if (timerSupport != nullptr && ! timerSupport->registerTimer (&host, timerPeriodMs, &timerId))
    {
        timerId = abi::invalidId;
        timerSupport = nullptr;
    }

    // The mode follows from whatever survived the checks above; for example, with one descriptor
    // refused and the timer accepted, the mode is hostTimer.
    if (fdSupport != nullptr && timerSupport != nullptr)
        mode = Mode::hostDescriptorsAndTimer;
    else if (fdSupport != nullptr)
        mode = Mode::hostDescriptors;
    else if (timerSupport != nullptr)
        mode = Mode::hostTimer;
    else
        mode = Mode::callbackOnRequest;

    // The mode is settled by now, and fdCallbacksChanged reads it as soon as the framework calls
    // in.
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

    // Only a host that offers neither extension gets the watcher thread and its wake pipe.
    if (mode == Mode::callbackOnRequest)
        startWatcher();
}

HostEventLoop::~HostEventLoop()
{
    // The listener leaves the framework's list before the watcher stops and its pipe is closed,
    // since fdCallbacksChanged writes to that pipe.
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    stopWatcher();

    if (timerSupport != nullptr && timerId != abi::invalidId)
        timerSupport->unregisterTimer (&host, timerId);

    unregisterAllDescriptors();
}

//==============================================================================
void HostEventLoop::handleFd (int fd)
{
    // A nested call made from inside a dispatch is dropped instead of running the framework's step
    // again.
    if (dispatching)
        return;

    const juce::ScopedValueSetter<bool> guard (dispatching, true);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void HostEventLoop::handleTimer (abi::Id id)
{
    // Ids of any other timers are ignored.
    if (id == timerId)
        dispatchPendingMessages();
}

void HostEventLoop::handleMainThreadCallback()
{
    // exchange reads and clears the flag in one step, so a change flagged during this pass sets
    // the flag again and gets a pass of its own.
    if (descriptorsChanged.exchange (false) && fdSupport != nullptr)
        synchroniseDescriptors();

    dispatchPendingMessages();

    {
        const std::lock_guard<std::mutex> lock (watcherLock);
        // callbackPending is cleared under the lock before the notify, so the watcher's wait
        // predicate sees it and returns before its round timeout.
        callbackPending = false;
    }

    serviced.notify_all();
}

void HostEventLoop::dispatchPendingMessages()
{
    if (dispatching)
        return;

    const juce::ScopedValueSetter<bool> guard (dispatching, true);

    // Bounded, so that a stream of new messages cannot keep the host's main thread here.
    for (int round = 0; round < 64; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

//==============================================================================
void HostEventLoop::fdCallbacksChanged()
{
    // In this mode the host knows no descriptors. One byte in the pipe wakes the watcher's poll,
    // which then rebuilds its list.
    if (mode == Mode::callbackOnRequest)
    {
        // The watcher picks up the new set the next time round.
        if (wakePipe[1] >= 0)
        {
            const char wake = 1;
            // The pipe is non-blocking, so a full pipe makes this write fail instead of stalling;
            // a wake byte is already waiting in that case.
            [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
        }

        return;
    }

    if (fdSupport == nullptr)
        return;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        synchroniseDescriptors();
        return;
    }

    // The host takes registrations on its main thread only.
    descriptorsChanged = true;

    // The callback reaches handleMainThreadCallback, which synchronises because the flag is set.
    if (host.requestCallback != nullptr)
        host.requestCallback (&host);
}

void HostEventLoop::synchroniseDescriptors()
{
    // One snapshot of the framework's set serves both passes, so they compare against the same
    // descriptors.
    const auto current = juce::LinuxEventLoopInternal::getRegisteredFds();

    // The first pass unregisters descriptors the framework has dropped. erase returns the next
    // iterator, which keeps the loop valid.
    for (auto it = hostDescriptors.begin(); it != hostDescriptors.end();)
    {
        if (std::find (current.begin(), current.end(), *it) == current.end())
        {
            fdSupport->unregisterFd (&host, *it);
            it = hostDescriptors.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // A descriptor the host refuses stays out of hostDescriptors and is offered again on the next
    // pass.
    for (const auto fd : current)
        if (hostDescriptors.count (fd) == 0 && fdSupport->registerFd (&host, fd, abi::posixFdRead | abi::posixFdError))
            hostDescriptors.insert (fd);
}

void HostEventLoop::unregisterAllDescriptors()
{
    if (fdSupport != nullptr)
        for (const auto fd : hostDescriptors)
            fdSupport->unregisterFd (&host, fd);

    hostDescriptors.clear();
}

//==============================================================================
void HostEventLoop::startWatcher()
{
    // If the pipe cannot be created, both ends stay -1 and no thread starts, so fdCallbacksChanged
    // skips its write.
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }

    watcher = std::thread ([this] { runWatcher(); });
}

void HostEventLoop::stopWatcher()
{
    // The stop flag is set under the lock, so the watcher sees it after either wake-up: the notify
    // ends a wait on serviced, and the pipe byte ends a poll.
    if (watcher.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (watcherLock);
            watcherShouldStop = true;
        }

        serviced.notify_all();
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
        watcher.join();
    }

    // The ends are closed only after the join, so the watcher is never left polling a closed
    // descriptor.
    for (auto& end : wakePipe)
    {
        if (end >= 0)
            ::close (end);

        end = -1;
    }
}

void HostEventLoop::runWatcher()
{
    // How long one round waits: for a descriptor, or for the host to call back. A host that
    // never calls back only gets asked again after this.
    constexpr int roundMs = 200;
    std::vector<pollfd> descriptors;

    for (;;)
    {
        descriptors.clear();
        // Entry 0 is always the wake pipe; the rest are the framework's descriptors as they stand
        // this round.
        descriptors.push_back ({ wakePipe[0], POLLIN, 0 });

        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            descriptors.push_back ({ fd, POLLIN, 0 });

        const auto ready = ::poll (descriptors.data(), (nfds_t) descriptors.size(), roundMs);

        {
            const std::lock_guard<std::mutex> lock (watcherLock);

            if (watcherShouldStop)
                return;
        }

        // A timeout or a poll error, such as an interrupted call, just starts a new round with a
        // fresh list.
        if (ready <= 0)
            continue;

        if (descriptors[0].revents != 0)
        {
            char drained[64];

            // The pipe is drained completely, so it does not stay readable and make every later
            // poll return at once.
            while (::read (wakePipe[0], drained, sizeof (drained)) > 0)
            {
            }
        }

        // Only a framework descriptor justifies asking the host; a wake byte on its own just
        // rebuilds the list.
        const auto anyReady = std::any_of (descriptors.begin() + 1, descriptors.end(), [] (const pollfd& p) { return p.revents != 0; });

        if (! anyReady)
            continue;

        {
            const std::lock_guard<std::mutex> lock (watcherLock);
            // The flag is set before the request, so a callback that arrives before the wait
            // begins still clears it, and the wait returns at once.
            callbackPending = true;
        }

        if (host.requestCallback != nullptr)
            host.requestCallback (&host);

        std::unique_lock<std::mutex> lock (watcherLock);
        // Waiting until the host has serviced the request keeps the watcher from asking again
        // while the same descriptor still reads as ready. After roundMs it polls and asks again.
        serviced.wait_for (lock, std::chrono::milliseconds (roundMs), [this] { return ! callbackPending || watcherShouldStop; });

        if (watcherShouldStop)
            return;
    }
}

} // namespace tovrin::clap
