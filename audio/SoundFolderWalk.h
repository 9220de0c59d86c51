#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovrin::audio
{
//==============================================================================
/** Lists the sound files (".wav" and ".ogg", in any letter case, hidden ones too) below the
    sounds folders, depth first, each folder's entries in the byte order of their names.

    Links are followed, but every real folder (known by device and inode) is entered once per
    walk, and every real file is listed once, under the first path the walk reaches it by. The
    paths without a link come first, so a link never takes the place of a sound's own path;
    what the links lead to is walked afterwards, in the order they were found. So the cost grows
    with the folders and files there are, not with the paths that lead to them: folders linked
    to each other, or a link to a large disk, are walked once. Nothing is kept per path but the
    files listed and the links still to follow.

    Folders are opened relative to their parent's handle, so a step costs the same however deep
    the tree, and the walk keeps its own stack, holding a folder's handle only while one of its
    later entries is a folder still to enter and never more than maximumOpenHandles at once: a
    deep tree runs out of neither the thread's stack nor the process's file handles. How deep it
    goes is FolderWalkRule's to say.
*/
class SoundFolderWalk final
{
public:
    /** Asked between every two entries; true ends the walk there. */
    using StopHook = std::function<bool()>;
    /** Told of every folder the walk enters, on the walking thread. */
    using FolderHook = std::function<void (const juce::File& folder)>;

    static constexpr int maximumOpenHandles = 64;

    explicit SoundFolderWalk (StopHook shouldStop, FolderHook onFolderEntered = {});
    ~SoundFolderWalk();

    /** Walks the sounds folders, in this order; the folders and files of earlier calls are not
        taken again.
    */
    void walk (const juce::Array<juce::File>& roots);

    /** The .wav files first, then the .ogg files; each group in walk order. */
    [[nodiscard]] juce::Array<juce::File> getFiles() const;

    /** How many folders were entered so far (the sounds folders themselves included). */
    [[nodiscard]] int getNumFoldersEntered() const noexcept { return (int) foldersEntered.size(); }

private:
    using Identity = std::pair<dev_t, ino_t>;

    struct IdentityHash
    {
        size_t operator() (const Identity& id) const noexcept;
    };

    struct Entry
    {
        std::string name;
        Identity identity {}; ///< of a sound file, or of the folder a link leads to
        bool isFolder = false;
        bool isOgg = false;
        bool isLink = false;
    };

    struct LinkedFile
    {
        std::string path;
        Identity identity {};
        bool isOgg = false;
    };

    struct Level
    {
        int handle = -1; ///< open only while a later entry is a folder to enter
        Identity identity {};
        size_t pathLength = 0;
        std::vector<Entry> entries;
        size_t next = 0;
        size_t lastFolder = 0; ///< one past the index of the last folder entry
    };

    [[nodiscard]] bool stopRequested() const;
    void walkFrom (const std::string& folder);
    void list (const std::string& filePath, Identity identity, bool isOgg);
    void closeHandle (Level& level);
    int openChild (Level& level, const std::string& name);
    bool enter (int handle);
    void leave();

    StopHook shouldStop;
    FolderHook onFolderEntered;
    std::string path;
    std::vector<Level> levels;
    std::unordered_set<Identity, IdentityHash> foldersEntered, filesListed;
    std::vector<std::string> linkedFolders; ///< links to folders found, to follow once the paths without links are walked
    std::vector<LinkedFile> linkedFiles;
    int openHandles = 0;
    juce::Array<juce::File> wavs, oggs;

    JUCE_DECLARE_NON_COPYABLE (SoundFolderWalk)
};

} // namespace tovrin::audio
