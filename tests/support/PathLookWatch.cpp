#include "support/PathLookWatch.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace nuvel::test
{
namespace
{
    std::atomic<PathLookWatch*> activeWatch { nullptr };
}

PathLookWatch::PathLookWatch (const juce::String& markerToWatch)
    : marker (markerToWatch.toStdString())
{
    activeWatch.store (this);
}

PathLookWatch::~PathLookWatch()
{
    activeWatch.store (nullptr);
}

void PathLookWatch::noteLook (const char* path) noexcept
{
    if (path == nullptr || marker.empty() || std::strstr (path, marker.c_str()) == nullptr)
        return;

    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        ++onMessageThread;
    else
        ++elsewhere;
}

} // namespace nuvel::test

//==============================================================================
// The framework looks files up with stat64 on Linux. The runner's own definition comes before
// the C library's for every call made from the runner's code, the framework's included; it
// passes each call on to the C library's.
extern "C" int stat64 (const char* __restrict path, struct stat64* __restrict info) __THROW
{
    using Stat = int (*) (const char*, struct stat64*);
    static const auto real = reinterpret_cast<Stat> (dlsym (RTLD_NEXT, "stat64"));

    if (auto* watch = nuvel::test::activeWatch.load())
        watch->noteLook (path);

    if (real == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }

    return real (path, info);
}
