#pragma once

#include "engine/midi/MidiResult.h"

#include <juce_core/juce_core.h>

//==============================================================================
/** The editor's current phrase as it is kept in the processor's state tree, and the small
    phrase rules the editor applies on load, restore and octave shifts.

    A state tree comes back from a host project, so everything read here is treated as
    outside input: note numbers, velocities, times and bar counts are brought into the ranges
    the piano roll, the preview player and the MIDI writer can handle.
*/
class PhraseState final
{
public:
    /** The longest phrase the editor restores: 256 bars of four beats. */
    static constexpr int maximumBars = 256;
    static constexpr double maximumBeats = maximumBars * 4.0;
    /** One tick of the 480-per-quarter grid: the shortest note kept. */
    static constexpr double minimumDurationBeats = 1.0 / 480.0;

    /** The "midiPreviewResult" JSON text: title, rawJson, parseDiagnostics and the notes. */
    [[nodiscard]] static juce::String toJson (const MidiResult& phrase);

    /** The "midiPreviewResult" value this version writes: storedFormPrefix, then the phrase's
        JSON text (toJson) compressed with gzip, in Base64. It needs no escaping in the XML a
        host keeps (earlier versions' JSON text came back with every quote as "&quot;"), and a
        long phrase takes a tenth of the room.
    */
    [[nodiscard]] static juce::String toStoredForm (const MidiResult& phrase);

    /** What reading a stored phrase left out or refused. */
    struct LeftOut
    {
        /** The text is longer than the longest phrase can need (maximumStoredJsonBytes). */
        bool tooLarge = false;
        /** The text names more different members than any phrase does
            (BoundedJson::maximumMemberNames): it is refused unread.
        */
        bool tooManyNames = false;
        /** The text holds more notes than a phrase keeps: only the first
            MidiResult::maximumNotes were read.
        */
        bool notesPastTheCap = false;
        /** Notes that start at or after maximumBeats, left out. */
        int notesPastTheEnd = 0;

        /** A line for the user when anything was left out or refused, else empty. */
        [[nodiscard]] juce::String describe (int notesKept) const;
    };

    /** Reads a "midiPreviewResult" value of either form: the stored form, or the JSON text
        earlier versions wrote. As fromJson; a stored form whose Base64 or gzip data is
        damaged, and a value of either form whose JSON text is longer than
        maximumStoredJsonBytes, read as no phrase.
    */
    static bool fromStoredForm (const juce::String& stored, MidiResult& phrase);

    /** As fromStoredForm, telling what was left out. */
    static bool fromStoredForm (const juce::String& stored, MidiResult& phrase, LeftOut& leftOut);

    /** The JSON text of a stored form (storedFormPrefix, then Base64 of gzip data) into
        @p json. False when the data is damaged, or when the text would be longer than
        maximumStoredJsonBytes (LeftOut::tooLarge): unpacking stops there, so no more is ever
        held than the longest phrase needs.
    */
    static bool unpackStoredForm (const juce::String& stored, juce::MemoryOutputStream& json, LeftOut& leftOut);

    static constexpr const char* storedFormPrefix = "gzjson:";

    /** The most JSON text one note takes as toJson writes it: four keys, two doubles of up to
        seventeen digits with an exponent, and the indentation.
    */
    static constexpr int maximumNoteJsonBytes = 192;

    /** The title, the answer and the diagnostics beside the notes: the answer is at most the
        largest answer body a provider exchange accepts, and JSON escaping can double it.
    */
    static constexpr int maximumTextJsonBytes = 2 * 16 * 1024 * 1024;

    /** The JSON text of the longest phrase with its answer. A few hundred bytes of gzip data
        could unpack to gigabytes, and a few kilobytes of it to millions of empty notes.
    */
    static constexpr int maximumStoredJsonBytes = MidiResult::maximumNotes * maximumNoteJsonBytes + maximumTextJsonBytes;

    /** Reads a "midiPreviewResult" text into a phrase. False (and an empty phrase) when the
        text is not a JSON object, or names more different members than any phrase does
        (LeftOut::tooManyNames). Notes: missing velocity 100; note numbers clamped to 0..127,
        velocities to 1..127; a note whose start or length is not a finite number, or that
        starts at or beyond the longest phrase, is dropped; starts below 0 become 0; lengths
        are kept between one tick and the end of the longest phrase.
    */
    static bool fromJson (const juce::String& json, MidiResult& phrase);

    /** As fromJson, telling what was left out. Only the first MidiResult::maximumNotes items
        of "notes" are read; the rest of the text is stepped over without being built.
    */
    static bool fromJson (const juce::String& json, MidiResult& phrase, LeftOut& leftOut);

    /** Applies the rules fromJson reads notes by to notes from anywhere else (a file, an
        answer), so that what is shown is what a restart brings back: a note whose start or
        length is not a finite number, or that starts at or beyond maximumBeats, is removed;
        starts below 0 become 0; lengths are kept between one tick and maximumBeats. Returns
        how many notes were removed.
    */
    static int keepWithinLongestPhrase (juce::Array<MidiNote>& notes);

    /** Bars of a phrase read from a file or the state: at least 4, else the bar in which the
        last note ends (ceil of end / 4), at most maximumBars.
    */
    [[nodiscard]] static int barsForNotes (const juce::Array<MidiNote>& notes);

    /** A stored bar count brought into 1..maximumBars. */
    [[nodiscard]] static int clampBars (int bars) noexcept { return juce::jlimit (1, maximumBars, bars); }

    /** Moves every note by an octave (direction > 0 up, < 0 down). False, and nothing moves,
        when the phrase is empty or a note would leave 0..127.
    */
    static bool shiftOctave (MidiResult& phrase, int direction);

    /** The file with the extension ".mid" (any other extension replaced; "take.txt" gives
        "take.mid"); a ".mid" file in any letter case is kept as it is.
    */
    [[nodiscard]] static juce::File withMidiExtension (const juce::File& file);
};
