#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The musical frame of one request, as the editor's controls set it.

    A plain value: copied freely between threads' hand-offs. The record neither checks nor
    clamps its numbers; every reader takes them as they stand.
*/
struct GenerationParameters
{
    juce::String keyRoot { "C" };
    juce::String scaleMode { "major" };
    int octave = 4;
    int bars = 4;
    double bpm = 120.0;
    bool bass = true;
    int spicy = 0;
    int space = 0;
    int complexity = 0;
    int density = 0;
    bool onlyPrompt = false;
    bool deterministic = true;
    int creativity = 50;
    juce::String style;
    juce::String presetName;
    /** Appended to the parameter block after one newline when not empty. */
    juce::String appendedText;
    /** When not empty, replaces the built parameter block. */
    juce::String preparedText;
};
