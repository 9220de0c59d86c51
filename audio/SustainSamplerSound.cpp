/*
 * Builds the immutable sampler sound that the voices read from.
 */
#include "audio/SustainSamplerSound.h"

namespace tovrin::audio
{
// A null sample or loop is replaced by an empty buffer or a default loop, so the getters can
// always dereference. The default loop has a crossfade length of 0 and is never usable. The
// envelope has no decay and full sustain.
SustainSamplerSound::SustainSamplerSound (std::shared_ptr<const juce::AudioBuffer<float>> sampleData,
                                          double sampleRate,
                                          const juce::BigInteger& notesToPlay,
                                          int root,
                                          double attackSeconds,
                                          double releaseSeconds,
                                          std::shared_ptr<const SustainLoopData> loopData)
    : sample (sampleData != nullptr ? std::move (sampleData) : std::make_shared<const juce::AudioBuffer<float>>())
    , sourceSampleRate (sampleRate)
    , notes (notesToPlay)
    , rootNote (root)
    , loop (loopData != nullptr ? std::move (loopData) : std::make_shared<const SustainLoopData>())
    , envelope ((float) attackSeconds, 0.0f, 1.0f, (float) releaseSeconds)
{
}

SustainSamplerSound::~SustainSamplerSound() = default;

} // namespace tovrin::audio
