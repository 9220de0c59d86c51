/*
 * Tests for ProceduralSoundGenerator's static effect stages on stereo buffers. Local helpers make
 * an impulse, a full-scale ramp or seeded noise, and compare buffers. Echo and reverb are checked
 * against exact impulse responses and bit-crush against its quantisation grid. Other cases check
 * that zero amounts leave audio bit-identical and that both channels come out the same from the
 * same input. The rest cover modulation ripple, filter stability at high cutoffs, vinyl noise
 * peak, DC blocking and peak normalisation.
 */
#include <gtest/gtest.h>

#include "audio/ProceduralSoundGenerator.h"

#include <cmath>
#include <set>

using tovrin::audio::ProceduralSoundGenerator;

namespace
{
// Two channels of silence with only sample 0 set to the level on each.
juce::AudioBuffer<float> impulse (int numSamples, float level = 1.0f)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, 0, level);
    b.setSample (1, 0, level);
    return b;
}

// Runs linearly from -1 at the first sample to +1 at the last, e.g. steps of 2 / 8191 for 8192
// samples. numSamples must be at least 2, or the divisor is zero.
juce::AudioBuffer<float> ramp (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, -1.0f + 2.0f * (float) i / (float) (numSamples - 1));
    return b;
}

// Uniform values in [-1, 1), repeatable for a given seed.
juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 2.0f * r.nextFloat() - 1.0f);
    return b;
}

// Compares only channels 0 and 1 over a's length, so b must have at least that many of each.
bool sameContent (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (ProceduralSoundEffectsTest, EchoRepeatsEvery160MsAtFallingLevels)
{
    const double sr = 44100.0;
    // 0.16 s times 44100 Hz is 7056 samples.
    const int D = 7056; // 0.16 s
    // The length leaves room for three repeats; a fourth would fall at 4 * D, past the end.
    auto b = impulse (3 * D + 10);
    ProceduralSoundGenerator::applyEcho (b, sr);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // The first repeat is at 0.42 of the input and each later one is 0.38 of the one
            // before. Every other sample must stay zero.
            const float expected = i == 0 ? 1.0f : i == D   ? 0.42f
                                               : i == 2 * D ? 0.42f * 0.38f
                                               : i == 3 * D ? 0.42f * 0.38f * 0.38f
                                                            : 0.0f;
            ASSERT_NEAR (b.getSample (ch, i), expected, 1e-6f) << "channel " << ch << " sample " << i;
        }
    }

    // A buffer shorter than the delay comes back unchanged and is not lengthened.
    auto single = impulse (1, 0.3f);
    ProceduralSoundGenerator::applyEcho (single, sr);
    EXPECT_EQ (single.getSample (0, 0), 0.3f);
    EXPECT_EQ (single.getNumSamples(), 1);
}

TEST (ProceduralSoundEffectsTest, ReverbsAnswerAnImpulseWithDryLevelThenTheFirstComb)
{
    struct Case
    {
        const char* name;
        float size, mix;
        float dry;
        int firstComb; // samples
        float firstWet;
    };

    // The first comb's output (a quarter of the comb sum) meets two empty all-passes,
    // each of which passes -0.5 of its input straight on.
    const Case cases[] = {
        { "variant", 0.0f, 0.0f, 0.75f, 1310, 0.55f * 0.25f * 0.25f },      // 29.7 ms
        { "extra size 1", 1.0f, 1.0f, 0.65f, 1821, 1.0f * 0.25f * 0.25f },  // 41.3 ms
        { "extra size 2", 2.0f, 0.5f, 0.825f, 3643, 0.5f * 0.25f * 0.25f }, // 82.6 ms
    };

    for (const auto& c : cases)
    {
        auto b = impulse (5000);

        if (c.size == 0.0f)
            ProceduralSoundGenerator::applyVariantReverb (b, 44100.0);
        else
            ProceduralSoundGenerator::applyExtraReverb (b, 44100.0, c.size, c.mix);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (b.getSample (ch, 0), c.dry, 1e-6f) << c.name;
            // Nothing may arrive before the first comb delay; these samples must be exactly zero.
            for (int i = 1; i < c.firstComb; ++i)
                ASSERT_EQ (b.getSample (ch, i), 0.0f) << c.name << " sample " << i;
            EXPECT_NEAR (b.getSample (ch, c.firstComb), c.firstWet, 1e-6f) << c.name;
        }
    }
}

TEST (ProceduralSoundEffectsTest, StagesAtZeroAmountLeaveTheSoundAlone)
{
    const auto original = noise (4000, 3);

    auto b = original;
    // A mix of 0 leaves the buffer bit-identical even with a nonzero size.
    ProceduralSoundGenerator::applyExtraReverb (b, 44100.0, 2.0f, 0.0f);
    EXPECT_TRUE (sameContent (b, original));

    ProceduralSoundGenerator::applyChorus (b, 44100.0, 0.0f);
    EXPECT_TRUE (sameContent (b, original));

    // A negative chorus amount is also treated as off.
    ProceduralSoundGenerator::applyChorus (b, 44100.0, -1.0f);
    EXPECT_TRUE (sameContent (b, original));
}

TEST (ProceduralSoundEffectsTest, BitCrushQuantisesAndHolds)
{
    struct Case
    {
        float amount;
        float levels;
        int hold;
        size_t distinctOnRamp;
    };

    // amount 0.5: 2^10 levels per unit, hold round(4.5) = 4; amount 1: 16 levels, hold 8.
    const Case cases[] = { { 0.5f, 1024.0f, 4, 0 }, { 1.0f, 16.0f, 8, 33 } };

    for (const auto& c : cases)
    {
        auto b = ramp (8192);
        const auto original = b;
        ProceduralSoundGenerator::applyBitcrush (b, c.amount);
        std::set<float> values;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float y = b.getSample (0, i);
            values.insert (y);
            // On the grid: the value times the number of levels must be a whole number.
            EXPECT_EQ (y * c.levels, std::round (y * c.levels)) << "off the grid at " << i;
            // Sample-and-hold: each block of hold samples repeats the quantised value of its first
            // sample, e.g. hold 8 and i 13 reads sample 8.
            const int heldFrom = (i / c.hold) * c.hold;
            EXPECT_EQ (y, std::round (original.getSample (0, heldFrom) * c.levels) / c.levels) << "sample " << i;
        }

        if (c.distinctOnRamp > 0)
        {
            EXPECT_EQ (values.size(), c.distinctOnRamp);
        }
    }
}

TEST (ProceduralSoundEffectsTest, DriveKeepsFullScaleAndLiftsQuietParts)
{
    juce::AudioBuffer<float> b (2, 3);
    for (int ch = 0; ch < 2; ++ch)
    {
        b.setSample (ch, 0, 1.0f);
        b.setSample (ch, 1, -1.0f);
        b.setSample (ch, 2, 0.1f);
    }

    ProceduralSoundGenerator::applyDrive (b, 0.5f);
    EXPECT_NEAR (b.getSample (0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR (b.getSample (1, 1), -1.0f, 1e-6f);
    // The expected values fit tanh(3.5 x) / tanh(3.5) at amount 0.5. Full scale maps back to ±1,
    // while 0.1 rises to about 0.337.
    EXPECT_NEAR (b.getSample (0, 2), std::tanh (0.35f) / std::tanh (3.5f), 1e-6f);
}

TEST (ProceduralSoundEffectsTest, ChannelsAreProcessedIdenticallyWithFreshState)
{
    // Same input on both channels must give the same output on both: no state
    // may leak from the left pass into the right one.
    const double sr = 44100.0;
    juce::Random random (1);

    // Each stage runs on fresh noise with fixed parameters.
    auto stages = std::vector<std::function<void (juce::AudioBuffer<float>&)>> {
        [&] (auto& b) { ProceduralSoundGenerator::applyResonant (b, sr, 220.0); },
        [&] (auto& b) { ProceduralSoundGenerator::applyEcho (b, sr); },
        [&] (auto& b) { ProceduralSoundGenerator::applyModulation (b, sr, 220.0, true); },
        [&] (auto& b) { ProceduralSoundGenerator::applyVariantReverb (b, sr); },
        [&] (auto& b) { ProceduralSoundGenerator::applyFilterSweep (b, sr, 0.5f); },
        [&] (auto& b) { ProceduralSoundGenerator::applyChorus (b, sr, 0.5f); },
        [&] (auto& b) { ProceduralSoundGenerator::applyExtraReverb (b, sr, 1.5f, 0.4f); },
        [&] (auto& b) { ProceduralSoundGenerator::applyDcBlocker (b); },
    };

    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto b = noise (9000, 11);
        // Copies channel 0 over channel 1 so both inputs are identical before the stage runs.
        b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
        stages[k](b);

        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (0, i), b.getSample (1, i)) << "stage " << k << " sample " << i;
    }
}

TEST (ProceduralSoundEffectsTest, ModulationOnDrumsHasNoAudioRateRipple)
{
    // A constant input through the modulation stage: with amplitude modulation on,
    // neighbouring samples differ by the 2 x f0 ripple; without it only the slow
    // tremolo and sweep move the level.
    auto largestStep = [] (bool am) {
        // One second of a constant 0.5 on both channels.
        juce::AudioBuffer<float> b (2, 44100);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, b.getNumSamples());

        ProceduralSoundGenerator::applyModulation (b, 44100.0, 440.0, am);
        float step = 0.0f;
        // Measures from sample 4410, leaving the first tenth of a second out.
        for (int i = 4410; i < b.getNumSamples(); ++i)
            step = std::max (step, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
        return step;
    };

    EXPECT_LT (largestStep (false), 1.0e-4f);
    EXPECT_GT (largestStep (true), 1.0e-2f);
}

TEST (ProceduralSoundEffectsTest, StateVariableStagesStayFiniteAtExtremeCutoffs)
{
    for (double sr : { 8000.0, 22050.0, 44100.0 })
    {
        auto b = noise (20000, 5);
        // 12543 Hz is above half of 8000 and of 22050, so the filters are driven past Nyquist at
        // those rates and must still not produce NaN or infinity.
        ProceduralSoundGenerator::applyResonant (b, sr, 12543.0); // root note 127
        EXPECT_TRUE (allFinite (b)) << sr;

        auto c = noise (20000, 6);
        ProceduralSoundGenerator::applyFilterSweep (c, sr, 1.0f);
        EXPECT_TRUE (allFinite (c)) << sr;
    }
}

TEST (ProceduralSoundEffectsTest, VinylNoiseAddsAtMostSevenHundredthsOfItsAmount)
{
    juce::AudioBuffer<float> b (2, 10000);
    b.clear();
    juce::Random random (8);
    // Starting from silence, the output is the added noise alone.
    ProceduralSoundGenerator::applyVinylNoise (b, 44100.0, 0.5f, random);

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));

    EXPECT_GT (peak, 0.0f);
    // For amount 0.5 the peak must be above zero and at most 0.035.
    EXPECT_LE (peak, 0.07f * 0.5f);
}

TEST (ProceduralSoundEffectsTest, DcBlockerRemovesAnOffsetAndNormalisationSkipsSilence)
{
    juce::AudioBuffer<float> b (2, 5000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, b.getNumSamples());

    ProceduralSoundGenerator::applyDcBlocker (b);
    // The first sample of a constant input passes unchanged; by the last sample the offset has
    // decayed below 1e-6.
    EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_LT (std::abs (b.getSample (1, 4999)), 1.0e-6f);

    juce::AudioBuffer<float> quiet (2, 4);
    quiet.clear();
    quiet.setSample (0, 1, 0.00005f);
    // A peak of 0.00005 is treated as silence and left unscaled.
    ProceduralSoundGenerator::normalisePeak (quiet);
    EXPECT_EQ (quiet.getSample (0, 1), 0.00005f);

    quiet.setSample (1, 2, -0.25f);
    ProceduralSoundGenerator::normalisePeak (quiet);
    // With -0.25 as the new peak, the buffer is scaled to a peak magnitude of 0.92, keeping the
    // sign.
    EXPECT_FLOAT_EQ (quiet.getSample (1, 2), -0.92f);
}
