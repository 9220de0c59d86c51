// The per-sample instrument voices of ProceduralSoundGenerator: the random
// character of one rendering, then one stereo voice per sound type.

#include "audio/ProceduralSoundDsp.h"
#include "audio/ProceduralSoundGenerator.h"

#include <vector>

namespace tovrin::audio
{

using dsp::saw;
using dsp::sq;
using dsp::tri;
using dsp::twoPi;

namespace
{
    /** Working state of one rendering, shared by every voice. */
    struct VoiceState
    {
        // Default sample rate only; renderVoice overwrites it with the generator's sampleRate
        // before any voice runs.
        double sr = 44100.0;
        // Per-rendering character, all set in renderVoice before the switch: f0 is the pitch in
        // Hz, A scales filter cutoffs, g is spec.variation times A, w1 and w2 are small detune
        // widths, and drift is a random offset in [-0.00685, 0.00685).
        double f0 = 440.0, A = 1.0, g = 1.0, w1 = 0.0, w2 = 0.0, drift = 0.0;
        float gf = 1.0f; // g for the drive factors, which are formed in single precision
        // Envelope timing handed to envelopeAt by env(); renderVoice replaces these with the
        // spec's values, with attack and release scaled by B and given floors.
        double attack = 0.01, release = 0.25, length = 2.0;
        // Slots 1..6 are used as three left/right pairs: odd indices drive the left channel and
        // even indices the right, so (1,2), (3,4) and (5,6) always move together.
        double ph[7] {}; // ph[1]..ph[6]
        // Shared slow modulation phase; run() adds one step after each sample and wraps it back
        // below twoPi.
        double lfoPhase = 0.0;
        // Slots 1 and 2 usually filter the left and right tone; slots 3 and 4 are a second filter
        // per side, mostly used as a low pass subtracted from noise to leave its high part.
        dsp::OnePole lp[5]; // lp[1]..lp[4]
        // Not owned; renderVoice points it at the caller's Random, which must outlive the
        // rendering because noise() uses it on every call.
        juce::Random* random = nullptr;

        // Voices pass only decay and sustain; attack, release and length come from this
        // rendering's state.
        float env (double t, double decay, double sustain) const noexcept
        {
            return ProceduralSoundGenerator::envelopeAt (t, attack, decay, sustain, release, length);
        }

        // Maps nextFloat's [0, 1) onto [-1, 1); each call consumes one random draw, so calling
        // order changes the sound.
        float noise() noexcept { return 2.0f * random->nextFloat() - 1.0f; }
        // Moves the phase in slot index on by one sample at frequency f, using this rendering's
        // sample rate.
        void adv (int index, double f) noexcept { dsp::advance (ph[index], f, sr); }
        // Sets the coefficient of filter slot index for cutoff fc; some voices call this every
        // sample to sweep the filter.
        void cutoff (int index, double fc) noexcept { lp[index].a = dsp::onePoleCoefficient (fc, sr); }
        // lfo2 runs at a third of the LFO rate and is offset by 5 times drift, so each rendering
        // gets its own slow wander.
        double lfo() const noexcept { return std::sin (lfoPhase); }
        double lfo2() const noexcept { return std::sin (0.33 * lfoPhase + 5.0 * drift); }
    };

    /** Runs a voice once per sample; the voice writes left and right and moves its phases. */
    template <typename Voice>
    void run (VoiceState& s, juce::AudioBuffer<float>& buffer, Voice&& voice)
    {
        // Needs a buffer with at least two channels: channel 0 takes the left voice output and
        // channel 1 the right.
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        const int numSamples = buffer.getNumSamples();
        // The LFO runs at 0.15 + 0.05 g Hz; with g = 1 that is 0.2 Hz, a step of about 2.85e-5
        // radians per sample at 44100 Hz.
        const double lfoStep = twoPi * (0.15 + 0.05 * s.g) / s.sr;

        for (int n = 0; n < numSamples; ++n)
        {
            // Time in seconds from the start of the buffer, e.g. sample 22050 at 44100 Hz gives t
            // = 0.5; envelopes and decays are computed from it, not from any internal counter.
            const double t = n / s.sr;
            double l = 0.0, r = 0.0;
            // Both outputs start at zero, so a voice that writes nothing leaves silence.
            voice (t, l, r);
            // The voice works in double; samples are narrowed to float only when stored.
            left[n] = (float) l;
            right[n] = (float) r;

            // The LFO moves after the voice, so sample n sees the phase from before this step; a
            // single subtraction keeps it in range because the step is far below twoPi.
            s.lfoPhase += lfoStep;
            if (s.lfoPhase >= twoPi)
                s.lfoPhase -= twoPi;
        }
    }

    // Narrows its argument to float before std::tanh, so the voices can hand it double or float
    // products alike and always get a single-precision result.
    inline float tanhf (double x) noexcept
    {
        return std::tanh ((float) x);
    }

    /** Drums: higher notes get less body and more noise. */
    struct DrumGains
    {
        // kb scales the pitched body and kn the noise burst.
        float kb, kn;
    };

    DrumGains drumGains (double f0) noexcept
    {
        // c rises linearly from 0 at 40 Hz to 1 at 260 Hz and is clamped outside that range; for
        // f0 = 150 Hz, c = 0.5, so kb = 0.54 and kn = 1.9.
        const double c = juce::jlimit (0.0, 1.0, (f0 - 40.0) / 220.0);
        return { (float) (1.0 - 0.92 * c), (float) (1.0 + 1.8 * c) };
    }

    // Formant frequencies of the five vowels of the choir voice.
    constexpr double vowelFormants[5][3] = {
        { 800.0, 1150.0, 2900.0 },
        { 530.0, 1840.0, 2480.0 },
        { 400.0, 2000.0, 2550.0 },
        { 570.0, 840.0, 2410.0 },
        { 350.0, 800.0, 2300.0 },
    };
} // namespace

// Builds one rendering's random character, works out the pitch and envelope times, then runs the
// voice chosen by spec.soundType into buffer. The order of random draws is fixed: four character
// values, seven start phases, drift, then any voice-specific draws, so reordering them changes
// every sound for the same seed.
void ProceduralSoundGenerator::renderVoice (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer,
                                            juce::Random& random, double& f0Out) const
{
    VoiceState s;
    s.sr = sampleRate;
    s.random = &random;

    // variety is clamped to 0..100, so v / 10 below runs from 0 to 10; with v = 0, A, D and B all
    // come out as exactly 1.
    const double v = juce::jlimit (0, 100, spec.variety);
    const double r1 = random.nextDouble();
    const double r2 = random.nextDouble();
    const double r3 = random.nextDouble();
    const double r4 = random.nextDouble();
    // Example: v = 20, r1 = 0.5 gives A = 1 + 2 * 0.075 = 1.15; at v = 100 the raw range is -5 to
    // 8.5, and the floor of 0.05 keeps A positive.
    s.A = juce::jmax (0.05, 1.0 + (v / 10.0) * (1.35 * r1 - 0.6));
    // D only scales the detune widths w1 and w2 below.
    const double D = juce::jmax (0.05, 1.0 + (v / 10.0) * (2.0 * r2 - 0.8));
    // B only scales the attack and release times.
    const double B = juce::jmax (0.05, 1.0 + (v / 10.0) * (0.85 * r3 - 0.4));
    // Pitch offset in cents, up to plus or minus 30 * v / 100; v = 100 with r4 = 0 gives -30
    // cents.
    const double cents = (r4 - 0.5) * 60.0 * v / 100.0;

    // Random start phases stop two renderings from beginning on the same waveform point; the LFO
    // phase is drawn between ph[4] and ph[5], and that order is part of the fixed draw sequence.
    s.ph[1] = twoPi * random.nextDouble();
    s.ph[2] = twoPi * random.nextDouble();
    s.ph[3] = twoPi * random.nextDouble();
    s.ph[4] = twoPi * random.nextDouble();
    s.lfoPhase = twoPi * random.nextDouble();
    s.ph[5] = twoPi * random.nextDouble();
    s.ph[6] = twoPi * random.nextDouble();
    s.drift = (random.nextDouble() - 0.5) * 0.0137;

    const double A = s.A;
    // Multiplying by A makes the voices' variation terms follow the random character as well as
    // the spec.
    const double g = spec.variation * A;
    s.g = g;
    s.gf = (float) g;
    // With D = 1 and g = 1, w1 = 0.0025 and w2 = 0.0027, i.e. detune of a few tenths of a percent.
    s.w1 = D * (0.0015 + 0.001 * g);
    s.w2 = D * (0.002 + 0.0007 * g);

    // MIDI note to Hz with 69 = 440 Hz (57 gives 220 Hz), then the cents offset; -30 cents turns
    // 440 Hz into about 432.5 Hz.
    const double f0 = 440.0 * std::pow (2.0, (spec.rootNote - 69) / 12.0) * std::pow (2.0, cents / 1200.0);
    s.f0 = f0;
    // Reported before the switch, so the caller gets the pitch even when the voice is silent.
    f0Out = f0;

    // Release is at least 0.04 s and attack at least 0.001 s, whatever B and the spec give.
    s.release = juce::jmax (0.04, B * spec.releaseSeconds);
    s.attack = juce::jmax (0.001, B * spec.attackSeconds);
    s.length = spec.lengthSeconds;

    // Plain local copies and references so the per-sample lambdas below can read them without
    // going through s.
    const double sr = sampleRate;
    const double w1 = s.w1, w2 = s.w2, drift = s.drift;
    const float gf = s.gf;
    auto& ph = s.ph;
    auto& lp = s.lp;

    // Each case sets its filter cutoffs, then hands run() a lambda that computes one stereo sample
    // and advances its own phases; filter and phase state persists across samples in s.
    switch (spec.soundType)
    {
        // Sawtooth with a sine and a triangle from half-rate phases, low-passed per side near 240
        // to 365 Hz times A, then saturated.
        case 0: // bass
            s.cutoff (1, (240.0 + 110.0 * g) * A);
            s.cutoff (2, (250.0 + 115.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Only the left pitch follows the LFO, rising from f0 up to f0 * (1 + w1); the
                // right sits fixed just below f0, so the two sides beat slowly.
                const double fL = f0 * (1.0 + w1 * (0.5 + 0.5 * s.lfo()));
                const double fR = f0 * (1.0 - 0.8 * w1);
                const double xL = 0.68 * saw (ph[1]) + 0.24 * std::sin (ph[5]) + 0.08 * tri (ph[3]);
                const double xR = 0.68 * saw (ph[2]) + 0.24 * std::sin (ph[6]) + 0.08 * tri (ph[4]);
                // Drive is built in single precision from gf, then multiplies the filter output
                // inside tanhf.
                const float drive = 1.8f + 0.25f * gf;
                const float e = s.env (t, 0.22 + 0.04 * g, 0.62);
                l = e * tanhf (drive * lp[1].process (xL));
                r = e * tanhf (drive * lp[2].process (xR));
                // Phases move after the sample is formed, so the first sample uses the random
                // start phases.
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, fL / 2.0);
                s.adv (4, fR / 2.0);
                s.adv (5, f0 / 2.0);
                s.adv (6, f0 / 2.0);
            });
            break;

        // Two sawtooths phase-modulated by oscillators near twice the pitch, mixed with a square
        // and a triangle read from scaled copies of the main phase.
        case 1: // synth
            s.cutoff (1, (2400.0 + 600.0 * g) * A);
            s.cutoff (2, (2500.0 + 650.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + w2);
                const double fR = f0 * (1.0 - w2);
                // Phase modulation depth in radians, 0.15 at g = 0; the left adds it and the right
                // subtracts it, widening the stereo image.
                const double m = (0.15 + 0.05 * g) * std::sin (ph[3]);
                const double xL = 0.52 * saw (ph[1] + m) + 0.32 * sq ((0.5 + 0.02 * g) * ph[1]) + 0.16 * tri ((1.0 + 0.03 * g) * ph[1]);
                const double xR = 0.52 * saw (ph[2] - m) + 0.32 * sq ((0.5 + 0.02 * g) * ph[2]) + 0.16 * tri ((1.0 + 0.03 * g) * ph[2]);
                const float e = s.env (t, 0.32 + 0.04 * g, 0.72);
                l = e * tanhf (lp[1].process (xL));
                r = e * tanhf (lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                // Modulators run at 1.995 and 2.005 times the side's pitch, so the modulation
                // drifts slowly against the carrier.
                s.adv (3, 1.995 * fL);
                s.adv (4, 2.005 * fR);
            });
            break;

        // FM pluck: a sine carrier modulated at about twice the pitch, plus a triangle, then a
        // band between two low passes.
        case 2: // pluck
            s.cutoff (1, 4200.0 * A);
            s.cutoff (2, 4200.0 * A);
            s.cutoff (3, (250.0 + 60.0 * g) * A);
            s.cutoff (4, (260.0 + 65.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + 0.6 * w2);
                const double fR = f0 * (1.0 - 0.6 * w2);
                // Modulation index decays from 2.8 + 0.9 g; at g = 0 it is 2.8 at t = 0 and about
                // 0.38 at t = 0.5 s, so the tone starts bright and turns pure.
                const double I = (2.8 + 0.9 * g) * std::exp (-(4.0 + g) * t);
                const double xL = 0.42 * tri (2.0 * ph[1]) + 0.58 * std::sin (ph[1] + I * std::sin (ph[3]));
                const double xR = 0.42 * tri (2.0 * ph[2]) + 0.58 * std::sin (ph[2] + I * std::sin (ph[4]));
                const float yL = lp[1].process (xL);
                const float zL = lp[3].process (yL);
                const float yR = lp[2].process (xR);
                const float zR = lp[4].process (yR);
                const float e = s.env (t, 0.02, 0.42);
                // Subtracting the second low pass (about 250 Hz) from the first (4200 Hz times A)
                // keeps only the band between them before saturation.
                l = e * tanhf (2.6 * (yL - zL));
                r = e * tanhf (2.6 * (yR - zR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, (2.0 + 0.1 * g) * fL);
                s.adv (4, (2.0 + 0.1 * g) * fR);
            });
            break;

        // Two slightly offset sawtooths per side with a triangle and a quarter-rate sine, slow
        // pitch wobble and opposing tremolo.
        case 3: // pad
        {
            s.cutoff (1, (1200.0 + 350.0 * g) * A);
            s.cutoff (2, (1250.0 + 380.0 * g) * A);
            // Phase offset in radians of the second sawtooth; the right side uses 1.1 times it so
            // the sides differ.
            const double spread = 0.14 + 0.03 * g;
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double phi = s.lfoPhase;
                const double lfo = s.lfo();
                const double fL = f0 * (1.0 + 0.005 * std::sin (0.3 * phi));
                const double fR = f0 * (0.997 - 0.004 * std::sin (0.28 * phi));
                // Tremolo keeps the level between 0.82 and 0.98 and runs opposite on the two
                // sides.
                const double xL = (0.45 * saw (ph[1]) + 0.3 * saw (ph[1] + spread) + 0.15 * tri (0.5 * ph[1]) + 0.1 * std::sin (ph[5])) * (0.9 + 0.08 * lfo);
                const double xR = (0.45 * saw (ph[2]) + 0.3 * saw (ph[2] + 1.1 * spread) + 0.15 * tri (0.5 * ph[2]) + 0.1 * std::sin (ph[6])) * (0.9 - 0.08 * lfo);
                const float e = s.env (t, 0.08, 0.72);
                l = e * tanhf (1.2 * lp[1].process (xL));
                r = e * tanhf (1.2 * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (5, fL / 4.0);
                s.adv (6, fR / 4.0);
            });
            break;
        }

        // Unfiltered pulse waves with LFO-swept duty plus a square an octave below; no saturation.
        case 4: // chiptune
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Duty swings between 0.25 and 0.75 at half the LFO rate.
                const double duty = 0.5 + 0.25 * std::sin (0.5 * s.lfoPhase);
                // Reads p / twoPi as the position within one cycle and gives +1 for the first duty
                // fraction of it, -1 after.
                auto pulse = [duty] (double p) { return p / twoPi < duty ? 1.0 : -1.0; };
                const double fL = f0 * (1.0 + 0.3 * w1);
                const double fR = f0 * (1.0 - 0.3 * w1);
                const double xL = 0.75 * pulse (ph[1]) + 0.25 * sq (ph[5]);
                const double xR = 0.75 * pulse (ph[2]) + 0.25 * sq (ph[6]);
                const float e = s.env (t, 0.05 + 0.01 * g, 0.65);
                l = e * xL;
                r = e * xR;
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (5, fL / 2.0);
                s.adv (6, fR / 2.0);
            });
            break;

        // FM bell: sine carrier with modulator at 1.5 + 0.25 g times the pitch, plus second and
        // slightly stretched third partials, saturated before the low pass.
        case 5: // bell
            s.cutoff (1, 7200.0 * A);
            s.cutoff (2, 7400.0 * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + 0.0025 * g);
                const double fR = f0 * (1.0 - 0.002 * g);
                // At g = 0 the index is 9 at the strike and about 0.74 after one second, so the
                // clang fades into a plain tone.
                const double I = (9.0 + 2.5 * g) * std::exp (-(2.5 + 0.8 * g) * t);
                const double xL = tanhf (1.8 * (std::sin (ph[1] + I * std::sin (ph[3])) + 0.28 * std::sin (2.0 * ph[1]) + 0.12 * std::sin (3.01 * ph[1])));
                const double xR = tanhf (1.8 * (std::sin (ph[2] + I * std::sin (ph[4])) + 0.28 * std::sin (2.0 * ph[2]) + 0.12 * std::sin (3.01 * ph[2])));
                const float e = s.env (t, 0.02, 0.22);
                l = e * lp[1].process (xL);
                r = e * lp[2].process (xR);
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, (1.5 + 0.25 * g) * fL);
                s.adv (4, (1.5 + 0.25 * g) * fR);
            });
            break;

        // Sawtooth, triangle and half-rate sine with slow, rendering-specific pitch wander; no
        // saturation after the filter.
        case 6: // analog
            s.cutoff (1, (1600.0 + 260.0 * g) * A);
            s.cutoff (2, (1650.0 + 280.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Wander from lfo2 plus drift, applied with opposite sign on each side so the
                // sides move apart and together.
                const double d = 0.003 * std::sin (s.lfo2()) + 0.0015 * drift;
                const double fL = f0 * (1.0 + w1 + d);
                const double fR = f0 * (1.0 - w1 - d);
                // Scaling the triangle's phase by 0.999 and 1.001 offsets it slightly against the
                // sawtooth on each side.
                const double xL = 0.55 * saw (ph[1]) + 0.3 * tri (0.999 * ph[1]) + 0.15 * std::sin (ph[5]);
                const double xR = 0.55 * saw (ph[2]) + 0.3 * tri (1.001 * ph[2]) + 0.15 * std::sin (ph[6]);
                const float e = s.env (t, 0.28 + 0.05 * g, 0.7);
                l = e * lp[1].process (xL);
                r = e * lp[2].process (xR);
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (5, fL / 2.0);
                s.adv (6, fR / 2.0);
            });
            break;

        // Low sines, a quarter-rate sawtooth and a little noise, with very slow wander and a long
        // decay and high sustain.
        case 7: // drone
            s.cutoff (1, (900.0 + 220.0 * g) * A);
            s.cutoff (2, (950.0 + 240.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double u = 0.004 * std::sin (0.7 * s.lfo2()) + 0.002 * drift;
                const double fL = f0 * (1.0 + u);
                const double fR = f0 * (0.997 - u);
                const float nL = s.noise();
                const float nR = s.noise();
                // The half-rate sine is shifted by +0.4 rad on the left and -0.4 on the right, so
                // the sides differ from the first sample.
                const float xL = (float) (0.25 * std::sin (0.5 * ph[1] + 0.4)) + (float) (0.45 * std::sin (ph[1])) + 0.2f * saw (0.25 * ph[1]) + 0.1f * nL;
                const float xR = (float) (0.25 * std::sin (0.5 * ph[2] - 0.4)) + (float) (0.45 * std::sin (ph[2])) + 0.2f * saw (0.25 * ph[2]) + 0.1f * nR;
                const float e = s.env (t, 0.55, 0.8);
                l = e * tanhf (1.1 * lp[1].process (xL));
                r = e * tanhf (1.1 * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        // Three sawtooths per side with wide detune; e2 is 2.2 times w1, e.g. 0.0055 when w1 =
        // 0.0025.
        case 8: // 80s
        {
            s.cutoff (1, (3200.0 + 500.0 * g) * A);
            s.cutoff (2, (3300.0 + 520.0 * g) * A);
            const double e2 = 2.2 * w1;
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + e2);
                const double fR = f0 * (1.0 - e2);
                // The third sawtooth reads ph[3] at exactly f0 on the left and ph[4] at f0 * (1 -
                // 2 e2) on the right, about 0.989 f0 in the example above.
                const double xL = 0.4 * saw (ph[1]) + 0.32 * saw (ph[1] + 0.008) + 0.28 * saw (ph[3]);
                const double xR = 0.4 * saw (ph[2]) + 0.32 * saw (ph[2] - 0.008) + 0.28 * saw (ph[4]);
                const float e = s.env (t, 0.18 + 0.03 * g, 0.68);
                l = e * tanhf (1.3 * lp[1].process (xL));
                r = e * tanhf (1.3 * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, f0);
                s.adv (4, f0 * (1.0 - 2.0 * e2));
            });
            break;
        }

        // Square and sawtooth with slightly scaled phases, bright filter and the strongest drive
        // of the tonal voices.
        case 9: // modern
            s.cutoff (1, (5200.0 + 700.0 * g) * A);
            s.cutoff (2, (5300.0 + 720.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + 1.4 * w2);
                const double fR = f0 * (1.0 - 1.4 * w2);
                const double xL = 0.5 * sq (1.003 * ph[1]) + 0.5 * saw (ph[1]);
                const double xR = 0.5 * sq (0.997 * ph[2]) + 0.5 * saw (ph[2]);
                const float drive = 2.2f + 0.3f * gf;
                const float e = s.env (t, 0.06 + 0.02 * g, 0.6);
                l = e * tanhf (drive * lp[1].process (xL));
                r = e * tanhf (drive * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        // Karplus-Strong string: a delay line of M random samples is read in a loop, and each read
        // slot is replaced by the damped average of itself and its neighbour, so high partials die
        // first. There is no envelope; attack and release are ignored and the note decays only
        // through the 0.996 factor.
        case 10: // guitar: a plucked string that decays by itself
        {
            // The line length sets the pitch: at 44100 Hz and f0 = 220 Hz, 200.45 rounds to 200,
            // giving about 220.5 Hz; the floor of 2 keeps the modulo below valid for very high
            // notes.
            const int M = juce::jmax (2, dsp::roundHalfEvenCount (sr / f0));
            std::vector<float> lineL ((size_t) M), lineR ((size_t) M);

            // The fill draws come after renderVoice's own draws, left line first, so each pluck
            // has its own starting spectrum.
            for (auto& x : lineL)
                x = (float) (0.9 * (2.0 * random.nextFloat() - 1.0));
            for (auto& x : lineR)
                x = (float) (0.9 * (2.0 * random.nextFloat() - 1.0));

            // Read position shared by both lines across samples; it wraps through next.
            int index = 0;
            run (s, buffer, [&] (double t, double& l, double& r) {
                const int next = (index + 1) % M;
                const float a = lineL[(size_t) index];
                // The sample just read is output as a while the slot is overwritten for the next
                // pass round the loop.
                lineL[(size_t) index] = (float) (0.996 * 0.5 * (a + lineL[(size_t) next]));
                const float b = lineR[(size_t) index];
                lineR[(size_t) index] = (float) (0.996 * 0.5 * (b + lineR[(size_t) next]));
                index = next;
                // One noise value serves both sides as a pick click that fades with exp(-18 t),
                // about 0.17 of full after 0.1 s.
                const double pick = s.noise() * std::exp (-18.0 * t) * 0.12;
                l = tanhf (1.6 * (a + pick));
                r = tanhf (1.6 * (b + pick));
            });
            break;
        }

        // Sine with a quiet octave plus high-passed breath noise, with gentle vibrato.
        case 11: // flute
            s.cutoff (3, (900.0 + 150.0 * g) * A);
            s.cutoff (4, (920.0 + 160.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Vibrato of 0.4 percent at 1.2 times the LFO rate; the right side uses 98 percent
                // of it.
                const double vib = 0.004 * std::sin (1.2 * s.lfoPhase);
                const double fL = f0 * (1.0 + vib);
                const double fR = f0 * (1.0 + 0.98 * vib);
                const float nL = s.noise();
                // Noise minus its own low pass keeps only the part above about 900 Hz times A.
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                const float e = s.env (t, 0.1 + 0.02 * g, 0.75);
                l = e * (0.85 * std::sin (ph[1]) + 0.1 * std::sin (2.0 * ph[1]) + 0.12 * hpL);
                r = e * (0.85 * std::sin (ph[2]) + 0.1 * std::sin (2.0 * ph[2]) + 0.12 * hpR);
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        // Three sine partials at 1, 2.4 and 4.07 times the pitch, each with its own exponential
        // decay.
        case 12: // kalimba
            s.cutoff (1, (3400.0 + 300.0 * g) * A);
            s.cutoff (2, (3500.0 + 320.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + 0.3 * w1);
                const double fR = f0 * (1.0 - 0.3 * w1);
                // At g = 0 and t = 0.5 s the partials sit at about 0.33, 0.03 and 0.0025, so the
                // upper ones vanish quickly.
                const double eA = std::exp (-(2.2 + 0.3 * g) * t);
                const double eB = std::exp (-(7.0 + 0.6 * g) * t);
                const double eC = std::exp (-(12.0 + 0.8 * g) * t);
                const double xL = eA * std::sin (ph[1]) + 0.5 * eB * std::sin (ph[3]) + 0.28 * eC * std::sin (ph[5]);
                const double xR = eA * std::sin (ph[2]) + 0.5 * eB * std::sin (ph[4]) + 0.28 * eC * std::sin (ph[6]);
                // Sustain is 1, so the envelope only shapes attack and release; the decay comes
                // from eA, eB and eC.
                const float e = s.env (t, 0.02, 1.0);
                l = 1.4 * lp[1].process (xL) * e;
                r = 1.4 * lp[2].process (xR) * e;
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, 2.4 * fL);
                s.adv (4, 2.4 * fR);
                s.adv (5, 4.07 * fL);
                s.adv (6, 4.07 * fR);
            });
            break;

        // Choir: sawtooths through three parallel resonant band passes tuned to one vowel, with
        // vibrato and a little noise.
        case 13: // choir: a sawtooth through three vowel formants
        {
            // The vowel is drawn after every other draw of the rendering, picking one of the five
            // rows of vowelFormants.
            const int vowel = random.nextInt (5);
            // Scales all formant frequencies with A: A = 1 gives about 0.98, A = 1.75 gives 1.15.
            const double shift = 0.85 + 0.3 * (A - 0.4) / 1.35;
            constexpr double damping[3] = { 0.22, 0.2, 0.28 };
            double c[3];

            // Coefficient in the 2 sin(pi f / sr) form; for 800 Hz at 44100 Hz and shift 1 the
            // input is about 0.114.
            for (int j = 0; j < 3; ++j)
                c[j] = dsp::stableSvfCoefficient (2.0 * std::sin (dsp::pi * shift * vowelFormants[vowel][j] / sr), damping[j]);

            // Separate band and low states per side and per formant, all starting at rest.
            double bL[3] {}, lL[3] {}, bR[3] {}, lR[3] {};

            // Each formant updates its band state first, then its low state from the new band
            // value; only the band outputs are summed, weighted 1, 0.75 and 0.45.
            auto formants = [&] (double x, double* b, double* lo) {
                for (int j = 0; j < 3; ++j)
                {
                    b[j] = b[j] + c[j] * (x - lo[j] - damping[j] * b[j]);
                    lo[j] = lo[j] + c[j] * b[j];
                }
                return 2.4 * (b[0] + 0.75 * b[1] + 0.45 * b[2]);
            };

            run (s, buffer, [&] (double t, double& l, double& r) {
                const double vib = 0.006 * std::sin (0.9 * s.lfoPhase);
                const double fL = f0 * (1.0 + 0.4 * w1 + vib);
                const double fR = f0 * (1.0 - 0.4 * w1 - vib);
                const float xL = (float) (0.8 * saw (ph[1]) + 0.2 * saw (ph[1] + 0.01));
                const float xR = (float) (0.8 * saw (ph[2]) + 0.2 * saw (ph[2] - 0.01));
                // Draws straight from the Random, two per sample, for a faint breath added inside
                // the tanh.
                const float qL = random.nextFloat();
                const float qR = random.nextFloat();
                const float e = s.env (t, 0.34 + 0.04 * g, 0.72);
                // The envelope multiplies before the tanh, so it sets drive as well as level.
                l = std::tanh (e * (float) (formants (xL, bL, lL) + 0.02 * (2.0 * qL - 1.0)));
                r = std::tanh (e * (float) (formants (xR, bR, lR) + 0.02 * (2.0 * qR - 1.0)));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;
        }

        // Triangle, sawtooth and half-rate sine with faster wander than the analog voice, then
        // moderate drive.
        case 14: // vintage
            s.cutoff (1, (1400.0 + 220.0 * g) * A);
            s.cutoff (2, (1450.0 + 240.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Wander from lfo2 at 1.3 times its rate plus drift, mirrored between the sides
                // like w1.
                const double u = 0.006 * std::sin (1.3 * s.lfo2()) + 0.003 * drift;
                const double fL = f0 * (1.0 + w1 + u);
                const double fR = f0 * (1.0 - w1 - u);
                const double xL = 0.3 * tri (1.003 * ph[1]) + 0.5 * saw (ph[1]) + 0.2 * std::sin (ph[5]);
                const double xR = 0.3 * tri (0.997 * ph[2]) + 0.5 * saw (ph[2]) + 0.2 * std::sin (ph[6]);
                const float drive = 1.6f + 0.2f * gf;
                const float e = s.env (t, 0.22 + 0.03 * g, 0.68);
                l = e * tanhf (drive * lp[1].process (xL));
                r = e * tanhf (drive * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (5, fL / 2.0);
                s.adv (6, fR / 2.0);
            });
            break;

        // Drum with a pitch-dropping low body and a short high-passed noise hit, balanced by
        // drumGains for the note.
        case 15: // taiko
        {
            s.cutoff (1, (500.0 + 90.0 * g) * A);
            s.cutoff (2, (520.0 + 95.0 * g) * A);
            s.cutoff (3, 2500.0 * A);
            s.cutoff (4, 2600.0 * A);
            const auto k = drumGains (f0);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Pitch starts at 2.6 f0 on the left and falls back to f0: at g = 0 and t = 0.1 s,
                // p is about 0.25 and fL about 1.39 f0.
                const double p = std::exp (-(14.0 + 2.0 * g) * t);
                const double fL = f0 * (1.0 + 1.6 * p);
                const double fR = f0 * (1.0 + 1.55 * p);
                const float bodyL = lp[1].process (std::sin (ph[1]) + 0.3 * std::sin (0.5 * ph[1]));
                const float bodyR = lp[2].process (std::sin (ph[2]) + 0.3 * std::sin (0.5 * ph[2]));
                const float nL = s.noise();
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                // The noise hit fades with exp(-60 t), down to about 0.05 after 50 ms.
                const float h = (float) std::exp (-60.0 * t);
                const float e = s.env (t, 0.1 + 0.02 * g, 0.05);
                l = std::tanh (1.5f * (k.kn * h * 0.5f * hpL + e * bodyL * k.kb));
                r = std::tanh (1.5f * (k.kn * h * 0.5f * hpR + e * bodyR * k.kb));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;
        }

        // Sawtooth and sub sine through low passes whose cutoffs are reset every sample from p.
        case 16: // analogbass: a decaying filter envelope
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double p = std::exp (-(5.0 + 0.6 * g) * t);
                // At t = 0, g = 1 and A = 1 the left cutoff is 1700 Hz; it falls toward 300 Hz as
                // p decays.
                s.cutoff (1, (1400.0 * p + 260.0 + 40.0 * g) * A);
                s.cutoff (2, (1450.0 * p + 270.0 + 42.0 * g) * A);
                const double fL = f0 * (1.0 + 0.6 * w1);
                const double fR = f0 * (1.0 - 0.6 * w1);
                const double xL = 0.62 * saw (ph[1]) + 0.3 * std::sin (ph[5]);
                const double xR = 0.62 * saw (ph[2]) + 0.3 * std::sin (ph[6]);
                const float drive = 1.9f + 0.2f * gf;
                const float e = s.env (t, 0.14 + 0.03 * g, 0.55);
                l = e * tanhf (drive * lp[1].process (xL));
                r = e * tanhf (drive * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (5, f0 / 2.0);
                s.adv (6, f0 / 2.0);
            });
            break;

        // Noise only: each side is high-passed by subtracting filter 3 or 4 and then low-passed by
        // filter 1 or 2.
        case 17: // shaker: band-limited noise, no tone
            s.cutoff (3, (3500.0 + 400.0 * g) * A);
            s.cutoff (1, 9000.0 * A);
            s.cutoff (4, (3600.0 + 420.0 * g) * A);
            s.cutoff (2, 9200.0 * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const float nL = s.noise();
                const float yL = lp[1].process (nL - lp[3].process (nL));
                const float nR = s.noise();
                const float yR = lp[2].process (nR - lp[4].process (nR));
                // Sustain is 0, so the sound ends once the short decay runs out.
                const float e = s.env (t, 0.03 + 0.01 * g, 0.0);
                l = 2.2f * yL * e;
                r = 2.2f * yR * e;
            });
            break;

        // Drum with a pitch drop to f0, a second harmonic in the body and a noise hit above about
        // 1200 Hz times A.
        case 18: // percussion
        {
            s.cutoff (1, (1800.0 + 260.0 * g) * A);
            s.cutoff (2, (1850.0 + 280.0 * g) * A);
            s.cutoff (3, 1200.0 * A);
            s.cutoff (4, 1250.0 * A);
            const auto k = drumGains (f0);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Pitch starts 50 percent high and drops with rate 9 + 1.5 g.
                const double p = std::exp (-(9.0 + 1.5 * g) * t);
                const double fL = f0 * (1.0 + 0.5 * p);
                const double fR = f0 * (1.0 + 0.48 * p);
                const float bodyL = lp[1].process (std::sin (ph[1]) + 0.25 * std::sin (2.0 * ph[1]));
                const float bodyR = lp[2].process (std::sin (ph[2]) + 0.25 * std::sin (2.0 * ph[2]));
                const float nL = s.noise();
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                // Noise hit fades with exp(-45 t), a little slower than the taiko's.
                const float h = (float) std::exp (-45.0 * t);
                const float e = s.env (t, 0.06 + 0.015 * g, 0.02);
                l = std::tanh (1.4f * (k.kn * h * 0.6f * hpL + e * bodyL * k.kb));
                r = std::tanh (1.4f * (k.kn * h * 0.6f * hpR + e * bodyR * k.kb));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;
        }

        // Sines at the pitch, a fifth above (1.5 f0) and an octave above (2 f0) that fades in with
        // swell, while the low pass opens, plus a trace of high noise.
        case 19: // aetherpad: a slowly opening chord of fifths and octaves
            s.cutoff (3, 3000.0 * A);
            s.cutoff (4, 3100.0 * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double vib = 0.007 * std::sin (0.5 * s.lfoPhase);
                // At g = 0, swell is about 0.67 after one second, putting the left cutoff near
                // 2634 Hz times A.
                const double swell = 1.0 - std::exp (-(1.1 + 0.15 * g) * t);
                const double fL = f0 * (1.0 + 0.5 * w1 + vib);
                const double fR = f0 * (1.0 - 0.5 * w1 - vib);
                const double f3 = 1.5 * f0 * (1.0 + 0.3 * w1);
                const double f4 = 1.5 * f0 * (1.0 - 0.3 * w1);
                const double f5 = 2.0 * f0 * (1.0 + 0.6 * w1 + 1.3 * vib);
                const double f6 = 2.0 * f0 * (1.0 - 0.6 * w1 - 1.3 * vib);
                // Cutoffs are reset each sample, so the filter follows swell from about 900 Hz up
                // toward 3500 Hz.
                s.cutoff (1, (2600.0 * swell + 900.0 + 140.0 * g) * A);
                s.cutoff (2, (2650.0 * swell + 950.0 + 145.0 * g) * A);
                const float nL = s.noise();
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                const double xL = 0.28 * std::sin (ph[3]) + 0.5 * std::sin (ph[1]) + 0.16 * swell * std::sin (ph[5]);
                const double xR = 0.28 * std::sin (ph[4]) + 0.5 * std::sin (ph[2]) + 0.16 * swell * std::sin (ph[6]);
                const float e = s.env (t, 0.55 + 0.05 * g, 0.78);
                l = e * std::tanh (0.025f * hpL + 1.2f * lp[1].process (xL));
                r = e * std::tanh (0.025f * hpR + 1.2f * lp[2].process (xR));
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, f3);
                s.adv (4, f4);
                s.adv (5, f5);
                s.adv (6, f6);
            });
            break;

        // Drum with a gentle pitch drop, a fading overtone at 1.5 times the phase, and a softer
        // noise hit above about 500 Hz times A.
        case 20: // konga
        {
            s.cutoff (1, (1300.0 + 180.0 * g) * A);
            s.cutoff (2, (1350.0 + 190.0 * g) * A);
            s.cutoff (3, 500.0 * A);
            s.cutoff (4, 520.0 * A);
            const auto k = drumGains (f0);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double p = std::exp (-(6.0 + g) * t);
                const double fL = f0 * (1.0 + 0.18 * p);
                const double fR = f0 * (1.0 + 0.17 * p);
                // Overtone weight starts at 0.35 and fades with rate 3.5 + 0.4 g.
                const double q = 0.35 * std::exp (-(3.5 + 0.4 * g) * t);
                const float bodyL = lp[1].process (std::sin (ph[1]) + q * std::sin (1.5 * ph[1]));
                const float bodyR = lp[2].process (std::sin (ph[2]) + q * std::sin (1.5 * ph[2]));
                const float nL = s.noise();
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                const float h = (float) std::exp (-35.0 * t);
                // Both decay and sustain come from g here, unlike the other drums, whose sustain
                // is fixed.
                const float e = s.env (t, 0.05 + 0.015 * g, 0.16 + 0.02 * g);
                l = std::tanh (1.4f * (k.kn * h * 0.3f * hpL + e * bodyL * k.kb));
                r = std::tanh (1.4f * (k.kn * h * 0.3f * hpR + e * bodyR * k.kb));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;
        }

        // Electronic drum: a fast-falling sine body and an unfiltered noise click.
        case 21: // edrums
            s.cutoff (1, (900.0 + 120.0 * g) * A);
            s.cutoff (2, (920.0 + 125.0 * g) * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Pitch starts at 3.4 f0 on the left and decays quickly with rate 22 + 3 g.
                const double p = std::exp (-(22.0 + 3.0 * g) * t);
                const double fL = f0 * (1.0 + 2.4 * p);
                const double fR = f0 * (1.0 + 2.3 * p);
                const float qL = random.nextFloat();
                const float qR = random.nextFloat();
                // The click fades with exp(-400 t), about 0.14 after 5 ms.
                const float h = (float) std::exp (-400.0 * t);
                const float e = s.env (t, 0.002, 0.16 + 0.03 * g);
                l = std::tanh (1.6f * (0.4f * h * (2.0f * qL - 1.0f) + e * lp[1].process (std::sin (ph[1]))));
                r = std::tanh (1.6f * (0.4f * h * (2.0f * qR - 1.0f) + e * lp[2].process (std::sin (ph[2]))));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        // Sine body with a second harmonic, a pitch drop and a high-passed noise hit, detuned by
        // w1 between the sides.
        case 22: // synthwavedrums
            s.cutoff (1, (2600.0 + 320.0 * g) * A);
            s.cutoff (2, (2700.0 + 340.0 * g) * A);
            s.cutoff (3, 3800.0 * A);
            s.cutoff (4, 3900.0 * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double p = std::exp (-(12.0 + 1.5 * g) * t);
                const double fL = f0 * (1.0 + 0.9 * p) * (1.0 + 0.5 * w1);
                const double fR = f0 * (1.0 + 0.85 * p) * (1.0 - 0.5 * w1);
                const float nL = s.noise();
                const float hpL = nL - lp[3].process (nL);
                const float nR = s.noise();
                const float hpR = nR - lp[4].process (nR);
                const float h = (float) std::exp (-22.0 * t);
                const float e = s.env (t, 0.003, 0.12 + 0.02 * g);
                l = std::tanh (1.5f * (0.55f * h * hpL + e * lp[1].process (std::sin (ph[1]) + 0.4 * std::sin (2.0 * ph[1]))));
                r = std::tanh (1.5f * (0.55f * h * hpR + e * lp[2].process (std::sin (ph[2]) + 0.4 * std::sin (2.0 * ph[2]))));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        // Pulse wave stepping through root, fifth and octave, filtered by a state-variable low
        // pass whose cutoff falls over time.
        case 23: // sid64: arpeggiated pulse through a sweeping state-variable filter
        {
            // 2 to the power 7/12, seven semitones above the root.
            const double fifth = std::pow (2.0, 0.5833333333333334);
            double bL = 0.0, lL = 0.0, bR = 0.0, lR = 0.0;
            run (s, buffer, [&] (double t, double& l, double& r) {
                // Advances 28 steps per second through three steps: at t = 0.05 s, 1.4 floors to
                // 1, the fifth.
                const int step = (int) std::fmod (28.0 * t, 3.0);
                const double ratio = step == 0 ? 1.0 : (step == 1 ? fifth : 2.0);
                const double fL = ratio * f0 * (1.0 + 0.3 * w1);
                const double fR = ratio * f0 * (1.0 - 0.3 * w1);
                const double phi = s.lfoPhase;
                // Pulse width moves between 0.2 and 0.8; the right side is 0.4 rad ahead.
                const double dL = 0.5 + 0.3 * std::sin (1.7 * phi);
                const double dR = 0.5 + 0.3 * std::sin (1.7 * phi + 0.4);
                const double pulseL = ph[1] / twoPi < dL ? 1.0 : -1.0;
                const double pulseR = ph[2] / twoPi < dR ? 1.0 : -1.0;
                // At t = 0, g = 0 and A = 1 the cutoff is 3800 Hz; it is clamped between 200 Hz
                // and 45 percent of the sample rate.
                const double cutoff = juce::jlimit (200.0, 0.45 * sr, (3200.0 * std::exp (-(4.0 + 0.5 * g) * t) + 600.0 + 200.0 * g) * A);
                const double k = dsp::stableSvfCoefficient (2.0 * std::sin (dsp::pi * cutoff / sr), 0.3);
                // Band is updated before low on each side, with damping 0.3; only the low output
                // lL or lR is heard.
                bL = bL + k * (pulseL - lL - 0.3 * bL);
                lL = lL + k * bL;
                bR = bR + k * (pulseR - lR - 0.3 * bR);
                lR = lR + k * bR;
                const float drive = 1.6f + 0.2f * gf;
                const float e = s.env (t, 0.1 + 0.02 * g, 0.55);
                l = e * tanhf (drive * lL);
                r = e * tanhf (drive * lR);
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;
        }

        // FM bell with modulator near twice the pitch and inharmonic partials at 3.4 and 4.8,
        // shaped by a fluttering level.
        case 25: // christmasbell
            s.cutoff (1, 9200.0 * A);
            s.cutoff (2, 9400.0 * A);
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double fL = f0 * (1.0 + 0.003 * g);
                const double fR = f0 * (1.0 - 0.0025 * g);
                const double I = (5.0 + 1.5 * g) * std::exp (-(5.0 + 1.2 * g) * t);
                const double xL = tanhf (1.6 * (std::sin (ph[1] + I * std::sin (ph[3])) + 0.3 * std::sin (2.0 * ph[1]) + 0.2 * std::sin (3.4 * ph[1]) + 0.1 * std::sin (4.8 * ph[1])));
                const double xR = tanhf (1.6 * (std::sin (ph[2] + I * std::sin (ph[4])) + 0.3 * std::sin (2.0 * ph[2]) + 0.2 * std::sin (3.4 * ph[2]) + 0.1 * std::sin (4.8 * ph[2])));
                const double V = 9.0 * s.lfoPhase;
                // V runs at 9 times the LFO phase, so m wobbles between 0.5 and 1.0.
                const double m = 0.75 + 0.25 * std::sin (V) * std::sin (1.37 * V + 6.0 * drift);
                // The flutter multiplies the envelope; no separate envelope is applied.
                const float shimmer = (float) (m * s.env (t, 0.005, 0.1 + 0.02 * g));
                l = shimmer * lp[1].process (xL);
                r = shimmer * lp[2].process (xR);
                s.adv (1, fL);
                s.adv (2, fR);
                s.adv (3, (2.0 + 0.2 * g) * fL);
                s.adv (4, (2.0 + 0.2 * g) * fR);
            });
            break;

        // Sines at harmonics 1, 2, 3, 4, 6 and 8, plus a decaying click on harmonics 2 and 3, with
        // separate vibrato per side.
        case 26: // organ: drawbar harmonics with a key click
            run (s, buffer, [&] (double t, double& l, double& r) {
                const double phi = s.lfoPhase;
                const double fL = f0 * (1.0 + 0.004 * std::sin (1.6 * phi));
                const double fR = f0 * (1.0 + 0.006 * std::sin (5.4 * phi + 1.1));
                // Click level starts at 0.35 and fades with exp(-55 t), about 0.12 after 20 ms.
                const float click = (float) (0.35 * std::exp (-55.0 * t));
                auto tone = [click] (double p) {
                    const double s2 = std::sin (2.0 * p), s3 = std::sin (3.0 * p);
                    return std::sin (p) + 0.8 * s2 + 0.55 * s3 + 0.65 * std::sin (4.0 * p) + 0.3 * std::sin (6.0 * p) + 0.3 * std::sin (8.0 * p) + click * (s2 + 0.6 * s3);
                };
                const float e = s.env (t, 0.01 + 0.005 * g, 0.85);
                // The 0.35 factor brings the summed harmonics, which can exceed 3 in magnitude,
                // into tanhf's softer range.
                l = e * tanhf (0.35 * tone (ph[1]));
                r = e * tanhf (0.35 * tone (ph[2]));
                s.adv (1, fL);
                s.adv (2, fR);
            });
            break;

        default: // unknown types stay silent; the finishing chain still runs
            break;
    }
}

} // namespace tovrin::audio
