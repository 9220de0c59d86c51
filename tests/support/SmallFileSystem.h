#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace nuvel::test
{
/** A real file system of a few megabytes (tmpfs) mounted over a folder, that a test fills up to
    see what the program does when the disk is full.

    It is mounted in a mount namespace of the calling thread's own, so nothing outside the test
    sees it; programs the test starts from this thread inherit it. Mounting needs the right to
    (root, as on CI); isMounted says whether it worked.
*/
class SmallFileSystem
{
public:
    SmallFileSystem (const juce::File& folderToCover, int megabytes)
        : folder (folderToCover)
    {
        static const bool ownNamespace = ::unshare (CLONE_NEWNS) == 0 && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

        const auto options = "size=" + juce::String (megabytes) + "m,mode=0700";
        mounted = ownNamespace && folder.createDirectory().wasOk()
               && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    [[nodiscard]] bool isMounted() const noexcept { return mounted; }

    /** Takes all the room that is left (a file of its own), so that every further write fails
        with "No space left on device". True when the file system is full.
    */
    bool fill()
    {
        const int fd = ::open (filler().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

        if (fd < 0)
            return errno == ENOSPC;

        const std::vector<char> block (64 * 1024, 'x');
        int error = 0;

        for (;;)
        {
            if (::write (fd, block.data(), block.size()) < 0)
            {
                error = errno;
                break;
            }
        }

        // The last bytes that fit, a block smaller than the one that did not.
        for (size_t size = block.size() / 2; size > 0 && error == ENOSPC; size /= 2)
            while (::write (fd, block.data(), size) > 0) {}

        ::close (fd);
        return error == ENOSPC;
    }

    /** Gives the room taken by fill back. */
    void makeRoom() { filler().deleteFile(); }

private:
    juce::File filler() const { return folder.getChildFile (".filler"); }

    juce::File folder;
    bool mounted = false;
};
} // namespace nuvel::test
