#pragma once

#include "engine/network/AiHttpExchange.h"
#include "support/MessagePump.h"

namespace nuvel::test
{
/** Waits until no AI exchange is queued or running (but the stillHeld ones a test keeps open
    on purpose) and what the finished ones handed to the message thread has been dispatched;
    false when that took longer than timeoutMs.

    An answer a test expects to be dropped has then arrived and been dropped, however slowly the
    machine runs, and a request that a delivered answer started would have reached the server:
    its job is queued before the answer's handler returns, so the wait goes on until it ends.
*/
inline bool waitUntilAiExchangesEnd (int stillHeld = 0, int timeoutMs = 60000)
{
    using tovrin::network::AiWorkerPool;

    const auto idle = [stillHeld] {
        int jobs = tovrin::network::getCatalogueWorkerPool().getNumJobs();

        for (const auto pool : { AiWorkerPool::responses, AiWorkerPool::chat, AiWorkerPool::generateContent, AiWorkerPool::modelList })
            jobs += tovrin::network::getWorkerPool (pool).getNumJobs();

        return jobs <= stillHeld;
    };

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now > end || ! pumpUntil (idle, (int) (end - now)))
            return false;

        dispatchQueuedMessages();
    } while (! idle());

    return true;
}
} // namespace nuvel::test
