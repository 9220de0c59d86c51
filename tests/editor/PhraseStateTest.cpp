#include <gtest/gtest.h>

#include "editor/PhraseState.h"
#include "support/TempHome.h"

#include <cmath>
#include <limits>

namespace
{
MidiResult phraseOf (std::initializer_list<MidiNote> notes)
{
    MidiResult r;

    for (const auto& n : notes)
        r.notes.add (n);

    return r;
}
} // namespace

TEST (PhraseStateTest, PhraseRoundTripsThroughTheStateJsonWithKeysInOrder)
{
    auto phrase = phraseOf ({ { 60, 0.0, 0.5, 100 }, { 64, 0.5, 1.0 / 3.0, 1 }, { 127, 3.25, 0.75, 127 } });
    phrase.title = "Title \"quoted\"";
    phrase.rawJson = "{\"notes\":[]}\nline two";
    phrase.parseDiagnostics = "looped to 1 bar";
    phrase.midiName = "not stored";
    phrase.importedFromFile = true;

    const auto json = PhraseState::toJson (phrase);
    EXPECT_LT (json.indexOf ("\"title\""), json.indexOf ("\"rawJson\""));
    EXPECT_LT (json.indexOf ("\"rawJson\""), json.indexOf ("\"parseDiagnostics\""));
    EXPECT_LT (json.indexOf ("\"parseDiagnostics\""), json.indexOf ("\"notes\""));
    EXPECT_LT (json.indexOf ("\"startBeat\""), json.indexOf ("\"durationBeats\""));

    MidiResult back;
    ASSERT_TRUE (PhraseState::fromJson (json, back));
    EXPECT_EQ (back.title, phrase.title);
    EXPECT_EQ (back.rawJson, phrase.rawJson);
    EXPECT_EQ (back.parseDiagnostics, phrase.parseDiagnostics);
    EXPECT_TRUE (back.midiName.isEmpty());
    EXPECT_FALSE (back.importedFromFile);
    ASSERT_EQ (back.notes.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (back.notes[i].note, phrase.notes[i].note);
        EXPECT_NEAR (back.notes[i].startBeat, phrase.notes[i].startBeat, 1e-12);
        EXPECT_NEAR (back.notes[i].durationBeats, phrase.notes[i].durationBeats, 1e-12);
        EXPECT_EQ (back.notes[i].velocity, phrase.notes[i].velocity);
    }
}

TEST (PhraseStateTest, RestoredNotesAreClampedOrDroppedSoABadBlobCannotHurt)
{
    struct Case
    {
        const char* noteJson;
        bool kept;
        int note, velocity;
        double start, duration;
    };

    const Case cases[] = {
        { R"({"note": 60, "startBeat": 1, "durationBeats": 2})", true, 60, 100, 1.0, 2.0 }, // missing velocity
        { R"({"note": 300, "startBeat": 0, "durationBeats": 1, "velocity": 900})", true, 127, 127, 0.0, 1.0 },
        { R"({"note": -5, "startBeat": -4, "durationBeats": 1, "velocity": 0})", true, 0, 1, 0.0, 1.0 },
        { R"({"note": 1e300, "startBeat": 0, "durationBeats": 1, "velocity": -1e300})", true, 127, 1, 0.0, 1.0 },
        { R"({"note": 60, "startBeat": 0, "durationBeats": 0})", true, 60, 100, 0.0, PhraseState::minimumDurationBeats },
        { R"({"note": 60, "startBeat": 0, "durationBeats": -3})", true, 60, 100, 0.0, PhraseState::minimumDurationBeats },
        { R"({"note": 60, "startBeat": 1000, "durationBeats": 1e9})", true, 60, 100, 1000.0, PhraseState::maximumBeats - 1000.0 },
        { R"({"note": 60, "startBeat": 1e12, "durationBeats": 1})", false, 0, 0, 0.0, 0.0 },
        { R"({"note": 60, "startBeat": 1024, "durationBeats": 1})", false, 0, 0, 0.0, 0.0 },
        { R"("not an object")", false, 0, 0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        MidiResult r;
        ASSERT_TRUE (PhraseState::fromJson (juce::String ("{\"notes\": [") + c.noteJson + "]}", r)) << c.noteJson;
        ASSERT_EQ (r.notes.size(), c.kept ? 1 : 0) << c.noteJson;

        if (! c.kept)
            continue;

        EXPECT_EQ (r.notes[0].note, c.note) << c.noteJson;
        EXPECT_EQ (r.notes[0].velocity, c.velocity) << c.noteJson;
        EXPECT_DOUBLE_EQ (r.notes[0].startBeat, c.start) << c.noteJson;
        EXPECT_DOUBLE_EQ (r.notes[0].durationBeats, c.duration) << c.noteJson;
    }

    // Text that is no JSON object leaves an empty phrase.
    for (const char* bad : { "", "not json", "[1,2]", "42" })
    {
        auto r = phraseOf ({ { 60, 0.0, 1.0, 100 } });
        EXPECT_FALSE (PhraseState::fromJson (bad, r)) << bad;
        EXPECT_TRUE (r.notes.isEmpty());
    }

    // Brackets nested deep enough to exhaust the reader's stack are refused unread.
    auto r = phraseOf ({ { 60, 0.0, 1.0, 100 } });
    EXPECT_FALSE (PhraseState::fromJson ("{\"notes\": " + juce::String::repeatedString ("[", 2000000), r));
    EXPECT_TRUE (r.notes.isEmpty());
}

TEST (PhraseStateTest, BarsComeFromTheLastNoteEndAtLeastFourAndAtMostTheLongestPhrase)
{
    struct Case
    {
        double start, duration;
        int bars;
    };

    const Case cases[] = {
        { 0.0, 4.0, 4 },  // one bar gives 4
        { 8.0, 4.0, 4 },  // three bars give 4
        { 16.0, 1.0, 5 }, // ends at beat 17
        { 14.0, 4.0, 5 }, // 4.5 bars
        { 0.0, 32.0, 8 },
        { 1020.0, 4.0, 256 },
        { 5000.0, 1.0, 256 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PhraseState::barsForNotes (phraseOf ({ { 60, c.start, c.duration, 100 } }).notes), c.bars) << c.start;

    EXPECT_EQ (PhraseState::barsForNotes ({}), 4);
    EXPECT_EQ (PhraseState::clampBars (0), 1);
    EXPECT_EQ (PhraseState::clampBars (100000), 256);
    EXPECT_EQ (PhraseState::clampBars (12), 12);
}

TEST (PhraseStateTest, OctaveShiftStopsAtTheMidiRangeAndMovesAllOrNothing)
{
    struct Case
    {
        int lo, hi, direction;
        bool moved;
    };

    const Case cases[] = {
        { 60, 115, 1, true },
        { 60, 116, 1, false },
        { 12, 60, -1, true },
        { 11, 60, -1, false },
        { 0, 127, 1, false },
    };

    for (const auto& c : cases)
    {
        auto phrase = phraseOf ({ { c.lo, 0.0, 1.0, 90 }, { c.hi, 1.0, 0.5, 80 } });
        EXPECT_EQ (PhraseState::shiftOctave (phrase, c.direction), c.moved);
        const int step = c.moved ? 12 * c.direction : 0;
        EXPECT_EQ (phrase.notes[0].note, c.lo + step);
        EXPECT_EQ (phrase.notes[1].note, c.hi + step);
        EXPECT_EQ (phrase.notes[1].velocity, 80);
        EXPECT_DOUBLE_EQ (phrase.notes[1].startBeat, 1.0);
    }

    MidiResult empty;
    EXPECT_FALSE (PhraseState::shiftOctave (empty, 1));
}

TEST (PhraseStateTest, SaveAsNamesGetTheMidExtension)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        const char* chosen;
        const char* expected;
    };

    const Case cases[] = { { "take.txt", "take.mid" }, { "take", "take.mid" }, { "take.mid", "take.mid" }, { "TAKE.MID", "TAKE.MID" }, { "a.b.wav", "a.b.mid" } };

    for (const auto& c : cases)
        EXPECT_EQ (PhraseState::withMidiExtension (folder.getChildFile (c.chosen)).getFileName(), juce::String (c.expected));
}
