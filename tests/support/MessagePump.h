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

/** Dispatches what is already queued on the calling (message) thread, however long this
    thread waited to run: a time limit alone could pass before the first message is taken.
    Stops once the queue is empty (or after a bound, should handlers keep posting).
*/
inline void dispatchQueuedMessages()
{
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Dispatches pending messages on the calling (message) thread for about the given time;
    whatever was queued before the call is always dispatched.
*/
inline void pumpMessages (int milliseconds)
{
    dispatchQueuedMessages();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Dispatches messages until done() holds or the time runs out; false on time-out. Results of
    background work arrive on the message thread, so tests wait for them this way. The default
    bound is for a machine busy with other work: a wait that is met ends as soon as it is.
*/
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 60000)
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
