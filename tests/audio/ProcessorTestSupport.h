#pragma once

#include "audio/NuvelAudioProcessor.h"
#include "support/MessagePump.h"

#include <atomic>
#include <memory>

namespace nuvel::test
{
/** Dispatches messages on the calling (message) thread until the condition holds or the time
    is up (a bound for a busy machine); returns whether it holds.
*/
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 60000)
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

/** Has the processor read the sound folders again and waits until the preview holds that list.
    Every reading asked for earlier (the one each processor's construction asks for among them)
    has ended by then, so none can still run while a test changes the folders.
*/
inline bool waitForPreviewRescan (NuvelAudioProcessor& processor, int timeoutMs = 30000)
{
    // Shared with the answer, which may still come after a wait that ran out.
    const auto listed = std::make_shared<std::atomic<bool>> (false);
    processor.rescanPreviewSoundsInBackground ([listed] (bool) { listed->store (true); });
    return pumpMessagesUntil ([&listed] { return listed->load(); }, timeoutMs);
}
} // namespace nuvel::test
