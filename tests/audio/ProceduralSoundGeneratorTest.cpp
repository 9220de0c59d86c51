/*
 * Tests the procedural sound generator on one spec type at a time: the same seed gives the same
 * buffer, variety is clamped, length is rounded to a sample count, and the envelope follows its
 * stages. They also check that output peaks at 0.92, ends in silence and stays finite and within
 * full scale. The three helpers in the unnamed namespace build a short spec, compare buffers bit
 * for bit and measure a peak. ReferenceBass re-implements the bass voice in full, and the last
 * tests compare the generator with it sample for sample and check which voices follow the root
 * note.
 */
#include <gtest/gtest.h>

#include "audio/ProceduralSoundGenerator.h"

#include <cmath>
#include <vector>

using tovrin::audio::ProceduralSoundGenerator;
using tovrin::audio::SoundRenderSpec;

namespace
{
// Compares shape first, then every sample with exact float equality, because the determinism tests
// claim bit-for-bit sameness rather than closeness.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

// Largest absolute sample over all channels; an empty or silent buffer gives 0.
float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (b.getSample (ch, i)));
    return peak;
}

// A 0.4 s spec keeps the many renders quick; attack and release stay fixed so that only the type,
// variant and seed differ between calls.
SoundRenderSpec shortSpec (int type, int variant, int seed)
{
    SoundRenderSpec s;
    s.soundType = type;
    s.variant = variant;
    s.seed = seed;
    s.lengthSeconds = 0.4;
    s.attackSeconds = 0.01;
    s.releaseSeconds = 0.1;
    return s;
}
} // namespace

//==============================================================================
TEST (ProceduralSoundGeneratorTest, SameSeedGivesTheSameBufferAndOtherSeedsDiffer)
{
    const ProceduralSoundGenerator gen (44100.0);

    for (int type : { 0, 7, 10, 13, 17, 23 })
    {
        auto spec = shortSpec (type, 4, 1234);
        spec.effectAmounts.set ("vinylNoiseAmount", 0.4f); // draws after the loop too
        const auto a = gen.renderSound (spec);
        const auto b = gen.renderSound (spec);
        EXPECT_TRUE (identical (a, b)) << "type " << type;

        spec.seed = 1235;
        // Moving the seed by just one must change the buffer for each listed type, so the seed
        // reaches every voice checked here.
        EXPECT_FALSE (identical (a, gen.renderSound (spec))) << "type " << type;
    }

    // Seed 0 takes the clock, so renderings a few milliseconds apart differ.
    auto spec = shortSpec (1, 0, 0);
    const auto first = gen.renderSound (spec);
    juce::Thread::sleep (5);
    EXPECT_FALSE (identical (first, gen.renderSound (spec)));
}

TEST (ProceduralSoundGeneratorTest, VarietyIsClampedToZeroToHundred)
{
    const ProceduralSoundGenerator gen (44100.0);
    auto spec = shortSpec (6, 0, 77);

    // Rendering at 150 must equal rendering at 100, and -5 must equal 0; the last check makes sure
    // variety changes the sound at all, so the two equalities are not trivially true.
    spec.variety = 100;
    const auto hundred = gen.renderSound (spec);
    spec.variety = 150;
    EXPECT_TRUE (identical (hundred, gen.renderSound (spec)));

    spec.variety = 0;
    const auto zero = gen.renderSound (spec);
    spec.variety = -5;
    EXPECT_TRUE (identical (zero, gen.renderSound (spec)));
    EXPECT_FALSE (identical (zero, hundred));
}

TEST (ProceduralSoundGeneratorTest, LengthBecomesTheNearestSampleCountWithTiesToEven)
{
    struct Case
    {
        double rate, seconds;
        int samples;
    };

    // 32768 Hz keeps these products exact, so the ties really are ties.
    const Case cases[] = {
        { 44100.0, 0.0, 1 },
        { 44100.0, -3.0, 1 },
        { 44100.0, 1.0, 44100 },
        { 48000.0, 0.5, 24000 },
        { 32768.0, 2.5 / 32768.0, 2 },
        { 32768.0, 3.5 / 32768.0, 4 },
        { 32768.0, 100.5 / 32768.0, 100 },
    };

    for (const auto& c : cases)
    {
        const ProceduralSoundGenerator gen (c.rate);
        auto spec = shortSpec (2, 0, 9);
        spec.lengthSeconds = c.seconds;
        const auto buffer = gen.renderSound (spec);
        // Whatever the length, the buffer always has two channels.
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), c.samples) << c.rate << " Hz, " << c.seconds << " s";
    }

    EXPECT_EQ (ProceduralSoundGenerator::roundSampleCount (4.5), 4);
    EXPECT_EQ (ProceduralSoundGenerator::roundSampleCount (5.5), 6);
    // The test expects a count that cannot be allocated to throw std::bad_alloc rather than return
    // a number.
    EXPECT_THROW ((void) ProceduralSoundGenerator::roundSampleCount (1.0e12), std::bad_alloc);
}

TEST (ProceduralSoundGeneratorTest, AbsurdLengthIsReportedInsteadOfEscapingAWorker)
{
    const ProceduralSoundGenerator gen (44100.0);
    auto spec = shortSpec (0, 0, 3);
    // At 44100 Hz this asks for about 4.41e13 samples.
    spec.lengthSeconds = 1.0e9;

    // The result starts with 10 samples so that the failed call emptying it can be seen.
    juce::AudioBuffer<float> result (2, 10);
    EXPECT_FALSE (gen.tryRenderSound (spec, result));
    EXPECT_EQ (result.getNumSamples(), 0);

    spec.lengthSeconds = 0.1;
    EXPECT_TRUE (gen.tryRenderSound (spec, result));
    // The same buffer, reused after the failure, now holds 0.1 s x 44100 = 4410 samples.
    EXPECT_EQ (result.getNumSamples(), 4410);
}

TEST (ProceduralSoundGeneratorTest, EnvelopeRunsAttackDecaySustainRelease)
{
    struct Case
    {
        double t, attack, decay, sustain, release, length;
        float expected;
    };

    // Rows are t, attack, decay, sustain, release, length and level. At t 0.2 the decay is (0.2 -
    // 0.1) / 0.2 = half done, so 1 - 0.5 x 0.5 = 0.75; at 1.85 the release gives 0.5 x (2.0 -
    // 1.85) / 0.3 = 0.25; a zero attack taken as 1 ms gives 0.0005 / 0.001 = 0.5. In the
    // overlapping rows 0.5 is still in the decay, 1 - 0.4 / 0.6 x 0.6 = 0.6, and 0.75 is past
    // attack plus decay (0.7), so 0.4 x 0.05 / 0.4 = 0.05.
    const Case cases[] = {
        { 0.0, 0.1, 0.2, 0.5, 0.3, 2.0, 0.0f },
        { 0.05, 0.1, 0.2, 0.5, 0.3, 2.0, 0.5f },
        { 0.2, 0.1, 0.2, 0.5, 0.3, 2.0, 0.75f },   // halfway down the decay
        { 1.0, 0.1, 0.2, 0.5, 0.3, 2.0, 0.5f },    // sustain
        { 1.85, 0.1, 0.2, 0.5, 0.3, 2.0, 0.25f },  // halfway through the release
        { 2.0, 0.1, 0.2, 0.5, 0.3, 2.0, 0.0f },    // the release ends at the length
        { 0.0005, 0.0, 0.2, 0.5, 0.3, 2.0, 0.5f }, // a zero attack becomes 1 ms
        { 0.5, 0.1, 0.6, 0.4, 0.4, 0.8, 0.6f },    // decay overlapping the release: decay wins
        { 0.75, 0.1, 0.6, 0.4, 0.4, 0.8, 0.05f },  // then straight into sustain x (length - t) / release
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ProceduralSoundGenerator::envelopeAt (c.t, c.attack, c.decay, c.sustain, c.release, c.length),
                     c.expected, 1e-6)
            << "t " << c.t;
}

TEST (ProceduralSoundGeneratorTest, RenderedSoundsPeakAtNinetyTwoHundredths)
{
    const ProceduralSoundGenerator gen (44100.0);

    // Types 0 to 26 are rendered, type 24 being left out of this check.
    for (int type = 0; type < 27; ++type)
    {
        if (type == 24)
            continue;

        // The variant cycles through 0 to 4 and each type gets its own seed.
        const auto buffer = gen.renderSound (shortSpec (type, type % 5, 10 + type));
        EXPECT_NEAR (peakOf (buffer), 0.92f, 1e-6f) << "type " << type;
    }

    // An unknown type renders silence and is left unnormalised.
    const auto silent = gen.renderSound (shortSpec (99, 0, 3));
    EXPECT_EQ (peakOf (silent), 0.0f);
}

//==============================================================================
TEST (ProceduralSoundGeneratorTest, EverySoundEndsInSilenceSoItNeverClicks)
{
    // Echoes and reverb tails still ring where the buffer ends; the end must be silent anyway.
    const ProceduralSoundGenerator gen (44100.0);
    // 44 samples is about one millisecond at 44100 Hz.
    const int lastMillisecond = 44;

    for (int type = 0; type < 27; ++type)
        for (int variant = 0; variant < 5; ++variant)
        {
            auto spec = shortSpec (type, variant, 100 + type * 5 + variant);
            spec.lengthSeconds = 0.5;
            spec.releaseSeconds = 0.02; // a release that ends well before the buffer does
            const auto buffer = gen.renderSound (spec);
            const int n = buffer.getNumSamples();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                // The last sample must be exactly 0 and the whole last millisecond below 0.03 on
                // every channel.
                EXPECT_EQ (buffer.getSample (ch, n - 1), 0.0f) << "type " << type << " variant " << variant;
                EXPECT_LT (buffer.getMagnitude (ch, n - lastMillisecond, lastMillisecond), 0.03f)
                    << "type " << type << " variant " << variant;
            }
        }

    // Even a sound of a few samples ends in silence.
    auto tiny = shortSpec (0, 4, 7);
    // Three samples, far fewer than a normal fade would span.
    tiny.lengthSeconds = 3.0 / 44100.0;
    const auto few = gen.renderSound (tiny);
    ASSERT_GT (few.getNumSamples(), 0);
    EXPECT_EQ (few.getSample (0, few.getNumSamples() - 1), 0.0f);
}

TEST (ProceduralSoundGeneratorTest, EveryVoiceStaysFiniteAndWithinFullScale)
{
    const ProceduralSoundGenerator gen (44100.0);
    // The seed rises with every render, so each combination of type, variant, variety and root
    // draws differently.
    int seed = 1;

    for (int type = 0; type < 27; ++type)
    {
        if (type == 24)
            continue;

        for (int variant = 0; variant < 5; ++variant)
            for (int variety : { 0, 10, 100 })
                for (int root : { 0, 60, 127 })
                {
                    auto spec = shortSpec (type, variant, seed++);
                    spec.lengthSeconds = 0.25;
                    spec.variety = variety;
                    spec.rootNote = root;
                    // Variation runs from 1 to 5 as the seed changes.
                    spec.variation = 1 + (seed % 5);
                    const auto buffer = gen.renderSound (spec);

                    bool ok = true;
                    for (int ch = 0; ch < 2 && ok; ++ch)
                        for (int i = 0; i < buffer.getNumSamples() && ok; ++i)
                            ok = std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f;

                    EXPECT_TRUE (ok) << "type " << type << " variant " << variant << " variety " << variety << " root " << root;
                }
    }
}

TEST (ProceduralSoundGeneratorTest, EveryExtraEffectAtFullAmountStaysFinite)
{
    // Each type is tried at a low rate and at a common one.
    for (double rate : { 8000.0, 44100.0 })
    {
        const ProceduralSoundGenerator gen (rate);

        for (int type = 0; type < 27; ++type)
        {
            auto spec = shortSpec (type, type % 5, 500 + type);
            spec.variety = 100;
            spec.rootNote = 127;
            // Every named effect is set to its full amount and the reverb size is tripled, all on
            // the highest root note and full variety.
            for (auto* name : { "driveAmount", "filterSweepAmount", "bitcrushAmount", "vinylNoiseAmount", "chorusAmount", "extraReverbMix" })
                spec.effectAmounts.set (name, 1.0f);
            spec.effectAmounts.set ("reverbSizeMultiplier", 3.0f);

            const auto buffer = gen.renderSound (spec);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f)
                        << rate << " Hz, type " << type;
        }
    }
}

//==============================================================================
// An independent rendering of the "bass" voice, written from the sound's
// description rather than from the generator, pins the shared framework: the
// order of the random draws, the derived factors, phase handling, the one-pole
// filters, the envelope, the DC blocker and the normalisation.
namespace
{
// Renders the bass voice in stages: seeded random draws, derived factors and starting phases; a
// per-sample loop of oscillators, one-pole filters, drive and envelope; then a DC blocker, the end
// fade and normalisation of both channels to a shared peak of 0.92. The left channel is returned
// and the right is written into the out parameter.
struct ReferenceBass
{
    // Two pi, the length of one phase cycle.
    static constexpr double tau = 6.283185307179586;

    // Maps the fractional part of x / tau linearly onto -1 to 1, so x = pi gives 0 and the wave
    // rises across each cycle.
    static float sawOf (double x) { return (float) (2.0 * (x / tau - std::floor (x / tau)) - 1.0); }
    // Fractional part 0 gives 4 x 0.5 - 1 = 1, and a half cycle (x = pi) gives -1.
    static float triOf (double x) { return (float) (4.0 * std::abs ((x / tau - std::floor (x / tau)) - 0.5) - 1.0); }

    // The stages are checked in order, so when the decay reaches past the start of the release the
    // decay branch is taken first, and the release only applies after attack plus decay.
    static float envelope (double t, double at, double dec, double sus, double rel, double len)
    {
        if (t < at)
            return (float) std::min (1.0, std::max (0.0, t / at));
        if (t < at + dec)
            return (float) (1.0 - (t - at) / dec * (1.0 - sus));
        if (t < len - rel)
            return (float) sus;
        return (float) (sus * std::min (1.0, std::max (0.0, (len - t) / rel)));
    }

    static std::vector<float> render (const SoundRenderSpec& spec, double sr, std::vector<float>& right)
    {
        // The seed goes through uint32 before int64, so a negative seed such as -7 seeds the
        // generator with 4294967289.
        juce::Random rng ((juce::int64) (juce::uint32) spec.seed);
        const double v = std::min (100, std::max (0, spec.variety));
        // Each nextDouble advances the generator, so the reference must make exactly the draws the
        // generator makes, in the same order, for every later value to match.
        const double r1 = rng.nextDouble(), r2 = rng.nextDouble(), r3 = rng.nextDouble(), r4 = rng.nextDouble();
        // With variety 100 the spread is ten times the bracket: r1 = 0 gives 1 - 6 = -5, clamped
        // to 0.05, and r1 near 1 gives about 8.5; with variety 0 all three factors are exactly 1.
        const double A = std::max (0.05, 1.0 + v / 10.0 * (1.35 * r1 - 0.6));
        const double D = std::max (0.05, 1.0 + v / 10.0 * (2.0 * r2 - 0.8));
        const double B = std::max (0.05, 1.0 + v / 10.0 * (0.85 * r3 - 0.4));
        // The detune spans plus or minus 30 cents at variety 100 and is 0 at variety 0.
        const double cents = (r4 - 0.5) * 60.0 * v / 100.0;
        // Starting phases lie in 0 to tau; the LFO's phase is drawn between the oscillator phases,
        // and that order is part of what is matched.
        double p1 = tau * rng.nextDouble(), p2 = tau * rng.nextDouble(), p3 = tau * rng.nextDouble(), p4 = tau * rng.nextDouble();
        double lfoPhase = tau * rng.nextDouble();
        double p5 = tau * rng.nextDouble(), p6 = tau * rng.nextDouble();
        (void) rng.nextDouble(); // drift: the bass does not use it

        const double g = spec.variation * A;
        const double w1 = D * (0.0015 + 0.001 * g);
        // MIDI note to Hz with A at note 69 = 440 Hz, then the detune; root 69 with no detune
        // gives exactly 440.
        const double f0 = 440.0 * std::pow (2.0, (spec.rootNote - 69) / 12.0) * std::pow (2.0, cents / 1200.0);
        // Both lengths are scaled by the same factor B, with floors of 40 ms for the release and 1
        // ms for the attack.
        const double rel = std::max (0.04, B * spec.releaseSeconds);
        const double att = std::max (0.001, B * spec.attackSeconds);

        // One-pole coefficient 1 - exp(-tau fc / sr), with the cutoff held between 20 Hz and 0.45
        // of the rate; at 44100 Hz the ceiling is 19845 Hz.
        auto coeff = [sr] (double fc) { return (float) (1.0 - std::exp (-tau * std::min (std::max (fc, 20.0), 0.45 * sr) / sr)); };
        const float a1 = coeff ((240.0 + 110.0 * g) * A), a2 = coeff ((250.0 + 115.0 * g) * A);
        float y1 = 0.0f, y2 = 0.0f;

        // nearbyint rounds halves to even under the default rounding mode; 0.6 s gives 26460
        // samples at 44100 Hz and 28800 at 48000.
        const int n = (int) std::nearbyint (sr * spec.lengthSeconds);
        std::vector<float> left ((size_t) n);
        right.assign ((size_t) n, 0.0f);

        // fmod keeps each phase inside 0 to tau however many cycles pass.
        auto step = [&] (double& p, double f) { p = std::fmod (p + tau * f / sr, tau); };

        for (int i = 0; i < n; ++i)
        {
            const double t = i / sr;
            // The left pitch only rises, by up to w1, following the LFO, while the right stays
            // detuned below the root by 0.8 w1.
            const double fL = f0 * (1.0 + w1 * (0.5 + 0.5 * std::sin (lfoPhase)));
            const double fR = f0 * (1.0 - 0.8 * w1);
            const double xL = 0.68 * sawOf (p1) + 0.24 * std::sin (p5) + 0.08 * triOf (p3);
            const double xR = 0.68 * sawOf (p2) + 0.24 * std::sin (p6) + 0.08 * triOf (p4);
            // The one-pole low-passes run in float, as the generator's do, so rounding matches.
            y1 = y1 + a1 * ((float) xL - y1);
            y2 = y2 + a2 * ((float) xR - y2);
            const float drive = 1.8f + 0.25f * (float) g;
            // Decay lengthens with g, and sustain is fixed at 0.62.
            const float e = envelope (t, att, 0.22 + 0.04 * g, 0.62, rel, spec.lengthSeconds);
            // The envelope scales the tanh-saturated, driven filter output, so the envelope itself
            // is never clipped.
            left[(size_t) i] = e * std::tanh (drive * y1);
            right[(size_t) i] = e * std::tanh (drive * y2);
            // Phases advance after the sample is made, so sample 0 uses the drawn starting phases.
            step (p1, fL);
            step (p2, fR);
            step (p3, fL / 2);
            step (p4, fR / 2);
            step (p5, f0 / 2);
            step (p6, f0 / 2);
            lfoPhase += tau * (0.15 + 0.05 * g) / sr;
            if (lfoPhase >= tau)
                lfoPhase -= tau;
        }

        // A DC blocker, y = x - previous x + 0.995 x previous y, with its state reset for each
        // channel.
        for (auto* ch : { &left, &right })
        {
            float xp = 0.0f, yp = 0.0f;
            for (auto& x : *ch)
            {
                const float y = x - xp + 0.995f * yp;
                xp = x;
                yp = y;
                x = y;
            }
        }

        // The last 10 ms fall to silence along a half cosine, the last sample being 0.
        const int fade = std::min (n / 4, (int) std::lround (0.01 * sr));
        for (auto* ch : { &left, &right })
            for (int k = 0; k < fade; ++k)
                (*ch)[(size_t) (n - 1 - k)] = (float) ((*ch)[(size_t) (n - 1 - k)] * 0.5 * (1.0 - std::cos (tau / 2 * k / fade)));

        // One peak over both channels scales them alike, keeping their balance.
        float peak = 0.0f;
        for (auto* ch : { &left, &right })
            for (auto x : *ch)
                peak = std::max (peak, std::abs (x));

        for (auto* ch : { &left, &right })
            for (auto& x : *ch)
                x = (float) (x * (0.92 / peak));

        return left;
    }
};
} // namespace

TEST (ProceduralSoundGeneratorTest, BassVoiceMatchesAnIndependentReferenceSampleForSample)
{
    struct Case
    {
        int seed, variety, variation, root;
        double sr;
    };

    // The cases cover a negative seed, variety 0 and variety 100, two rates and several roots.
    const Case cases[] = { { 4242, 37, 3, 41, 44100.0 }, { -7, 0, 1, 36, 48000.0 }, { 99, 100, 5, 20, 44100.0 } };

    for (const auto& c : cases)
    {
        SoundRenderSpec spec;
        spec.soundType = 0;
        spec.seed = c.seed;
        spec.variety = c.variety;
        spec.variation = c.variation;
        spec.rootNote = c.root;
        spec.attackSeconds = 0.004;
        spec.releaseSeconds = 0.18;
        spec.lengthSeconds = 0.6;

        std::vector<float> right;
        const auto left = ReferenceBass::render (spec, c.sr, right);
        const auto buffer = ProceduralSoundGenerator (c.sr).renderSound (spec);
        // Lengths must agree before samples are compared, or the indexing below would run past the
        // reference.
        ASSERT_EQ ((size_t) buffer.getNumSamples(), left.size());

        int mismatches = 0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Any sample further than 1e-6 from the reference counts as a mismatch, on both
            // channels.
            mismatches += std::abs (buffer.getSample (0, i) - left[(size_t) i]) > 1e-6f ? 1 : 0;
            mismatches += std::abs (buffer.getSample (1, i) - right[(size_t) i]) > 1e-6f ? 1 : 0;
        }

        EXPECT_EQ (mismatches, 0) << "seed " << c.seed;
    }
}

TEST (ProceduralSoundGeneratorTest, PitchOnlyMovesTonalVoices)
{
    // The shaker is pure noise: the note must not change it. A tonal voice must follow it.
    const ProceduralSoundGenerator gen (44100.0);

    for (int type : { 17, 1 })
    {
        auto low = shortSpec (type, 0, 321);
        low.rootNote = 0;
        auto high = low;
        high.rootNote = 127;
        // The renders at notes 0 and 127 must be identical for the shaker (type 17) and must
        // differ for type 1.
        EXPECT_EQ (identical (gen.renderSound (low), gen.renderSound (high)), type == 17) << "type " << type;
    }
}
