// The diagnostics note every MIDI export writes, for the longest phrase an answer may hold
// (65,536 notes, about 4 MB of text). Beside it, the baseline: the same bytes written with one
// plain write into one file, and for scale the whole Save (MIDI file and note) of that phrase.

#include "BenchTiming.h"
#include "engine/midi/MidiResult.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/LineEnds.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using nuvel::bench::Clock;
using nuvel::bench::median;
using nuvel::bench::millisecondsSince;

MidiResult longestPhrase()
{
    MidiResult phrase;

    for (int i = 0; i < MidiResult::maximumNotes; ++i)
        phrase.notes.add ({ 24 + i % 80, i * 0.25, 0.25, 1 + i % 127 });

    return phrase;
}

bool writePlainly (const juce::File& file, const juce::String& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
}
} // namespace

//==============================================================================
static void BM_ExportDiagnosticsLongestPhrase (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("nuvel_bench_diagnostics");
    folder.createDirectory();
    const auto exported = folder.getChildFile ("longest.mid");
    const auto phrase = longestPhrase();

    // The text as the export hands it over, and the bytes that end up on disk.
    const auto text = phrase.buildMidiFile ({}).diagnostics + "file=" + exported.getFullPathName() + "\n";
    juce::MemoryOutputStream onDisk;
    LineEnds::writeWindows (onDisk, text);
    const auto bytes = onDisk.toUTF8();
    const auto noteFile = folder.getChildFile ("midi_export_diagnostics.txt");
    const auto plainFile = folder.getChildFile ("plain.txt");

    std::vector<double> diagnostics, plain, wholeExport;

    for (auto _ : state)
    {
        auto start = Clock::now();
        const bool written = NetworkLog::replaceFileWithText (noteFile, text);
        const auto ms = millisecondsSince (start);
        state.SetIterationTime (ms / 1000.0);
        diagnostics.push_back (ms);

        start = Clock::now();
        const bool plainWritten = writePlainly (plainFile, bytes);
        plain.push_back (millisecondsSince (start));

        start = Clock::now();
        benchmark::DoNotOptimize (phrase.exportToFile ({}, exported));
        wholeExport.push_back (millisecondsSince (start));

        if (! written || ! plainWritten || noteFile.getSize() != plainFile.getSize())
        {
            state.SkipWithError ("the two files differ");
            break;
        }
    }

    state.counters["bytes"] = (double) noteFile.getSize();
    state.counters["diagnostics_ms"] = median (diagnostics);
    state.counters["plain_write_ms"] = median (plain);
    state.counters["ratio_p50"] = median (plain) > 0 ? median (diagnostics) / median (plain) : 0;
    state.counters["whole_save_ms"] = median (wholeExport);
    folder.deleteRecursively();
}
BENCHMARK (BM_ExportDiagnosticsLongestPhrase)->Iterations (15)->UseManualTime()->Unit (benchmark::kMillisecond);
