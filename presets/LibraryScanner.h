#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tovrin::presets
{
//==============================================================================
/** Walks one library folder on a worker thread, writes a row for every preset or sound file into
    the library file (through a connection of its own), and finally marks missing the rows of
    files that are gone from below the folder (they leave the lists, but keep the user's data
    should the files come back: a folder on a drive that was unplugged).

    The scan races saves and deletions made meanwhile: a file that is gone by the time its row
    would be written is not written back, and a row written after the folder was listed is not
    marked missing.

    Owned and driven on the message thread. Its reports arrive there, and only while the scanner
    exists: progress, refreshes (after 5, 10, ... 50 files, then every 20, and a final one), and
    the end of the scan. A second rescan while one runs (or before its final refresh arrived) does
    nothing. Destroying the scanner stops the worker before its next file, breaks off a statement
    that waits for the file's lock, and waits for the thread.
*/
class LibraryScanner final
{
public:
    /** What one scan walks. */
    struct Job
    {
        juce::File databaseFile;
        juce::File root;             ///< the folder walked
        juce::StringArray extensions; ///< e.g. {".xml"} or {".wav", ".mp3", ".flac", ".ogg"}
        juce::String kind;           ///< "preset" or "sound"
        juce::File soundsFolder;     ///< where sound metadata of root's files is read relative to
        /** Further folders walked after root, each the base of its own files' sound metadata
            (the sound browser lists the documents sounds folder too, as the preview does).
            A folder that is root, or lies inside a folder walked before it, is skipped.
        */
        juce::Array<juce::File> moreRoots;
        /** Called on the worker once the folders are listed, before any row is written and
            before the scan takes the file's write lock (tests hold the scan there to race it).
        */
        std::function<void()> onListed;
    };

    /** What a worker posts; the scanner turns them into its callbacks. */
    struct Report
    {
        enum class Kind
        {
            progress,
            refresh
        };

        Kind kind = Kind::progress;
        int done = 0, total = 0;
        bool finished = false; ///< progress: the scan ended; refresh: the final refresh
    };

    LibraryScanner() = default;
    ~LibraryScanner();

    /** Starts a scan unless one is busy; false when nothing was started. */
    bool rescan (const Job& job);
    [[nodiscard]] bool isBusy() const noexcept { return busy.load(); }

    //==============================================================================
    /** done of total files; finished once the scan ended (the status text is then hidden). */
    std::function<void (int done, int total, bool finished)> onProgress;
    /** The library changed: reload the filter lists and query again. */
    std::function<void (bool final)> onRefresh;
    /** After the final refresh, once a new scan may start. */
    std::function<void()> onScanFinished;

    //==============================================================================
    /** The worker's whole run, on the calling thread. post receives every report in order.
        @returns the number of files written.
    */
    static int runScan (const Job& job, const std::atomic<bool>& cancel, const std::function<void (const Report&)>& post);

private:
    std::atomic<bool> busy { false }, cancel { false };
    std::thread worker;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // Progress is coalesced: the worker posts a new one only after the last was shown.
    std::shared_ptr<std::atomic<bool>> progressQueued = std::make_shared<std::atomic<bool>> (false);

    void deliver (const Report& report);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryScanner)
};

} // namespace tovrin::presets
