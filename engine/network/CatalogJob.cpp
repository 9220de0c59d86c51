/*
 * Wraps a callable as a thread-pool job that runs it once on a worker thread and then reports
 * itself finished.
 */
#include "engine/network/CatalogJob.h"

namespace tovrin::network
{
CatalogJob::CatalogJob (std::function<void()> workToRun)
    : juce::ThreadPoolJob ("AI catalog request")
    , work (std::move (workToRun))
{
}

CatalogJob::~CatalogJob()
{
    work = nullptr;
}

juce::ThreadPoolJob::JobStatus CatalogJob::runJob()
{
    // An empty function is allowed; the job then finishes at once without doing anything.
    if (work)
        work();

    return jobHasFinished;
}

} // namespace tovrin::network
