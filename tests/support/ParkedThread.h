#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace nuvel::test
{
//==============================================================================
/** Keeps one thread of this process from running, as a machine loaded far beyond its cores may,
    until this is destroyed. The thread is found by its name (the first 15 characters, as the
    kernel keeps them), once it waits in poll (so it holds none of its own locks), and is made
    to wait in a signal handler: a signal sent to that thread alone. One at a time.
*/
class ParkedThread final
{
public:
    explicit ParkedThread (const juce::String& threadName, int timeoutMs = 30000)
    {
        struct sigaction action {};
        action.sa_handler = &park;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGUSR2, &action, &before);
        released = false;
        parkedNow = false;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;
             juce::Thread::sleep (5))
        {
            if (const auto thread = findWaitingInPoll (threadName.substring (0, 15)); thread > 0)
            {
                ::syscall (SYS_tgkill, ::getpid(), thread, SIGUSR2);

                while (! parkedNow && juce::Time::getMillisecondCounter() < end)
                    juce::Thread::sleep (1);

                return;
            }
        }
    }

    ~ParkedThread()
    {
        released = true;

        while (parkedNow)
            juce::Thread::sleep (1);

        ::sigaction (SIGUSR2, &before, nullptr);
    }

    /** True once the thread waits in the handler. */
    [[nodiscard]] bool isParked() const noexcept { return parkedNow; }

private:
    static inline std::atomic<bool> released { false }, parkedNow { false };

    static void park (int)
    {
        parkedNow = true;
        const timespec step { 0, 1000000 };

        while (! released)
            ::nanosleep (&step, nullptr);

        parkedNow = false;
    }

    /** The kernel's number of the thread of that name that waits in poll or ppoll, or 0. */
    static int findWaitingInPoll (const juce::String& name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != name)
                continue;

            // The number of the system call it waits in comes first: 7 is poll, 271 ppoll.
            const auto call = task.getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).trim();

            if (call == "7" || call == "271")
                return task.getFileName().getIntValue();
        }

        return 0;
    }

    struct sigaction before {};

    JUCE_DECLARE_NON_COPYABLE (ParkedThread)
};

} // namespace nuvel::test
