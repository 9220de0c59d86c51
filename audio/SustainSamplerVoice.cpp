/*
 * Plays a SustainSamplerSound. startNote sets the playback rate, gains and envelope, and
 * renderNextBlock steps through the sample by linear interpolation, adding into the output. While
 * a channel-1 note is held on a usable loop, the voice crossfades the loop end into the loop start
 * and jumps back. stopNote starts the envelope release and ends the looping, so the note then runs
 * out at the sample end.
 */
#include "audio/SustainSamplerVoice.h"

#include <cmath>

namespace tovrin::audio
{
namespace
{
    struct Frame
    {
        float left, right;
    };

    // Interpolates linearly between the sample at the integer part and the next one. The next
    // index is held at the last sample, and a mono sample is returned on both sides.
    Frame readInterpolated (const juce::AudioBuffer<float>& sample, double position)
    {
        const int n = sample.getNumSamples();
        const int i = (int) position;
        const float f = (float) (position - i);
        const int a = juce::jlimit (0, n - 1, i);
        const int b = juce::jmin (n - 1, i + 1);

        const float* l = sample.getReadPointer (0);
        const float left = (1.0f - f) * l[a] + f * l[b];

        if (sample.getNumChannels() < 2)
            return { left, left };

        const float* r = sample.getReadPointer (1);
        return { left, (1.0f - f) * r[a] + f * r[b] };
    }

    // Returns the level correction at a source position: 1 before the loop, the last table entry
    // past it, otherwise the entry for the integer position.
    float loopGainAt (const SustainLoopData& loop, bool usable, double position)
    {
        if (! usable || position <= loop.loopStart)
            return 1.0f;

        if (position >= loop.loopEnd)
            return loop.gainTable.back();

        return loop.gainTable[(size_t) ((int) position - loop.loopStart)];
    }
} // namespace

SustainSamplerVoice::SustainSamplerVoice() = default;
SustainSamplerVoice::~SustainSamplerVoice() = default;

bool SustainSamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SustainSamplerSound*> (sound) != nullptr;
}

void SustainSamplerVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int)
{
    auto* sound = dynamic_cast<SustainSamplerSound*> (s);

    if (sound == nullptr)
        return;

    // This is the number of source samples advanced per output sample, combining the transposition
    // from the root note with the rate difference. Note 72 on root 60, recorded at 44100 Hz and
    // played at 48000 Hz, gives 2 × 0.91875 = 1.8375.
    pitchRatio = std::pow (2.0, (midiNoteNumber - sound->getRootNote()) / 12.0) * sound->getSampleRate() / getSampleRate();
    sourcePosition = 0.0;
    released = false;

    // Auditions come on another channel and must end with the sample, never hang on.
    loopActive = isPlayingChannel (1) && sound->getLoop().isUsable();

    leftGain = rightGain = velocity;

    envelope.setSampleRate (getSampleRate());
    envelope.setParameters (sound->getEnvelope());
    envelope.reset();
    envelope.noteOn();
}

void SustainSamplerVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        endNoteNow();
        return;
    }

    released = true;

    if (envelope.isActive())
    {
        // A zero release resets the envelope instead, so it is inactive and the next block ends
        // the note.
        if (envelope.getParameters().release > 0.0f)
            envelope.noteOff();
        else
            envelope.reset();
    }
}

void SustainSamplerVoice::endNoteNow()
{
    clearCurrentNote();
    envelope.reset();
}

void SustainSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    auto* sound = dynamic_cast<SustainSamplerSound*> (getCurrentlyPlayingSound().get());

    if (sound == nullptr)
        return;

    const auto& sample = sound->getSample();
    const int n = sample.getNumSamples();

    // An empty sample or an output without channels cannot be played, so the voice is freed.
    if (n < 1 || output.getNumChannels() < 1)
    {
        endNoteNow();
        return;
    }

    const auto& loop = sound->getLoop();
    const bool usable = loop.isUsable();
    const int s = loop.loopStart, e = loop.loopEnd, x = loop.crossfadeLength;
    const double fadeStart = e - x;
    const bool stereoOut = output.getNumChannels() >= 2;

    float* outL = output.getWritePointer (0);
    float* outR = stereoOut ? output.getWritePointer (1) : nullptr;

    for (int k = startSample; k < startSample + numSamples; ++k)
    {
        const double p = sourcePosition;
        auto [left, right] = readInterpolated (sample, p);

        if (loopActive)
        {
            const float g = loopGainAt (loop, usable, p);
            right *= g;

            // Over the last x samples before the loop end, the signal fades towards the matching
            // point s + t after the loop start. When the position later jumps to s + x, both paths
            // therefore meet.
            if (p >= fadeStart && p < e)
            {
                const double t = p - fadeStart;
                const double h = t / x;
                float fadeIn, fadeOut;

                if (loop.equalPowerCrossfade)
                {
                    fadeIn = (float) std::sin (h * juce::MathConstants<double>::halfPi);
                    fadeOut = (float) std::cos (h * juce::MathConstants<double>::halfPi);
                }
                else
                {
                    fadeIn = (float) h;
                    fadeOut = (float) (1.0 - h);
                }

                const double q = s + t;
                const float g2 = loopGainAt (loop, usable, q);
                const auto joined = readInterpolated (sample, q);

                left = joined.left * g2 * fadeIn + fadeOut * (g * left);
                right = joined.right * g2 * fadeIn + fadeOut * right;
            }
            else
            {
                left *= g;
            }
        }

        const float env = envelope.getNextSample();

        if (stereoOut)
        {
            outL[k] += env * leftGain * left;
            outR[k] += env * rightGain * right;
        }
        else
        {
            // Mono output takes the average of both sides.
            outL[k] += (env * leftGain * left + env * rightGain * right) * 0.5f;
        }

        sourcePosition += pitchRatio;

        // Only a held note wraps. The overshoot past the end is kept so the pitch stays even, and
        // playing resumes at s + x because [s, s + x) was already heard through the crossfade.
        if (loopActive && ! released && sourcePosition >= e)
            sourcePosition = s + x + (sourcePosition - e);

        // The note ends when the position runs past the sample or the envelope has finished.
        if (sourcePosition > n || ! envelope.isActive())
        {
            endNoteNow();
            break;
        }
    }
}

} // namespace tovrin::audio
