#include "audio/SoundLibraryScanner.h"

#include "audio/SoundFileCheck.h"
#include "audio/SoundFolders.h"
#include "audio/SoundPackageGenerator.h"
#include "engine/network/NetworkLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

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

    /** The folder's real location with every link resolved, to recognise a cycle. */
    juce::String realLocation (const juce::File& folder)
    {
#if JUCE_WINDOWS
        return folder.getFullPathName();
#else
        char resolved[PATH_MAX];
        return ::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String (juce::CharPointer_UTF8 (resolved))
                                                                                      : folder.getFullPathName();
#endif
    }

    // Links are followed, but never into a folder that is already one of the folders on the
    // way down, so a link back up ends the descent instead of repeating it until the path
    // gets too long. (The framework's own cycle check only knows the folders by the name
    // they were reached under.)
    void collectFiles (const juce::File& folder, juce::StringArray& ancestors, juce::Array<juce::File>& found)
    {
        const auto real = realLocation (folder);

        if (ancestors.contains (real))
            return;

        ancestors.add (real);

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::yes))
        {
            if (child.isDirectory())
            {
                // A package being written is not there until it is complete.
                if (! isUnfinishedPackageFolder (child))
                    collectFiles (child, ancestors, found);
            }
            else
                found.add (child);
        }

        ancestors.removeString (real);
    }

    juce::Array<juce::File> findSoundFiles (const juce::File& folder)
    {
        // Extensions are matched without regard to case, as on the system the sound
        // packages come from; hidden files count too.
        juce::Array<juce::File> all, found;
        juce::StringArray ancestors;
        collectFiles (folder, ancestors, all);

        for (const auto& f : all)
            if (hasExtension (f, ".wav"))
                found.add (f);

        for (const auto& f : all)
            if (hasExtension (f, ".ogg"))
                found.add (f);

        return found;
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

void SoundLibraryScanner::requestRefresh()
{
    {
        const std::lock_guard<std::mutex> guard (stateMutex);

        if (stopping)
            return;

        refreshPending = true;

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
    const std::lock_guard<std::mutex> guard (listenersMutex);
    listeners.erase (id);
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
        guard.unlock();

        // A refresh tells the listeners only of a list that differs from theirs.
        scanAndPublish (true);

        guard.lock();
        refreshRunning = false;
        stateChanged.notify_all();
    }

    refreshRunning = false;
    refreshPending = false;
    stateChanged.notify_all();
}

SoundLibraryScanner::SharedList SoundLibraryScanner::scanAndPublish (bool onlyWhenChanged)
{
    // Scanning and publishing under one lock keeps the lists in order: an older list never
    // overtakes a newer one on its way to a player.
    const std::lock_guard<std::mutex> scanGuard (scanMutex);
    auto list = scan();
    publish (list, onlyWhenChanged);
    return list;
}

SoundLibraryScanner::SharedList SoundLibraryScanner::scan()
{
    juce::Array<juce::File> files;

    if (foldersHook)
        for (const auto& folder : foldersHook())
            if (folder.isDirectory())
                files.addArray (findSoundFiles (folder));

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

void SoundLibraryScanner::publish (const SharedList& list, bool onlyWhenChanged)
{
    const std::lock_guard<std::mutex> listenersGuard (listenersMutex);

    {
        const std::lock_guard<std::mutex> guard (stateMutex);

        if (stopping)
            return;

        if (onlyWhenChanged && latest != nullptr && *latest == *list)
            return;

        latest = list;
    }

    for (const auto& [id, listener] : listeners)
        if (listener)
            listener (list);
}

} // namespace tovrin::audio
