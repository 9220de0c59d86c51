#pragma once

#include "audio/SustainLoop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tovrin::audio
{
//==============================================================================
/** One sample with the notes it answers, its root note, envelope and sustain loop.

    Immutable once built, so the audio thread can play it while the message thread builds
    the next set. The sample data and the loop are shared rather than copied: several sounds
    (and the player's own pitched copies) refer to the same buffer, and the sounds of one
    sample that only answer different notes share its loop.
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
                         std::shared_ptr<const SustainLoopData> loopData);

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
