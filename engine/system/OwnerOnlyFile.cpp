/*
 * Writes bytes to a temporary file made by mkstemp beside the target, writes it in full, flushes,
 * closes and renames it over the target, then syncs the folder. Any failed step removes the
 * temporary file and reports through fail. createFolder runs first so the temporary has a folder,
 * and isOwnerOnly checks owner and mode with lstat.
 */
#include "OwnerOnlyFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// write may store fewer bytes than asked, so this loops; EINTR retries with nothing written.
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

// Always returns false, so callers can return its result directly.
bool fail (juce::String* problem, const juce::String& what, int error)
{
    if (problem != nullptr)
        *problem = what + " (" + juce::String (std::strerror (error)) + ")";

    return false;
}
} // namespace

bool OwnerOnlyFile::write (const juce::File& target, const void* data, size_t numBytes, juce::String* problem)
{
    if (target == juce::File())
        return fail (problem, "no file to write", ENOENT);

    if (target.isDirectory())
        return fail (problem, "cannot write " + target.getFullPathName(), EISDIR);

    const auto folder = target.getParentDirectory();

    if (! createFolder (folder, problem))
        return false;

    // The file is hidden and sits in the target's folder, so the rename stays within one file
    // system.
    const auto pattern = folder.getChildFile ("." + target.getFileName() + ".tmp-XXXXXX").getFullPathName();
    // mkstemp rewrites the X characters in place, so it needs a writable copy with its terminating
    // zero.
    std::vector<char> tempPath (pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);

    // mkstemp creates the file 0600 and exclusively, so no other user ever sees its contents.
    const int fd = ::mkstemp (tempPath.data());

    if (fd < 0)
        return fail (problem, "cannot write in " + folder.getFullPathName(), errno);

    // The steps stop at the first failure, so errno is still that step's.
    bool ok = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0 && writeAll (fd, static_cast<const char*> (data), numBytes) && ::fsync (fd) == 0;
    int error = ok ? 0 : errno;

    // close can report a delayed write error; it only counts when nothing failed before.
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }

    // Readers see either the old target or the whole new file, never a partial one.
    if (ok && ::rename (tempPath.data(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        error = errno;
    }

    // The target is still untouched here.
    if (! ok)
    {
        ::unlink (tempPath.data());
        return fail (problem, "cannot write " + target.getFullPathName(), error);
    }

    syncFolder (folder);
    return true;
}

bool OwnerOnlyFile::createFolder (const juce::File& folder, juce::String* problem)
{
    const auto made = folder.createDirectory();

    if (made.wasOk())
        return true;

    if (problem != nullptr)
    {
        // The framework's reason is the system's, about whichever part of the path failed; a
        // file standing where a folder must be is the usual case, and worth naming.
        auto reason = made.getErrorMessage();

        // Climbs to the first existing part; the loop ends at the root, which is its own parent.
        for (auto part = folder; part.getParentDirectory() != part; part = part.getParentDirectory())
        {
            if (part.exists())
            {
                if (! part.isDirectory())
                    reason = part.getFullPathName() + " is a file, not a folder";

                break;
            }
        }

        *problem = "cannot create the folder " + folder.getFullPathName() + " (" + reason + ")";
    }

    return false;
}

bool OwnerOnlyFile::writeText (const juce::File& target, const juce::String& text, juce::String* problem)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
}

bool OwnerOnlyFile::isOwnerOnly (const juce::File& file)
{
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // lstat does not follow links, so a symbolic link is never a regular file here.
    return S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
