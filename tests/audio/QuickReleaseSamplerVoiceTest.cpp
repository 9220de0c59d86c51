/*
 * Tests the quick-release sampler voice inside a real juce::Synthesiser, with one voice and one
 * sustain sampler sound that maps every note, rooted at note 60, at 48 kHz. The checks are exact
 * playback at the root, mono mixdown, pitch by read rate, and a sustain loop that only a held
 * channel-1 note uses. Others are the 40 ms quick-release fade, which adds onto what the buffer
 * already holds, a hard stop cancelling that fade, and a normal envelope release.
 */
#include <gtest/gtest.h>

#include "audio/QuickReleaseSamplerVoice.h"
#include "support/SamplerTestSounds.h"

using namespace tovrin::audio;

namespace
{
constexpr double rate = 48000.0;

/** One voice in a synthesiser, as the player uses it, with one sound for every note. */
struct VoiceRig
{
    juce::Synthesiser synth;
    // Non-owning pointer; the synthesiser owns the voice once addVoice has it.
    QuickReleaseSamplerVoice* voice = nullptr;

    explicit VoiceRig (juce::AudioBuffer<float> sample, bool withLoop = false, float attack = 0.0f, float release = 0.0f)
    {
        voice = new QuickReleaseSamplerVoice();
        synth.addVoice (voice);
        // The playback rate equals the sound's rate, so the root note reads the sample at a ratio
        // of exactly 1.
        synth.setCurrentPlaybackSampleRate (rate);

        SustainLoopData loop;

        if (withLoop)
        {
            // A loop window is searched and built only when asked for; otherwise the sound gets a
            // default SustainLoopData.
            const auto window = findSustainLoop (sample, rate);
            loop = buildLoopData (sample, rate, window.first, window.second);
        }

        juce::BigInteger all;
        // Bits 0 to 127, so every MIDI note triggers the one sound.
        all.setRange (0, 128, true);
        synth.addSound (new SustainSamplerSound (std::make_shared<const juce::AudioBuffer<float>> (std::move (sample)), rate, all, 60, attack, release,
                                                 std::make_shared<const SustainLoopData> (std::move (loop))));
    }

    // Channels are first filled with prefill, so a test can see that the voice adds to existing
    // content instead of overwriting it.
    juce::AudioBuffer<float> render (int samples, int channels = 2, float prefill = 0.0f)
    {
        juce::AudioBuffer<float> out (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), prefill, samples);

        juce::MidiBuffer none;
        synth.renderNextBlock (out, none, 0, samples);
        return out;
    }
};

juce::AudioBuffer<float> constantSample (int samples, float left, float right)
{
    juce::AudioBuffer<float> sample (2, samples);
    juce::FloatVectorOperations::fill (sample.getWritePointer (0), left, samples);
    juce::FloatVectorOperations::fill (sample.getWritePointer (1), right, samples);
    return sample;
}
} // namespace

TEST (QuickReleaseSamplerVoiceTest, TheRootNoteAtTheSameRateReproducesTheSampleExactly)
{
    auto sample = nuvel::test::makeTone (2, 4800, rate, 523.0);
    // Halving the right channel makes the two sides differ, so a swap or a mix of them would fail
    // the exact comparison.
    sample.applyGain (1, 0, 4800, 0.5f);
    VoiceRig rig (sample);

    rig.synth.noteOn (2, 60, 1.0f);
    const auto out = rig.render (4800);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (out.getSample (ch, i), sample.getSample (ch, i)) << ch << " " << i;
}

TEST (QuickReleaseSamplerVoiceTest, AMonoOutputMixesBothSidesAtHalfLevel)
{
    VoiceRig rig (constantSample (1000, 0.8f, 0.2f));
    rig.synth.noteOn (2, 60, 1.0f);
    const auto out = rig.render (500, 1);

    // A one-channel output takes the average of the sides: (0.8 + 0.2) / 2 = 0.5.
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.5f);
}

TEST (QuickReleaseSamplerVoiceTest, AnOctaveUpReadsTwoSourceSamplesPerOutputSample)
{
    juce::AudioBuffer<float> ramp (1, 1000);

    for (int i = 0; i < 1000; ++i)
        ramp.setSample (0, i, i / 1000.0f);

    VoiceRig rig (ramp);
    rig.synth.noteOn (2, 72, 1.0f);
    const auto out = rig.render (600);

    // Note 72 is an octave above the root, a read ratio of 2, so output sample 100 reads source
    // sample 200 of the ramp, 0.2; after 500 outputs the 1000 source samples are used up.
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.2f);
    EXPECT_FLOAT_EQ (out.getSample (0, 550), 0.0f) << "the sample has ended";
    EXPECT_FALSE (rig.voice->isVoiceActive());
}

TEST (QuickReleaseSamplerVoiceTest, OnlyHeldPreviewNotesLoopPastTheEndOfTheSample)
{
    struct Case
    {
        int channel;
        int sampleLength;
        bool stillSounding;
    };

    // Channel 1 is the held preview note and channel 2 the audition; the third row has a sample
    // too short to loop.
    const Case cases[] = {
        { 1, 48000, true },  // preview note, loopable sample
        { 2, 48000, false }, // audition: never loops
        { 1, 20000, false }, // shorter than 0.5 s: no loop
    };

    for (const auto& c : cases)
    {
        VoiceRig rig (nuvel::test::makeTone (2, c.sampleLength, rate, 440.0), true);
        rig.synth.noteOn (c.channel, 60, 1.0f);
        // Two seconds of output, past the end of even the one-second sample; only a looping voice
        // is still sounding after it.
        rig.render (96000);
        const auto later = rig.render (4800);

        EXPECT_EQ (rig.voice->isVoiceActive(), c.stillSounding) << c.channel << " " << c.sampleLength;
        EXPECT_EQ (later.getMagnitude (0, 0, 4800) > 0.1f, c.stillSounding) << c.channel << " " << c.sampleLength;
    }
}

TEST (QuickReleaseSamplerVoiceTest, TheQuickReleaseFadesOnlyTheVoiceOverFortyMilliseconds)
{
    VoiceRig rig (constantSample (20000, 0.5f, 0.5f));
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (64);

    rig.voice->startQuickRelease();
    const auto out = rig.render (2048, 2, 1.0f); // 1.0 stands for what other voices mixed in

    // 40 ms at 48 kHz is 1920 samples, and the voice's 0.5 falls linearly on top of the 1.0
    // prefill: at 960 the sum is 1.0 + 0.25 = 1.25.
    for (int i : { 0, 960, 1919 })
        EXPECT_NEAR (out.getSample (0, i), 1.0f + 0.5f * (1920 - i) / 1920.0f, 1.0e-6f) << i;

    // From sample 1920 on, only the prefill remains and the voice has freed itself.
    for (int i : { 1920, 2047 })
        EXPECT_FLOAT_EQ (out.getSample (1, i), 1.0f) << i;

    EXPECT_FALSE (rig.voice->isVoiceActive());
}

TEST (QuickReleaseSamplerVoiceTest, AHardStopCancelsTheFadeSoTheNextNoteSoundsFully)
{
    VoiceRig rig (constantSample (20000, 0.5f, 0.5f));
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (64);
    rig.voice->startQuickRelease();
    // Stopping without tail-off must clear the fade, or the next note on this voice would start
    // partway through it.
    rig.synth.allNotesOff (0, false);

    EXPECT_FALSE (rig.voice->isFading());

    rig.synth.noteOn (1, 60, 1.0f);
    const auto out = rig.render (4000);
    // Near the end of the new note the level is the full 0.5, with no fade left over.
    EXPECT_FLOAT_EQ (out.getSample (0, 3999), 0.5f);
    EXPECT_TRUE (rig.voice->isVoiceActive());
}

TEST (QuickReleaseSamplerVoiceTest, AReleasedNoteFadesWithItsEnvelopeAndStops)
{
    VoiceRig rig (constantSample (48000, 0.5f, 0.5f), false, 0.0f, 0.01f);
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (64);
    rig.synth.noteOff (1, 60, 0.0f, true);
    const auto out = rig.render (1000);

    // A 0.01 s release is 480 samples, so sample 240 is partway down, and by sample 999 the voice
    // is silent.
    EXPECT_LT (out.getSample (0, 240), 0.5f);
    EXPECT_GT (out.getSample (0, 240), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 999), 0.0f);
    EXPECT_FALSE (rig.voice->isVoiceActive());
}
