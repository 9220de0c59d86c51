/*
 * Chooses and prepares the sustain loop of a sampler sound in two steps that run in order.
 * findSustainLoop uses the RMS level of 20 ms windows to pick the stretch whose level varies
 * least. buildLoopData takes that window, moves its end to the point whose waveform best matches
 * the loop start, and fills a per-sample gain table that brings the level inside the loop back to
 * the level at its start. Either step returns an empty result when the sound cannot be looped.
 */
#include "audio/SustainLoop.h"

#include <cmath>

namespace tovrin::audio
{
std::pair<int, int> findSustainLoop (const juce::AudioBuffer<float>& sample, double sampleRate)
{
    const int n = sample.getNumSamples();
    const int c = sample.getNumChannels();

    // Empty buffers, a sample rate of zero or less, and sounds shorter than half a second get no
    // loop.
    if (n < 1 || sampleRate <= 0.0 || n / sampleRate < 0.5)
        return { 0, 0 };

    const int w = juce::jmax (1, (int) (0.02 * sampleRate));
    // Samples after the last whole window are not measured.
    const int m = n / w;

    std::vector<double> level ((size_t) m);
    double peak = 0.0;

    for (int i = 0; i < m; ++i)
    {
        double sum = 0.0;

        for (int ch = 0; ch < c; ++ch)
        {
            const float* x = sample.getReadPointer (ch, i * w);

            for (int j = 0; j < w; ++j)
                sum += (double) x[j] * x[j];
        }

        level[(size_t) i] = std::sqrt (sum / (juce::jmax (1, c) * (double) w));
        peak = juce::jmax (peak, level[(size_t) i]);
    }

    if (peak <= 0.000001)
        return { 0, 0 };

    // Loop length in windows is 45% of the duration, at most 0.6 s and at least 4 windows. For a 1
    // s sound at 48 kHz, w is 960, m is 50 and length is 22 windows. Starts are then tried from
    // window 6 up to window 18, so the loop ends by window 40.
    const int length = juce::jmax (4, (int) (juce::jmin (0.45 * n / sampleRate, 0.6) / 0.02));
    const int first = (int) (0.12 * m);
    const int lastEnd = (int) (0.8 * m);

    if (first + length > lastEnd)
        return { 0, 0 };

    int best = -1;
    double bestUnsteadiness = 0.0;

    for (int k = first; k + length <= lastEnd; ++k)
    {
        double sum = 0.0, hi = level[(size_t) k], lo = level[(size_t) k];

        for (int j = k; j < k + length; ++j)
        {
            sum += level[(size_t) j];
            hi = juce::jmax (hi, level[(size_t) j]);
            lo = juce::jmin (lo, level[(size_t) j]);
        }

        const double mean = sum / length;

        // Stretches whose mean level is below a tenth of the peak cannot hold the loop, so fading
        // tails are never chosen.
        if (mean < 0.1 * peak)
            continue;

        // Unsteadiness is the level swing relative to the mean. The strict comparison keeps the
        // earliest of equally steady starts.
        const double unsteadiness = (hi - lo) / (mean + 0.000000001);

        if (best < 0 || unsteadiness < bestUnsteadiness)
        {
            best = k;
            bestUnsteadiness = unsteadiness;
        }
    }

    if (best < 0)
        return { 0, 0 };

    return { best * w, (best + length) * w };
}

SustainLoopData buildLoopData (const juce::AudioBuffer<float>& sample, double sampleRate, int s, int e)
{
    const int n = sample.getNumSamples();

    if (s >= e || n < 1 || sampleRate <= 0.0 || sample.getNumChannels() < 1 || s < 0)
        return {};

    // Only the first channel is used to place the join and to measure the level.
    const float* data = sample.getReadPointer (0);

    // Windows near the ends may reach past the sample; what lies outside counts as silence.
    auto at = [data, n] (int i) { return i >= 0 && i < n ? (double) data[i] : 0.0; };

    const int tenth = (int) (0.1 * sampleRate);
    // Crossfade length is a third of the loop, between 64 samples and 0.1 s. At 48 kHz a loop from
    // 5760 to 26880 gives 7040, which is limited to 4800.
    const int x = tenth < 64 ? 64 : juce::jmin (juce::jmax (64, (e - s) / 3), tenth);
    const int radius = (int) (0.03 * sampleRate);

    double e0 = 0.0;

    for (int m = 0; m < x; m += 2)
        e0 += at (s + m) * at (s + m);

    int best = e;
    double score = -2.0;

    // Candidate ends lie within 30 ms of the given end, every fourth sample. Each is scored by the
    // normalized correlation of the x samples before it with the x samples after the start, taking
    // every other sample. Candidates past the sample, or leaving less than two crossfades of loop,
    // are skipped; with none left the end stays put and the score stays -2.
    for (int t = e - radius; t <= e + radius; t += 4)
    {
        if (t > n - 1 || t - x < s + x)
            continue;

        double cross = 0.0, energy = 0.0;

        for (int m = 0; m < x; m += 2)
        {
            const double b = at (t - x + m);
            cross += at (s + m) * b;
            energy += b * b;
        }

        const double correlation = cross / std::sqrt (juce::jmax (e0 * energy, 0.000000000001));

        if (correlation > score)
        {
            best = t;
            score = correlation;
        }
    }

    // Running sums of squares let each window's mean square be read in constant time while the
    // gain table is filled.
    std::vector<double> prefix ((size_t) n + 1, 0.0);

    for (int i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + (double) data[i] * data[i];

    auto meanSquare = [&prefix] (int a, int b) {
        return juce::jmax ((prefix[(size_t) b] - prefix[(size_t) a]) / juce::jmax (1, b - a), 0.000000000001);
    };

    // The reference level is the RMS within 30 ms around the loop start.
    const double reference = std::sqrt (meanSquare (juce::jmax (0, s - radius), juce::jmin (s + radius, n)));

    SustainLoopData loop;

    if (best > s)
    {
        loop.gainTable.resize ((size_t) (best - s));

        for (int i = 0; i < best - s; ++i)
        {
            const int a = juce::jlimit (0, n, s - radius + i);
            const int b = juce::jlimit (a, n, s + radius + i);
            const double local = std::sqrt (meanSquare (a, b));
            // This gain brings the local RMS around each loop sample to the reference, limited to
            // 0.4..3.
            loop.gainTable[(size_t) i] = (float) juce::jlimit (0.4, 3.0, reference / local);
        }
    }

    if (x < 1 || best <= s + 2 * x || (int) loop.gainTable.size() < best - s)
        return {};

    loop.loopStart = s;
    loop.loopEnd = best;
    loop.crossfadeLength = x;
    // Joins that match poorly (correlation below 0.8) get an equal-power crossfade; joins that
    // match well are faded linearly.
    loop.equalPowerCrossfade = score < 0.8;
    return loop;
}

} // namespace tovrin::audio
