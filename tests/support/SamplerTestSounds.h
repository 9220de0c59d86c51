#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace nuvel::test
{
/** A sine tone (optionally with a decay) for sampler tests; every channel the same. */
juce::AudioBuffer<float> makeTone (int channels, int samples, double sampleRate, double frequency, double level = 0.5, double decayPerSecond = 0.0);

/** Writes a 16-bit WAV file with JUCE's writer; metadata as the WAV writer takes it. */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   const juce::StringPairArray& metadata = {}, int bits = 16);

} // namespace nuvel::test
