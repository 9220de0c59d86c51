#pragma once

#include <cmath>
#include <limits>
#include <new>

#include <juce_core/juce_core.h>

/** Small building blocks shared by the procedural voices, the finishing stages
    and the water engine. Internal to audio/; nothing here keeps state beyond the
    objects a caller creates per rendering.
*/
namespace tovrin::audio::dsp
{

constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double pi = 3.1415926535897932384626433832795;

inline double frac (double y) noexcept
{
    return y - std::floor (y);
}

/** Rising sawtooth -1..1 over one period of x (radians). */
inline float saw (double x) noexcept
{
    return (float) (2.0 * frac (x / twoPi) - 1.0);
}

/** Triangle -1..1, starting at its top. */
inline float tri (double x) noexcept
{
    return (float) (4.0 * std::abs (frac (x / twoPi) - 0.5) - 1.0);
}

/** Square: +1 while sin x is not negative. */
inline double sq (double x) noexcept
{
    return std::sin (x) >= 0.0 ? 1.0 : -1.0;
}

/** Moves a phase on by one sample of frequency f and keeps it in [0, 2 pi). */
inline void advance (double& phase, double f, double sampleRate) noexcept
{
    phase = std::fmod (phase + twoPi * f / sampleRate, twoPi);
}

/** One-pole low-pass coefficient for a cutoff, with the cutoff kept in 20 Hz .. 0.45 x rate. */
inline float onePoleCoefficient (double cutoff, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * juce::jlimit (20.0, 0.45 * sampleRate, cutoff) / sampleRate));
}

/** y <- y + a (x - y), in single precision. */
struct OnePole
{
    float a = 0.08f;
    float y = 0.0f;

    float process (double x) noexcept
    {
        y = y + a * ((float) x - y);
        return y;
    }
};

/** Largest usable coefficient of a Chamberlin state-variable filter.
    The loop b += k (x - l - q b); l += k b is stable only for k < sqrt (q^2 + 4) - q
    (about 1.72 for q = 0.3); high cutoffs at low rates, high root notes or bright
    variety settings would otherwise cross it and blow up to Inf/NaN. The margin keeps
    the poles well inside the unit circle; below it the filter is left exactly as is.
*/
inline double stableSvfCoefficient (double k, double damping) noexcept
{
    const double limit = 0.98 * (std::sqrt (damping * damping + 4.0) - damping);
    return juce::jlimit (0.0, limit, k);
}

/** Nearest integer with ties to even, for sample counts. Counts too large for an
    int cannot be allocated anyway and are reported as such.
*/
inline int roundHalfEvenCount (double value)
{
    if (std::isnan (value))
        return 0;

    const double r = std::nearbyint (value);

    if (r > (double) std::numeric_limits<int>::max())
        throw std::bad_alloc();

    if (r < (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return (int) r;
}

/** A delay length in samples for a time in milliseconds, at least one sample. */
inline int delaySamples (double milliseconds, double sampleRate)
{
    return juce::jmax (1, roundHalfEvenCount (milliseconds * 0.001 * sampleRate));
}

} // namespace tovrin::audio::dsp
