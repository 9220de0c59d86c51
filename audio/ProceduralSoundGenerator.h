#pragma once

#include "audio/SoundDefinition.h"
#include "audio/SoundFileWriter.h"
#include "audio/SoundRenderSpec.h"
#include "audio/SoundStyle.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tovrin::audio
{

//==============================================================================
/** Renders instrument sounds procedurally, and holds the constant catalogues of
    sound types, variants, package sounds and music styles.

    An object only carries its render sample rate; it is cheap, keeps no state
    between calls and may be used from any thread. Every catalogue lookup is a
    static member and safe to call from any thread at any time.
*/
class ProceduralSoundGenerator final
{
public:
    explicit ProceduralSoundGenerator (double sampleRateToUse) noexcept;

    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    //==============================================================================
    /** Renders one sound into a cleared two-channel buffer of
        max (1, round (sampleRate * lengthSeconds)) samples (channel 0 left).
        The same spec with the same non-zero seed gives the same buffer (the
        "water" type excepted, which is never the same twice).
        @throws std::bad_alloc when the buffer or a working array cannot be allocated
    */
    [[nodiscard]] juce::AudioBuffer<float> renderSound (const SoundRenderSpec& spec) const;

    /** Same as renderSound, but for worker threads: an allocation failure (or an
        absurd length) is reported by returning false and leaving result empty
        instead of escaping the thread.
    */
    bool tryRenderSound (const SoundRenderSpec& spec, juce::AudioBuffer<float>& result) const noexcept;

    /** Writes a rendered sound as WAV (format 0) or Ogg Vorbis (format 1) with its root note;
        see SoundFileWriter::writeSoundFile.
    */
    static bool writeSoundFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
                                juce::String& error, int bitsPerSample, int rootNote, int format)
    {
        return SoundFileWriter::writeSoundFile (buffer, sampleRate, file, error, bitsPerSample, rootNote, format);
    }

    //==============================================================================
    /** The 135 package sounds: for each sound type in catalogue order, its five variants. */
    static const juce::Array<SoundDefinition>& getSoundDefinitions();
    /** The 27 sound type ids in catalogue order (0..26). */
    static const juce::Array<int>& getSoundTypeIds();
    /** The 5 variant ids in catalogue order (0..4). */
    static const juce::Array<int>& getVariantIds();
    /** Display name of a sound type, or an empty string for an unknown id. */
    static juce::String getSoundTypeDisplayName (int typeId);
    /** Display name of a variant, or an empty string for an unknown id. */
    static juce::String getVariantDisplayName (int variantId);

    /** The 41 music styles in catalogue order, each with three recipes in role order. */
    static const juce::Array<SoundStyle>& getStyles();

    /** Draws one concrete render spec from a recipe, using the caller's generator
        (variation, then root note, then attack, release and length).
    */
    static SoundRenderSpec createSpecFromRecipe (const InstrumentRecipe& recipe, juce::Random& random,
                                                 int variety, int seed);

    //==============================================================================
    /** The shared attack-decay-sustain-release shape: attack and decay from the
        start, the release always ending at length.
    */
    static float envelopeAt (double t, double attack, double decay, double sustain, double release, double length) noexcept;

    /** Sample count for a duration: the nearest integer, ties to even. */
    static int roundSampleCount (double samples);

    //==============================================================================
    // The finishing stages. Each works in place, left channel then right, with
    // fresh state per channel.

    /** Resonant band boost around 3.3 x f0. */
    static void applyResonant (juce::AudioBuffer<float>& buffer, double sampleRate, double f0);
    /** 160 ms echo with feedback. */
    static void applyEcho (juce::AudioBuffer<float>& buffer, double sampleRate);
    /** Swept low-pass with tremolo, and optionally amplitude modulation at 2 x f0. */
    static void applyModulation (juce::AudioBuffer<float>& buffer, double sampleRate, double f0, bool amplitudeModulation);
    /** Short Schroeder reverb of the "reverbed" variant. */
    static void applyVariantReverb (juce::AudioBuffer<float>& buffer, double sampleRate);
    /** Normalised tanh saturation. */
    static void applyDrive (juce::AudioBuffer<float>& buffer, float amount);
    /** Slowly swept state-variable low-pass blended with the dry signal. */
    static void applyFilterSweep (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
    /** Quantises amplitude and holds samples. */
    static void applyBitcrush (juce::AudioBuffer<float>& buffer, float amount);
    /** Adds low-passed noise drawn from the given generator. */
    static void applyVinylNoise (juce::AudioBuffer<float>& buffer, double sampleRate, float amount, juce::Random& random);
    /** Single-voice chorus. Does nothing for amounts of 0 or less. */
    static void applyChorus (juce::AudioBuffer<float>& buffer, double sampleRate, float amount);
    /** Larger Schroeder reverb. Does nothing for a mix of 0 or less. */
    static void applyExtraReverb (juce::AudioBuffer<float>& buffer, double sampleRate, float sizeMultiplier, float mix);
    /** y = x - xprev + 0.995 yprev per channel. */
    static void applyDcBlocker (juce::AudioBuffer<float>& buffer);
    /** Scales both channels so the largest magnitude is 0.92; leaves near-silence alone. */
    static void normalisePeak (juce::AudioBuffer<float>& buffer);
    /** Fades the last tailFadeSeconds (at most a quarter of the sound) to silence with a
        half cosine, so the last sample is exactly 0. Echoes and reverb tails are still
        sounding where the buffer ends; without this every such sound clicks at its end.
    */
    static void applyTailFade (juce::AudioBuffer<float>& buffer, double sampleRate);

    static constexpr double tailFadeSeconds = 0.01;

private:
    void renderVoice (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer, juce::Random& random, double& f0) const;
    void renderWater (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) const;

    double sampleRate;
};

} // namespace tovrin::audio
