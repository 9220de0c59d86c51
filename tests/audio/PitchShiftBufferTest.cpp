/*
 * Tests that pitchShiftBuffer rebuilds the destination to the source's channel and sample counts
 * and lands shifted sine tones on their equal-tempered pitch. They also check that very small
 * shifts copy the source bit for bit and that a note's onset keeps its timing. The helpers build
 * test sines and measure the output's frequency and first loud sample.
 */
#include <gtest/gtest.h>

#include "audio/PitchShiftBuffer.h"

#include <cmath>

using tovrin::audio::pitchShiftBuffer;

namespace
{
constexpr double rate = 44100.0;

juce::AudioBuffer<float> makeSine (int channels, int samples, double frequency, int silentLead = 0)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // Clearing first leaves the samples before silentLead silent, and the sine starts at zero
    // phase exactly at silentLead.
    buffer.clear();

    for (int ch = 0; ch < channels; ++ch)
        for (int i = silentLead; i < samples; ++i)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * (i - silentLead) / rate)));

    return buffer;
}

/** Frequency from the rising zero crossings in [from, to), interpolated between samples. */
double measureFrequency (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    const float* x = buffer.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation of the zero crossing: with x[i-1] = -0.1 and x[i] = 0.3 the
            // crossing sits a quarter of the way past i-1.
            const double at = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);

            if (first < 0.0)
                first = at;
            else
                ++crossings;

            last = at;
        }
    }

    // Counts whole periods between the first and last crossing, so at least two crossings are
    // needed; with fewer the result is 0.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

int firstSampleAbove (const juce::AudioBuffer<float>& buffer, float threshold)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > threshold)
            return i;

    // -1 means nothing exceeded the threshold.
    return -1;
}
} // namespace

TEST (PitchShiftBufferTest, KeepsLengthAndChannelsForEveryShift)
{
    // Includes a shift near zero and very large ones in both directions, to check that the output
    // shape holds at the extremes as well.
    const double shifts[] = { 0.0, 0.0005, 12.0, -12.0, 7.0, 91.0, -84.0 };

    for (int channels : { 1, 2 })
    {
        const auto source = makeSine (channels, 30011, 220.0);

        for (double semitones : shifts)
        {
            // The destination starts with the wrong shape, so the test can only pass if the
            // function resizes it.
            juce::AudioBuffer<float> shifted (3, 17);
            pitchShiftBuffer (source, rate, semitones, shifted);

            EXPECT_EQ (shifted.getNumChannels(), channels) << semitones;
            EXPECT_EQ (shifted.getNumSamples(), source.getNumSamples()) << semitones;
        }
    }
}

TEST (PitchShiftBufferTest, TinyShiftsAreExactCopies)
{
    auto source = makeSine (2, 5000, 330.0);
    // A lone odd sample on channel 1 makes a plain regenerated sine differ from the source, which
    // a byte-for-byte comparison would catch.
    source.setSample (1, 10, 0.123456f);

    for (double semitones : { 0.0, 0.0009, -0.0009 })
    {
        juce::AudioBuffer<float> copy;
        pitchShiftBuffer (source, rate, semitones, copy);

        ASSERT_EQ (copy.getNumSamples(), source.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (copy.getReadPointer (ch), source.getReadPointer (ch), sizeof (float) * 5000), 0);
    }
}

TEST (PitchShiftBufferTest, EmptySourceGivesEmptyDestination)
{
    juce::AudioBuffer<float> source (2, 0), shifted (1, 100);
    pitchShiftBuffer (source, rate, 5.0, shifted);
    EXPECT_EQ (shifted.getNumChannels(), 2);
    EXPECT_EQ (shifted.getNumSamples(), 0);

    // A buffer with no channels must also reshape the destination, down to zero channels.
    juce::AudioBuffer<float> none;
    pitchShiftBuffer (none, rate, 5.0, shifted);
    EXPECT_EQ (shifted.getNumChannels(), 0);
    EXPECT_EQ (shifted.getNumSamples(), 0);
}

TEST (PitchShiftBufferTest, AnOctaveUpDoublesTheFrequency)
{
    const auto source = makeSine (2, (int) rate, 440.0);
    juce::AudioBuffer<float> shifted;
    pitchShiftBuffer (source, rate, 12.0, shifted);

    // The window runs from a quarter to three quarters of a second, away from both ends, and
    // allows a 0.5% error (4.4 Hz).
    EXPECT_NEAR (measureFrequency (shifted, 11025, 33075), 880.0, 880.0 * 0.005);
}

TEST (PitchShiftBufferTest, EveryShiftLandsOnItsEqualTemperedPitch)
{
    // Shifts whose ratios are far from simple fractions, up and down, and one of two passes;
    // a twentieth of a cent is far below what anyone hears and well above the measuring error.
    const auto source = makeSine (1, (int) rate, 440.0);

    for (double semitones : { 1.0, -1.0, 7.0, -9.0, 21.0, -21.0, 31.0 })
    {
        juce::AudioBuffer<float> shifted;
        pitchShiftBuffer (source, rate, semitones, shifted);

        // For example, 7 semitones gives 440 × 2^(7/12) ≈ 659.26 Hz.
        const double expected = 440.0 * std::pow (2.0, semitones / 12.0);
        const double cents = 1200.0 * std::log2 (measureFrequency (shifted, 11025, 33075) / expected);
        EXPECT_LT (std::abs (cents), 0.05) << semitones << " semitones: " << cents << " cents off";
    }
}

TEST (PitchShiftBufferTest, AnOnsetStaysInPlace)
{
    const int lead = 22050;
    const auto source = makeSine (2, 66150, 440.0, lead);

    for (double semitones : { 12.0, -12.0, 7.0 })
    {
        juce::AudioBuffer<float> shifted;
        pitchShiftBuffer (source, rate, semitones, shifted);

        // 0.25 is half the sine's 0.5 amplitude, so quiet onset artefacts are ignored.
        const int onset = firstSampleAbove (shifted, 0.25f);
        ASSERT_GE (onset, 0) << semitones;
        // The allowed offset is 10 ms, or 441 samples at 44.1 kHz.
        EXPECT_LT (std::abs (onset - lead), (int) (0.010 * rate)) << semitones << " onset at " << onset;
    }
}
