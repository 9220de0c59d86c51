#pragma once

#include "presets/LibraryScanner.h"
#include "presets/PresetDatabase.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tovrin::presets
{
//==============================================================================
/** Value counts of the rows of one kind, for the filter lists (keys compared ignoring case,
    counts as decimal texts).
*/
struct FilterCounts
{
    juce::StringPairArray authors, types, styles, packages, tags;
    int total = 0;

    /** Counts the rows as the query job does. */
    [[nodiscard]] static FilterCounts countRows (const juce::Array<PresetRecord>& rows);
    /** Counts the rows of a kind straight from the library. */
    [[nodiscard]] static FilterCounts countKind (PresetDatabase& database, const juce::String& kind);
    /** A value's count in one of the tables, 0 when absent; case compared as the library does
        (A-Z as a-z), whatever the process locale. */
    [[nodiscard]] static int countOf (const juce::StringPairArray& table, const juce::String& value);
};

//==============================================================================
/** Everything a preset or sound browser keeps apart from its controls: its own connection to the
    library, the filter, the rows shown and the selected row, the background query job that
    delivers the rows in chunks (5 at a time up to 50, then 50) with the value counts, the
    synchronous query for per-keystroke refinements, the path to select after a reload, the
    deletion of a preset, and the library scan of its kind's folder.

    Lives on the message thread; every callback is raised there, and never after the model is
    gone. A browser component owns one and shows what it reports:
    - onResultsChanged: the rows changed, update the list content and repaint;
    - onSelectRow (row, scrollIntoView): select that list row (-1: clear the selection); the
      model has already taken the row as its selection;
    - onCountsChanged, onPathSelected, and the scan's onScanProgress, onScanRefresh (reload the
      filter lists; the model queries again itself) and onScanFinished.
*/
class PresetBrowserModel final
{
public:
    PresetBrowserModel();
    /** Stops the scan, then the query job (both break off a statement waiting for the file's
        lock), and closes the connection. Nothing is delivered afterwards.
    */
    ~PresetBrowserModel();

    //==============================================================================
    /** Opens the model's own connection and starts a query job. A file that cannot be opened
        leaves the rows as they are (and the connection closed): false.
    */
    bool openDatabase (const juce::File& file);
    [[nodiscard]] juce::File getDatabaseFile() const { return databaseFile; }
    /** The model's connection, for the browser's edits on the message thread. */
    [[nodiscard]] PresetDatabase& getDatabase() noexcept { return database; }

    void setPresetsFolder (const juce::File& folder) { presetsFolder = folder; }
    void setSoundsFolder (const juce::File& folder) { soundsFolder = folder; }
    /** Folders a sound scan walks after the sounds folder (each the base of its own sounds'
        metadata).
    */
    void setMoreSoundsFolders (const juce::Array<juce::File>& folders) { moreSoundsFolders = folders; }
    void setPresetExtensions (const juce::StringArray& extensions) { presetExtensions = extensions; }
    void setSoundExtensions (const juce::StringArray& extensions) { soundExtensions = extensions; }
    [[nodiscard]] juce::File getPresetsFolder() const { return presetsFolder; }
    [[nodiscard]] juce::File getSoundsFolder() const { return soundsFolder; }
    [[nodiscard]] const juce::StringArray& getPresetExtensions() const noexcept { return presetExtensions; }
    [[nodiscard]] const juce::StringArray& getSoundExtensions() const noexcept { return soundExtensions; }

    //==============================================================================
    [[nodiscard]] PresetFilter& getFilter() noexcept { return filter; }
    [[nodiscard]] const juce::Array<PresetRecord>& getResults() const noexcept { return results; }
    [[nodiscard]] const PresetRecord& getSelection() const noexcept { return selection; }
    [[nodiscard]] const FilterCounts& getCounts() const noexcept { return counts; }

    /** Takes row as the selection (-1 or a row outside the results: none) and raises
        onSelectRow.
    */
    void selectRow (int row, bool scrollIntoView = true);
    /** Replaces the selection's copy after an edit of the selected row (name, tags ...). */
    void setSelection (const PresetRecord& record) { selection = record; }
    /** Replaces the shown row with the same id (and the selection when it is that row), after
        an edit written to the library.
    */
    void updateResult (const PresetRecord& record);

    //==============================================================================
    /** Starts the background query, or marks one as pending while a job runs (any number of
        requests collapse into one re-run).
    */
    void startQuery();
    /** Runs the filter's query at once on the model's connection, keeping the selected row by
        id. Chunks of a job started earlier are dropped when they arrive.
    */
    void runQueryNow();
    [[nodiscard]] bool isQueryBusy() const noexcept { return queryBusy.load(); }

    /** Selects the first row of that file; returns its index, or -1 (selection cleared). */
    int selectByPath (const juce::String& filePath);
    /** Selects this path when one of the next three result sets holds it. */
    void selectPathAfterReload (const juce::String& filePath);
    [[nodiscard]] juce::String getPendingSelectPath() const { return pendingSelectPath; }

    [[nodiscard]] juce::String getAuditionPath() const { return auditionPath; }
    void setAuditionPath (const juce::String& path) { auditionPath = path; }

    //==============================================================================
    enum class DeleteOutcome
    {
        deleted, ///< file (or an already missing file) and row are gone
        refused, ///< the row's path is not a preset file under the presets folder
        failed   ///< the file exists and could not be deleted
    };

    struct DeleteResult
    {
        DeleteOutcome outcome = DeleteOutcome::refused;
        int newSelection = -1; ///< the row now selected, -1 for none
    };

    /** Deletes a preset's file and row, selects the row that took its place and queries again.
        Only files below the presets folder with a preset extension are deleted; a row whose
        file is already gone goes wherever it pointed. The row's category values that no other
        row of its kind uses any more go too, so the filter lists stop offering them.
    */
    DeleteResult deletePresetFile (const juce::String& filePath, int rowIndex);

    /** Takes the row of a file that is no longer on the disk (another program deleted or moved
        it) off the list, and clears the selection when it was that row; the rows that stay keep
        theirs. The library marks the row missing, as a scan that did not find the file would:
        it leaves every list and count, and what the user gave it comes back with the file.
        False, with nothing changed, while the file is there or when no row shows it.
    */
    bool dropIfFileGone (const juce::String& filePath);

    /** Whether the file of a row is no longer a file on the disk. */
    [[nodiscard]] static bool isFileGone (const juce::String& filePath);

    /** Takes a preset file off the disk for deletePresetFile; true when it went. Replaceable so
        that a file the system will not let go of can be had on any machine.
    */
    std::function<bool (const juce::File&)> removeFile = [] (const juce::File& file) { return file.deleteFile(); };

    //==============================================================================
    /** Scans the kind's folder (presets folder in "preset" mode, sounds folder in "sound" mode)
        and sets the filter's kind. False while a scan is busy.
    */
    bool rescan (const juce::String& kind);
    [[nodiscard]] bool isScanBusy() const noexcept { return scanner != nullptr && scanner->isBusy(); }
    /** Whether the library holds any preset row. */
    [[nodiscard]] bool hasPresetRows();

    //==============================================================================
    std::function<void()> onResultsChanged;
    std::function<void (int row, bool scrollIntoView)> onSelectRow;
    std::function<void (const FilterCounts&)> onCountsChanged;
    std::function<void (const juce::File&)> onPathSelected;
    std::function<void (int done, int total, bool finished)> onScanProgress;
    std::function<void (bool final)> onScanRefresh;
    std::function<void()> onScanFinished;
    /** Handed to every scan as its onListed: runs on the scan's worker once the folder is listed,
        before any row is written (tests hold the scan there).
    */
    std::function<void()> onScanListed;

    /** The row list of a job arrives in chunks of this many rows up to chunkThreshold rows... */
    static constexpr int smallChunk = 5;
    static constexpr int chunkThreshold = 50;
    /** ...and in chunks of this many after. */
    static constexpr int largeChunk = 50;

private:
    struct Chunk
    {
        int serial = 0;
        juce::int64 selectedId = -1;
        juce::Array<PresetRecord> rows;
        int startIndex = 0;
        bool last = false;
    };

    PresetDatabase database;
    juce::File databaseFile, presetsFolder, soundsFolder;
    juce::Array<juce::File> moreSoundsFolders;
    juce::StringArray presetExtensions { ".xml" }, soundExtensions { ".wav", ".mp3", ".flac", ".ogg" };
    PresetFilter filter;
    juce::Array<PresetRecord> results;
    PresetRecord selection;
    FilterCounts counts;
    juce::String pendingSelectPath, auditionPath;
    int pendingSelectTries = 0;

    std::atomic<bool> queryBusy { false }, queryPending { false }, queryCancel { false };
    std::atomic<int> latestSerial { 0 };
    std::thread queryThread;
    std::unique_ptr<LibraryScanner> scanner;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    void runQueryJob (juce::File file, PresetFilter jobFilter, juce::int64 selectedId, int serial, std::weak_ptr<bool> weakAlive);
    void applyChunk (const Chunk& chunk);
    void applyEmpty (int serial);
    void finishJob();
    void postToModel (std::weak_ptr<bool> weakAlive, std::function<void (PresetBrowserModel&)> action);
    void dropUnusedCategories (const PresetRecord& removed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserModel)
};

} // namespace tovrin::presets
