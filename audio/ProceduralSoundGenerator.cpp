/*
 * Turns a SoundRenderSpec into a two-channel buffer. renderSound sizes and clears the buffer and
 * sends the water type to a separate engine; otherwise it seeds one juce::Random, renders the
 * voice (which reports f0), applies the variant stage picked by spec.variant, then the optional
 * effects read from spec.effectAmounts. It ends with DC blocker, non-finite scrub, tail fade and
 * peak normalisation, in that order. The water path shares those finishing stages but only scales
 * down when it would clip, and tryRenderSound turns any exception into an empty result.
 */
#include "audio/ProceduralSoundGenerator.h"

#include "audio/ProceduralSoundDsp.h"
#include "audio/SoundFolders.h"
#include "audio/WaterSoundEngine.h"

namespace tovrin::audio
{

namespace
{
    constexpr int waterType = 24;

    // The drums get no audio-rate amplitude modulation in the modulated variant:
    // on a pitched drum it would only add a rattle.
    bool isDrumType (int type) noexcept
    {
        return isPercussiveSoundType (type);
    }

    float effectAmount (const SoundRenderSpec& spec, const char* name, float fallback)
    {
        // createSpecFromRecipe stores only positive amounts, so an absent key means off, and the
        // reverb size falls back to 1.
        if (const auto* value = spec.effectAmounts.getVarPointer (name))
            return (float) *value;

        return fallback;
    }

    /** A sample that is not a finite number must never reach a file. */
    void replaceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
    {
        // This runs before normalisePeak: an infinite sample would make the peak infinite and the
        // gain zero.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }
    }
} // namespace

ProceduralSoundGenerator::ProceduralSoundGenerator (double sampleRateToUse) noexcept
    : sampleRate (sampleRateToUse)
{
}

int ProceduralSoundGenerator::roundSampleCount (double samples)
{
    return dsp::roundHalfEvenCount (samples);
}

float ProceduralSoundGenerator::envelopeAt (double t, double attack, double decay, double sustain, double release,
                                            double length) noexcept
{
    if (attack <= 0.0)
        attack = 0.001;
    if (decay <= 0.0)
        decay = 0.001;
    if (release <= 0.0)
        release = 0.001;

    if (t < attack)
        return (float) juce::jlimit (0.0, 1.0, t / attack);

    if (t < attack + decay)
        return (float) (1.0 - (t - attack) / decay * (1.0 - sustain));

    if (t < length - release)
        return (float) sustain;

    return (float) (sustain * juce::jlimit (0.0, 1.0, (length - t) / release));
}

juce::AudioBuffer<float> ProceduralSoundGenerator::renderSound (const SoundRenderSpec& spec) const
{
    const int numSamples = juce::jmax (1, dsp::roundHalfEvenCount (sampleRate * spec.lengthSeconds));
    juce::AudioBuffer<float> buffer (2, numSamples);
    // juce::AudioBuffer's constructor leaves its samples undefined.
    buffer.clear();

    if (spec.soundType == waterType)
    {
        renderWater (spec, buffer);
        return buffer;
    }

    // A seed of 0 takes the clock, so only non-zero seeds reproduce a sound; the one generator is
    // shared by the voice and the vinyl noise.
    const auto seed = spec.seed != 0 ? (juce::uint32) spec.seed
                                     : (juce::uint32) (juce::uint64) juce::Time::currentTimeMillis();
    juce::Random random ((juce::int64) seed);

    double f0 = 440.0;
    renderVoice (spec, buffer, random, f0);

    switch (spec.variant)
    {
        case 1: applyResonant (buffer, sampleRate, f0); break;
        case 2: applyEcho (buffer, sampleRate); break;
        // Percussive types keep the sweep and tremolo but get no amplitude modulation.
        case 3: applyModulation (buffer, sampleRate, f0, ! isDrumType (spec.soundType)); break;
        case 4: applyVariantReverb (buffer, sampleRate); break;
        default: break;
    }

    const float drive = effectAmount (spec, "driveAmount", 0.0f);
    const float sweep = effectAmount (spec, "filterSweepAmount", 0.0f);
    const float crush = effectAmount (spec, "bitcrushAmount", 0.0f);
    const float vinyl = effectAmount (spec, "vinylNoiseAmount", 0.0f);
    const float chorus = effectAmount (spec, "chorusAmount", 0.0f);
    const float reverbMix = effectAmount (spec, "extraReverbMix", 0.0f);
    const float reverbSize = effectAmount (spec, "reverbSizeMultiplier", 1.0f);

    // The order is fixed, whatever the recipe: drive, sweep, crush, vinyl, chorus, reverb, so a
    // reverb tail is never driven or crushed.
    if (drive > 0.0f)
        applyDrive (buffer, drive);
    if (sweep > 0.0f)
        applyFilterSweep (buffer, sampleRate, sweep);
    if (crush > 0.0f)
        applyBitcrush (buffer, crush);
    if (vinyl > 0.0f)
        applyVinylNoise (buffer, sampleRate, vinyl, random);
    if (chorus > 0.0f)
        applyChorus (buffer, sampleRate, chorus);
    if (reverbMix > 0.0f)
        applyExtraReverb (buffer, sampleRate, reverbSize, reverbMix);

    applyDcBlocker (buffer);
    replaceNonFinite (buffer);
    applyTailFade (buffer, sampleRate);
    normalisePeak (buffer);
    return buffer;
}

bool ProceduralSoundGenerator::tryRenderSound (const SoundRenderSpec& spec, juce::AudioBuffer<float>& result) const noexcept
{
    try
    {
        result = renderSound (spec);
        return true;
    }
    catch (...)
    {
        // On failure the caller gets an empty buffer, never a half-rendered one.
        result.setSize (0, 0);
        return false;
    }
}

void ProceduralSoundGenerator::renderWater (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) const
{
    // The engine carries two 8192-sample reflection lines: keep it off the stack.
    auto enginePtr = std::make_unique<WaterSoundEngine> (0.34f);
    auto& engine = *enginePtr;
    engine.setSampleRate (juce::jmax (sampleRate, 8000.0));
    engine.reset();

    WaterParameters parameters;
    parameters.releaseTime = juce::jlimit (0.3f, 4.0f, (float) spec.releaseSeconds);

    const int numSamples = buffer.getNumSamples();
    // A 2 s sound at 48 kHz with 0.5 s release holds for 72000 samples and releases over 24000; a
    // release longer than the sound makes all of it release.
    const int tail = juce::jmax (0, dsp::roundHalfEvenCount (sampleRate * parameters.releaseTime));
    const int sustain = numSamples - juce::jmin (tail, numSamples);

    // MIDI note to Hz: note 69 gives 440 Hz, note 60 about 261.6 Hz.
    engine.noteOn ((float) (440.0 * std::pow (2.0, (spec.rootNote - 69) / 12.0)), 0.85f, parameters);

    if (sustain > 0)
        engine.renderBlock (buffer, 0, sustain, parameters);

    engine.startRelease();

    if (sustain < numSamples)
        engine.renderBlock (buffer, sustain, numSamples - sustain, parameters);

    applyDcBlocker (buffer);
    replaceNonFinite (buffer);
    applyTailFade (buffer, sampleRate);

    // The engine's clipper stays below full scale, but the DC blocker can still
    // overshoot a little on steep edges; never hand a clipping water sound to a file.
    const float peak = buffer.getMagnitude (0, numSamples);

    if (peak > 1.0f)
    {
        buffer.applyGain (1.0f / peak);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::clip (buffer.getWritePointer (ch), buffer.getReadPointer (ch), -1.0f, 1.0f, numSamples);
    }
}

} // namespace tovrin::audio
