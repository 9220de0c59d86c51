#pragma once

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace nuvel::test
{
//==============================================================================
/** Watches whether the message thread still gets back to its event loop.

    The framework serves the display (clicks, key presses, exposure) through a file-descriptor
    callback of its event loop, and the message queue through another one that runs messages
    until the queue is empty. A chain of handlers that keeps posting new messages therefore
    never lets the loop reach the display again: every posted message (a callAsync, a timer)
    still runs, yet the program answers no click. So the watch listens on a pipe of its own, as
    the display connection is listened on, and sends one byte at a time: a byte not read within
    the bound means the loop is stuck.

    Once stuck, the watch calls `unstick` (from a timer message, which still runs) so that the
    test can end and report instead of hanging. Message thread only.
*/
class EventLoopWatch final : private juce::Timer
{
public:
    EventLoopWatch (int boundMs, std::function<void()> unstickToUse)
        : bound (boundMs)
        , unstick (std::move (unstickToUse))
    {
        if (::pipe (fds) == 0)
        {
            ::fcntl (fds[0], F_SETFL, O_NONBLOCK);
            juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd) {
                char byte = 0;

                while (::read (fd, &byte, 1) == 1)
                {
                    waiting = false;
                    ++answered;
                }
            });
        }

        startTimer (20);
    }

    ~EventLoopWatch() override
    {
        stopTimer();

        if (fds[0] >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
            ::close (fds[0]);
            ::close (fds[1]);
        }
    }

    /** Bytes the event loop has read so far: grows while the loop keeps coming round. */
    [[nodiscard]] int getAnswered() const noexcept { return answered; }

    /** True once a byte went unread for longer than the bound. */
    [[nodiscard]] bool hasBeenStuck() const noexcept { return stuck; }

    [[nodiscard]] bool isListening() const noexcept { return fds[0] >= 0; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! waiting)
        {
            const char byte = 1;
            waiting = ::write (fds[1], &byte, 1) == 1;
            sentAt = now;
            ticksSinceSent = 0;
            return;
        }

        // Both the time and the timer's own rounds count: a test busy elsewhere runs no
        // timer either, while a stuck loop keeps running them.
        if (! stuck && ++ticksSinceSent > minimumStuckTicks && now - sentAt > (juce::uint32) bound)
        {
            stuck = true;

            if (unstick)
                unstick();
        }
    }

    const int bound;
    std::function<void()> unstick;
    int fds[2] { -1, -1 };
    static constexpr int minimumStuckTicks = 50;
    bool waiting = false;
    int ticksSinceSent = 0;
    bool stuck = false;
    int answered = 0;
    juce::uint32 sentAt = 0;
};

} // namespace nuvel::test
