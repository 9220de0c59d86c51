/*
 * Lets a sampler voice fade its own note out linearly over 40 ms, then give the note up. While a
 * fade runs, renderNextBlock renders the base voice in chunks into the scratch buffer, scales each
 * sample and adds it to the output. startNote and a hard stopNote zero the counters, so the voice
 * plays unfaded again.
 */
#include "audio/QuickReleaseSamplerVoice.h"

namespace tovrin::audio
{
QuickReleaseSamplerVoice::QuickReleaseSamplerVoice() = default;
QuickReleaseSamplerVoice::~QuickReleaseSamplerVoice() = default;

void QuickReleaseSamplerVoice::startQuickRelease()
{
    if (! isVoiceActive())
        return;

    // At 48000 Hz this is 1920 samples; jmax keeps at least one, so a zero rate still ends the
    // note on the next render.
    fadeTotal = fadeRemaining = juce::jmax (1, (int) (0.04 * getSampleRate()));
}

void QuickReleaseSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    fadeTotal = fadeRemaining = 0;
    SustainSamplerVoice::startNote (midiNoteNumber, velocity, sound, pitchWheel);
}

void QuickReleaseSamplerVoice::stopNote (float velocity, bool allowTailOff)
{
    if (! allowTailOff)
        fadeTotal = fadeRemaining = 0;

    SustainSamplerVoice::stopNote (velocity, allowTailOff);
}

void QuickReleaseSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (fadeRemaining <= 0)
    {
        SustainSamplerVoice::renderNextBlock (output, startSample, numSamples);
        return;
    }

    const int channels = juce::jmin (2, output.getNumChannels());
    int position = startSample;
    int left = numSamples;

    while (left > 0 && fadeRemaining > 0 && getCurrentlyPlayingSound() != nullptr && channels > 0)
    {
        const int count = juce::jmin (left, fadeRemaining, scratchSize);

        // A view on the scratch memory; it allocates nothing.
        juce::AudioBuffer<float> own (scratch.getArrayOfWritePointers(), channels, count);
        own.clear();
        SustainSamplerVoice::renderNextBlock (own, 0, count);

        for (int i = 0; i < count; ++i)
        {
            // Falls from 1 at the first faded sample to 1/fadeTotal at the last, e.g. from
            // 1920/1920 down to 1/1920.
            const float gain = (float) fadeRemaining / (float) fadeTotal;

            for (int ch = 0; ch < channels; ++ch)
                output.getWritePointer (ch)[position + i] += own.getReadPointer (ch)[i] * gain;

            --fadeRemaining;
        }

        position += count;
        left -= count;
    }

    // Also ends the note when the sound is gone or there is no channel, since the loop above stops
    // then with fadeRemaining still above zero.
    if (fadeRemaining <= 0 || getCurrentlyPlayingSound() == nullptr || channels == 0)
    {
        fadeTotal = fadeRemaining = 0;

        if (isVoiceActive())
            endNoteNow();
    }
}

} // namespace tovrin::audio
