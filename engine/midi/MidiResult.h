#pragma once

#include <juce_core/juce_core.h>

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
};
