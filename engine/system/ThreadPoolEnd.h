#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Ends a thread pool's threads before the pool's destructor does, without a time limit.

    The framework's pool gives each of its threads half a second to end and then kills it by
    force, which aborts the whole process (in a plug-in, the host's): on a busy machine a thread
    is easily not run for that long, at a quit or as a window closes. Here each thread is asked
    to end from a job of its own, and waited for until it has; the pool's own stop then finds
    no thread left to kill.
*/
class ThreadPoolEnd final
{
public:
    /** Ends every thread of the pool and returns once they have ended. Call it with no jobs
        left in the pool (removeAllJobs first), from a thread that is not the pool's. A pool
        whose threads stay busy for longer than a minute is left to its own stop.
    */
    static void stopThreads (juce::ThreadPool& pool);

    ThreadPoolEnd() = delete;
};
