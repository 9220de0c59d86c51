/*
 * Benchmarks the preset library in four ways. It times query latency per filter and library size
 * against the sqlite3 program running the same statement on the same file. It measures scan
 * throughput for presets and sounds, into an empty or an already indexed database, and the cost of
 * a scan that drops rows whose files are gone. It also measures the heap held by a large result
 * list. Test libraries come from the bench helpers, and sounds come from a generated tree of WAV
 * files that is built once and then reused.
 */
#include <benchmark/benchmark.h>

#include "PresetBenchLibraries.h"
#include "presets/LibraryScanner.h"
#include "presets/PresetDatabase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <map>
#include <random>
#include <vector>

using tovrin::presets::LibraryScanner;
using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetFilter;
using nuvel::bench::benchFolder;
using nuvel::bench::libraryWithRows;
using nuvel::bench::presetTree;

namespace
{
// Maps the benchmark's second argument to a filter; every case limits kind to "preset", and 0 or
// any value outside 1..4 adds nothing more, giving the unfiltered case.
PresetFilter filterNamed (int which)
{
    PresetFilter f;
    f.kind = "preset";

    switch (which)
    {
        case 1: f.searchText = "a"; break;
        case 2: f.searchText = "qzxjv"; break;
        // Three author names in differing letter case, together with the favourites-only flag.
        case 3: f.authors = { "Author1", "author2", "AUTHOR3" }; f.favoritesOnly = true; break;
        case 4: f.tags = { "tag7" }; break;
        default: break;
    }

    return f;
}

// Labels indexed by the same number filterNamed takes, so their order must follow its cases 0 to
// 4.
const char* const filterNames[] = { "empty", "search1", "search5rare", "authors3fav", "tag" };

struct Percentiles
{
    double p50 = 0, p95 = 0;
};

// Takes the samples by value so sorting leaves the caller's vector untouched; an empty vector
// yields zeros.
Percentiles percentiles (std::vector<double> ms)
{
    if (ms.empty())
        return {};

    std::sort (ms.begin(), ms.end());
    // The median is the element at size/2 and p95 the one at floor(size*0.95), clamped to the
    // last; with 20 samples these are indices 10 and 19, and with one sample both are index 0.
    return { ms[ms.size() / 2], ms[std::min (ms.size() - 1, (size_t) ((double) ms.size() * 0.95))] };
}

/** The same statement run by the sqlite3 program on the same file, timed by its own timer. */
Percentiles cliPercentiles (const juce::File& file, const PresetFilter& filter, int runs)
{
    juce::StringArray parameters;
    auto sql = PresetDatabase::buildQuery (filter, parameters);

    // Substitutes numbered placeholders from the highest number down, so ?1 is not replaced inside
    // ?10 first; each value becomes a quoted SQL literal with its single quotes doubled.
    for (int i = parameters.size(); --i >= 0;)
        sql = sql.replace ("?" + juce::String (i + 1), "'" + parameters[i].replace ("'", "''") + "'");

    // These dot-commands make sqlite3 discard result rows and print a "Run Time: real ..." line
    // after each statement, which the loop below parses.
    juce::String script (".output /dev/null\n.timer on\n");

    for (int i = 0; i < runs; ++i)
        script << sql << "\n";

    const auto scriptFile = benchFolder().getChildFile ("cli.sql");
    scriptFile.replaceWithText (script);

    juce::ChildProcess process;

    // Runs through sh so the script can be redirected into sqlite3, with stderr merged into the
    // captured output; if the process cannot start, zeros come back and ratio_p50 later reports 0.
    if (! process.start (juce::StringArray { "sh", "-c", "sqlite3 -batch '" + file.getFullPathName() + "' < '" + scriptFile.getFullPathName() + "' 2>&1" }))
        return {};

    const auto output = process.readAllProcessOutput();
    std::vector<double> ms;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("Run Time: real "))
            ms.push_back (line.fromFirstOccurrenceOf ("real ", false, false).getDoubleValue() * 1000.0);

    return percentiles (ms);
}
} // namespace

//==============================================================================
// query() on the browser's connection, per filter and library size, beside the sqlite3
// program running the same statement on the same file.
static void BM_PresetQuery (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    const auto which = (int) state.range (1);
    const auto file = libraryWithRows (rows);
    const auto filter = filterNamed (which);

    // Opened once outside the loop, so each iteration times only query() itself.
    PresetDatabase db;
    db.open (file);
    (void) db.query (filter); // the browser's connection is long-lived: measure it warm
    std::vector<double> ms;
    size_t found = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = db.query (filter);
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        // With manual time the framework records just the measured query duration, in seconds.
        state.SetIterationTime (elapsed / 1000.0);
        ms.push_back (elapsed);
        found = (size_t) result.size();
    }

    const auto ours = percentiles (ms);
    // The CLI runs as many statements as there were timed iterations, clamped to 5..50, so the 20
    // iterations give 20 runs.
    const auto cli = cliPercentiles (file, filter, juce::jlimit (5, 50, (int) ms.size()));
    state.counters["rows"] = (double) found;
    state.counters["p50_ms"] = ours.p50;
    state.counters["p95_ms"] = ours.p95;
    state.counters["cli_p50_ms"] = cli.p50;
    state.counters["cli_p95_ms"] = cli.p95;
    // Above 1 means the in-process query was slower than sqlite3 at the median; 0 when the CLI
    // produced no timings.
    state.counters["ratio_p50"] = cli.p50 > 0 ? ours.p50 / cli.p50 : 0;
    state.SetLabel (filterNames[which]);
}
BENCHMARK (BM_PresetQuery)
    ->ArgsProduct ({ { 1000, 10000, 100000 }, { 0, 1, 2, 3, 4 } })
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

//==============================================================================
namespace
{
// Writes n copies of one short WAV under a Pack/Type/Style hierarchy the first time, then reuses
// the folder while it exists; for example, i = 13 lands in Pack3/Type5/Style3/s13.wav.
juce::File soundTree (int n)
{
    const auto root = benchFolder().getChildFile ("Sounds" + juce::String (n));

    if (! root.isDirectory())
    {
        // The writer lives in its own scope so that its destruction finishes the WAV data in the
        // memory block before the bytes are copied out below.
        juce::MemoryBlock wav;
        {
            juce::WavAudioFormat format;
            juce::StringPairArray metadata;
            metadata.set ("MidiUnityNote", "60");
            // false makes the stream write from the start of wav instead of appending; the writer
            // created next takes the stream over.
            auto* stream = new juce::MemoryOutputStream (wav, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 44100.0, 1, 16, metadata, 0));
            juce::AudioBuffer<float> buffer (1, 256);
            buffer.clear();
            writer->writeFromAudioSampleBuffer (buffer, 0, 256);
        }

        for (int i = 0; i < n; ++i)
        {
            const auto file = root.getChildFile ("Pack" + juce::String (i % 10) + "/Type" + juce::String (i % 8) + "/Style" + juce::String (i % 5) + "/s" + juce::String (i) + ".wav");
            file.getParentDirectory().createDirectory();
            file.replaceWithData (wav.getData(), wav.getSize());
        }
    }

    return root;
}

// Runs one blocking scan with a cancel flag that is never set and a callback that ignores its
// reports, returning wall-clock seconds.
double runScanOnce (const juce::File& dbFile, const juce::File& root, const juce::String& kind, const juce::File& sounds)
{
    std::atomic<bool> cancel { false };
    LibraryScanner::Job job;
    job.databaseFile = dbFile;
    job.root = root;
    // Sounds match four audio extensions, and any other kind matches .xml only.
    job.extensions = kind == "sound" ? juce::StringArray { ".wav", ".mp3", ".flac", ".ogg" } : juce::StringArray { ".xml" };
    job.kind = kind;
    job.soundsFolder = sounds;
    const auto start = std::chrono::steady_clock::now();
    LibraryScanner::runScan (job, cancel, [] (const LibraryScanner::Report&) {});
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Files per second of a scan into an empty library (cold) and of a rescan of an indexed one
// (warm), for presets (kind 0) and sounds (kind 1).
static void BM_LibraryScan (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto sounds = state.range (1) == 1;
    const auto warm = state.range (2) == 1;
    const auto root = sounds ? soundTree (n) : presetTree (n);
    const auto kind = sounds ? "sound" : "preset";
    const auto dbFile = benchFolder().getChildFile ("scan.sqlite");

    for (auto _ : state)
    {
        // Deleting the database together with its WAL and shared-memory side files starts every
        // iteration from an empty library.
        state.PauseTiming();
        dbFile.deleteFile();
        dbFile.getSiblingFile ("scan.sqlite-wal").deleteFile();
        dbFile.getSiblingFile ("scan.sqlite-shm").deleteFile();

        // A warm run first indexes everything untimed, so the timed scan measures a rescan of
        // unchanged files.
        if (warm)
            runScanOnce (dbFile, root, kind, root);

        state.ResumeTiming();
        const auto seconds = runScanOnce (dbFile, root, kind, root);
        state.SetIterationTime (seconds);
    }

    // Items are files, n per iteration, so the reported rate is files per second.
    state.SetItemsProcessed (state.iterations() * n);
    state.SetLabel (std::string (sounds ? "sounds " : "presets ") + (warm ? "warm" : "cold"));
}
BENCHMARK (BM_LibraryScan)
    ->ArgsProduct ({ { 1000, 10000 }, { 0, 1 }, { 0, 1 } })
    ->UseManualTime()
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);

// The removal pass of a scan over a folder whose 10000 indexed files are all gone.
static void BM_ScanRemovesStaleRows (benchmark::State& state)
{
    const auto dbFile = benchFolder().getChildFile ("stale.sqlite");
    const auto root = benchFolder().getChildFile ("EmptyPresets");
    root.createDirectory();

    for (auto _ : state)
    {
        state.PauseTiming();
        // Rebuilds 10000 rows whose paths lie under an empty folder, so the timed scan finds none
        // of them on disk.
        dbFile.deleteFile();
        {
            PresetDatabase db;
            db.open (dbFile);
            db.beginBatch();

            for (int i = 0; i < 10000; ++i)
                db.upsert (root.getFullPathName() + "/gone" + juce::String (i) + ".xml", "preset", "n", "A", "T", "S", "P", {}, "");

            db.commitBatch();
        }
        state.ResumeTiming();
        state.SetIterationTime (runScanOnce (dbFile, root, "preset", root));
    }

    state.SetItemsProcessed (state.iterations() * 10000);
}
BENCHMARK (BM_ScanRemovesStaleRows)->UseManualTime()->Iterations (2)->Unit (benchmark::kMillisecond);

// Heap held by a result list of 100000 rows.
static void BM_ResultListMemory (benchmark::State& state)
{
    const auto file = libraryWithRows (100000);
    PresetDatabase db;
    db.open (file);
    double bytes = 0;

    for (auto _ : state)
    {
        // uordblks from glibc's mallinfo2 totals the bytes in allocated blocks, so the difference
        // across query() is the heap the returned list still holds.
        const auto before = mallinfo2().uordblks;
        auto rows = db.query ({});
        const auto after = mallinfo2().uordblks;
        bytes = (double) (after - before);
        benchmark::DoNotOptimize (rows.size());
        state.counters["rows"] = rows.size();
    }

    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
    // Divides by the nominal 100000 rows, not by the count stored in the rows counter.
    state.counters["bytes_per_row"] = bytes / 100000.0;
}
BENCHMARK (BM_ResultListMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
