#include "OwnerOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself durable; a failure here cannot undo it, so it is not reported.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

bool OwnerOnlyFile::write (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();

    if (! folder.createDirectory().wasOk())
        return false;

    const auto pattern = folder.getChildFile ("." + target.getFileName() + ".tmp-XXXXXX").getFullPathName();
    std::vector<char> tempPath (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);

    // mkstemp creates the file 0600 and exclusively, so no other user ever sees its contents.
    const int fd = ::mkstemp (tempPath.data());

    if (fd < 0)
        return false;

    bool ok = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0 && writeAll (fd, static_cast<const char*> (data), numBytes) && ::fsync (fd) == 0;

    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (tempPath.data(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (tempPath.data());
        return false;
    }

    syncFolder (folder);
    return true;
}

bool OwnerOnlyFile::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool OwnerOnlyFile::isOwnerOnly (const juce::File& file)
{
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
