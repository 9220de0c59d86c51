#include "audio/SoundFolderWalk.h"

#include "audio/SoundPackageGenerator.h"
#include "engine/system/FolderWalkRule.h"
#include "engine/system/AsciiText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tovrin::audio
{
namespace
{
    bool hasSoundExtension (const std::string& name, const char* extension)
    {
        constexpr size_t length = 4;

        if (name.size() < length)
            return false;

        for (size_t i = 0; i < length; ++i)
            if (AsciiText::toLowerCase ((juce::juce_wchar) (unsigned char) name[name.size() - length + i]) != (juce::juce_wchar) (unsigned char) extension[i])
                return false;

        return true;
    }

    int openFolder (int parent, const char* name)
    {
        return ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
} // namespace

//==============================================================================
size_t SoundFolderWalk::IdentityHash::operator() (const Identity& id) const noexcept
{
    return std::hash<unsigned long long>() ((unsigned long long) id.second * 1000003ull ^ (unsigned long long) id.first);
}

SoundFolderWalk::SoundFolderWalk (StopHook shouldStopToUse, FolderHook onFolderEnteredToUse)
    : shouldStop (std::move (shouldStopToUse))
    , onFolderEntered (std::move (onFolderEnteredToUse))
{
}

SoundFolderWalk::~SoundFolderWalk()
{
    for (auto& level : levels)
        closeHandle (level);
}

void SoundFolderWalk::walk (const juce::Array<juce::File>& roots)
{
    for (const auto& root : roots)
        walkFrom (root.getFullPathName().toStdString());

    // What links lead to comes after every folder and file reachable without one, so a link
    // never takes the place of a sound's own path: adding one changes no listed path.
    for (size_t i = 0; i < linkedFolders.size() && ! stopRequested(); ++i)
        walkFrom (linkedFolders[i]);

    for (const auto& linked : linkedFiles)
        if (! stopRequested())
            list (linked.path, linked.identity, linked.isOgg);

    linkedFolders.clear();
    linkedFiles.clear();
}

bool SoundFolderWalk::stopRequested() const
{
    return shouldStop && shouldStop();
}

void SoundFolderWalk::list (const std::string& filePath, Identity identity, bool isOgg)
{
    // The same file reached again (through a link beside it, say) is listed once.
    if (filesListed.insert (identity).second)
        (isOgg ? oggs : wavs).add (juce::File (juce::String::fromUTF8 (filePath.data(), (int) filePath.size())));
}

void SoundFolderWalk::walkFrom (const std::string& folder)
{
    path = folder;

    if (path.empty() || ! FolderWalkRule::takesPathOfLength (path.size()) || stopRequested())
        return;

    if (! enter (openFolder (AT_FDCWD, path.c_str())))
        return;

    while (! levels.empty() && ! stopRequested())
    {
        auto& level = levels.back();

        if (level.next >= level.entries.size())
        {
            leave();
            continue;
        }

        const auto& entry = level.entries[level.next++];
        path.resize (level.pathLength);

        if (path.back() != '/')
            path += '/';

        path += entry.name;

        if (entry.isLink && entry.isFolder)
        {
            // One entered already needs no second look.
            if (foldersEntered.count (entry.identity) == 0)
                linkedFolders.push_back (path);
        }
        else if (entry.isLink)
            linkedFiles.push_back ({ path, entry.identity, entry.isOgg });
        else if (entry.isFolder)
            enter (openChild (level, entry.name));
        else
            list (path, entry.identity, entry.isOgg);
    }

    // Stopped early: the handles go now, not when the walk is destroyed.
    while (! levels.empty())
        leave();
}

juce::Array<juce::File> SoundFolderWalk::getFiles() const
{
    auto files = wavs;
    files.addArray (oggs);
    return files;
}

//==============================================================================
void SoundFolderWalk::closeHandle (Level& level)
{
    if (level.handle >= 0)
    {
        ::close (level.handle);
        --openHandles;
    }

    level.handle = -1;
}

/** Opens the child folder of the innermost level, reopening that level by its path when its
    handle was given up.
*/
int SoundFolderWalk::openChild (Level& level, const std::string& name)
{
    if (level.handle < 0)
    {
        const auto parentPath = path.substr (0, level.pathLength);
        const int reopened = openFolder (AT_FDCWD, parentPath.c_str());
        struct stat info
        {
        };

        if (reopened < 0)
            return -1;

        // The folder was replaced meanwhile: what it holds now was never listed here.
        if (::fstat (reopened, &info) != 0 || Identity (info.st_dev, info.st_ino) != level.identity)
        {
            ::close (reopened);
            return -1;
        }

        level.handle = reopened;
        ++openHandles;
    }

    const int child = openFolder (level.handle, name.c_str());

    // The handle is only needed for a folder entry still to come, and only a few are kept.
    if (level.next >= level.lastFolder || openHandles > maximumOpenHandles)
        closeHandle (level);

    return child;
}

/** Reads an opened folder as the new innermost level; takes the handle. False (with the handle
    closed) for a folder entered before in this walk, or one that cannot be read.
*/
bool SoundFolderWalk::enter (int handle)
{
    if (handle < 0)
        return false;

    struct stat info
    {
    };

    // Entered before by any path: its files are listed already, under the first path.
    if (::fstat (handle, &info) != 0 || ! S_ISDIR (info.st_mode) || ! foldersEntered.insert ({ info.st_dev, info.st_ino }).second)
    {
        ::close (handle);
        return false;
    }

    Level level;
    level.identity = { info.st_dev, info.st_ino };
    level.pathLength = path.size();

    // The listing takes a handle of its own, so this one stays usable for the children.
    const int listed = ::dup (handle);
    DIR* dir = listed >= 0 ? ::fdopendir (listed) : nullptr;

    if (dir == nullptr)
    {
        if (listed >= 0)
            ::close (listed);

        ::close (handle);
        return false;
    }

    while (const auto* found = ::readdir (dir))
    {
        const std::string name (found->d_name);

        if (name == "." || name == ".." || ! FolderWalkRule::takesPathOfLength (path.size() + 1 + name.size()))
            continue;

        auto type = found->d_type;
        const bool isSoundName = hasSoundExtension (name, ".wav") || hasSoundExtension (name, ".ogg");

        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN && ! (type == DT_REG && isSoundName))
            continue;

        Entry entry;
        struct stat target
        {
        };

        if (type == DT_UNKNOWN)
        {
            // A file system that does not say: asked about the entry itself first.
            if (::fstatat (handle, found->d_name, &target, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            type = S_ISLNK (target.st_mode) ? DT_LNK : S_ISDIR (target.st_mode) ? DT_DIR : S_ISREG (target.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        entry.isLink = type == DT_LNK;

        // Links are asked where they lead; a sound file for what it is, so that it is listed
        // once however many links lead to it.
        if (type == DT_LNK || type == DT_REG)
        {
            const bool known = ::fstatat (handle, found->d_name, &target, 0) == 0;
            type = known && S_ISDIR (target.st_mode) ? DT_DIR : known && S_ISREG (target.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        entry.isFolder = type == DT_DIR;

        if (entry.isFolder)
        {
            // A package being written is not there until it is complete.
            if (isUnfinishedPackageFolderName (juce::String::fromUTF8 (name.data(), (int) name.size())))
                continue;

            if (entry.isLink)
                entry.identity = { target.st_dev, target.st_ino };
        }
        // Only a regular file can be a sound: reading a pipe named like one would wait for a
        // writer for ever, and the scan with it.
        else if (type != DT_REG || ! isSoundName)
        {
            continue;
        }
        else
        {
            entry.isOgg = hasSoundExtension (name, ".ogg");
            entry.identity = { target.st_dev, target.st_ino };
        }

        entry.name = name;
        level.entries.push_back (std::move (entry));
    }

    ::closedir (dir);

    // In name order, so that of several paths to one folder or file the same one is taken at
    // every scan, whatever order the file system lists them in.
    std::sort (level.entries.begin(), level.entries.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });

    for (size_t i = level.entries.size(); i > 0; --i)
    {
        if (level.entries[i - 1].isFolder && ! level.entries[i - 1].isLink)
        {
            level.lastFolder = i;
            break;
        }
    }

    if (level.lastFolder > 0)
    {
        level.handle = handle;
        ++openHandles;
    }
    else
    {
        ::close (handle);
    }

    levels.push_back (std::move (level));

    if (onFolderEntered)
        onFolderEntered (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())));

    return true;
}

void SoundFolderWalk::leave()
{
    closeHandle (levels.back());
    levels.pop_back();
}

} // namespace tovrin::audio
