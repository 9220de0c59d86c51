#pragma once

#include <juce_events/juce_events.h>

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

} // namespace nuvel::test
