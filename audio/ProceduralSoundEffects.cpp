// The finishing stages of ProceduralSoundGenerator: variant effects, extra
// effects, DC blocker and peak normalisation. Every stage runs the left channel,
// then the right, each with fresh state, so both sides are treated identically
// and the stereo picture is the voice's.

#include "audio/ProceduralSoundDsp.h"
#include "audio/ProceduralSoundGenerator.h"

#include <vector>

namespace tovrin::audio
{

using dsp::twoPi;

namespace
{
    // Moves a phase on by one sample of a rate-Hz cycle, e.g. 2π × 0.6 / 48000 ≈ 7.85e-5 rad at 48
    // kHz. One subtraction keeps the phase in [0, 2π) as long as each step is under 2π, that is,
    // while rate is below sampleRate.
    void advanceLfo (double& phase, double rate, double sampleRate) noexcept
    {
        phase += twoPi * rate / sampleRate;
        if (phase >= twoPi)
            phase -= twoPi;
    }

    /** Four parallel combs into two series all-passes, all in single precision. */
    void schroederReverb (juce::AudioBuffer<float>& buffer, double sampleRate, const double (&combMs)[4], float feedback,
                          const double (&allPassMs)[2], double sizeMultiplier, float dryGain, float wetGain)
    {
        const int numSamples = buffer.getNumSamples();

        // A line longer than the buffer is never read back; capping it changes nothing
        // but keeps an absurd size multiplier from asking for gigabytes.
        auto lengthFor = [&] (double ms) {
            // Example: a 29.7 ms line at 48 kHz with multiplier 1 is 1425.6 samples, rounded to
            // 1426. The negated test also sends NaN and infinity to the cap, and jmax keeps every
            // line at least one sample long, so the modulo below never divides by zero.
            const double samples = ms * sizeMultiplier * 0.001 * sampleRate;
            if (! (samples < (double) numSamples + 1.0))
                return numSamples + 1;
            return juce::jmax (1, dsp::roundHalfEvenCount (samples));
        };

        // Each channel builds its own zeroed lines, so the left channel's tail never bleeds into
        // the right.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            std::vector<float> combs[4], allPasses[2];
            size_t combIndex[4] {}, allPassIndex[2] {};

            for (int k = 0; k < 4; ++k)
                combs[k].assign ((size_t) lengthFor (combMs[k]), 0.0f);
            for (int k = 0; k < 2; ++k)
                allPasses[k].assign ((size_t) lengthFor (allPassMs[k]), 0.0f);

            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[i];
                float sum = 0.0f;

                // Feedback comb: the slot read holds what was written one line length ago and is
                // rewritten as input plus feedback times itself, so each trip round the line
                // scales the echo by the feedback.
                for (int k = 0; k < 4; ++k)
                {
                    auto& line = combs[k];
                    auto& index = combIndex[k];
                    const float d = line[index];
                    line[index] = d * feedback + x;
                    index = (index + 1) % line.size();
                    sum += d;
                }

                float s = sum * 0.25f;

                // Two all-passes in series with gain 0.5: the line stores input plus half the
                // delayed value, the output is the delayed value minus half the input, and the
                // second stage takes the first one's output.
                for (int k = 0; k < 2; ++k)
                {
                    auto& line = allPasses[k];
                    auto& index = allPassIndex[k];
                    const float d = line[index];
                    line[index] = 0.5f * d + s;
                    s = d - 0.5f * s;
                    index = (index + 1) % line.size();
                }

                data[i] = dryGain * x + wetGain * s;
            }
        }
    }
} // namespace

void ProceduralSoundGenerator::applyResonant (juce::AudioBuffer<float>& buffer, double sr, double f0)
{
    // Band centre 3.3 × f0, held to [80 Hz, 0.45 × sr]: f0 = 110 gives 363 Hz, f0 = 20 gives 66
    // and is raised to 80.
    double fc = 3.3 * f0;
    fc = fc < 80.0 ? 80.0 : juce::jmin (fc, 0.45 * sr);
    // 2 × sin(π × fc / sr) is about 0.0475 for 363 Hz at 48 kHz; the 0.18 damping here must match
    // the one in the loop.
    const double k = dsp::stableSvfCoefficient (2.0 * std::sin (dsp::pi * fc / sr), 0.18);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        double b = 0.0, l = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = data[i];
            // The band state uses the low state from the previous sample, because the low state is
            // only updated after the output is written.
            b = b + k * (x - l - 0.18 * b);
            data[i] = (float) (0.55 * x + 1.8 * b);
            l = l + k * b;
        }
    }
}

void ProceduralSoundGenerator::applyEcho (juce::AudioBuffer<float>& buffer, double sr)
{
    const int numSamples = buffer.getNumSamples();
    // When the delay reaches the buffer length the buffer is left untouched.
    const int D = dsp::delaySamples (160.0, sr);

    if (D >= numSamples)
        return; // the first repeat would start after the end

    // A full-length history rather than a ring, indexed by sample. It is not cleared between
    // channels because each read index j − D has already been rewritten earlier in the same
    // channel's pass.
    std::vector<float> line ((size_t) numSamples);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int j = 0; j < numSamples; ++j)
        {
            const float e = j >= D ? line[(size_t) (j - D)] : 0.0f;
            const float x = data[j];
            // The line keeps 0.38 of each echo for the next repeat while the output takes 0.42, so
            // repeats fall as 0.42, 0.16 and 0.06 of the input.
            line[(size_t) j] = x + 0.38f * e;
            data[j] = x + 0.42f * e;
        }
    }
}

void ProceduralSoundGenerator::applyModulation (juce::AudioBuffer<float>& buffer, double sr, double f0,
                                                bool amplitudeModulation)
{
    // Rate 2 × f0 held to [40 Hz, 0.4 × sr]: f0 = 110 gives 220 Hz, f0 = 15 gives 40 Hz.
    const double fm = juce::jmin (juce::jmax (2.0 * f0, 40.0), 0.4 * sr);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        double sweep = 0.0, tremoloPhase = 0.0, modulation = 0.0, y = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = data[i];
            // A 0.6 Hz sine sweeps a one-pole low-pass between 900 and 1600 Hz; its coefficient is
            // about 0.111 for 900 Hz at 48 kHz.
            const double cutoff = (0.5 + 0.5 * std::sin (sweep)) * 700.0 + 900.0;
            const double a = 1.0 - std::exp (-twoPi * juce::jlimit (20.0, 0.45 * sr, cutoff) / sr);
            y = y + a * (x - y);
            const float u = amplitudeModulation ? (float) (0.65 + 0.35 * std::sin (modulation)) : 1.0f;
            const float tremolo = (float) ((0.5 + 0.5 * std::sin (tremoloPhase)) * 0.22 + 0.78);
            data[i] = (float) (tremolo * u * y * 0.6 + 0.5 * x);

            // Phases move after use, so the first sample sees phase 0: cutoff 1250 Hz, modulation
            // 0.65, tremolo 0.89.
            advanceLfo (sweep, 0.6, sr);
            advanceLfo (tremoloPhase, 4.2, sr);
            advanceLfo (modulation, fm, sr);
        }
    }
}

void ProceduralSoundGenerator::applyVariantReverb (juce::AudioBuffer<float>& buffer, double sr)
{
    static constexpr double combs[4] = { 29.7, 37.1, 41.1, 43.7 };
    static constexpr double allPasses[2] = { 5.0, 1.7 };
    schroederReverb (buffer, sr, combs, 0.77f, allPasses, 1.0, 0.75f, 0.55f);
}

void ProceduralSoundGenerator::applyExtraReverb (juce::AudioBuffer<float>& buffer, double sr, float sizeMultiplier, float mix)
{
    if (! (mix > 0.0f))
        return;

    static constexpr double combs[4] = { 41.3, 52.6, 61.8, 68.9 };
    static constexpr double allPasses[2] = { 7.5, 2.6 };
    // Longer combs and feedback 0.84 give a longer tail than the variant reverb, and
    // sizeMultiplier scales all six lines. Dry falls as the mix rises: mix 0.5 gives dry 0.825,
    // wet 0.5.
    schroederReverb (buffer, sr, combs, 0.84f, allPasses, sizeMultiplier, 1.0f - 0.35f * mix, mix);
}

void ProceduralSoundGenerator::applyDrive (juce::AudioBuffer<float>& buffer, float amount)
{
    // Dividing by tanh(k) maps full scale to full scale: amount 0.5 gives k = 3.5, and an input of
    // 0.5 becomes tanh(1.75) / tanh(3.5) ≈ 0.943.
    const float k = 1.0f + 5.0f * amount;
    const float norm = std::tanh (k);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = std::tanh (k * data[i]) / norm;
    }
}

void ProceduralSoundGenerator::applyFilterSweep (juce::AudioBuffer<float>& buffer, double sr, float amount)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        double phase = 0.0, b = 0.0, l = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = data[i];
            double cutoff = (0.5 + 0.5 * std::sin (phase)) * 3500.0 + 500.0;
            cutoff = juce::jmin (juce::jmax (cutoff, 150.0), 0.45 * sr);
            const double k = dsp::stableSvfCoefficient (2.0 * std::sin (dsp::pi * cutoff / sr), 0.22);
            b = b + k * (x - l - 0.22 * b);
            // Unlike applyResonant, the low state is updated before the output, so the blend uses
            // this sample's low-pass; amount 0.5 gives 0.7 × low plus 0.5 × dry.
            l = l + k * b;
            data[i] = (float) (1.4 * amount * l + (1.0 - amount) * x);
            advanceLfo (phase, 0.12, sr);
        }
    }
}

void ProceduralSoundGenerator::applyBitcrush (juce::AudioBuffer<float>& buffer, float amount)
{
    // Levels fall from 2^16 at amount 0 to 2^4 at amount 1, the hold from 1 to 8 samples. Amount
    // 0.35 gives about 3566 levels and a hold of round(3.45) = 3; amount 0.5 gives 1024 levels and
    // 4.5 rounded half-to-even to 4.
    const float levels = std::pow (2.0f, 16.0f - 12.0f * amount);
    const int hold = juce::jmax (1, dsp::roundHalfEvenCount (1.0 + 7.0 * (double) amount));

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        float held = 0.0f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (i % hold == 0)
                held = std::round (levels * data[i]) / levels;

            data[i] = held;
        }
    }
}

void ProceduralSoundGenerator::applyVinylNoise (juce::AudioBuffer<float>& buffer, double sr, float amount, juce::Random& random)
{
    const double c = 1.0 - std::exp (-twoPi * juce::jmin (0.45 * sr, 4500.0) / sr);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        double q = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Every sample draws from the caller's generator, left channel then right, so the
            // channels get different noise and the result depends on every draw made before this
            // stage.
            q = q + c * ((2.0 * random.nextFloat() - 1.0) - q);
            data[i] = (float) (data[i] + 0.07 * q * amount);
        }
    }
}

void ProceduralSoundGenerator::applyChorus (juce::AudioBuffer<float>& buffer, double sr, float amount)
{
    if (! (amount > 0.0f))
        return;

    // 580 samples at 48 kHz; the read delay of 0.004 ± 0.003 s spans 48 to 336 samples there,
    // inside the line.
    const int M = juce::jmax (8, dsp::roundHalfEvenCount (0.012 * sr) + 4);
    std::vector<float> line ((size_t) M);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        std::fill (line.begin(), line.end(), 0.0f);
        auto* data = buffer.getWritePointer (ch);
        int w = 0;
        double phase = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = data[i];
            line[(size_t) w] = x;

            // With w = 10 and a 192-sample delay (phase 0 at 48 kHz), p = −182 + 580 = 398.
            double p = w - (0.004 + 0.003 * std::sin (phase)) * sr;
            while (p < 0.0)
                p += M;

            const double whole = std::floor (p);
            const int index = (int) whole % M;
            const double f = p - whole;
            const double delayed = (1.0 - f) * line[(size_t) index] + f * line[(size_t) ((index + 1) % M)];
            data[i] = (float) ((1.0 - 0.5 * amount) * x + 0.5 * amount * delayed);

            advanceLfo (phase, 0.35, sr);
            w = (w + 1) % M;
        }
    }
}

void ProceduralSoundGenerator::applyDcBlocker (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        float xPrev = 0.0f, yPrev = 0.0f;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = data[i];
            // A constant input of 1 gives 1 at the first sample and then 0.995^n, about 0.0067
            // after 1000 samples, so any offset decays away.
            const float y = x - xPrev + 0.995f * yPrev;
            xPrev = x;
            yPrev = y;
            data[i] = y;
        }
    }
}

void ProceduralSoundGenerator::applyTailFade (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int numSamples = buffer.getNumSamples();
    // 480 samples at 48 kHz, but at most a quarter of the buffer: a 1000-sample sound fades over
    // its last 250.
    const int fadeLength = juce::jmin (numSamples / 4, (int) std::lround (tailFadeSeconds * sampleRate));

    if (fadeLength <= 0)
    {
        // Too short to shape: at least end in silence.
        if (numSamples > 0)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, numSamples - 1, 0.0f);

        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        // k counts back from the last sample (k = 0), whose gain is 0.
        for (int k = 0; k < fadeLength; ++k)
        {
            // Gain is 0 at k = 0 and 0.5 at k = fadeLength / 2, nearing 1 where the fade meets the
            // untouched samples.
            const auto gain = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * k / fadeLength));
            data[numSamples - 1 - k] = (float) (data[numSamples - 1 - k] * gain);
        }
    }
}

void ProceduralSoundGenerator::normalisePeak (juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = juce::jmax (peak, std::abs (data[i]));
    }

    if (peak < 0.0001f)
        return;

    // One gain for both channels keeps their balance, and it lowers loud sounds as well: a peak of
    // 0.46 gives gain 2, a peak of 2 gives 0.46.
    const double gain = 0.92 / peak;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (float) (data[i] * gain);
    }
}

} // namespace tovrin::audio
