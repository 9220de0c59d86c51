#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The library is built without modal loops, so MessageManager::runDispatchLoopUntil is not in
// it; the system queue's own dispatcher is.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace nuvel::test
{

/** Dispatches pending messages on the calling (message) thread for about the given time. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Dispatches messages until done() holds or the time runs out; false on time-out. Results of
    background work arrive on the message thread, so tests wait for them this way.
*/
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

} // namespace nuvel::test
