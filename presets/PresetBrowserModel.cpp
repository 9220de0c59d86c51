/*
 * Keeps a browser's rows, selection and filter counts, and fills them from query jobs that each
 * open their own connection on a worker thread. A job posts its counts and then its rows in chunks
 * back to the message thread, tagged with a serial so that rows from an outdated job are dropped.
 * startQuery, runQueryJob, applyChunk or applyEmpty, and finishJob form a loop: queryBusy lets one
 * job run at a time, and queryPending collapses any requests made meanwhile into one rerun.
 * Deletions, dropping vanished files and rescans act on the model's own connection and then query
 * again.
 */
#include "presets/PresetBrowserModel.h"

#include "presets/PresetFiles.h"

#include "engine/system/AsciiText.h"

#include <unordered_map>
#include <vector>

namespace tovrin::presets
{
namespace
{
    /** A value-to-count table whose keys compare without regard to case by the library's own
        rule (SQLite's NOCASE folds A-Z only); the first spelling seen names the entry.
    */
    struct CountTable
    {
        // index maps a value's lower-cased key to its position in entries, so entries keep the
        // order in which values were first seen.
        std::unordered_map<std::string, size_t> index;
        std::vector<std::pair<juce::String, int>> entries;

        void add (const juce::String& value)
        {
            // Empty values get no entry in any table.
            if (value.isEmpty())
                return;

            // Example: "Bass" and then "BASS" both give the key "bass", so the second raises the
            // first entry's count to 2 and the entry keeps the spelling "Bass".
            const auto key = AsciiText::toLowerCase (value).toStdString();

            if (auto found = index.find (key); found != index.end())
            {
                ++entries[found->second].second;
                return;
            }

            index.emplace (key, entries.size());
            entries.emplace_back (value, 1);
        }

        [[nodiscard]] juce::StringPairArray toPairs() const
        {
            // Entered as exact keys: the table's keys already differ by the library's rule, and
            // the framework's case-blind matching, which follows the process locale, must not
            // merge two of them ("İ" and "i" under a Turkish one).
            juce::StringPairArray pairs (false);

            for (const auto& [value, count] : entries)
                pairs.set (value, juce::String (count));

            // Case-blind matching is switched on only after every key is set, so distinct keys
            // stay apart while later lookups ignore case.
            pairs.setIgnoresCase (true);
            return pairs;
        }
    };

    /** The five filter columns' counts over rows handed in one at a time. */
    struct CategoryTally
    {
        CountTable authors, types, styles, packages, tags;
        int total = 0;

        void add (const juce::String& author, const juce::String& type, const juce::String& style, const juce::String& package,
                  const juce::StringArray& rowTags)
        {
            authors.add (author);
            types.add (type);
            styles.add (style);
            packages.add (package);

            for (const auto& tag : rowTags)
                tags.add (tag);

            // total counts rows, not values: a row with an empty author still adds one.
            ++total;
        }

        [[nodiscard]] FilterCounts result() const
        {
            FilterCounts counts;
            counts.authors = authors.toPairs();
            counts.types = types.toPairs();
            counts.styles = styles.toPairs();
            counts.packages = packages.toPairs();
            counts.tags = tags.toPairs();
            counts.total = total;
            return counts;
        }
    };

    // Two paths name the same file only when both are non-empty, both start with '/', and
    // juce::File compares them equal; any other pair gives false, even two identical texts.
    bool namesSameFile (const juce::String& a, const juce::String& b)
    {
        return a.isNotEmpty() && b.isNotEmpty() && a.startsWithChar ('/') && b.startsWithChar ('/') && juce::File (a) == juce::File (b);
    }
} // namespace

FilterCounts FilterCounts::countRows (const juce::Array<PresetRecord>& rows)
{
    CategoryTally tally;

    for (const auto& row : rows)
        tally.add (row.author, row.type, row.style, row.package, row.tags);

    return tally.result();
}

int FilterCounts::countOf (const juce::StringPairArray& table, const juce::String& value)
{
    // The key is found by the A-Z-only rule rather than the table's own case matching, and its
    // count is read from the same index of the values; an absent value gives 0.
    const auto index = AsciiText::indexOfIgnoreCase (table.getAllKeys(), value);
    return index < 0 ? 0 : table.getAllValues()[index].getIntValue();
}

FilterCounts FilterCounts::countKind (PresetDatabase& database, const juce::String& kind)
{
    CategoryTally tally;
    // The counts come from the library's non-missing rows of the kind, not from the shown results,
    // so the filter's other choices do not narrow them.
    database.forEachCategoryRow (kind, [&tally] (const juce::String& author, const juce::String& type, const juce::String& style,
                                                 const juce::String& package, const juce::StringArray& tags)
                                 { tally.add (author, type, style, package, tags); });
    return tally.result();
}

//==============================================================================
PresetBrowserModel::PresetBrowserModel()
    : scanner (std::make_unique<LibraryScanner>())
{
    scanner->onProgress = [this] (int done, int total, bool finished)
    {
        if (onScanProgress != nullptr)
            onScanProgress (done, total, finished);
    };

    scanner->onRefresh = [this] (bool final)
    {
        if (onScanRefresh != nullptr)
            onScanRefresh (final);

        // Each refresh queries again so that rows written by the scan appear; while a job runs,
        // startQuery only marks one rerun as pending.
        startQuery();
    };

    scanner->onScanFinished = [this]
    {
        if (onScanFinished != nullptr)
            onScanFinished();
    };
}

PresetBrowserModel::~PresetBrowserModel()
{
    // alive goes first, so actions still queued on the message thread do nothing; the scanner is
    // stopped next, then the query job is cancelled and joined, and the connection closes last.
    alive.reset();
    scanner.reset();

    // The job's connection watches this flag, so a statement waiting for the file's lock breaks
    // off instead of holding up the join.
    queryCancel = true;

    if (queryThread.joinable())
        queryThread.join();

    database.close();
}

bool PresetBrowserModel::openDatabase (const juce::File& file)
{
    // The path is kept even when opening fails; later jobs and scans use it.
    databaseFile = file;

    if (! database.open (file))
        return false;

    startQuery();
    return true;
}

//==============================================================================
void PresetBrowserModel::selectRow (int row, bool scrollIntoView)
{
    // -1 and any index outside the results clear the selection and are reported as -1.
    if (juce::isPositiveAndBelow (row, results.size()))
        selection = results.getReference (row);
    else
    {
        selection = {};
        row = -1;
    }

    if (onSelectRow != nullptr)
        onSelectRow (row, scrollIntoView);
}

void PresetBrowserModel::updateResult (const PresetRecord& record)
{
    // Every row with the id is replaced, not only the first.
    for (auto& row : results)
        if (row.id == record.id)
            row = record;

    if (selection.id == record.id)
        selection = record;
}

//==============================================================================
void PresetBrowserModel::startQuery()
{
    // exchange checks and claims the busy flag in one step; a request made while a job runs only
    // sets queryPending, and finishJob then starts one rerun.
    if (queryBusy.exchange (true))
    {
        queryPending = true;
        return;
    }

    // The previous job has posted everything but its thread may still be ending; assigning to a
    // joinable std::thread would terminate the process.
    if (queryThread.joinable())
        queryThread.join();

    queryCancel = false;
    const auto serial = ++latestSerial;

    // The job gets copies of the file, filter and selected id taken now, so later edits do not
    // reach it.
    queryThread = std::thread (&PresetBrowserModel::runQueryJob, this, databaseFile, filter, selection.id, serial,
                               std::weak_ptr<bool> (alive));
}

void PresetBrowserModel::postToModel (std::weak_ptr<bool> weakAlive, std::function<void (PresetBrowserModel&)> action)
{
    // The lambda captures this, but runs the action only while alive still has an owner.
    juce::MessageManager::callAsync ([this, weakAlive = std::move (weakAlive), action = std::move (action)]
    {
        if (weakAlive.lock() != nullptr)
            action (*this);
    });
}

void PresetBrowserModel::runQueryJob (juce::File file, PresetFilter jobFilter, juce::int64 selectedId, int serial,
                                      std::weak_ptr<bool> weakAlive)
{
    juce::Array<PresetRecord> rows;
    FilterCounts jobCounts;

    {
        // Scoped so the connection closes before anything is posted; a file that fails to open
        // yields no rows and empty counts.
        PresetDatabase connection;

        if (connection.open (file, &queryCancel))
        {
            rows = connection.query (jobFilter);
            jobCounts = FilterCounts::countKind (connection, jobFilter.kind);
        }
    }

    // Counts are posted before any rows and are applied whatever the serial.
    postToModel (weakAlive, [jobCounts] (PresetBrowserModel& model)
    {
        model.counts = jobCounts;

        if (model.onCountsChanged != nullptr)
            model.onCountsChanged (model.counts);
    });

    if (rows.isEmpty())
    {
        // An empty result still ends the job through applyEmpty.
        postToModel (weakAlive, [serial] (PresetBrowserModel& model) { model.applyEmpty (serial); });
        return;
    }

    const auto superseded = [this, serial] { return latestSerial.load() != serial; };
    int start = 0;

    // The loop stops early on cancel or when a newer serial exists; the rows left are never
    // posted.
    while (start < rows.size() && ! queryCancel.load() && ! superseded())
    {
        // Example with 120 rows: ten chunks of 5 cover 0-50, then start 50 reaches the threshold
        // and takes 50-100, and the last chunk holds 100-120 with last set.
        const auto end = juce::jmin (rows.size(), start + (start < chunkThreshold ? smallChunk : largeChunk));

        Chunk chunk;
        chunk.serial = serial;
        chunk.selectedId = selectedId;
        chunk.startIndex = start;
        chunk.last = end >= rows.size();
        chunk.rows.addArray (rows, start, end - start);

        postToModel (weakAlive, [chunk = std::move (chunk)] (PresetBrowserModel& model) { model.applyChunk (chunk); });
        start = end;
    }

    // When the loop stopped before the last chunk, no chunk carries last, so finishJob is posted
    // on its own; it runs after the chunks already queued.
    if (start < rows.size())
        postToModel (weakAlive, [] (PresetBrowserModel& model) { model.finishJob(); });
}

void PresetBrowserModel::applyChunk (const Chunk& chunk)
{
    // A runQueryNow after this job started has shown newer rows: this job's rows are stale.
    if (chunk.serial != latestSerial.load())
    {
        // A stale last chunk must still end the job, or queryBusy would stay set.
        if (chunk.last)
            finishJob();

        return;
    }

    // A job started with nothing selected clears the selection at once; otherwise the old
    // selection waits for the last chunk to find it by id.
    if (chunk.startIndex == 0)
    {
        results.clearQuick();

        if (chunk.selectedId < 0)
            selectRow (-1);
    }

    // onResultsChanged fires for every chunk, so the list grows while the job runs.
    results.addArray (chunk.rows);

    if (onResultsChanged != nullptr)
        onResultsChanged();

    if (! chunk.last)
        return;

    int keep = -1;

    for (int i = 0; i < results.size(); ++i)
    {
        if (results.getReference (i).id == chunk.selectedId)
        {
            keep = i;
            break;
        }
    }

    // The kept row is scrolled into view; a selected row that is no longer shown clears the
    // selection, and with nothing selected nothing changes.
    if (keep >= 0)
        selectRow (keep, true);
    else if (chunk.selectedId >= 0)
        selectRow (-1);

    // Each finished non-empty result that lacks the pending path uses up one try; applyEmpty uses
    // none.
    if (pendingSelectPath.isNotEmpty())
    {
        int found = -1;

        for (int i = 0; i < results.size(); ++i)
        {
            if (namesSameFile (results.getReference (i).filePath, pendingSelectPath))
            {
                found = i;
                break;
            }
        }

        if (found >= 0)
        {
            // The path is copied before it is cleared so that onPathSelected still receives it;
            // auditionPath takes the row's own spelling.
            const auto path = pendingSelectPath;
            pendingSelectPath.clear();
            selectRow (found, false);
            auditionPath = results.getReference (found).filePath;

            if (onPathSelected != nullptr)
                onPathSelected (juce::File (path));
        }
        else if (--pendingSelectTries <= 0)
        {
            pendingSelectPath.clear();
        }
    }

    // finishJob comes last, so a pending rerun starts only after this result is applied.
    finishJob();
}

void PresetBrowserModel::applyEmpty (int serial)
{
    // A stale empty result changes nothing but still ends its job.
    if (serial == latestSerial.load())
    {
        results.clearQuick();

        if (onResultsChanged != nullptr)
            onResultsChanged();

        selectRow (-1);
    }

    finishJob();
}

void PresetBrowserModel::finishJob()
{
    queryBusy = false;

    if (queryPending.exchange (false))
        startQuery();
}

void PresetBrowserModel::runQueryNow()
{
    const auto selectedId = selection.id;
    // Raising the serial first makes every chunk of a running job stale on arrival; that job still
    // ends through finishJob.
    ++latestSerial;
    results = database.query (filter);

    int found = -1;

    // With nothing selected (id -1) no row matches, found stays -1 and the selection is cleared.
    for (int i = results.size(); --i >= 0;)
    {
        if (selectedId >= 0 && results.getReference (i).id == selectedId)
        {
            found = i;
            break;
        }
    }

    if (onResultsChanged != nullptr)
        onResultsChanged();

    selectRow (found, found >= 0);
}

//==============================================================================
int PresetBrowserModel::selectByPath (const juce::String& filePath)
{
    // An empty path, or one that matches no row, clears the selection.
    if (filePath.isNotEmpty())
    {
        for (int i = 0; i < results.size(); ++i)
        {
            if (namesSameFile (results.getReference (i).filePath, filePath))
            {
                selectRow (i, true);
                return i;
            }
        }
    }

    selectRow (-1);
    return -1;
}

void PresetBrowserModel::selectPathAfterReload (const juce::String& filePath)
{
    pendingSelectPath = filePath;
    pendingSelectTries = 3;
}

//==============================================================================
PresetBrowserModel::DeleteResult PresetBrowserModel::deletePresetFile (const juce::String& filePath, int rowIndex)
{
    DeleteResult result;

    // A relative or empty path returns the default outcome, refused.
    if (! juce::File::isAbsolutePath (filePath))
        return result;

    const juce::File file (filePath);

    // Whatever a row says, only a preset file of the presets folder is ever removed from disk.
    if (file.exists() || file.isSymbolicLink())
    {
        if (! PresetFiles::isDeletablePresetFile (presetsFolder, filePath, presetExtensions))
            return result;

        if (removeFile == nullptr || ! removeFile (file))
        {
            result.outcome = DeleteOutcome::failed;
            return result;
        }
    }

    // The row is read before it is deleted so that its category values are known.
    const auto removed = database.findByPath (filePath);
    database.deleteByPath (filePath);

    if (removed.isValid())
        dropUnusedCategories (removed);

    for (int i = results.size(); --i >= 0;)
        if (results.getReference (i).filePath == filePath)
            results.remove (i);

    result.outcome = DeleteOutcome::deleted;
    // Example: deleting row 9 of 10 leaves 9 rows and selects min(8, 9) = 8; deleting row 3 keeps
    // index 3, now the next row.
    result.newSelection = results.isEmpty() ? -1 : juce::jmin (results.size() - 1, rowIndex);

    if (onResultsChanged != nullptr)
        onResultsChanged();

    selectRow (result.newSelection, true);
    // The query refreshes the rows and the counts from the library.
    startQuery();
    return result;
}

bool PresetBrowserModel::isFileGone (const juce::String& filePath)
{
    // A relative path, a missing path or a directory all count as gone.
    return ! (juce::File::isAbsolutePath (filePath) && juce::File (filePath).existsAsFile());
}

bool PresetBrowserModel::dropIfFileGone (const juce::String& filePath)
{
    if (! isFileGone (filePath))
        return false;

    const auto before = results.size();
    results.removeIf ([&filePath] (const PresetRecord& row) { return row.filePath == filePath; });

    // Nothing is marked when no shown row has exactly this path text.
    if (results.size() == before)
        return false;

    // Passing now marks the row only when its last scan time is not after this moment.
    database.markMissing (filePath, juce::Time::currentTimeMillis());

    if (onResultsChanged != nullptr)
        onResultsChanged();

    // The list box's selected row is an index: the rows below the dropped one moved up.
    int row = -1;

    // When the dropped row was the selection, row stays -1; otherwise the selection's new index is
    // found by id.
    if (selection.filePath != filePath)
        for (int i = 0; i < results.size() && row < 0; ++i)
            if (results.getReference (i).id == selection.id)
                row = i;

    selectRow (row, false);

    // The filter lists' counts follow.
    startQuery();
    return true;
}

void PresetBrowserModel::dropUnusedCategories (const PresetRecord& removed)
{
    // Counted after the row was deleted, so a value only the removed row used now counts 0.
    const auto left = FilterCounts::countKind (database, removed.kind);
    const std::pair<const char*, const juce::StringPairArray*> columns[] { { "author", &left.authors },
                                                                           { "type", &left.types },
                                                                           { "style", &left.styles },
                                                                           { "package", &left.packages } };
    const juce::String* values[] { &removed.author, &removed.type, &removed.style, &removed.package };

    // The four columns pair by index with the removed row's values; empty values are skipped.
    for (size_t i = 0; i < 4; ++i)
        if (values[i]->isNotEmpty() && FilterCounts::countOf (*columns[i].second, *values[i]) == 0)
            database.removeCategory (removed.kind, columns[i].first, *values[i]);

    for (const auto& tag : removed.tags)
        if (tag.isNotEmpty() && FilterCounts::countOf (left.tags, tag) == 0)
            database.removeCategory (removed.kind, "tags", tag);
}

//==============================================================================
bool PresetBrowserModel::rescan (const juce::String& kind)
{
    // A busy scan leaves the filter's kind unchanged.
    if (scanner == nullptr || scanner->isBusy())
        return false;

    // Any kind other than "sound" scans the presets folder.
    const auto sounds = kind == "sound";
    // The filter's kind is set before the scan, so its refresh queries show the scanned kind.
    filter.kind = sounds ? "sound" : "preset";

    LibraryScanner::Job job;
    job.databaseFile = databaseFile;
    job.root = sounds ? soundsFolder : presetsFolder;
    job.extensions = sounds ? soundExtensions : presetExtensions;
    job.kind = filter.kind;
    job.soundsFolder = soundsFolder;
    job.onListed = onScanListed;

    // Only sound scans walk the extra folders.
    if (sounds)
        job.moreRoots = moreSoundsFolders;

    return scanner->rescan (job);
}

bool PresetBrowserModel::hasPresetRows()
{
    // Rows marked missing are not counted.
    return database.countRows ("preset") > 0;
}

} // namespace tovrin::presets
