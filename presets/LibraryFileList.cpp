#include "presets/LibraryFileList.h"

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

    // Far deeper than any library; it only keeps a pathological tree from exhausting the stack.
    constexpr int maximumDepth = 128;

    bool isLeftOut (const std::string& name, bool isFolder)
    {
        if (name.size() < 2 || name[0] != '.')
            return false;

        if (! isFolder)
            return name[1] == '_';

        for (const char* folder : { ".git", ".svn", ".hg", ".bzr", ".Trash", ".Trashes" })
            if (name == folder)
                return true;

        return name.rfind (".Trash-", 0) == 0;
    }

    struct Walk
    {
        std::vector<std::string> extensions; // lower case, with "."
        std::vector<std::vector<juce::File>> found;
        std::set<FileIdentity> visitedFolders, listedFiles;
        const std::atomic<bool>* cancel = nullptr;
        bool takeHidden = false;

        [[nodiscard]] bool cancelled() const { return cancel != nullptr && cancel->load(); }

        [[nodiscard]] int extensionIndex (const std::string& name) const
        {
            for (size_t i = 0; i < extensions.size(); ++i)
            {
                const auto& ext = extensions[i];

                if (name.size() < ext.size())
                    continue;

                if (std::equal (ext.begin(), ext.end(), name.end() - (std::ptrdiff_t) ext.size(),
                                [] (char a, char b) { return a == (char) std::tolower ((unsigned char) b); }))
                    return (int) i;
            }

            return -1;
        }

        void walk (const std::string& folder, int depth)
        {
            if (depth > maximumDepth || cancelled())
                return;

            struct stat folderInfo
            {
            };

            if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
                return;

            if (! visitedFolders.insert ({ folderInfo.st_dev, folderInfo.st_ino }).second)
                return;

            std::vector<std::string> names;

            if (auto* dir = ::opendir (folder.c_str()))
            {
                while (auto* entry = ::readdir (dir))
                {
                    const std::string name (entry->d_name);

                    if (name == "." || name == ".." || (name[0] == '.' && ! takeHidden))
                        continue;

                    names.push_back (name);
                }

                ::closedir (dir);
            }

            std::sort (names.begin(), names.end());

            for (const auto& name : names)
            {
                const auto path = folder + "/" + name;
                struct stat info
                {
                };

                if (::stat (path.c_str(), &info) != 0)
                    continue; // a dangling link or a file that went away meanwhile

                if (isLeftOut (name, S_ISDIR (info.st_mode)))
                    continue;

                if (S_ISDIR (info.st_mode))
                {
                    walk (path, depth + 1);
                    continue;
                }

                if (! S_ISREG (info.st_mode))
                    continue;

                const auto index = extensionIndex (name);

                if (index >= 0 && listedFiles.insert ({ info.st_dev, info.st_ino }).second)
                    found[(size_t) index].push_back (juce::File (juce::String::fromUTF8 (path.c_str())));
            }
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
        const auto normalised = normaliseExtension (extension).toLowerCase();

        if (normalised.isNotEmpty())
            walk.extensions.push_back (normalised.toStdString());
    }

    walk.found.resize (walk.extensions.size());
    walk.walk (root.getFullPathName().toStdString(), 0);

    for (const auto& group : walk.found)
        for (const auto& file : group)
            files.add (file);

    return files;
}

} // namespace tovrin::presets
