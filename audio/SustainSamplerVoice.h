#pragma once

#include "audio/SustainSamplerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tovrin::audio
{
//==============================================================================
/** Plays a SustainSamplerSound by linear interpolation. A held preview note (MIDI
    channel 1) on a sound with a usable loop keeps sounding past the end of a short
    sample by looping it with a crossfade; other channels play the sample once through.
*/
class SustainSamplerVoice : public juce::SynthesiserVoice
{
public:
    SustainSamplerVoice();
    ~SustainSamplerVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

protected:
    /** Gives up the note at once with the envelope back at zero. */
    void endNoteNow();

    double pitchRatio = 0.0;
    double sourcePosition = 0.0;
    bool released = false;
    bool loopActive = false;
    float leftGain = 0.0f, rightGain = 0.0f;
    juce::ADSR envelope;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SustainSamplerVoice)
};

} // namespace tovrin::audio
