#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace tovrin::audio
{
//==============================================================================
/** The last stage of the preview sum. The sounds are normalised close to full scale and
    every voice is added at its velocity gain, so two notes that overlap would go past full
    scale: a float device plays that too loud and a 16-bit path clips it flat.

    Live playback and the WAV render each run one of these with the same settings, so the
    file holds what the preview plays.

    It is the framework's compressor set up as a peak limiter (instant attack, ratio 1000):
    the same second stage the framework's own limiter uses. That limiter is not used whole,
    because its first stage always compresses from -10 dB at 4:1 and adds make-up gain, which
    changes the level of every note by several dB, and it leaves peaks to a hard clip at full
    scale. Here a sum below the threshold passes unchanged and a louder one is held at the
    threshold, a little below full scale. The output never comes within 0.5 dB of full
    scale; a clip at that level stands behind the compressor for the unthinkable case.
*/
class PreviewLimiter final
{
public:
    /** Ready for 44.1 kHz; prepare sets the device's rate. */
    PreviewLimiter();

    /** Sets the sample rate. Allocates nothing once constructed, so the audio thread may
        call it; the envelope restarts only when the rate changes.
    */
    void prepare (double sampleRate);

    /** Forgets the level heard so far, as at the start of a render. */
    void reset() noexcept;

    /** Limits the range in place, on its first two channels (all the preview has). */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    //==============================================================================
    /** Where limiting starts: levels below pass unchanged. */
    static constexpr float thresholdDecibels = -1.0f;

    /** How long the gain takes to come back after a loud passage. */
    static constexpr float releaseMilliseconds = 200.0f;

    /** The level no output sample reaches (-0.5 dBFS). */
    static constexpr float ceiling = 0.944f;

private:
    static constexpr int numChannels = 2;

    juce::dsp::Compressor<float> compressor;
    double preparedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewLimiter)
};

} // namespace tovrin::audio
