/*
 * Ends a pool's threads by queueing one job per thread. Each job records its thread, waits until
 * every thread holds such a job, and then tells its own thread to exit. The caller waits up to one
 * minute for all of them to report, then polls each recorded thread until it stops running. The
 * shared state is held by shared_ptr, so jobs still waiting after the caller gives up keep it
 * alive.
 */
#include "engine/system/ThreadPoolEnd.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

void ThreadPoolEnd::stopThreads (juce::ThreadPool& pool)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<juce::Thread*> asked;
        bool gaveUp = false;
    };

    const auto numThreads = (size_t) pool.getNumThreads();
    auto shared = std::make_shared<Shared>();

    for (size_t i = 0; i < numThreads; ++i)
    {
        pool.addJob ([shared, numThreads] {
            auto* thread = juce::Thread::getCurrentThread();
            std::unique_lock<std::mutex> hold (shared->lock);
            shared->asked.push_back (thread);
            shared->changed.notify_all();

            // Held until every thread has one of these jobs, so that no thread takes two.
            shared->changed.wait (hold, [&] { return shared->asked.size() == numThreads || shared->gaveUp; });

            // The thread leaves its loop once this job is done.
            if (thread != nullptr)
                thread->signalThreadShouldExit();
        });
    }

    // One deadline covers both the wait for every job to start and the wait for the threads to
    // end.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    std::vector<juce::Thread*> threads;

    {
        std::unique_lock<std::mutex> hold (shared->lock);

        // On timeout, gaveUp releases the jobs already waiting, so they still signal their threads
        // and none blocks for good.
        if (! shared->changed.wait_until (hold, giveUpAt, [&] { return shared->asked.size() == numThreads; }))
        {
            shared->gaveUp = true;
            shared->changed.notify_all();
            return;
        }

        threads = shared->asked;
    }

    // Polls every millisecond until the thread has ended or the shared deadline passes.
    for (auto* thread : threads)
        while (thread != nullptr && thread->isThreadRunning() && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
