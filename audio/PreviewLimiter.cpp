#include "audio/PreviewLimiter.h"

#include <cmath>

namespace tovrin::audio
{
PreviewLimiter::PreviewLimiter()
{
    // An attack this short makes the envelope follow every rising peak at once, so nothing
    // gets past the threshold before the gain comes down; the ratio holds what is above it
    // within a hundredth of a dB of the threshold.
    compressor.setThreshold (thresholdDecibels);
    compressor.setRatio (1000.0f);
    compressor.setAttack (0.001f);
    compressor.setRelease (releaseMilliseconds);
    prepare (44100.0);
}

void PreviewLimiter::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0) || sampleRate == preparedRate)
        return;

    // The compressor keeps one envelope value per channel; the count never changes, so after
    // the first call this resizes nothing.
    compressor.prepare ({ sampleRate, 1024, (juce::uint32) numChannels });
    preparedRate = sampleRate;
}

void PreviewLimiter::reset() noexcept
{
    compressor.reset();
}

void PreviewLimiter::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto channels = juce::jmin (numChannels, buffer.getNumChannels());

    if (channels <= 0 || numSamples <= 0)
        return;

    // A damaged float sound file can hold infinities or NaNs; one of them would stay in the
    // envelope and silence (or poison) everything after it, so they are played as silence.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
    }

    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) channels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    compressor.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::clip (buffer.getWritePointer (ch, startSample), buffer.getReadPointer (ch, startSample),
                                           -ceiling, ceiling, numSamples);
}

} // namespace tovrin::audio
