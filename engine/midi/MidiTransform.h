#pragma once

#include "engine/midi/MidiResult.h"

#include <juce_core/juce_core.h>

//==============================================================================
/** What the transform panel asks of one transform. The defaults are the editor's starting
    values before it copies the panel's values in.
*/
struct MidiTransformSettings
{
    double mood = 0.0;       ///< -1 sad .. 1 happy
    double brightness = 0.0; ///< -1 dark .. 1 bright
    int complexity = 50;     ///< 0..100; 40..60 leaves the rhythm alone
    int bassMode = 0;        ///< 0 Off, 1 Root, 2 Pattern, 3 Walking
    int moodAffects = 2;     ///< 0 velocity only, 1 pitch only, 2 pitch and velocity
    int bassOctave = 0;      ///< octaves below middle C for the generated bass, 0..3
    int newNotes = 1;        ///< 0 none, 1 existing notes only, 2 scale
    juce::String targetRoot { "C" };
    juce::String targetScale { "major" };
    juce::String currentRoot { "C" };
    juce::String currentScale { "major" };
    bool chordAware = false;
};

//==============================================================================
/** One scale of the built-in table: its name and ascending semitone offsets from the root. */
struct ScaleDefinition
{
    juce::String name;
    juce::Array<int> offsets;

    [[nodiscard]] bool containsPitchClass (int pitchClass) const noexcept { return (mask >> pitchClass) & 1; }

    /** Bit n set when pitch class n (relative to the root) belongs to the scale. */
    unsigned int mask = 0;
};

//==============================================================================
/** Reshapes a phrase without asking a model again, and guesses a phrase's key.

    Every operation is a pure function of its arguments over constant tables: the same input
    gives the same output on every call and on every thread. Where a note must be picked "at
    random", a fixed hash of its index decides, so live mode can re-run on every slider step.
    Beats are quarter notes and a bar is four beats.
*/
class MidiTransform final
{
public:
    /** Runs conform, mood, brightness, complexity, bass and clean-up, in that order, over the
        phrase's original notes. @p bars is the bar count of the request.
    */
    [[nodiscard]] static juce::Array<MidiNote> apply (const juce::Array<MidiNote>& notes,
                                                      const MidiTransformSettings& settings,
                                                      int bars);

    /** Writes the most likely root ("C".."B") and mode of the phrase. Returns false, leaving
        both strings untouched, when the phrase has no notes.
    */
    static bool detectKey (const MidiResult& phrase, juce::String& root, juce::String& scale);

    //==============================================================================
    /** The 12 key names, index = pitch class. */
    [[nodiscard]] static const juce::StringArray& getKeyNames();

    /** The 14 scale names in table order. */
    [[nodiscard]] static const juce::StringArray& getScaleNames();

    /** The table entry whose name matches ignoring case, or nullptr. */
    [[nodiscard]] static const ScaleDefinition* findScale (const juce::String& name);

    /** The pitch class of a key name (ignoring case); 0 when the name is unknown. */
    [[nodiscard]] static int rootIndex (const juce::String& name);

    /** The nearest note of the scale on the root; at equal distance the lower one. */
    [[nodiscard]] static int snapToScale (int note, int rootPitchClass, const ScaleDefinition& scale);

    /** The pitch class of the lowest note starting in each bar; an empty bar repeats the bar
        before it, an empty first bar takes @p defaultRoot.
    */
    [[nodiscard]] static juce::Array<int> chordRootsPerBar (const juce::Array<MidiNote>& notes,
                                                            int barCount,
                                                            int defaultRoot);

    /** Phrases longer than this many bars are treated as this long: a stray note far in the
        future must not make the per-bar work (and the generated bass) grow without bound.
    */
    static constexpr int maxBars = 1024;

private:
    MidiTransform() = delete;
};
