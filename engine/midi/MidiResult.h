#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "engine/midi/GenerationParameters.h"

//==============================================================================
/** One note of a phrase. The producers guarantee the ranges, not the record. */
struct MidiNote
{
    int note;             ///< MIDI note number, 0..127
    double startBeat;     ///< start in quarter notes from the start of the phrase
    double durationBeats; ///< length in quarter notes
    int velocity;         ///< 1..127
};

//==============================================================================
/** A MIDI file built in memory, with a plain-text account of what went into it. */
struct MidiFileBuild
{
    juce::MidiFile midiFile;
    juce::String diagnostics;
};

//==============================================================================
/** One phrase: the notes with where they came from. A plain value. */
struct MidiResult
{
    juce::Array<MidiNote> notes;
    juce::String title;
    juce::String midiName;
    juce::String rawJson;
    juce::String parseDiagnostics;
    bool importedFromFile = false;
    juce::String parameterText;

    //==============================================================================
    /** Reads a model's answer (any of the wrapped, nested, fenced or prose-framed shapes)
        into a phrase. Never fails: an answer without notes gives no notes and says so in
        parseDiagnostics. Hostile sizes are capped, and the caps are named in the diagnostics.
    */
    [[nodiscard]] static MidiResult fromAiAnswer (const juce::String& answer);

    /** A copy looped up to the requested bars (when shorter) and snapped to the tick grid. */
    [[nodiscard]] MidiResult normalisedToBars (int bars) const;

    /** The built-in two-bar phrase written in place of a phrase without notes. */
    [[nodiscard]] static MidiResult makeFallbackPattern();

    //==============================================================================
    /** Builds the format-0, 480-PPQ file of this phrase with the request's parameter block. */
    [[nodiscard]] MidiFileBuild buildMidiFile (const GenerationParameters& params) const;

    /** Writes the phrase into the folder under the first free numbered name.
        @returns the file written, or an invalid File when nothing could be written
    */
    [[nodiscard]] juce::File exportToFolder (const GenerationParameters& params, const juce::File& folder) const;

    /** Writes the phrase to the file, replacing it only when the write succeeded.
        @returns the target, or an invalid File when the write failed (the old file then stays)
    */
    [[nodiscard]] juce::File exportToFile (const GenerationParameters& params, const juce::File& file) const;

    /** Reads any standard MIDI file; an unreadable file gives an empty, not-imported result.
        Files are outside input: the note count and times are capped as those of answers are
        (maximumNotes, TickNote::maximumBeat), and the caps are named in parseDiagnostics.
        MidiFileReader does the reading, and also tells how many notes the file holds.
    */
    [[nodiscard]] static MidiResult fromMidiFile (const juce::File& file);

    /** fromMidiFile on a file's bytes already in memory; @p title names the result. */
    [[nodiscard]] static MidiResult fromMidiData (const void* data, size_t sizeInBytes, const juce::String& title);

    /** The most notes a phrase read from outside keeps; later notes are dropped. */
    static constexpr int maximumNotes = 65536;

    /** The largest MIDI file read; larger files are refused before they are loaded. */
    static constexpr juce::int64 maximumMidiFileBytes = 64 * 1024 * 1024;
};

//==============================================================================
/** Reads one JSON note value: a number, a number text or a note name such as "C4", "F#3",
    "Bb2". Returns -1 when the value names no note.
*/
[[nodiscard]] int noteNumberFromVar (const juce::var& value);

/** Lower-case ASCII letters, digits, "_" and "-" only, single underscores, none at the ends. */
[[nodiscard]] juce::String makeFileNameSafe (const juce::String& text);

/** The base of exported file names (without number and extension). */
[[nodiscard]] juce::String makeExportBaseName (const MidiResult& phrase, const GenerationParameters& params);
