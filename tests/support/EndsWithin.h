#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace nuvel::test
{
/** Runs @p work on a thread of its own and waits for it to end, at most @p bound: false when
    it has not ended by then (the work then runs on, detached, until the process ends, so it
    must own everything it uses: capture by value).

    For a reader whose time must grow in proportion to its input: given an input so large that
    time growing with the square of its size takes many times the bound even on a fast
    machine, while linear time stays far below it on a slow one under load and sanitizers, the
    bound decides nothing but which of the two the reader is.
*/
inline bool endsWithin (std::chrono::seconds bound, std::function<void()> work)
{
    struct Ending
    {
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
    };

    auto ending = std::make_shared<Ending>();

    std::thread ([ending, work = std::move (work)] {
        work();
        const std::lock_guard<std::mutex> hold (ending->lock);
        ending->ended = true;
        ending->changed.notify_all();
    }).detach();

    std::unique_lock<std::mutex> hold (ending->lock);
    return ending->changed.wait_for (hold, bound, [&] { return ending->ended; });
}
} // namespace nuvel::test
