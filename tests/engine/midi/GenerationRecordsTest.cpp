/*
 * Pins down the default values of GenerationParameters, what moving one leaves in the source, and
 * that copies of MidiResult share no note list.
 */
#include <gtest/gtest.h>

#include "engine/midi/GenerationParameters.h"
#include "engine/midi/MidiResult.h"

#include <type_traits>

TEST (GenerationRecordsTest, DefaultParametersHoldTheDocumentedFrame)
{
    const GenerationParameters p;
    EXPECT_EQ (p.keyRoot, "C");
    EXPECT_EQ (p.scaleMode, "major");
    EXPECT_EQ (p.octave, 4);
    EXPECT_EQ (p.bars, 4);
    EXPECT_DOUBLE_EQ (p.bpm, 120.0);
    EXPECT_TRUE (p.bass);
    EXPECT_EQ (p.spicy, 0);
    EXPECT_EQ (p.space, 0);
    EXPECT_EQ (p.complexity, 0);
    EXPECT_EQ (p.density, 0);
    EXPECT_FALSE (p.onlyPrompt);
    EXPECT_TRUE (p.deterministic);
    EXPECT_EQ (p.creativity, 50);
    EXPECT_TRUE (p.style.isEmpty() && p.presetName.isEmpty() && p.appendedText.isEmpty() && p.preparedText.isEmpty());
}

TEST (GenerationRecordsTest, MovingParametersKeepsTheSourceNumbers)
{
    GenerationParameters source;
    source.octave = 6;
    source.bpm = 93.5;
    source.bass = false;
    source.style = "airy pads";

    // Moving copies the scalar fields, so octave, bpm and bass must still read their set values in
    // the source afterwards. Only the string is checked on the moved object.
    const GenerationParameters moved (std::move (source));
    EXPECT_EQ (moved.style, "airy pads");
    EXPECT_EQ (source.octave, 6);
    EXPECT_DOUBLE_EQ (source.bpm, 93.5);
    EXPECT_FALSE (source.bass);
}

TEST (GenerationRecordsTest, MidiResultCopiesAreIndependentAndSelfAssignmentIsHarmless)
{
    // This fails the build rather than the test if MidiNote stops being trivially copyable.
    static_assert (std::is_trivially_copyable_v<MidiNote>);

    MidiResult empty;
    empty.title = "t";
    empty.importedFromFile = true;
    const MidiResult emptyCopy (empty);
    EXPECT_TRUE (emptyCopy.notes.isEmpty());
    EXPECT_EQ (emptyCopy.title, "t");
    EXPECT_TRUE (emptyCopy.importedFromFile);

    MidiResult source;
    source.notes.add ({ 60, 0.0, 1.0, 100 });
    source.midiName = "m";
    source.parameterText = "p";

    MidiResult copy (source);
    // Adding a note to the copy must leave the source with its single note.
    copy.notes.add ({ 62, 1.0, 1.0, 90 });
    EXPECT_EQ (source.notes.size(), 1);
    EXPECT_EQ (copy.notes.size(), 2);

    // Assigning the result to itself through a reference must leave its notes and names as they
    // were.
    auto& alias = source;
    source = alias;
    ASSERT_EQ (source.notes.size(), 1);
    EXPECT_EQ (source.notes[0].note, 60);
    EXPECT_EQ (source.midiName, "m");
    EXPECT_EQ (source.parameterText, "p");
}
