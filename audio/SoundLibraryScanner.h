#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrin::audio
{
//==============================================================================
/** One sound file of the preview list. */
struct PreviewSoundEntry
{
    juce::String name;        ///< file name without extension
    juce::String displayName; ///< what the user sees
    juce::String path;        ///< full path of the file
    int rootNote = 60;        ///< note at which the sample sounds at its recorded pitch
    double attackSeconds = 0.01;
    double releaseSeconds = 0.25;

    [[nodiscard]] bool operator== (const PreviewSoundEntry& other) const noexcept;
    [[nodiscard]] bool operator!= (const PreviewSoundEntry& other) const noexcept { return ! operator== (other); }
};

//==============================================================================
/** What one scan found: the preview sounds in the order they are listed, and the sound files
    it left out, each with the reason its log line gives. The reasons go along with the list so
    that a window showing every file of the folders can say why one of them does not play.
*/
struct PreviewSoundList final : public std::vector<PreviewSoundEntry>
{
    /** Full path of a file left out, and why. */
    std::map<juce::String, juce::String> leftOut;

    [[nodiscard]] bool operator== (const PreviewSoundList& other) const;
    [[nodiscard]] bool operator!= (const PreviewSoundList& other) const { return ! operator== (other); }
};

//==============================================================================
/** The list of preview sound files in the sound folders, scanned once and shared.

    Listing the folders is quick, but reading every file's header for its root note takes a
    moment per file, a user's library may hold thousands of sounds, and a host may create
    dozens of plug-in instances. So one scanner serves every player of a process: it keeps
    the latest list, re-reads only files that are new or changed since its last scan, and
    hands every new list to each registered listener (on the thread that scanned it).

    Refreshes requested with requestRefresh run on the scanner's own worker thread, so no
    caller waits for the disk; a caller that needs the list of its refresh gets it as an answer
    on that thread. scanNow scans on the calling thread, and waits for a scan in progress, so
    the message thread never calls it: a large, deep or slow sounds folder would hold the
    window. Listeners hear of a refresh only when the list changed.

    The walk (SoundFolderWalk) follows links but enters every real folder once per scan, so its
    cost grows in step with the number of folders and files, however deep they lie and however
    many links lead to them.
*/
class SoundLibraryScanner final
{
public:
    using FoldersHook = std::function<juce::Array<juce::File>()>;
    using DisplayNameHook = std::function<juce::String (const juce::File&)>;
    using DefaultsHook = std::function<bool (const juce::String& baseName, int& rootNote, double& attackSeconds, double& releaseSeconds)>;
    using EntryList = PreviewSoundList;
    using SharedList = std::shared_ptr<const EntryList>;
    using Listener = std::function<void (const SharedList&)>;
    using Answer = std::function<void (const SharedList&)>;
    using FolderHook = std::function<void (const juce::File& folder)>;

    SoundLibraryScanner (FoldersHook folders, DisplayNameHook displayName, DefaultsHook defaults);

    /** Stops a scan in progress between two files and waits for the worker. */
    ~SoundLibraryScanner();

    /** The scanner of the program's own sounds folders (with the package display names and
        defaults), created on first use and shared by everything in the process.
    */
    [[nodiscard]] static std::shared_ptr<SoundLibraryScanner> getForSoundFolders();

    /** Tells hook of every folder a scan enters, on the thread that scans (tests count the
        folders walked, hold a scan there, or see which thread scans). Taken by the scans that
        begin afterwards; an empty one ends it.
    */
    void setFolderHook (FolderHook hook);

    //==============================================================================
    /** The last list scanned; null before the first scan has finished. Any thread. */
    [[nodiscard]] SharedList getLatest() const;

    /** Scans on the calling thread, hands the list to every listener and returns it. Waits
        for a scan in progress first: not for the message thread.
    */
    SharedList scanNow();

    /** Asks the worker to scan again and returns at once.

        When given, answer is called on the worker with the list of a scan that began after
        this call, whether or not the list changed (after the listeners have had a changed one).
        It belongs to the listener listenerId: once that listener is removed it is never called.
    */
    void requestRefresh (int listenerId = 0, Answer answer = {});

    /** Waits until no refresh is pending or running; false when the time ran out. */
    bool waitUntilIdle (int timeoutMs) const;

    /** Registers a function that gets every new list; returns its id for removeListener. */
    int addListener (Listener listener);

    /** Unregisters a listener and drops the answers it asked for; when one of them is being
        called on another thread, waits for that call to end, so that the listener's owner may
        be destroyed afterwards.
    */
    void removeListener (int id);

    //==============================================================================
    /** Whether a file is a preview sound by its name: ".wav" or ".ogg", in any letter case. */
    [[nodiscard]] static bool isSoundFileName (const juce::File& file);

private:
    struct CachedEntry
    {
        juce::int64 size = -1;
        juce::int64 modified = 0;
        PreviewSoundEntry entry;
    };

    struct PendingAnswer
    {
        int listenerId = 0;
        Answer answer;
    };

    SharedList scanAndPublish (bool onlyWhenChanged, bool answer = false);
    SharedList scan();
    /** Reads one file's entry; false leaves the file out of the list, with the reason in
        whyLeftOut.
    */
    bool readEntry (const juce::File& file, PreviewSoundEntry& entry, juce::String& whyLeftOut) const;
    void publish (const SharedList& list, bool onlyWhenChanged, bool answer);
    void runWorker();

    FoldersHook foldersHook;
    DisplayNameHook displayNameHook;
    DefaultsHook defaultsHook;

    std::mutex scanMutex; // one scan at a time; guards the cache
    std::map<juce::String, CachedEntry> cache;

    mutable std::mutex stateMutex; // guards latest, the worker's flags, the answers, the thread and the hook
    mutable std::condition_variable stateChanged;
    SharedList latest;
    FolderHook folderHook;
    bool refreshPending = false;
    bool refreshRunning = false;
    bool stopping = false;
    std::vector<PendingAnswer> answersWaiting; ///< for the next scan the worker begins
    std::vector<PendingAnswer> answersDue;     ///< for the scan the worker runs
    std::thread worker;

    std::mutex listenersMutex; // held while listeners are called
    std::mutex answersMutex;   // held while answers are called
    std::map<int, Listener> listeners;
    int nextListenerId = 1;

    JUCE_DECLARE_NON_COPYABLE (SoundLibraryScanner)
};

} // namespace tovrin::audio
