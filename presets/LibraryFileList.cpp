/*
 * Lists the files under a library folder by walking the tree depth first on a stack of its own,
 * sorting matches into one group per extension and joining the groups in extension order. Device
 * and inode pairs record every folder entered and every file taken, so loops and repeated links
 * add nothing twice. Entries reached through a symbolic link are set aside and walked or taken
 * only after the link-free tree, so a file's own path wins over a linked one. The caller's atomic
 * flag stops the walk between entries.
 */
#include "presets/LibraryFileList.h"

#include "engine/system/FolderWalkRule.h"
#include "engine/system/AsciiText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::presets
{
namespace
{
    using FileIdentity = std::pair<dev_t, ino_t>;

    // ".<name>~" and 8 hexadecimal digits: the file a preset save fills before it takes the
    // preset's place (PresetFiles::temporaryFileFor), or one a crash mid-save left.
    bool isUnfinishedSave (const std::string& name)
    {
        constexpr size_t digits = 8;

        // The name needs at least 11 characters: "." plus one more, "~", and 8 digits, as in
        // ".a~0a1b2c3d". This function is only reached after the leading "." has been checked.
        if (name.size() < digits + 3 || name[name.size() - digits - 1] != '~')
            return false;

        // Only lower-case hex digits count, so a name ending in "~0A1B2C3D" stays listed.
        return std::all_of (name.end() - (std::ptrdiff_t) digits, name.end(),
                            [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }

    bool isLeftOut (const std::string& name, bool isFolder)
    {
        // Only names starting with "." can be left out, and a lone "." never is.
        if (name.size() < 2 || name[0] != '.')
            return false;

        // Files are left out by a "._" prefix or an unfinished-save suffix; folders by exact names
        // or the ".Trash-" prefix.
        if (! isFolder)
            return name[1] == '_' || isUnfinishedSave (name);

        for (const char* folder : { ".git", ".svn", ".hg", ".bzr", ".Trash", ".Trashes" })
            if (name == folder)
                return true;

        // rfind from position 0 is a prefix test, so ".Trash-1000" matches.
        return name.rfind (".Trash-", 0) == 0;
    }

    struct Walk
    {
        std::vector<std::string> extensions; // lower case, with "."
        // One list per extension index, filled by take and joined in index order at the end.
        std::vector<std::vector<juce::File>> found;
        std::set<FileIdentity> visitedFolders, listedFiles;
        const std::atomic<bool>* cancel = nullptr;
        bool takeHidden = false;

        struct Level
        {
            std::string path;
            std::vector<std::pair<std::string, unsigned char>> names; ///< with their types as listed
            size_t next = 0;
        };

        struct LinkedFile
        {
            std::string path;
            int extension = 0;
            FileIdentity identity;
        };

        std::vector<Level> levels;
        std::vector<std::string> linkedFolders; ///< to walk once the paths without links are
        std::vector<LinkedFile> linkedFiles;

        [[nodiscard]] bool cancelled() const { return cancel != nullptr && cancel->load(); }

        [[nodiscard]] int extensionIndex (const std::string& name) const
        {
            // The first extension in the list that matches wins, so a name that ends in two listed
            // extensions lands in the earlier group.
            for (size_t i = 0; i < extensions.size(); ++i)
            {
                const auto& ext = extensions[i];

                if (name.size() < ext.size())
                    continue;

                // The stored extension is already lower case and the name's tail is lowered
                // character by character, so "Kick.WAV" matches ".wav".
                if (std::equal (ext.begin(), ext.end(), name.end() - (std::ptrdiff_t) ext.size(),
                                [] (char a, char b) { return (juce::juce_wchar) (unsigned char) a == AsciiText::toLowerCase ((juce::juce_wchar) (unsigned char) b); }))
                    return (int) i;
            }

            return -1;
        }

        /** Takes a folder the walk reaches; false for one walked before or unreadable. */
        bool enter (const std::string& folder, const struct stat& folderInfo)
        {
            // The insertion fails for a folder already entered by any path, which is where a link
            // loop ends.
            if (! visitedFolders.insert ({ folderInfo.st_dev, folderInfo.st_ino }).second)
                return false;

            Level level;
            level.path = folder;

            // If opendir fails, the folder still becomes a level with no names and stays marked as
            // visited.
            if (auto* dir = ::opendir (folder.c_str()))
            {
                while (auto* entry = ::readdir (dir))
                {
                    const std::string name (entry->d_name);

                    // Hidden names are dropped here unless taken, and so are names whose full path
                    // FolderWalkRule rejects, all before any stat.
                    if (name == "." || name == ".." || (name[0] == '.' && ! takeHidden)
                        || ! FolderWalkRule::takesPathOfLength (folder.size() + 1 + name.size()))
                        continue;

                    level.names.emplace_back (name, entry->d_type);
                }

                ::closedir (dir);
            }

            // Sorting the pairs by name gives the name order the walk follows.
            std::sort (level.names.begin(), level.names.end());
            // The new level goes on top of the stack, so walkFrom descends into it before it
            // finishes the parent.
            levels.push_back (std::move (level));
            return true;
        }

        void take (const std::string& path, int extension, FileIdentity identity)
        {
            // A file whose identity was already taken, through a hard or symbolic link, is
            // skipped; the first path seen is the one kept.
            if (listedFiles.insert (identity).second)
                found[(size_t) extension].push_back (juce::File (juce::String::fromUTF8 (path.c_str())));
        }

        // What links lead to comes after every folder and file reachable without one, so a link
        // never takes the place of a file's own path (the preview's sound list names each sound
        // by the same path).
        void walk (const std::string& root)
        {
            walkFrom (root);

            // linkedFolders can grow while this loop runs, because walking a linked folder may
            // find more links; the size is checked on every turn, so those are walked too.
            for (size_t i = 0; i < linkedFolders.size() && ! cancelled(); ++i)
                walkFrom (linkedFolders[i]);

            // Linked files are taken only now, so a file that is also reachable directly already
            // has its identity in listedFiles.
            for (const auto& linked : linkedFiles)
                take (linked.path, linked.extension, linked.identity);
        }

        // Depth first with a stack of its own: a tree of any depth leaves the thread's stack
        // alone, and FolderWalkRule alone says how deep the walk goes.
        void walkFrom (const std::string& root)
        {
            struct stat rootInfo
            {
            };

            if (! FolderWalkRule::takesPathOfLength (root.size()) || ::stat (root.c_str(), &rootInfo) != 0 || ! S_ISDIR (rootInfo.st_mode))
                return;

            enter (root, rootInfo);

            while (! levels.empty() && ! cancelled())
            {
                auto& level = levels.back();

                if (level.next >= level.names.size())
                {
                    levels.pop_back();
                    continue;
                }

                // next moves on before the entry is handled, so when the walk comes back to this
                // level it resumes at the following name.
                const auto& [name, type] = level.names[level.next++];
                const auto path = level.path + "/" + name;
                struct stat info
                {
                };

                // readdir's type avoids an lstat; only DT_UNKNOWN falls back to lstat to find out
                // whether the entry is a link.
                bool isLink = type == DT_LNK;

                if (type == DT_UNKNOWN && ::lstat (path.c_str(), &info) == 0)
                    isLink = S_ISLNK (info.st_mode);

                // stat follows links, so from here on info describes the target.
                if (::stat (path.c_str(), &info) != 0)
                    continue; // a dangling link or a file that went away meanwhile

                // The left-out test uses the target's kind, so a link to a folder named ".git" is
                // judged as a folder.
                if (isLeftOut (name, S_ISDIR (info.st_mode)))
                    continue;

                if (S_ISDIR (info.st_mode))
                {
                    if (isLink)
                        linkedFolders.push_back (path);
                    else
                        enter (path, info);

                    continue;
                }

                // Anything that is neither folder nor regular file, such as a socket or fifo, is
                // skipped.
                if (! S_ISREG (info.st_mode))
                    continue;

                const auto index = extensionIndex (name);

                if (index < 0)
                    continue;

                if (isLink)
                    linkedFiles.push_back ({ path, index, { info.st_dev, info.st_ino } });
                else
                    take (path, index, { info.st_dev, info.st_ino });
            }

            // After a cancel the stack may still hold levels; clearing it gives the next walkFrom
            // an empty start.
            levels.clear();
        }
    };
} // namespace

bool isLeftOutOfLibraries (const juce::String& name, bool isFolder)
{
    return isLeftOut (name.toStdString(), isFolder);
}

juce::String normaliseExtension (const juce::String& extension)
{
    if (extension.isEmpty())
        return {};

    // ".wav" is kept as it is and "wav" becomes ".wav".
    return extension.startsWithChar ('.') ? extension : "." + extension;
}

juce::Array<juce::File> listLibraryFiles (const juce::File& root, const juce::StringArray& extensions,
                                          const std::atomic<bool>* cancel, HiddenEntries hidden)
{
    juce::Array<juce::File> files;

    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        return files;

    Walk walk;
    walk.cancel = cancel;
    walk.takeHidden = hidden == HiddenEntries::taken;

    for (const auto& extension : extensions)
    {
        // Lowered here because extensionIndex compares against lower-case extensions; texts that
        // come out empty are dropped.
        const auto normalised = AsciiText::toLowerCase (normaliseExtension (extension));

        if (normalised.isNotEmpty())
            walk.extensions.push_back (normalised.toStdString());
    }

    // One group per kept extension, so take can index found by extensionIndex directly.
    walk.found.resize (walk.extensions.size());
    walk.walk (root.getFullPathName().toStdString());

    for (const auto& group : walk.found)
        for (const auto& file : group)
            files.add (file);

    return files;
}

} // namespace tovrin::presets
