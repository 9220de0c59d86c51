/*
 * Synthesizes a water sound per note from three layers: randomly triggered drop and bubble
 * resonators, a band-limited noise flow whose brightness and level drift with two slow sine LFOs,
 * and a smoothed body taken from the resonators. The sum passes through short cross-fed
 * reflections and a soft clipper and is added to the buffer. noteOn starts or retriggers the sound
 * and startRelease begins the fade. renderBlock does nothing until sampleRate is positive, and
 * calls reset itself once a release has faded.
 */
#include "audio/WaterSoundEngine.h"

#include <cmath>

namespace tovrin::audio
{

namespace
{
    constexpr float twoPiF = 6.28318530717958647692f;

    float clamp01 (float x) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, x);
    }
} // namespace

WaterSoundEngine::WaterSoundEngine (float pitchExponentToUse) noexcept
    : pitchExponent (pitchExponentToUse)
{
}

// Returns the engine to silence by clearing all filters, resonators and the delay line; the flow
// cutoff starts again from 600 Hz.
void WaterSoundEngine::reset() noexcept
{
    gate = 0.0f;
    gain = 0.0f;
    fadeIn = 0.0f;
    bodyL = bodyR = 0.0f;
    s1 = s2 = s3 = s4 = 0.0f;
    h1 = h2 = 0.0f;
    noiseLevel = 0.0f;
    lfoPhaseA = lfoPhaseB = 0.0f;
    dropCount = bubbleCount = 0;
    writeIndex = 0;
    cutoffSmooth = 600.0f;

    for (auto& g : drops)
        g = {};
    for (auto& g : bubbles)
        g = {};

    std::fill (std::begin (delayL), std::end (delayL), 0.0f);
    std::fill (std::begin (delayR), std::end (delayR), 0.0f);

    active = false;
    releasing = false;
}

void WaterSoundEngine::noteOn (float frequencyHz, float noteAmount, const WaterParameters&) noexcept
{
    frequency = juce::jlimit (40.0f, 4000.0f, frequencyHz);
    amount = clamp01 (noteAmount);
    // pitchScale is (frequency / 440) raised to pitchExponent, with the ratio floored at 0.25. For
    // example, 880 Hz with an exponent of 0.5 gives about 1.414.
    pitchScale = std::exp2 (pitchExponent * std::log2 (juce::jmax (frequency / 440.0f, 0.25f)));

    // A note played while the engine is still active keeps the ringing resonators and filters;
    // only an inactive engine is reset.
    if (! active)
        reset();

    active = true;
    releasing = false;
    gain = 1.0f;
}

void WaterSoundEngine::startRelease() noexcept
{
    if (active)
        releasing = true;
}

void WaterSoundEngine::restartFlow() noexcept
{
    cutoffSmooth = 600.0f;
    s1 = s2 = s3 = s4 = 0.0f;
    h1 = h2 = 0.0f;
    lfoPhaseA = lfoPhaseB = 0.0f;
    noiseLevel = 0.0f;
}

void WaterSoundEngine::triggerResonator (ResonatorGroup& group, const WaterParameters& parameters, float panSpread,
                                         bool bubble) noexcept
{
    // The lane with the smallest current output is overwritten by the new resonator.
    int lane = 0;

    for (int k = 1; k < 4; ++k)
        if (std::abs (group.y1[k]) < std::abs (group.y1[lane]))
            lane = k;

    const float sr = (float) sampleRate;
    const float low = bubble ? 550.0f : 420.0f;
    const float high = bubble ? 4200.0f : 9200.0f;
    const float u1 = random.nextFloat();
    // The frequency is drawn evenly on a log scale between the bounds. It is then scaled by the
    // note and by dropPitch, which gives 0.7× at 0 and 1.4× at 1.
    float f = std::exp (std::log (low) + u1 * (std::log (high) - std::log (low))) * pitchScale * (0.7f * parameters.dropPitch + 0.7f);
    f = juce::jlimit (180.0f, 0.4f * sr, f);

    // Decay time shrinks with frequency, from 8 ms at 500 Hz to 1 ms at 2000 Hz. Bubbles ring 4.5
    // times longer before the limits apply.
    float tau = 0.008f * std::pow (500.0f / f, 1.5f);
    if (bubble)
        tau *= 4.5f;
    tau = juce::jlimit (0.00055f, bubble ? 0.085f : 0.02f, tau);

    // This is the per-sample decay factor, so the amplitude falls by a factor of e over tau.
    const float r = std::exp (-1.0f / (tau * sr));
    group.r2[lane] = r * r;

    const float u2 = random.nextFloat();
    const float phase = twoPiF * u2;
    const float omega = twoPiF * f / sr;
    // Lower resonators get more weight, from 0.14 to 2.4.
    const float weight = juce::jlimit (0.14f, 2.4f, std::pow (1400.0f / f, 0.8f));
    const float u3 = random.nextFloat();
    const float amplitude = (0.65f + 0.35f * u3) * (0.62f + 0.38f * amount) * (bubble ? 0.34f : 0.075f) * weight;

    // Seeding the last two outputs of the two-pole resonator with sin(phase) and sin(phase -
    // omega) starts a sine of that amplitude at a random phase.
    group.y1[lane] = amplitude * std::sin (phase);
    group.y2[lane] = amplitude * std::sin (phase - omega);
    group.gain[lane] = bubble ? 1.0f : 0.88f;

    const float u4 = random.nextFloat();
    const float p = u4 * 2.0f * panSpread - panSpread;
    // This is an equal-power pan: panL² + panR² is 1 for any position within ±panSpread.
    group.panL[lane] = std::sqrt ((1.0f - p) / 2.0f);
    group.panR[lane] = std::sqrt ((1.0f + p) / 2.0f);

    group.baseFrequency[lane] = f;
    group.decayTime[lane] = tau;
    group.age[lane] = 0.0f;
    // A countdown of 1 makes the next processGroup call compute this lane's coefficient before its
    // first step.
    group.countdown[lane] = 1;
}

void WaterSoundEngine::processGroup (ResonatorGroup& group, const WaterParameters& parameters, float& leftSum,
                                     float& rightSum) noexcept
{
    const float sr = (float) sampleRate;
    // Each resonator fades in over 0.2 ms plus up to 35 ms, as set by resonatorRise.
    const float riseSamples = juce::jmax ((0.0002f + 0.035f * clamp01 (parameters.resonatorRise)) * sr, 1.0f);
    const float glide = 0.85f * clamp01 (parameters.glide);

    for (int k = 0; k < 4; ++k)
    {
        float envelope = 0.0f;

        // Lanes that were never triggered have a frequency of 0 and contribute nothing.
        if (group.baseFrequency[k] > 0.0f)
        {
            group.age[k] += 1.0f;
            envelope = clamp01 (group.age[k] / riseSamples);

            if (--group.countdown[k] <= 0)
            {
                // Glide raises the pitch as the resonator ages, measured in decay times. At glide
                // 1 the factor is 0.85, so after one decay time the frequency is 1.85 times the
                // start. The coefficient is recomputed only every 8 samples.
                float f = group.baseFrequency[k] * (1.0f + glide * (group.age[k] / sr) / juce::jmax (group.decayTime[k], 0.0002f));
                f = f < 120.0f ? 120.0f : juce::jmin (f, 0.43f * sr);
                group.coefficient[k] = 2.0f * std::sqrt (juce::jmax (group.r2[k], 0.0f)) * std::cos (twoPiF * f / sr);
                group.countdown[k] = 8;
            }
        }

        const float out = group.y1[k];
        const float next = group.y1[k] * group.coefficient[k] - group.r2[k] * group.y2[k];
        group.y2[k] = group.y1[k];
        group.y1[k] = next;

        leftSum += out * envelope * group.gain[k] * group.panL[k];
        rightSum += out * envelope * group.gain[k] * group.panR[k];
    }
}

void WaterSoundEngine::renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                    const WaterParameters& parameters) noexcept
{
    if (! active || sampleRate <= 0.0)
        return;

    const float sr = (float) sampleRate;
    // d is the note's distance from 440 Hz in octaves, limited to ±2.5.
    const float d = juce::jlimit (-2.5f, 2.5f, std::log2 (juce::jmax (frequency / 440.0f, 0.25f)));

    // Higher notes brighten the drops once per block.
    WaterParameters work = parameters;
    work.dropPitch = clamp01 (parameters.dropPitch + 0.1f * d);

    const float T = juce::jlimit (0.08f, 4.0f, parameters.releaseTime);
    const float ka = 1.0f / juce::jmax (0.014f * sr, 1.0f);
    // During release, gain is multiplied by exp(-kr) each sample, so after T seconds it has fallen
    // to about 0.0005, the threshold at which the engine resets.
    const float kr = juce::jmin (7.6009f / juce::jmax (T * sr, 1.0f), 1.0f);
    const float density = juce::jlimit (0.72f, 1.32f, 1.0f + 0.14f * d);
    // Rates are events per second, and each sample triggers one with probability rate / sr. With
    // dropDensity 0.5, dropIntensity 1 and d = 0 this gives 1800 × 0.25 × 1 + 12 = 462 drops per
    // second.
    const float dropRate = (1800.0f * work.dropDensity * work.dropDensity * (0.8f * work.dropIntensity + 0.2f) + 12.0f) * density;
    const float bubbleRate = (16.0f * std::pow (work.bubbleDensity, 2.2f) + 0.02f) * density;
    const float cutoffTarget = juce::jlimit (120.0f, 6000.0f, std::pow (16.0f, work.flowCutoff) * 110.0f * std::exp2 (0.42f * d));
    const float noiseTarget = work.flowNoise ? 0.11f * clamp01 (work.flowNoiseLevel) : 0.0f;
    const float outputGain = juce::jlimit (0.0f, 4.0f, 2.0f * work.level1 * work.level2 * (0.95f * amount + 0.75f));
    const float pan = juce::jlimit (-1.0f, 1.0f, work.pan);
    const float masterL = std::sqrt ((1.0f - pan) / 2.0f);
    const float masterR = std::sqrt ((1.0f + pan) / 2.0f);
    const float motion = clamp01 (work.flowMotion);
    // The LFO period runs from 60 s at flowMotion 0 to 1 s at flowMotion 1.
    const float period = 60.0f - 59.0f * motion;
    const float sweepDepth = 1.6f * motion;
    const float H = juce::jmax (work.flowDepth, 0.0f);
    const float floorLevel = juce::jmax (work.flowFloor, 0.0f);
    const float bodyMix = 1.55f * work.bodyAmount + 0.1f;
    const float reflectionLevel = 0.8f * work.reflections + 0.06f;
    const float W = clamp01 (work.flowWidth);
    const float panSpread = juce::jlimit (0.05f, 1.0f, work.dropPan);
    const float trim = juce::jlimit (0.0f, 4.0f, work.trim);
    const float fadeStep = 1.0f / juce::jmax (0.01f * sr, 1.0f);
    const float omega = twoPiF / (period * sr);
    const float hpK = juce::jlimit (0.0001f, 0.05f, twoPiF * 60.0f / sr);
    const float releaseFactor = std::exp (-kr);

    // Delay taps are counted in samples and clamped to delayMask so they stay within the ring
    // buffer.
    auto tapLength = [sr] (float seconds) { return juce::jlimit (1, delayMask, (int) (sr * seconds)); };
    const int tap11 = tapLength (0.011f), tap13 = tapLength (0.013f), tap23 = tapLength (0.023f), tap29 = tapLength (0.029f);

    auto* left = buffer.getWritePointer (0);
    // The buffer must have at least two channels.
    auto* right = buffer.getWritePointer (1);

    // Keeps the sum below full scale: linear up to 0.95, then bending smoothly
    // (same slope at the knee) towards 1.0 without reaching past it.
    auto softClip = [] (float y) {
        if (! std::isfinite (y))
            return 0.0f;

        const float magnitude = std::abs (y);

        if (magnitude <= 0.95f)
            return y;

        const float e = magnitude - 0.95f;
        return std::copysign (juce::jmin (1.0f, 0.95f + 0.05f * e / (e + 0.05f)), y);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        gate += ((releasing ? 0.0f : 1.0f) - gate) * (releasing ? kr : ka);
        fadeIn = juce::jmin (1.0f, fadeIn + fadeStep);

        // Drops cycle through three groups and bubbles through two, each group holding four lanes.
        if (random.nextFloat() < dropRate / sr)
            triggerResonator (drops[dropCount++ % 3], work, panSpread, false);

        if (random.nextFloat() < bubbleRate / sr)
            triggerResonator (bubbles[bubbleCount++ % 2], work, panSpread, true);

        float dropsL = 0.0f, dropsR = 0.0f, bubblesL = 0.0f, bubblesR = 0.0f;

        for (auto& g : drops)
            processGroup (g, work, dropsL, dropsR);
        for (auto& g : bubbles)
            processGroup (g, work, bubblesL, bubblesR);

        bodyL += (0.48f * bubblesL + 0.72f * dropsL - bodyL) * 0.02f;
        bodyR += (0.48f * bubblesR + 0.72f * dropsR - bodyR) * 0.02f;

        cutoffSmooth += (cutoffTarget - cutoffSmooth) * 0.0015f;
        noiseLevel += (noiseTarget - noiseLevel) * 0.0025f;

        lfoPhaseA += omega;
        lfoPhaseB += 1.7f * omega;
        if (lfoPhaseA > twoPiF)
            lfoPhaseA -= twoPiF;
        if (lfoPhaseB > twoPiF)
            lfoPhaseB -= twoPiF;

        const float lfo = 0.3f * std::sin (lfoPhaseB + 2.1f) + 0.7f * std::sin (lfoPhaseA);
        const float cutoff = juce::jlimit (180.0f, 6000.0f, (sweepDepth * juce::jlimit (0.0f, 1.0f, H) * lfo + 1.0f) * cutoffSmooth);
        const float c = juce::jlimit (0.001f, 0.35f, twoPiF * cutoff / sr);
        const float m = (1.0f - std::cos (lfoPhaseA)) * 0.5f * H * motion + floorLevel;

        const float ua = random.nextFloat();
        const float ub = random.nextFloat();
        // Two independent noise streams each pass through two one-pole lowpasses at the swept
        // cutoff. A one-pole highpass near 60 Hz then follows, made by subtracting a slow lowpass.
        s1 += (2.0f * ua - 1.0f - s1) * c;
        s2 += (2.0f * ub - 1.0f - s2) * c;
        s3 += (s1 - s3) * c;
        s4 += (s2 - s4) * c;

        h1 += (s3 - h1) * hpK;
        h2 += (s4 - h2) * hpK;
        const float a = s3 - h1;
        const float b = s4 - h2;

        const float mid = 0.5f * (a + b);
        // flowWidth scales the side signal, so a width of 0 gives the same flow on both channels.
        const float side = 0.5f * (a - b) * W;
        float flowL = (mid + side) * noiseLevel * m;
        float flowR = (mid - side) * noiseLevel * m;

        // A non-finite flow restarts the flow filters and is muted for this sample.
        if (! std::isfinite (flowL) || ! std::isfinite (flowR))
        {
            flowL = flowR = 0.0f;
            restartFlow();
        }

        const float dryL = work.bubbleMix * bubblesL + dropsL + flowL + bodyMix * bodyL;
        const float dryR = work.bubbleMix * bubblesR + dropsR + flowR + bodyMix * bodyR;

        const int w = writeIndex;
        // The newest sample is written before the taps are read, and taps of at least 1 always
        // read earlier samples. Each side mixes its own past with the other side's.
        delayL[w] = dryL;
        delayR[w] = dryR;
        const float wetL = reflectionLevel * (0.42f * delayL[(w - tap11) & delayMask] + 0.24f * delayR[(w - tap23) & delayMask]) + dryL;
        const float wetR = reflectionLevel * (0.42f * delayR[(w - tap13) & delayMask] + 0.24f * delayL[(w - tap29) & delayMask]) + dryR;
        writeIndex = (w + 1) & delayMask;

        const float common = gate * gain * outputGain * fadeIn * 1.9953f * trim;
        left[startSample + i] += softClip (wetL * common * masterL);
        right[startSample + i] += softClip (wetR * common * masterR);

        if (releasing)
            gain *= releaseFactor;
    }

    // Once a release has faded, reset clears active, so later blocks return at once.
    if (releasing && gain < 0.0005f && gate < 0.0005f)
        reset();
}

} // namespace tovrin::audio
