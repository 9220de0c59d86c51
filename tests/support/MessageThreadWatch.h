#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>

namespace nuvel::test
{
//==============================================================================
/** Posts a message to the message thread over and over from a thread of its own and notes when
    one was not handled within the bound: the message thread was held (waiting for a lock, say)
    and would have answered no click, no close button and no repaint either.

    Unlike a watch on the event loop, it sees a message thread held inside one long call, which
    runs no timer while it lasts. Stops at the first message missed, and when destroyed.
*/
class MessageThreadWatch final
{
public:
    explicit MessageThreadWatch (int boundMs)
    {
        watcher = std::thread ([this, boundMs] {
            while (! stopping.load())
            {
                auto handled = std::make_shared<juce::WaitableEvent>();

                if (! juce::MessageManager::callAsync ([handled] { handled->signal(); }))
                    return;

                // Waits in short steps so a test that ends does not wait for the bound.
                const auto postedAt = juce::Time::getMillisecondCounter();

                while (! handled->wait (20))
                {
                    if (stopping.load())
                        return;

                    if (juce::Time::getMillisecondCounter() - postedAt > (juce::uint32) boundMs)
                    {
                        missed = true;
                        return;
                    }
                }

                ++answered;
                juce::Thread::sleep (10);
            }
        });
    }

    ~MessageThreadWatch()
    {
        stopping = true;
        watcher.join();
    }

    /** True once a posted message went unhandled for longer than the bound. */
    [[nodiscard]] bool hasMissedAnAnswer() const noexcept { return missed.load(); }

    /** How many posted messages were handled so far. */
    [[nodiscard]] int getAnswered() const noexcept { return answered.load(); }

private:
    std::atomic<bool> stopping { false }, missed { false };
    std::atomic<int> answered { 0 };
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWatch)
};

} // namespace nuvel::test
