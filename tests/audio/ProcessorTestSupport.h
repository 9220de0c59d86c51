#pragma once

#include "support/MessagePump.h"

namespace nuvel::test
{
/** Dispatches messages on the calling (message) thread until the condition holds or the time
    is up; returns whether it holds.
*/
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Dispatches messages for about the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    dispatchQueuedMessages();
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace nuvel::test
