#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tovrin::audio
{
//==============================================================================
/** Shifts the pitch of a whole sample by a number of semitones and keeps its duration.

    The destination always gets the source's channel count and exactly its length, with
    the shifted sound time-aligned to the source (an onset stays where it was). Shifts
    smaller than a thousandth of a semitone give an exact copy; other shifts land within a
    fiftieth of a cent of the pitch asked for (per two-octave pass). Runs offline on the
    calling thread; it is far too slow for the audio thread.
*/
void pitchShiftBuffer (const juce::AudioBuffer<float>& source,
                       double sampleRate,
                       double semitones,
                       juce::AudioBuffer<float>& destination);

/** The same, for a worker that may have to give up: shouldStop is asked between pieces of
    the work (a few thousand samples each), and once it says true the shift ends there and
    false is returned, with the destination's content undefined. True when the copy is whole.
*/
bool pitchShiftBuffer (const juce::AudioBuffer<float>& source,
                       double sampleRate,
                       double semitones,
                       juce::AudioBuffer<float>& destination,
                       const std::function<bool()>& shouldStop);

} // namespace tovrin::audio
