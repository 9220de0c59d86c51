/*
 * Checks the sustain-loop search and loop building on generated tones, silence and noise at 48
 * kHz. findSustainLoop returns a start and end sample, with (0, 0) meaning no loop. buildLoopData
 * takes a chosen range and returns the loop bounds, a crossfade length and kind, and a gain table
 * with one entry per sample, which isUsable accepts or rejects.
 */
#include <gtest/gtest.h>

#include "audio/SustainLoop.h"
#include "support/SamplerTestSounds.h"

#include <cmath>

using namespace tovrin::audio;

TEST (SustainLoopTest, ShortOrSilentSamplesHaveNoLoop)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> silent (2, 48000);
    silent.clear();

    // 23999 samples is one short of half a second at 48 kHz. The three checks cover a tone that is
    // too short, an all-zero buffer and a sample rate of zero, and each gives (0, 0).
    EXPECT_EQ (findSustainLoop (nuvel::test::makeTone (1, 23999, rate, 440.0), rate), std::make_pair (0, 0));
    EXPECT_EQ (findSustainLoop (silent, rate), std::make_pair (0, 0));
    EXPECT_EQ (findSustainLoop (nuvel::test::makeTone (1, 48000, rate, 440.0), 0.0), std::make_pair (0, 0));
}

TEST (SustainLoopTest, ASteadyToneLoopsInsideTheSearchRangeOnWholeWindows)
{
    const double rate = 48000.0;
    const int n = 96000; // 2 s: 100 windows of 960 samples
    const auto tone = nuvel::test::makeTone (2, n, rate, 440.0, 0.5, 0.3);

    const auto [start, end] = findSustainLoop (tone, rate);

    // The start lies on a 960-sample window edge. With the span check and the bounds at 12 and 80
    // windows, the loop must sit between 0.24 s and 1.6 s.
    EXPECT_EQ (start % 960, 0);
    EXPECT_EQ (end - start, 30 * 960); // at most 0.6 s of 20 ms windows
    EXPECT_GE (start, 12 * 960);
    EXPECT_LE (end, 80 * 960);
}

TEST (SustainLoopTest, TheLoopAvoidsAnUnsteadyPart)
{
    const double rate = 48000.0;
    auto tone = nuvel::test::makeTone (1, 96000, rate, 440.0, 0.5);

    // A wobble in the first half: the loop has to sit in the steady second half.
    for (int i = 0; i < 48000; ++i)
        tone.setSample (0, i, tone.getSample (0, i) * (float) (1.0 + 0.5 * std::sin (i * 0.0005)));

    // The gain 1 + 0.5 sin (i × 0.0005) repeats about every 12566 samples, so the first 48000
    // samples hold nearly four slow swells that the search has to pass over.
    const auto [start, end] = findSustainLoop (tone, rate);
    EXPECT_GE (start, 48000);
    EXPECT_LE (end, 80 * 960);
}

TEST (SustainLoopTest, APeriodicToneGetsALinearCrossfadeAndAnEvenGainTable)
{
    const double rate = 48000.0;
    const auto tone = nuvel::test::makeTone (1, 96000, rate, 400.0); // 120-sample period
    // The range 12000 to 40800 spans 28800 samples. A third of that is 9600, which is more than
    // 4800, the 100 ms at 48 kHz that the crossfade is expected to take.
    const auto loop = buildLoopData (tone, rate, 12000, 40800);

    ASSERT_TRUE (loop.isUsable());
    EXPECT_EQ (loop.loopStart, 12000);
    EXPECT_EQ (loop.crossfadeLength, 4800); // a third of the loop is more than 100 ms
    EXPECT_FALSE (loop.equalPowerCrossfade);
    EXPECT_EQ ((loop.loopEnd - 12000) % 120, 0) << "the join falls on a whole period";
    // The table is sized from the final loopEnd, which can differ from the requested 40800 once
    // the join is moved onto a whole period.
    EXPECT_EQ (loop.gainTable.size(), (size_t) (loop.loopEnd - loop.loopStart));

    for (float g : loop.gainTable)
        EXPECT_NEAR (g, 1.0f, 0.02f);
}

TEST (SustainLoopTest, NoiseGetsTheEqualPowerCrossfadeAndBoundedGains)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> noise (1, 96000);
    // A fixed seed gives the same noise on every run. Samples before 30000 are at 0.05 and the
    // rest at 0.9, so a loop from 12000 starts quiet and ends loud.
    juce::Random random (7);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * (i < 30000 ? 0.05f : 0.9f));

    const auto loop = buildLoopData (noise, rate, 12000, 40800);

    ASSERT_TRUE (loop.isUsable());
    EXPECT_TRUE (loop.equalPowerCrossfade);

    for (float g : loop.gainTable)
    {
        // Even across the jump in level, every gain stays between 0.4 and 3.0.
        EXPECT_GE (g, 0.4f);
        EXPECT_LE (g, 3.0f);
    }

    ASSERT_FALSE (loop.gainTable.empty());
    EXPECT_FLOAT_EQ (loop.gainTable.back(), 0.4f) << "the loud part is pulled down to the level at the start";
}

TEST (SustainLoopTest, WindowsThatCannotLoopGiveUnusableData)
{
    const double rate = 48000.0;
    const auto tone = nuvel::test::makeTone (1, 96000, rate, 400.0);

    // Each of these gives data that isUsable rejects: an empty range, a reversed range, a
    // 100-sample range in a 1120-sample buffer, and a zero rate.
    EXPECT_FALSE (buildLoopData (tone, rate, 0, 0).isUsable());
    EXPECT_FALSE (buildLoopData (tone, rate, 5000, 4000).isUsable());
    juce::AudioBuffer<float> shortTone (1, 1120);
    shortTone.copyFrom (0, 0, tone, 0, 0, 1120);
    EXPECT_FALSE (buildLoopData (shortTone, rate, 1000, 1100).isUsable()) << "no join fits and the loop is too short";
    EXPECT_FALSE (buildLoopData (tone, 0.0, 1000, 40000).isUsable());
}
