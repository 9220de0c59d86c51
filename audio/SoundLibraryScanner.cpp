#include "audio/SoundLibraryScanner.h"

#include "audio/SoundFileCheck.h"
#include "audio/SoundFolders.h"
#include "audio/SoundPackageGenerator.h"
#include "engine/network/NetworkLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::audio
{
namespace
{
    constexpr int oggRootNoteScanBytes = 16384;

    bool hasExtension (const juce::File& file, const char* extension)
    {
        return file.getFileExtension().equalsIgnoreCase (extension);
    }

    /** Finds "RootNote=<digits>" in the first bytes of an Ogg file (the comment header). */
    int scanOggRootNote (const juce::File& file, int fallback)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return fallback;

        juce::HeapBlock<char> data (oggRootNoteScanBytes);
        const int size = in.read (data, oggRootNoteScanBytes);
        static constexpr char key[] = "RootNote=";
        constexpr int keyLength = 9;

        for (int i = 0; i + keyLength < size; ++i)
        {
            if (std::memcmp (data + i, key, keyLength) != 0 || ! juce::CharacterFunctions::isDigit (data[i + keyLength]))
                continue;

            int value = 0;

            for (int j = i + keyLength; j < size && juce::CharacterFunctions::isDigit (data[j]); ++j)
                value = juce::jmin (100000, value * 10 + (data[j] - '0'));

            if (value < 128)
                return value;
        }

        return fallback;
    }

    using FolderId = std::pair<dev_t, ino_t>;

    struct FolderIdHash
    {
        size_t operator() (const FolderId& id) const noexcept
        {
            return std::hash<unsigned long long>() ((unsigned long long) id.second * 1000003ull ^ (unsigned long long) id.first);
        }
    };

    bool hasSoundExtension (const std::string& name, const char* extension)
    {
        constexpr size_t length = 4;

        if (name.size() < length)
            return false;

        for (size_t i = 0; i < length; ++i)
            if (std::tolower ((unsigned char) name[name.size() - length + i]) != extension[i])
                return false;

        return true;
    }

    /** Lists the sound files below one sounds folder, in the order of a depth-first walk.

        Links are followed, but never into a folder that is already one of the folders on the
        way down, so a link back up ends the descent instead of repeating it until the path gets
        too long. Folders are known by device and inode, read once per entry with the folder's
        own handle, so every step costs the same however deep the tree: resolving each folder's
        full path (or comparing it with every folder above) made a deep chain cost the cube of
        its depth. The walk keeps its own stack, and a folder's handle only while one of its
        later entries is a folder still to enter, so neither the thread's stack nor the process's
        file handles run out in a deep tree.
    */
    class SoundFolderWalk
    {
    public:
        explicit SoundFolderWalk (std::function<bool()> shouldStopToUse)
            : shouldStop (std::move (shouldStopToUse))
        {
        }

        ~SoundFolderWalk()
        {
            for (auto& level : levels)
                closeHandle (level);
        }

        SoundFolderWalk (const SoundFolderWalk&) = delete;
        SoundFolderWalk& operator= (const SoundFolderWalk&) = delete;

        /** The .wav files first, then the .ogg files; each group in walk order. */
        juce::Array<juce::File> run (const juce::File& root)
        {
            path = root.getFullPathName().toStdString();

            if (path.empty() || path.size() >= maximumPathLength)
                return {};

            if (enter (::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
            {
                while (! levels.empty() && ! shouldStop())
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

                    if (! entry.isFolder)
                        (entry.isOgg ? oggs : wavs).add (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())));
                    else
                        enter (openChild (level, entry.name));
                }
            }

            wavs.addArray (oggs);
            return wavs;
        }

    private:
        struct Entry
        {
            std::string name;
            bool isFolder = false;
            bool isOgg = false;
        };

        struct Level
        {
            int handle = -1; ///< open only while a later entry is a folder to enter
            FolderId id;
            size_t pathLength = 0;
            std::vector<Entry> entries;
            size_t next = 0;
            size_t lastFolder = 0; ///< one past the index of the last folder entry
        };

        // A file whose path is longer than this cannot be opened by the player.
        static constexpr size_t maximumPathLength = PATH_MAX;
        static constexpr int maximumOpenHandles = 64;

        void closeHandle (Level& level)
        {
            if (level.handle >= 0)
            {
                ::close (level.handle);
                --openHandles;
            }

            level.handle = -1;
        }

        /** Opens the child folder of the innermost level, reopening that level by its path when
            its handle was given up.
        */
        int openChild (Level& level, const std::string& name)
        {
            if (level.handle < 0)
            {
                const auto parentPath = path.substr (0, level.pathLength);
                const int reopened = ::open (parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                struct stat info
                {
                };

                if (reopened < 0)
                    return -1;

                // The folder was replaced meanwhile: what it holds now was never listed here.
                if (::fstat (reopened, &info) != 0 || FolderId (info.st_dev, info.st_ino) != level.id)
                {
                    ::close (reopened);
                    return -1;
                }

                level.handle = reopened;
                ++openHandles;
            }

            const int child = ::openat (level.handle, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            // The handle is only needed for a folder entry still to come, and only a few are kept.
            if (level.next >= level.lastFolder || openHandles > maximumOpenHandles)
                closeHandle (level);

            return child;
        }

        /** Reads an opened folder as the new innermost level; takes the handle. False (with the
            handle closed) for a folder on the way down already, or one that cannot be read.
        */
        bool enter (int handle)
        {
            if (handle < 0)
                return false;

            struct stat info
            {
            };

            if (::fstat (handle, &info) != 0 || ! S_ISDIR (info.st_mode) || ancestors.count ({ info.st_dev, info.st_ino }) != 0)
            {
                ::close (handle);
                return false;
            }

            Level level;
            level.id = { info.st_dev, info.st_ino };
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

                if (name == "." || name == ".." || path.size() + 1 + name.size() >= maximumPathLength)
                    continue;

                Entry entry;
                entry.name = name;
                auto type = found->d_type;

                // Links (and file systems that do not say) are asked where they lead.
                if (type == DT_LNK || type == DT_UNKNOWN)
                {
                    struct stat target
                    {
                    };

                    const bool known = ::fstatat (handle, found->d_name, &target, 0) == 0;
                    type = known && S_ISDIR (target.st_mode) ? DT_DIR : known && S_ISREG (target.st_mode) ? DT_REG : DT_UNKNOWN;
                }

                entry.isFolder = type == DT_DIR;

                if (entry.isFolder)
                {
                    // A package being written is not there until it is complete.
                    if (isUnfinishedPackageFolderName (juce::String::fromUTF8 (name.data(), (int) name.size())))
                        continue;

                    level.entries.push_back (std::move (entry));
                    level.lastFolder = level.entries.size();
                }
                // Only a regular file can be a sound: reading a pipe named like one would wait
                // for a writer for ever, and the scan with it.
                else if (type == DT_REG && (hasSoundExtension (name, ".wav") || hasSoundExtension (name, ".ogg")))
                {
                    entry.isOgg = hasSoundExtension (name, ".ogg");
                    level.entries.push_back (std::move (entry));
                }
            }

            ::closedir (dir);

            if (level.lastFolder > 0)
            {
                level.handle = handle;
                ++openHandles;
            }
            else
            {
                ::close (handle);
            }

            ancestors.insert (level.id);
            levels.push_back (std::move (level));
            return true;
        }

        void leave()
        {
            auto& level = levels.back();
            closeHandle (level);
            ancestors.erase (level.id);
            levels.pop_back();
        }

        std::function<bool()> shouldStop;
        std::string path;
        std::vector<Level> levels;
        std::unordered_set<FolderId, FolderIdHash> ancestors;
        int openHandles = 0;
        juce::Array<juce::File> wavs, oggs;
    };

    juce::Array<juce::File> findSoundFiles (const juce::File& folder, std::function<bool()> shouldStop)
    {
        // Extensions are matched without regard to case, as on the system the sound
        // packages come from; hidden files count too.
        return SoundFolderWalk (std::move (shouldStop)).run (folder);
    }

    juce::AudioFormatManager& getHeaderReaders()
    {
        // Only ever used under the scan lock.
        static juce::AudioFormatManager formats;
        static const bool registered = [] {
            formats.registerBasicFormats();
            return true;
        }();
        juce::ignoreUnused (registered);
        return formats;
    }
} // namespace

//==============================================================================
bool PreviewSoundEntry::operator== (const PreviewSoundEntry& other) const noexcept
{
    return name == other.name && displayName == other.displayName && path == other.path && rootNote == other.rootNote
           && std::equal_to<double>() (attackSeconds, other.attackSeconds) && std::equal_to<double>() (releaseSeconds, other.releaseSeconds);
}

//==============================================================================
SoundLibraryScanner::SoundLibraryScanner (FoldersHook folders, DisplayNameHook displayName, DefaultsHook defaults)
    : foldersHook (std::move (folders))
    , displayNameHook (std::move (displayName))
    , defaultsHook (std::move (defaults))
{
}

SoundLibraryScanner::~SoundLibraryScanner()
{
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        stopping = true;
    }

    stateChanged.notify_all();

    if (worker.joinable())
        worker.join();
}

std::shared_ptr<SoundLibraryScanner> SoundLibraryScanner::getForSoundFolders()
{
    // Asking for the folders once first makes the data-folder lookup outlive this scanner
    // at process exit (statics end in reverse order of construction).
    static const auto warmed = getPreviewSoundFolders();
    juce::ignoreUnused (warmed);

    static const auto shared = std::make_shared<SoundLibraryScanner> (getPreviewSoundFolders, getSoundDisplayName, lookupSoundDefaults);
    return shared;
}

//==============================================================================
SoundLibraryScanner::SharedList SoundLibraryScanner::getLatest() const
{
    const std::lock_guard<std::mutex> guard (stateMutex);
    return latest;
}

SoundLibraryScanner::SharedList SoundLibraryScanner::scanNow()
{
    return scanAndPublish (false);
}

void SoundLibraryScanner::requestRefresh (int listenerId, Answer answer)
{
    {
        const std::lock_guard<std::mutex> guard (stateMutex);

        if (stopping)
            return;

        refreshPending = true;

        if (answer)
            answersWaiting.push_back ({ listenerId, std::move (answer) });

        if (! worker.joinable())
            worker = std::thread ([this] { runWorker(); });
    }

    stateChanged.notify_all();
}

bool SoundLibraryScanner::waitUntilIdle (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (stateMutex);
    return stateChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return ! refreshPending && ! refreshRunning; });
}

int SoundLibraryScanner::addListener (Listener listener)
{
    const std::lock_guard<std::mutex> guard (listenersMutex);
    const int id = nextListenerId++;
    listeners[id] = std::move (listener);
    return id;
}

void SoundLibraryScanner::removeListener (int id)
{
    {
        const std::lock_guard<std::mutex> guard (listenersMutex);
        listeners.erase (id);
    }

    // Answers are called under their own lock, so none of this listener's runs now.
    const std::lock_guard<std::mutex> answersGuard (answersMutex);
    const std::lock_guard<std::mutex> stateGuard (stateMutex);

    for (auto* answers : { &answersWaiting, &answersDue })
        answers->erase (std::remove_if (answers->begin(), answers->end(), [id] (const PendingAnswer& a) { return a.listenerId == id; }),
                        answers->end());
}

bool SoundLibraryScanner::isSoundFileName (const juce::File& file)
{
    return hasExtension (file, ".wav") || hasExtension (file, ".ogg");
}

//==============================================================================
void SoundLibraryScanner::runWorker()
{
    juce::Thread::setCurrentThreadName ("Nuvel sound scan");
    std::unique_lock<std::mutex> guard (stateMutex);

    for (;;)
    {
        stateChanged.wait (guard, [this] { return refreshPending || stopping; });

        if (stopping)
            break;

        refreshPending = false;
        refreshRunning = true;

        // The callers that asked before this scan began get its list.
        answersDue.insert (answersDue.end(), std::make_move_iterator (answersWaiting.begin()), std::make_move_iterator (answersWaiting.end()));
        answersWaiting.clear();
        guard.unlock();

        // A refresh tells the listeners only of a list that differs from theirs.
        scanAndPublish (true, true);

        guard.lock();
        refreshRunning = false;
        stateChanged.notify_all();
    }

    refreshRunning = false;
    refreshPending = false;
    answersWaiting.clear();
    answersDue.clear();
    stateChanged.notify_all();
}

SoundLibraryScanner::SharedList SoundLibraryScanner::scanAndPublish (bool onlyWhenChanged, bool answer)
{
    // Scanning and publishing under one lock keeps the lists in order: an older list never
    // overtakes a newer one on its way to a player.
    const std::lock_guard<std::mutex> scanGuard (scanMutex);
    auto list = scan();
    publish (list, onlyWhenChanged, answer);
    return list;
}

SoundLibraryScanner::SharedList SoundLibraryScanner::scan()
{
    juce::Array<juce::File> files;

    const auto shouldStop = [this] {
        const std::lock_guard<std::mutex> guard (stateMutex);
        return stopping;
    };

    if (foldersHook)
        for (const auto& folder : foldersHook())
            files.addArray (findSoundFiles (folder, shouldStop));

    auto fresh = std::make_shared<EntryList>();
    fresh->reserve ((size_t) files.size());
    std::map<juce::String, CachedEntry> seen;

    for (const auto& file : files)
    {
        {
            const std::lock_guard<std::mutex> guard (stateMutex);

            if (stopping)
                return std::make_shared<EntryList>();
        }

        // Only a file that is new or changed since the last scan has its header read again.
        CachedEntry cached;
        cached.size = file.getSize();
        cached.modified = file.getLastModificationTime().toMilliseconds();
        const auto path = file.getFullPathName();
        const auto previous = cache.find (path);

        if (previous != cache.end() && previous->second.size == cached.size && previous->second.modified == cached.modified)
            cached.entry = previous->second.entry;
        else if (! readEntry (file, cached.entry))
            continue;

        fresh->push_back (cached.entry);
        seen[path] = std::move (cached);
    }

    cache = std::move (seen);

    std::stable_sort (fresh->begin(), fresh->end(), [] (const PreviewSoundEntry& a, const PreviewSoundEntry& b) {
        return a.displayName.compareIgnoreCase (b.displayName) < 0;
    });

    return fresh;
}

bool SoundLibraryScanner::readEntry (const juce::File& file, PreviewSoundEntry& entry) const
{
    // Every per-file check belongs here: a file refused here is left out of the list (and
    // read again at the next scan).
    entry = {};
    entry.name = file.getFileNameWithoutExtension();
    entry.path = file.getFullPathName();
    entry.displayName = displayNameHook ? displayNameHook (file) : entry.name;

    if (defaultsHook)
        defaultsHook (entry.name, entry.rootNote, entry.attackSeconds, entry.releaseSeconds);

    // A damaged or hostile file is left out of the list (the others still load), with a line
    // in the log saying why.
    juce::String whyRefused;
    std::unique_ptr<juce::AudioFormatReader> reader { SoundFileCheck::createReader (getHeaderReaders(), file, whyRefused) };

    if (whyRefused.isNotEmpty())
    {
        NetworkLog::getInstance().logEvent ("preview_sound_skipped", file.getFullPathName() + ": " + whyRefused);
        return false;
    }

    if (reader != nullptr)
    {
        const auto unity = reader->metadataValues.getValue ("MidiUnityNote", {});

        if (unity.isNotEmpty())
        {
            const int value = unity.getIntValue();

            if (value >= 0 && value <= 127)
                entry.rootNote = value;
        }
    }

    if (hasExtension (file, ".ogg"))
        entry.rootNote = scanOggRootNote (file, entry.rootNote);

    return true;
}

void SoundLibraryScanner::publish (const SharedList& list, bool onlyWhenChanged, bool answer)
{
    {
        const std::lock_guard<std::mutex> listenersGuard (listenersMutex);
        bool changed = true;

        {
            const std::lock_guard<std::mutex> guard (stateMutex);

            if (stopping)
                return;

            changed = ! onlyWhenChanged || latest == nullptr || *latest != *list;

            if (changed)
                latest = list;
        }

        if (changed)
            for (const auto& [id, listener] : listeners)
                if (listener)
                    listener (list);
    }

    if (! answer)
        return;

    // Outside the listeners' lock: what an answer does (looking at every listed file, say)
    // must not hold a player that is being made meanwhile.
    const std::lock_guard<std::mutex> answersGuard (answersMutex);
    std::vector<PendingAnswer> answers;

    {
        const std::lock_guard<std::mutex> guard (stateMutex);

        if (stopping)
            return;

        answers.swap (answersDue);
    }

    for (const auto& pending : answers)
        pending.answer (list);
}

} // namespace tovrin::audio
