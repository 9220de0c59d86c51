/*
 * Checks that ThreadPoolEnd::stopThreads leaves every pool thread stopped, and that destroying the
 * pool afterwards logs no forced kill. Three blocking jobs pin the three threads so each one is
 * recorded; then they are released and drained before the stop.
 */
#include <gtest/gtest.h>

#include "engine/system/ThreadPoolEnd.h"
#include "support/MessagePump.h"

#include <mutex>
#include <set>

namespace
{
/** Every line the framework logs meanwhile. */
struct LoggedLines final : juce::Logger
{
    // Swaps itself in as the current logger and puts the previous one back on destruction. It is
    // declared before the pool and outlives it, so the pool's shutdown lines are caught.
    LoggedLines() { previous = juce::Logger::getCurrentLogger(), juce::Logger::setCurrentLogger (this); }
    ~LoggedLines() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        // Lines can arrive from pool threads while others are being added.
        const std::lock_guard<std::mutex> hold (lock);
        lines.add (message);
    }

    std::mutex lock;
    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};
} // namespace

TEST (ThreadPoolEndTest, EveryThreadOfThePoolHasEndedWhenItReturnsSoThePoolKillsNoneAsItGoes)
{
    LoggedLines logged;
    std::set<juce::Thread*> threads;

    {
        juce::ThreadPool pool (3);
        std::mutex lock;
        juce::WaitableEvent release (true);

        // One job on each thread at once, which tells the thread it runs on.
        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob ([&] {
                {
                    const std::lock_guard<std::mutex> hold (lock);
                    threads.insert (juce::Thread::getCurrentThread());
                }

                // Blocking keeps each thread to one job, so all three threads get recorded. The
                // event is manual-reset (true), so one signal frees all of them.
                release.wait (60000);
            });

        ASSERT_TRUE (nuvel::test::pumpUntil ([&] {
            const std::lock_guard<std::mutex> hold (lock);
            return threads.size() == 3;
        }, 60000));
        release.signal();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return pool.getNumJobs() == 0; }, 60000));

        ThreadPoolEnd::stopThreads (pool);

        for (auto* thread : threads)
            EXPECT_FALSE (thread->isThreadRunning());
    }

    EXPECT_FALSE (logged.lines.joinIntoString ("\n").contains ("killing thread by force")) << logged.lines.joinIntoString ("\n");
}
