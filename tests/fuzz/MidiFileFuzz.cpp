// A MIDI file the user opens (or drops) into the editor.

#include "FuzzTarget.h"

#include "editor/PhraseState.h"
#include "engine/midi/MidiFileReader.h"
#include "engine/midi/TickNote.h"

// Reads the bytes as a MIDI file and aborts through requireThat when a kept note leaves MIDI
// ranges or the caps, or when the counts disagree.
NUVEL_FUZZ_TARGET (MidiFile)
{
    const auto reading = MidiFileReader::read (data, size, "fuzz");
    const auto& phrase = reading.phrase;

    for (const auto& n : phrase.notes)
    {
        nuvel::fuzz::requireThat (n.note >= 0 && n.note <= 127, "imported notes are MIDI note numbers");
        nuvel::fuzz::requireThat (n.velocity >= 1 && n.velocity <= 127, "imported velocities are MIDI velocities");
        nuvel::fuzz::requireThat (n.startBeat >= 0.0 && n.startBeat <= TickNote::maximumBeat, "imported starts are capped");
        nuvel::fuzz::requireThat (n.durationBeats > 0.0 && n.durationBeats <= TickNote::maximumBeat, "imported lengths are capped");
    }

    nuvel::fuzz::requireThat (phrase.notes.size() <= MidiResult::maximumNotes, "imported note count is capped");
    // notesInFile is counted before any cap, so it equals or exceeds the number of notes kept.
    nuvel::fuzz::requireThat (reading.notesInFile >= phrase.notes.size(), "the file's note count includes every note kept");
    // The drop flag and the notes-limit marker must agree in both directions: a silent drop and a
    // false marker both abort.
    nuvel::fuzz::requireThat (reading.notesWereDropped() == phrase.parseDiagnostics.contains ("capped:notes-limit-"), "dropped notes are named");

    // What the editor does next with a loaded phrase: size the view, normalise, write it out.
    juce::ignoreUnused (PhraseState::barsForNotes (phrase.notes));
    // Runs on whatever notes survive, none included.
    const auto normalised = phrase.normalisedToBars (PhraseState::barsForNotes (phrase.notes));
    juce::ignoreUnused (normalised.buildMidiFile ({}));
}
