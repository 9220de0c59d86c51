#include "audio/PitchShiftBuffer.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <vector>

namespace tovrin::audio
{
namespace
{
    // The stretcher takes the input in pieces of this size; any size works offline, this
    // one keeps its internal buffers small.
    constexpr int chunkSize = 8192;

    // An upward shift costs the stretcher work in proportion to the pitch factor, so a shift
    // of several octaves in one pass takes minutes on a long sample. Passes of at most two
    // octaves each keep it to seconds.
    constexpr double largestUpwardStep = 24.0;

    // The offline stretcher resamples through a filter table whose size grows with the terms
    // of the pitch ratio written as a fraction. An equal-tempered ratio taken as it is becomes
    // a fraction with terms near 100000: tens of megabytes per stretcher, and the allocator
    // keeps that memory long after the stretcher is gone. A nearby fraction with terms of at
    // most a few thousand is off by no more than a fiftieth of a cent, far below anything
    // audible, and needs a table of a megabyte or two at most.
    constexpr double largestPitchErrorCents = 0.02;
    constexpr int largestFractionTerm = 4096;

    /** The pitch ratio for a shift, as the fraction with the smallest terms that stays within
        largestPitchErrorCents; the exact ratio when no fraction with small terms is that close
        (only very deep downward shifts). */
    double pitchScaleFor (double semitones)
    {
        const double exact = std::pow (2.0, semitones / 12.0);

        // Both terms grow with the denominator, so the first close enough is the smallest.
        for (int denominator = 1;; ++denominator)
        {
            const double numerator = juce::jmax (1.0, std::round (exact * denominator));

            if (juce::jmax (numerator, (double) denominator) > largestFractionTerm)
                return exact;

            if (std::abs (1200.0 * std::log2 (numerator / (exact * denominator))) <= largestPitchErrorCents)
                return numerator / denominator;
        }
    }

    using StopCheck = std::function<bool()>;

    bool shiftOnce (const juce::AudioBuffer<float>& source, double sampleRate, double semitones,
                    juce::AudioBuffer<float>& destination, const StopCheck& shouldStop);
} // namespace

void pitchShiftBuffer (const juce::AudioBuffer<float>& source,
                       double sampleRate,
                       double semitones,
                       juce::AudioBuffer<float>& destination)
{
    pitchShiftBuffer (source, sampleRate, semitones, destination, {});
}

bool pitchShiftBuffer (const juce::AudioBuffer<float>& source,
                       double sampleRate,
                       double semitones,
                       juce::AudioBuffer<float>& destination,
                       const std::function<bool()>& shouldStop)
{
    const int numChannels = source.getNumChannels();
    const int numSamples = source.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
    {
        destination.setSize (juce::jmax (0, numChannels), 0);
        return true;
    }

    if (std::abs (semitones) < 0.001)
    {
        destination.makeCopyOf (source);
        return true;
    }

    if (semitones <= largestUpwardStep)
        return shiftOnce (source, sampleRate, semitones, destination, shouldStop);

    const int passes = (int) std::ceil (semitones / largestUpwardStep);
    const double step = semitones / passes;
    juce::AudioBuffer<float> intermediate;

    if (! shiftOnce (source, sampleRate, step, intermediate, shouldStop))
        return false;

    for (int pass = 1; pass < passes; ++pass)
    {
        if (! shiftOnce (intermediate, sampleRate, step, destination, shouldStop))
            return false;

        std::swap (intermediate, destination);
    }

    std::swap (intermediate, destination);
    return true;
}

namespace
{
    bool shiftOnce (const juce::AudioBuffer<float>& source, double sampleRate, double semitones,
                    juce::AudioBuffer<float>& destination, const StopCheck& shouldStop)
    {
        auto stopped = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };

        const int numChannels = source.getNumChannels();
        const int numSamples = source.getNumSamples();

        using RubberBand::RubberBandStretcher;

        // Offline: the stretcher sees the whole sample first (study) and then hands back output
        // that starts where the input started, so no latency has to be cut off by hand.
        // Formants move with the pitch, as they would if the sample were played faster.
        const auto options = RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionFormantShifted | RubberBandStretcher::OptionEngineFiner;

        const auto rate = (size_t) juce::jmax (1.0, std::round (sampleRate > 0.0 ? sampleRate : 44100.0));

        RubberBandStretcher stretcher (rate, (size_t) numChannels, options, 1.0, pitchScaleFor (semitones));
        stretcher.setExpectedInputDuration ((size_t) numSamples);
        stretcher.setMaxProcessSize ((size_t) chunkSize);

        std::vector<const float*> in ((size_t) numChannels);

        auto pointInputAt = [&] (int position) {
            for (int ch = 0; ch < numChannels; ++ch)
                in[(size_t) ch] = source.getReadPointer (ch, position);
        };

        for (int pos = 0; pos < numSamples; pos += chunkSize)
        {
            if (stopped())
                return false;

            const int count = juce::jmin (chunkSize, numSamples - pos);
            pointInputAt (pos);
            stretcher.study (in.data(), (size_t) count, pos + count >= numSamples);
        }

        destination.setSize (numChannels, numSamples, false, false, true);
        destination.clear();

        juce::AudioBuffer<float> scratch (numChannels, chunkSize);
        int written = 0;

        auto drain = [&] {
            for (;;)
            {
                const int available = stretcher.available();

                if (available <= 0)
                    return;

                const int count = juce::jmin (available, chunkSize);
                const auto got = (int) stretcher.retrieve (scratch.getArrayOfWritePointers(), (size_t) count);

                if (got <= 0)
                    return;

                // Anything beyond the source length is the stretcher's padding at the end.
                const int keep = juce::jmin (got, numSamples - written);

                for (int ch = 0; keep > 0 && ch < numChannels; ++ch)
                    destination.copyFrom (ch, written, scratch, ch, 0, keep);

                written += juce::jmax (0, keep);
            }
        };

        for (int pos = 0; pos < numSamples; pos += chunkSize)
        {
            if (stopped())
                return false;

            const int count = juce::jmin (chunkSize, numSamples - pos);
            pointInputAt (pos);
            stretcher.process (in.data(), (size_t) count, pos + count >= numSamples);
            drain();
        }

        drain();
        return true;
    }
} // namespace

} // namespace tovrin::audio
