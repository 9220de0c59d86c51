#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace tovrin::audio
{
//==============================================================================
/** The sustain loop of one sampler sound: where a held note jumps back to, how long the
    join is crossfaded, and a per-sample gain that evens out the level across the loop.
*/
struct SustainLoopData
{
    int loopStart = 0;
    int loopEnd = 0;
    int crossfadeLength = 0;
    bool equalPowerCrossfade = true;
    std::vector<float> gainTable;

    /** Short or malformed loops are ignored by the voices rather than trusted. */
    [[nodiscard]] bool isUsable() const noexcept
    {
        return crossfadeLength >= 1 && loopStart + 2 * crossfadeLength < loopEnd && gainTable.size() >= (size_t) (loopEnd - loopStart);
    }
};

//==============================================================================
/** Finds the steadiest stretch of a sound (by the level of 20 ms windows) to loop a held
    note over. Returns (start, end) in samples, or (0, 0) when the sound has none.
*/
[[nodiscard]] std::pair<int, int> findSustainLoop (const juce::AudioBuffer<float>& sample, double sampleRate);

/** Refines the loop end to the best-matching join and computes the crossfade and level
    correction for the window found by findSustainLoop. A window that cannot be looped
    gives data that is not usable.
*/
[[nodiscard]] SustainLoopData buildLoopData (const juce::AudioBuffer<float>& sample, double sampleRate, int loopStart, int loopEnd);

} // namespace tovrin::audio
