#pragma once

#include "audio/SustainLoop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tovrin::audio
{
//==============================================================================
/** One sample with the notes it answers, its root note, envelope and sustain loop.

    Immutable once built, so the audio thread can play it while the message thread builds
    the next set. The sample data is shared rather than copied: several sounds (and the
    player's own pitched copies) refer to the same buffer.
*/
class SustainSamplerSound final : public juce::SynthesiserSound
{
public:
    SustainSamplerSound (std::shared_ptr<const juce::AudioBuffer<float>> sampleData,
                         double sampleRate,
                         const juce::BigInteger& notesToPlay,
                         int rootNote,
                         double attackSeconds,
                         double releaseSeconds,
                         SustainLoopData loopData);

    /** The same with a loop that other sounds of the same sample share: a sound that only
        answers other notes needs no analysis of its own.
    */
    SustainSamplerSound (std::shared_ptr<const juce::AudioBuffer<float>> sampleData,
                         double sampleRate,
                         const juce::BigInteger& notesToPlay,
                         int rootNote,
                         double attackSeconds,
                         double releaseSeconds,
                         std::shared_ptr<const SustainLoopData> sharedLoop);

    ~SustainSamplerSound() override;

    bool appliesToNote (int midiNoteNumber) override { return notes[midiNoteNumber]; }
    bool appliesToChannel (int) override { return true; }

    //==============================================================================
    [[nodiscard]] const juce::AudioBuffer<float>& getSample() const noexcept { return *sample; }
    [[nodiscard]] const std::shared_ptr<const juce::AudioBuffer<float>>& getSharedSample() const noexcept { return sample; }
    [[nodiscard]] double getSampleRate() const noexcept { return sourceSampleRate; }
    [[nodiscard]] int getRootNote() const noexcept { return rootNote; }
    [[nodiscard]] const juce::BigInteger& getNotes() const noexcept { return notes; }
    [[nodiscard]] const SustainLoopData& getLoop() const noexcept { return *loop; }
    [[nodiscard]] const juce::ADSR::Parameters& getEnvelope() const noexcept { return envelope; }

private:
    std::shared_ptr<const juce::AudioBuffer<float>> sample;
    double sourceSampleRate;
    juce::BigInteger notes;
    int rootNote;
    std::shared_ptr<const SustainLoopData> loop;
    juce::ADSR::Parameters envelope;

    JUCE_LEAK_DETECTOR (SustainSamplerSound)
};

} // namespace tovrin::audio
