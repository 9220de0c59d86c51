#include <benchmark/benchmark.h>

#include "audio/PitchShiftBuffer.h"

#include <cmath>

namespace
{
// A 5.6 s stereo sample at 48 kHz: a decaying harmonic tone, about what a package sound is.
juce::AudioBuffer<float> makeLongSample()
{
    constexpr double rate = 48000.0;
    const int n = (int) (5.6 * rate);
    juce::AudioBuffer<float> sample (2, n);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * 220.0 * h * t + ch * 0.3) / h;

            sample.setSample (ch, i, (float) (0.3 * v * std::exp (-0.4 * t)));
        }

    return sample;
}
} // namespace

// Natural pitch shift makes one copy per distinct note of the phrase; this is one copy.
static void BM_PitchShiftBuffer (benchmark::State& state)
{
    const auto sample = makeLongSample();
    const double semitones = (double) state.range (0);
    juce::AudioBuffer<float> shifted;

    for (auto _ : state)
    {
        tovrin::audio::pitchShiftBuffer (sample, 48000.0, semitones, shifted);
        benchmark::DoNotOptimize (shifted.getReadPointer (0));
    }

    state.counters["sampleSeconds"] = 5.6;
}
BENCHMARK (BM_PitchShiftBuffer)->Arg (7)->Arg (-12)->Arg (24)->Arg (91)->Arg (-84)->Unit (benchmark::kMillisecond)->Iterations (1);
