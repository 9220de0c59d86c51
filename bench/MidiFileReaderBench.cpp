// Opening MIDI files at their limits: a million note-ons that are never released (3 MB, as a
// drum machine exports them) and a type-1 file of 10,000 short tracks. Beside each, the
// baseline: reading the same bytes from the same file into memory.

#include "BenchTiming.h"
#include "engine/midi/MidiFileReader.h"
#include "tests/support/LargeMidiFiles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using nuvel::bench::Clock;
using nuvel::bench::median;
using nuvel::bench::millisecondsSince;

// Writes the bytes under the temporary folder and replaces any file of that name, so each
// benchmark opens exactly the bytes it generated.
juce::File writeToFile (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Times MidiFileReader::readFile and then a plain load of the same file into memory. Only the open
// time goes to the framework as the iteration time, because these benchmarks use manual time. The
// byte load is kept as a baseline.
void benchOpening (benchmark::State& state, const juce::File& file, int expectedNotes)
{
    std::vector<double> opening, reading;

    for (auto _ : state)
    {
        auto start = Clock::now();
        const auto result = MidiFileReader::readFile (file);
        const auto ms = millisecondsSince (start);
        state.SetIterationTime (ms / 1000.0);
        opening.push_back (ms);

        start = Clock::now();
        juce::MemoryBlock bytes;
        const bool read = file.loadFileAsData (bytes);
        benchmark::DoNotOptimize (bytes.getData());
        reading.push_back (millisecondsSince (start));

        // The check comes after both timings, so a bad read still counts one iteration before the
        // run stops with an error.
        if (! read || result.notesInFile != expectedNotes)
        {
            state.SkipWithError ("the file did not read back whole");
            break;
        }
    }

    // Each counter is a median over the iterations. ratio_p50 is open time over byte-read time,
    // and it falls back to 0 when the read median is 0 to avoid dividing by zero.
    const auto megabytes = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["megabytes"] = megabytes;
    state.counters["open_ms"] = median (opening);
    state.counters["open_ms_per_MB"] = median (opening) / megabytes;
    state.counters["read_bytes_ms"] = median (reading);
    state.counters["ratio_p50"] = median (reading) > 0 ? median (opening) / median (reading) : 0;
    file.deleteFile();
}
} // namespace

//==============================================================================
static void BM_OpenMillionUnreleasedNoteOns (benchmark::State& state)
{
    // The file is written once before the loop, so the iterations time only opening and reading
    // it.
    benchOpening (state, writeToFile ("nuvel_bench_unreleased.mid", nuvel::test::unreleasedNoteOnsFile (1000000)), 1000000);
}
BENCHMARK (BM_OpenMillionUnreleasedNoteOns)->Iterations (15)->UseManualTime()->Unit (benchmark::kMillisecond);

static void BM_OpenTenThousandTracks (benchmark::State& state)
{
    // 10,000 tracks with an expected total of 60,000 notes, six per track on average.
    benchOpening (state, writeToFile ("nuvel_bench_tracks.mid", nuvel::test::shortTracksFile (10000)), 60000);
}
BENCHMARK (BM_OpenTenThousandTracks)->Iterations (15)->UseManualTime()->Unit (benchmark::kMillisecond);

// For scale: the largest file the program opens, 17 million unreleased note-ons (51 MB).
static void BM_OpenLargestUnreleasedNoteOns (benchmark::State& state)
{
    benchOpening (state, writeToFile ("nuvel_bench_largest.mid", nuvel::test::unreleasedNoteOnsFile (17000000)), 17000000);
}
BENCHMARK (BM_OpenLargestUnreleasedNoteOns)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
