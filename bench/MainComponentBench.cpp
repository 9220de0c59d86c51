#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"

#include <benchmark/benchmark.h>

// What a user waits for when opening the plug-in window: building the whole main view with a
// real processor, then closing it again (the close waits for the start-up install).
static void BM_MainComponentOpenAndClose (benchmark::State& state)
{
    NuvelAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<MainComponent> (processor);
        benchmark::DoNotOptimize (editor.get());
        editor.reset();
    }
}
BENCHMARK (BM_MainComponentOpenAndClose)->Unit (benchmark::kMillisecond);

static void BM_MainComponentConstructionOnly (benchmark::State& state)
{
    NuvelAudioProcessor processor;

    for (auto _ : state)
    {
        auto editor = std::make_unique<MainComponent> (processor);
        benchmark::DoNotOptimize (editor.get());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_MainComponentConstructionOnly)->Unit (benchmark::kMillisecond);
