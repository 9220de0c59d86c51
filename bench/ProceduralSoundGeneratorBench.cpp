/*
 * Measures procedural sound rendering as audio seconds produced per second of the benchmark
 * thread's CPU time, both for one sound per type and for the whole definition list. Each benchmark
 * reads thread CPU time before and after its loop and passes the difference, with the audio length
 * per iteration, to reportRatio.
 */
#include <benchmark/benchmark.h>

#include "audio/ProceduralSoundGenerator.h"

#include <ctime>

using tovrin::audio::ProceduralSoundGenerator;

namespace
{
// Rendering is judged by audio seconds produced per second of CPU on one core.
double cpuSeconds()
{
    timespec ts {};
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time, so other threads and time
    // spent waiting stay out of the ratio.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

void reportRatio (benchmark::State& state, double audioSecondsPerIteration, double cpu)
{
    // For example, 2 s of audio per iteration over 100 iterations using 4 CPU seconds gives 200 /
    // 4 = 50 times real time.
    const double produced = audioSecondsPerIteration * (double) state.iterations();
    state.counters["audio_s"] = audioSecondsPerIteration;
    state.counters["audio_s_per_cpu_s"] = cpu > 0.0 ? produced / cpu : 0.0;
}
} // namespace

// One package sound (the normal variant) per sound type, at the package rate.
static void BM_RenderSoundType (benchmark::State& state)
{
    const ProceduralSoundGenerator generator (44100.0);
    // Takes every fifth definition, so argument t selects index 5t and the range 0 to 26 reaches
    // index 130; the fixed seed makes every iteration render the same sound.
    auto spec = ProceduralSoundGenerator::getSoundDefinitions()[(int) state.range (0) * 5].spec;
    spec.seed = 12345;
    state.SetLabel (ProceduralSoundGenerator::getSoundTypeDisplayName ((int) state.range (0)).toStdString());

    const double start = cpuSeconds();

    for (auto _ : state)
    {
        auto buffer = generator.renderSound (spec);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRatio (state, spec.lengthSeconds, cpuSeconds() - start);
}
BENCHMARK (BM_RenderSoundType)->DenseRange (0, 26)->Unit (benchmark::kMillisecond);

// The whole 135-sound package, as the package writer renders it.
static void BM_RenderWholePackage (benchmark::State& state)
{
    const ProceduralSoundGenerator generator (44100.0);
    const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();
    double audioSeconds = 0.0;

    for (const auto& d : definitions)
        audioSeconds += d.spec.lengthSeconds;

    const double start = cpuSeconds();

    for (auto _ : state)
    {
        // Seeds restart at 1 in each iteration, so every iteration renders the identical set, each
        // definition with its own seed.
        int seed = 1;

        for (const auto& d : definitions)
        {
            auto spec = d.spec;
            spec.seed = seed++;
            auto buffer = generator.renderSound (spec);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    reportRatio (state, audioSeconds, cpuSeconds() - start);
}
BENCHMARK (BM_RenderWholePackage)->Unit (benchmark::kSecond)->Iterations (2);
