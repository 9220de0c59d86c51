#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace tovrin::clap
{
//==============================================================================
/** Runs the framework's message loop on the host's main thread.

    The framework learns of its work through file descriptors (its own message queue, the X
    display connection). Where the host services descriptors, every one is registered with it
    and handled when the host says it is ready; where the host offers timers, a short timer
    sweeps all of them as well (Xlib may already have read events off the connection). A host
    that offers neither still calls back on its main thread on request: a small watcher thread
    waits on the descriptors and asks for that call whenever one of them has something.

    Everything but the watcher runs on the host's main thread.
*/
class HostEventLoop final : private juce::LinuxEventLoopInternal::Listener
{
public:
    /** Connects to whatever the host offers. The host must outlive this object. */
    explicit HostEventLoop (const abi::Host& host);
    ~HostEventLoop() override;

    /** The host's answers to registrations, forwarded from the plug-in's extensions. */
    void handleFd (int fd);
    void handleTimer (abi::Id timerId);
    void handleMainThreadCallback();

    /** Handles whatever the framework has pending now; returns at once when nothing is. */
    static void dispatchPendingMessages();

    enum class Mode
    {
        hostDescriptors,
        hostTimer,
        hostDescriptorsAndTimer,
        callbackOnRequest
    };

    [[nodiscard]] Mode getMode() const noexcept { return mode; }

    /** How often the host's timer sweeps the descriptors. */
    static constexpr uint32_t timerPeriodMs = 15;

private:
    void fdCallbacksChanged() override;
    void synchroniseDescriptors();
    void unregisterAllDescriptors();
    void startWatcher();
    void stopWatcher();
    void runWatcher();

    const abi::Host& host;
    const abi::HostPosixFdSupport* fdSupport = nullptr;
    const abi::HostTimerSupport* timerSupport = nullptr;
    Mode mode = Mode::callbackOnRequest;

    std::set<int> hostDescriptors;
    abi::Id timerId = abi::invalidId;
    std::atomic<bool> descriptorsChanged { false };

    // The watcher, for hosts that service neither descriptors nor timers.
    std::thread watcher;
    int wakePipe[2] { -1, -1 };
    std::mutex watcherLock;
    std::condition_variable serviced;
    bool callbackPending = false;
    bool watcherShouldStop = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostEventLoop)
};

} // namespace tovrin::clap
