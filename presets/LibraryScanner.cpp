#include "presets/LibraryScanner.h"

#include "presets/LibraryFileList.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"
#include "presets/SoundMetadata.h"

#include <unordered_set>
#include <vector>

namespace tovrin::presets
{
namespace
{
    struct StringHash
    {
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
    };

    bool isRefreshPoint (int done)
    {
        return done <= 50 ? done % 5 == 0 : done % 20 == 0;
    }

    struct ProgressSlot
    {
        std::atomic<int> done { 0 }, total { 0 };
    };
} // namespace

//==============================================================================
LibraryScanner::~LibraryScanner()
{
    alive.reset();
    cancel = true;

    if (worker.joinable())
        worker.join();
}

bool LibraryScanner::rescan (const Job& job)
{
    if (busy.exchange (true))
        return false;

    if (worker.joinable())
        worker.join();

    cancel = false;
    progressQueued->store (false);

    std::weak_ptr<bool> weakAlive = alive;
    auto queued = progressQueued;
    auto slot = std::make_shared<ProgressSlot>();

    worker = std::thread ([this, job, weakAlive, queued, slot]
    {
        auto post = [this, weakAlive, queued, slot] (const Report& report)
        {
            if (report.kind == Report::Kind::progress && ! report.finished)
            {
                slot->done = report.done;
                slot->total = report.total;

                if (queued->exchange (true))
                    return;

                juce::MessageManager::callAsync ([this, weakAlive, queued, slot]
                {
                    queued->store (false);

                    if (weakAlive.lock() != nullptr)
                        deliver ({ Report::Kind::progress, slot->done.load(), slot->total.load(), false });
                });
                return;
            }

            juce::MessageManager::callAsync ([this, weakAlive, report]
            {
                if (weakAlive.lock() != nullptr)
                    deliver (report);
            });
        };

        runScan (job, cancel, post);
    });

    return true;
}

void LibraryScanner::deliver (const Report& report)
{
    if (report.kind == Report::Kind::progress)
    {
        if (onProgress != nullptr)
            onProgress (report.done, report.total, report.finished);

        return;
    }

    if (onRefresh != nullptr)
        onRefresh (report.finished);

    if (report.finished)
    {
        busy = false;

        if (onScanFinished != nullptr)
            onScanFinished();
    }
}

//==============================================================================
int LibraryScanner::runScan (const Job& job, const std::atomic<bool>& cancel, const std::function<void (const Report&)>& post)
{
    int done = 0, written = 0;
    PresetDatabase database;

    // Every folder walked, with the folder its sounds' metadata is read relative to.
    struct Walk
    {
        juce::File root, base;
        juce::Array<juce::File> files;
    };

    std::vector<Walk> walks;

    const auto addWalk = [&walks] (const juce::File& root, const juce::File& base)
    {
        if (! root.isDirectory())
            return;

        for (const auto& walk : walks)
            if (root == walk.root || root.isAChildOf (walk.root))
                return;

        walks.push_back ({ root, base, {} });
    };

    addWalk (job.root, job.soundsFolder);

    for (const auto& more : job.moreRoots)
        addWalk (more, more);

    if (database.open (job.databaseFile, &cancel) && ! walks.empty())
    {
        // Every row written up to this moment was written before the folders were listed, so
        // a file it stands for was listed if it was there. The clock is let run on past the
        // moment, so a row written later (a save while the scan runs) carries a later time.
        // (Bounded, should the system clock be set back just now.)
        const auto listedAfterMs = juce::Time::currentTimeMillis();

        for (int i = 0; i < 100 && juce::Time::currentTimeMillis() <= listedAfterMs; ++i)
            juce::Thread::sleep (1);

        int total = 0;

        for (auto& walk : walks)
        {
            walk.files = listLibraryFiles (walk.root, job.extensions, &cancel,
                                           job.kind == "sound" ? HiddenEntries::skipped : HiddenEntries::taken);
            total += walk.files.size();
        }

        post ({ Report::Kind::progress, 0, total, false });

        if (job.onListed != nullptr)
            job.onListed();

        std::unordered_set<juce::String, StringHash> seen;
        seen.reserve ((size_t) total);

        // Rows are written in batches that end at each refresh, so the list shows them as soon
        // as the refresh asks for them, without one commit per file.
        database.beginBatch();

        for (const auto& walk : walks)
        {
            for (const auto& file : walk.files)
            {
                if (cancel.load())
                    break;

                const auto path = file.getFullPathName();

                // Deleted since the listing (in the browser, or by anyone): its row is not
                // written back. The check runs inside the scan's write transaction, and the
                // browser takes a file off the disk before its row, so a deletion that comes
                // after the check waits for this transaction and then removes the row.
                if (file.existsAsFile())
                {
                    seen.insert (path);

                    if (job.kind == "sound")
                    {
                        const auto meta = readSoundMetadata (walk.base, file);
                        database.upsert (path, job.kind, meta.name, meta.author, meta.type, meta.style, meta.package, meta.tags, {});
                    }
                    else
                    {
                        const auto meta = PresetFiles::readMetadata (file);
                        database.upsert (path, job.kind, meta.name, meta.author, meta.type, meta.style, meta.package, meta.tags,
                                         meta.description);
                    }

                    ++written;
                }

                ++done;
                post ({ Report::Kind::progress, done, total, false });

                if (isRefreshPoint (done))
                {
                    database.commitBatch();
                    post ({ Report::Kind::refresh, done, total, false });
                    database.beginBatch();
                }
            }
        }

        if (! cancel.load())
        {
            // Only rows below the folders themselves: root + "/" taken literally, so a sibling
            // folder whose name merely begins with a root's ("PresetsOld") keeps its rows.
            for (const auto& walk : walks)
                for (const auto& stale : database.filePathsLike (walk.root.getFullPathName() + "/"))
                    if (seen.find (stale) == seen.end())
                        database.markMissing (stale, listedAfterMs);
        }

        database.commitBatch();

        if (! cancel.load())
            database.recordScan (job.kind);
    }

    database.close();
    post ({ Report::Kind::progress, done, done, true });
    post ({ Report::Kind::refresh, done, done, true });
    return written;
}

} // namespace tovrin::presets
