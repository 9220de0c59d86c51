#include <gtest/gtest.h>

#include "engine/midi/MidiTransform.h"

namespace
{
MidiResult runOf (std::initializer_list<int> pitches, int velocity = 100)
{
    MidiResult phrase;
    double start = 0.0;

    for (auto p : pitches)
    {
        phrase.notes.add ({ p, start, 1.0, velocity });
        start += 1.0;
    }

    return phrase;
}
} // namespace

TEST (MidiTransformKeyDetectionTest, AnEmptyPhraseLeavesTheKeyAsItWas)
{
    juce::String root ("D"), scale ("dorian");
    EXPECT_FALSE (MidiTransform::detectKey (MidiResult {}, root, scale));
    EXPECT_EQ (root, "D");
    EXPECT_EQ (scale, "dorian");
}

TEST (MidiTransformKeyDetectionTest, FindsTheKeyOfTypicalPhrases)
{
    struct Case
    {
        const char* what;
        MidiResult phrase;
        const char* root;
        const char* scale;
    };

    MidiResult chord; // G below C at one position: the lower note is the bass, first and last note
    chord.notes.add ({ 72, 0.0, 1.0, 100 });
    chord.notes.add ({ 67, 0.0, 1.0, 100 });

    const Case cases[] = {
        { "a single A: major and minor tie, major comes first", runOf ({ 69 }), "A", "major" },
        { "C major run", runOf ({ 60, 62, 64, 65, 67, 69, 71, 72 }), "C", "major" },
        { "A natural minor run", runOf ({ 57, 59, 60, 62, 64, 65, 67, 69 }), "A", "minor" },
        { "D dorian run, no major or minor fits its B and C", runOf ({ 62, 64, 65, 67, 69, 71, 72, 62 }), "D", "dorian" },
        { "A harmonic minor with its raised seventh", runOf ({ 57, 59, 60, 62, 64, 65, 68, 69, 57 }), "A", "harmonic minor" },
        { "silent velocities still weigh", runOf ({ 60, 64, 67, 72 }, 0), "C", "major" },
        { "fifth under a tonic", chord, "G", "major" },
    };

    for (const auto& c : cases)
    {
        juce::String root, scale;
        ASSERT_TRUE (MidiTransform::detectKey (c.phrase, root, scale)) << c.what;
        EXPECT_EQ (root, c.root) << c.what;
        EXPECT_EQ (scale, c.scale) << c.what;
    }
}

TEST (MidiTransformKeyDetectionTest, OnlyTheLowestNoteOfASixteenthCountsAsBass)
{
    // E and C sound together on every sixteenth, E always listed first. The main profile holds
    // both equally; only C is the bass, so C major wins over E-rooted readings.
    MidiResult phrase;

    for (int i = 0; i < 8; ++i)
    {
        phrase.notes.add ({ 64, i * 0.25 + 0.01, 0.25, 100 });
        phrase.notes.add ({ 60, i * 0.25, 0.25, 100 });
    }

    // The last note ends on E: without the bass term E would take the last-note bonus unopposed.
    phrase.notes.add ({ 64, 2.0, 0.25, 100 });

    juce::String root, scale;
    ASSERT_TRUE (MidiTransform::detectKey (phrase, root, scale));
    EXPECT_EQ (root, "C");
    EXPECT_EQ (scale, "major");
}
