#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

} // namespace tovrin::audio
