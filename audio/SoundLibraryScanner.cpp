#include "audio/SoundLibraryScanner.h"

#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundFileCheck.h"
#include "audio/SoundFolderWalk.h"
#include "audio/SoundFolders.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/AsciiText.h"
#include "engine/system/TextFolding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace tovrin::audio
{
namespace
{
    constexpr int oggRootNoteScanBytes = 16384;

    bool hasExtension (const juce::File& file, const char* extension)
    {
        return AsciiText::equalsIgnoreCase (file.getFileExtension(), extension);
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

    juce::AudioFormatManager& getHeaderReaders()
    {
        // Only ever used under the scan lock. Never destroyed: a scan may still be reading on its
        // thread while a host ends the process, and the process's static objects go first.
        static auto* const formats = [] {
            auto* made = new juce::AudioFormatManager();
            made->registerBasicFormats();
            return made;
        }();
        return *formats;
    }
} // namespace

//==============================================================================
bool PreviewSoundEntry::operator== (const PreviewSoundEntry& other) const noexcept
{
    return name == other.name && displayName == other.displayName && path == other.path && rootNote == other.rootNote
           && std::equal_to<double>() (attackSeconds, other.attackSeconds) && std::equal_to<double>() (releaseSeconds, other.releaseSeconds);
}

bool PreviewSoundList::operator== (const PreviewSoundList& other) const
{
    const std::vector<PreviewSoundEntry>& listed = *this;
    return listed == other && leftOut == other.leftOut;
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
void SoundLibraryScanner::setFolderHook (FolderHook hook)
{
    const std::lock_guard<std::mutex> guard (stateMutex);
    folderHook = std::move (hook);
}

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
    FolderHook onFolderEntered;

    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        onFolderEntered = folderHook;
    }

    // One walk for all the sounds folders: a folder reached from two of them is listed once.
    SoundFolderWalk walk (
        [this] {
            const std::lock_guard<std::mutex> guard (stateMutex);
            return stopping;
        },
        std::move (onFolderEntered));

    if (foldersHook)
        walk.walk (foldersHook());

    const auto files = walk.getFiles();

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
        {
            cached.entry = previous->second.entry;
        }
        else if (juce::String whyLeftOut; ! readEntry (file, cached.entry, whyLeftOut))
        {
            fresh->leftOut[path] = whyLeftOut;
            continue;
        }

        fresh->push_back (cached.entry);
        seen[path] = std::move (cached);
    }

    cache = std::move (seen);

    std::stable_sort (fresh->begin(), fresh->end(), [] (const PreviewSoundEntry& a, const PreviewSoundEntry& b) {
        return TextFolding::compare (a.displayName, b.displayName) < 0;
    });

    return fresh;
}

bool SoundLibraryScanner::readEntry (const juce::File& file, PreviewSoundEntry& entry, juce::String& whyLeftOut) const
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
    // in the log saying why; the list carries the same reason for the windows that show it.
    // A file that no reader takes (empty, text named like a sound) or that the player would not
    // load is as unplayable as a refused one, and is left out the same way.
    std::unique_ptr<juce::AudioFormatReader> reader { SoundFileCheck::createReader (getHeaderReaders(), file, whyLeftOut) };

    if (reader != nullptr)
        whyLeftOut = SamplePreviewPlayer::describeUnplayable (*reader, file);
    else if (whyLeftOut.isEmpty())
        whyLeftOut = SoundFileCheck::describeUnreadable (file);

    if (whyLeftOut.isNotEmpty())
    {
        NetworkLog::getInstance().logEvent ("preview_sound_skipped", file.getFullPathName() + ": " + whyLeftOut);
        return false;
    }

    const auto unity = reader->metadataValues.getValue ("MidiUnityNote", {});

    if (unity.isNotEmpty())
    {
        const int value = unity.getIntValue();

        if (value >= 0 && value <= 127)
            entry.rootNote = value;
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
