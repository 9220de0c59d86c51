#pragma once

#include "engine/midi/MidiResult.h"

//==============================================================================
/** One note on the grid of written MIDI files (480 ticks per beat). */
struct TickNote
{
    int note;      ///< 0..127
    int startTick; ///< 0 or more
    int endTick;   ///< at least startTick + minimumTicks
    int velocity;  ///< 1..127

    static constexpr int ticksPerBeat = 480;
    /** A sixteenth note: the shortest note the grid keeps. */
    static constexpr int minimumTicks = 120;
    /** The furthest beat the grid represents; later times are held there so ticks stay in an int. */
    static constexpr double maximumBeat = 1048576.0;
};

/** The phrase on the tick grid: clamped, duplicates (same pitch and start) merged, sorted
    by start, pitch and end, and repeated pitches cut so they do not overlap beyond the
    shortest note.
*/
[[nodiscard]] juce::Array<TickNote> toTickNotes (const MidiResult& phrase);
