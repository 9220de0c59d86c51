#include <benchmark/benchmark.h>

#include "engine/midi/MidiResult.h"

// Phrases are copied on every hand-off (answer, preview, processor); keep that cheap.
static void BM_CopyPhrase (benchmark::State& state)
{
    MidiResult phrase;

    for (int i = 0; i < state.range (0); ++i)
        phrase.notes.add ({ 48 + (i % 24), i * 0.25, 0.25, 100 });

    for (auto _ : state)
    {
        MidiResult copy (phrase);
        benchmark::DoNotOptimize (copy.notes.getRawDataPointer());
    }
}
BENCHMARK (BM_CopyPhrase)->Arg (64)->Arg (1024);
