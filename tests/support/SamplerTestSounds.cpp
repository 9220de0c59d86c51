/*
 * Test sounds for the sampler: makeTone fills every channel with the same, optionally decaying,
 * sine, and writeWavFile writes a buffer to a fresh WAV file.
 */
#include "support/SamplerTestSounds.h"

#include <cmath>

namespace nuvel::test
{
juce::AudioBuffer<float> makeTone (int channels, int samples, double sampleRate, double frequency, double level, double decayPerSecond)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // t is in seconds: at 44100 Hz, sample 44100 is t = 1, where the level has fallen by
            // exp (-decayPerSecond).
            const double t = i / sampleRate;
            buffer.setSample (ch, i, (float) (level * std::exp (-decayPerSecond * t) * std::sin (juce::MathConstants<double>::twoPi * frequency * t)));
        }

    return buffer;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   const juce::StringPairArray& metadata, int bits)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream appends to a file that exists, so the old one is deleted first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer { juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, metadata, 0) };

    if (writer == nullptr)
        return false;

    // The writer owns the stream only once it has been made; until then the unique_ptr still
    // deletes it on failure.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

} // namespace nuvel::test
