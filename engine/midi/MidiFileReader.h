#pragma once

#include "engine/midi/MidiResult.h"

//==============================================================================
/** Reads a standard MIDI file into a phrase in one pass over its bytes.

    The tracks are merged while they are read (each track is already in time order, so a
    merge of their cursors is enough), and every note-on is paired with its note-off as the
    merged events go by. The cost therefore grows with the file's size, whatever the number
    of tracks or of note-ons that are never released; the framework's reader pairs and merges
    by inserting into and re-sorting whole sequences, which grows with the square.

    Timing follows the file: ticks per quarter note, or SMPTE frames and ticks per frame read
    through the file's tempo (120 BPM until the file sets one). At one tick, the events of a
    track keep their order in the file, so a note released at the tick it starts is a note of
    no length (held at the shortest a read note lasts) rather than a note left unreleased.
*/
class MidiFileReader final
{
public:
    /** What reading gave: the phrase, and how many notes the file holds. */
    struct Reading
    {
        MidiResult phrase;

        /** Note-ons with a usable note number and velocity, the ones past
            MidiResult::maximumNotes included.
        */
        int notesInFile = 0;

        /** True when notes beyond MidiResult::maximumNotes were left out. */
        [[nodiscard]] bool notesWereDropped() const noexcept { return notesInFile > phrase.notes.size(); }
    };

    /** Reads a file of at most MidiResult::maximumMidiFileBytes; anything that cannot be read
        gives an empty, not-imported phrase.
    */
    [[nodiscard]] static Reading readFile (const juce::File& file);

    /** Reads a file's bytes already in memory; @p title names the phrase. */
    [[nodiscard]] static Reading read (const void* data, size_t sizeInBytes, const juce::String& title);

    /** The shortest note a file gives, in beats: a note-off at its note-on's tick keeps it. */
    static constexpr double shortestNoteBeats = 0.05;

    /** The length of a note the file never releases, in beats. */
    static constexpr double unreleasedNoteBeats = 1.0;
};
