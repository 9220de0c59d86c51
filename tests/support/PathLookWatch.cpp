#include "support/PathLookWatch.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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
// The framework looks files up with access (exists) and stat64 (isDirectory, the file's size
// and times), which the C library's headers here turn into a call of stat. The runner's own
// definitions come before the C library's for every call made from the runner's code, the
// framework's included; they pass each call on to the C library's.
namespace
{
template <typename Function>
Function findNext (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

void noteLook (const char* path)
{
    if (auto* watch = nuvel::test::activeWatch.load())
        watch->noteLook (path);
}
} // namespace

extern "C" int stat (const char* __restrict path, struct stat* __restrict info) __THROW
{
    static const auto real = findNext<int (*) (const char*, struct stat*)> ("stat");
    noteLook (path);

    if (real == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }

    return real (path, info);
}

extern "C" int access (const char* path, int mode) __THROW
{
    static const auto real = findNext<int (*) (const char*, int)> ("access");
    noteLook (path);

    if (real == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }

    return real (path, mode);
}
