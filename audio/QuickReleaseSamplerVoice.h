#pragma once

#include "audio/SustainSamplerVoice.h"

namespace tovrin::audio
{
//==============================================================================
/** A sampler voice that can fade itself out over 40 ms, so pausing or stopping the
    preview does not click. The fade scales only this voice's own output, and a hard stop
    or a new note cancels it, so the next notes start at full level.
*/
class QuickReleaseSamplerVoice final : public SustainSamplerVoice
{
public:
    QuickReleaseSamplerVoice();
    ~QuickReleaseSamplerVoice() override;

    /** Starts the fade when the voice holds a note; the voice gives the note up at its end. */
    void startQuickRelease();

    [[nodiscard]] bool isFading() const noexcept { return fadeRemaining > 0; }

    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using SustainSamplerVoice::renderNextBlock;

private:
    static constexpr int scratchSize = 256;

    int fadeTotal = 0;
    int fadeRemaining = 0;

    // The voice renders its faded samples here first, so the fade touches nothing else in
    // the output. Allocated once, never on the audio thread.
    juce::AudioBuffer<float> scratch { 2, scratchSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickReleaseSamplerVoice)
};

} // namespace tovrin::audio
