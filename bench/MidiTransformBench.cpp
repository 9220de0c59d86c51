/*
 * Times the live-mode transform and key detection on one fixed 1000-note phrase. The phrase is
 * built outside the timed loop, and the transform benchmark's argument picks one of three settings
 * that differ only in complexity.
 */
#include <benchmark/benchmark.h>

#include "engine/midi/MidiTransform.h"

namespace
{
/** 64 bars, 1000 notes: a dense melody over chords, the size of the longest phrases the
    editor transforms on every slider step in live mode.
*/
MidiResult longPhrase()
{
    // A fixed seed gives the same phrase on every run: pitches 40 to 87, starts on a quarter-beat
    // grid from 0 to 255.75, lengths from 0.25 to 2 beats and velocities from 40 to 127.
    juce::Random random (64);
    MidiResult phrase;

    for (int i = 0; i < 1000; ++i)
        phrase.notes.add ({ 40 + random.nextInt (48),
                            random.nextInt (64 * 16) * 0.25,
                            0.25 * (1 + random.nextInt (8)),
                            40 + random.nextInt (88) });

    return phrase;
}

MidiTransformSettings liveSettings (int variant)
{
    MidiTransformSettings s;
    s.currentRoot = "C";
    s.currentScale = "major";
    s.targetRoot = "E";
    s.targetScale = "dorian";
    s.mood = -0.4;
    s.brightness = 0.3;
    s.bassMode = 3;
    s.bassOctave = 1;
    s.chordAware = true;
    // Variant 0 gives complexity 50, 1 gives 20 and 2 gives 90; any other value also gives 90.
    s.complexity = variant == 0 ? 50 : (variant == 1 ? 20 : 90);
    s.newNotes = 2;
    return s;
}
} // namespace

static void BM_MidiTransformApply (benchmark::State& state)
{
    const auto phrase = longPhrase();
    const auto settings = liveSettings (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        auto out = MidiTransform::apply (phrase.notes, settings, 64);
        benchmark::DoNotOptimize (out.getRawDataPointer());
    }
}
// 0: rhythm untouched, 1: thinned, 2: notes added
BENCHMARK (BM_MidiTransformApply)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

static void BM_DetectKey (benchmark::State& state)
{
    const auto phrase = longPhrase();

    for (auto _ : state)
    {
        juce::String root, scale;
        benchmark::DoNotOptimize (MidiTransform::detectKey (phrase, root, scale));
    }
}
BENCHMARK (BM_DetectKey)->Unit (benchmark::kMicrosecond);
