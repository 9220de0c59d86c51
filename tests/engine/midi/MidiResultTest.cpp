/*
 * Tests how MidiResult turns free-form AI answers into MIDI notes, and how it fills in title, name
 * and diagnostics along the way. It also covers loop normalisation to a bar count, conversion to a
 * 480-tick grid and the built-in fallback phrase. Parsing goes through the static
 * MidiResult::fromAiAnswer. normalisedToBars and toTickNotes then work on the result, or on
 * MidiResult objects the tests fill by hand. The expected diagnostics strings are checked exactly,
 * so any change to their wording must be made here too.
 */
#include <gtest/gtest.h>

#include "engine/midi/MidiResult.h"
#include "engine/midi/TickNote.h"
#include "support/HostileReaderInputs.h"

namespace
{
// Wraps model text in a one-line JSON object whose only property is "text", giving one level of
// the wrapper nesting the parser has to look through.
juce::String wrapInText (const juce::String& modelText)
{
    // The var built from this pointer holds the reference-counted object, so nothing is deleted by
    // hand.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("text", modelText);
    return juce::JSON::toString (juce::var (obj), true);
}

// A complete answer in the expected schema; "F#3" must come out as 54, which puts C4 at 60.
const juce::String schemaAnswer =
    R"({"needsCorrection":false,"midi":{"title":"Dusk","midi_name":"Dusty Lofi Groove","notes":[)"
    R"({"note":60,"startBeat":0,"durationBeats":1,"velocity":100},)"
    R"({"note":"F#3","startBeat":1.5,"durationBeats":0.5,"velocity":80}]}})";

// Each level adds one "text" wrapper around a one-note answer; depth 4 must still be found and
// depth 5 must not.
juce::String nestedInText (int levels)
{
    auto text = juce::String (R"({"notes":[{"note":60,"startBeat":0,"durationBeats":1,"velocity":90}]})");

    for (int i = 0; i < levels; ++i)
        text = wrapInText (text);

    return text;
}
} // namespace

// A table test: each case gives an answer string plus the exact notes, title, MIDI name and
// diagnostics expected back.
TEST (MidiResultTest, AnswerShapesAndValuesParseIntoNotes)
{
    struct Case
    {
        const char* name;
        juce::String answer;
        std::vector<MidiNote> notes;
        juce::String title, midiName, diagnostics;
    };

    // In the note-name case, 12 entries go in and 8 come out: "60.7" and 64.9 are cut to 60 and
    // 64, "c" is taken as 60, and "C-1" is 0. H4, the empty name, -3 and the A4 with no duration
    // are dropped. The clamps case shows the limits: pitch and velocity are held to 1..127 (a
    // missing velocity becomes 1), durations are raised to 0.05, and a negative start is kept.
    const std::vector<Case> cases = {
        { "front end wrapper", wrapInText (schemaAnswer), { { 60, 0.0, 1.0, 100 }, { 54, 1.5, 0.5, 80 } }, "Dusk", "Dusty Lofi Groove", "Parsed notes: 2" },
        { "code fence and prose", "Here you go:\n```json\n" + schemaAnswer + "\n```\nEnjoy!", { { 60, 0.0, 1.0, 100 }, { 54, 1.5, 0.5, 80 } }, "Dusk", "Dusty Lofi Groove", "Parsed notes: 2" },
        { "double encoded", juce::JSON::toString (juce::var (schemaAnswer)), { { 60, 0.0, 1.0, 100 }, { 54, 1.5, 0.5, 80 } }, "Dusk", "Dusty Lofi Groove", "Parsed notes: 2" },
        { "double encoded inside the wrapper", wrapInText (juce::JSON::toString (juce::var (schemaAnswer))), { { 60, 0.0, 1.0, 100 }, { 54, 1.5, 0.5, 80 } }, "Dusk", "Dusty Lofi Groove", "Parsed notes: 2" },
        { "note names, number texts and drops",
          juce::String (R"({"notes":[{"note":"C4","startBeat":0,"durationBeats":1,"velocity":1},)"
                        R"({"note":"Bb2","startBeat":0,"durationBeats":1,"velocity":1},{"note":"60.7","startBeat":0,"durationBeats":1,"velocity":1},)"
                        R"({"note":"H4","startBeat":0,"durationBeats":1},{"note":"","startBeat":0,"durationBeats":1},)"
                        R"({"note":-3,"startBeat":0,"durationBeats":1},{"note":"Db4","startBeat":0,"durationBeats":1,"velocity":1},)"
                        R"({"note":"c","startBeat":0,"durationBeats":1,"velocity":1},{"note":"C-1","startBeat":0,"durationBeats":1,"velocity":1},)"
                        R"({"note":64.9,"startBeat":0,"durationBeats":1,"velocity":1},{"note":"A4","startBeat":0},)") +
              juce::String (juce::CharPointer_UTF8 ("{\"note\":\"C\xe2\x99\xaf"
                                                    "4\",\"startBeat\":0,\"durationBeats\":1,\"velocity\":1}]}")),
          { { 60, 0, 1, 1 }, { 46, 0, 1, 1 }, { 60, 0, 1, 1 }, { 61, 0, 1, 1 }, { 60, 0, 1, 1 }, { 0, 0, 1, 1 }, { 64, 0, 1, 1 }, { 61, 0, 1, 1 } },
          {},
          {},
          "Parsed notes: 8" },
        { "clamps", R"({"notes":[{"note":200,"startBeat":-1,"durationBeats":0},{"note":1,"startBeat":2,"durationBeats":0.01,"velocity":300},)"
                    R"({"note":2,"startBeat":0.25,"durationBeats":3,"velocity":-5}]})",
          { { 127, -1, 0.05, 1 }, { 1, 2, 0.05, 127 }, { 2, 0.25, 3, 1 } },
          {},
          {},
          "Parsed notes: 3" },
        { "responses body", R"({"output":[{"type":"message","content":[{"type":"output_text","text":"{\"title\":\"R\",\"notes\":[{\"note\":50,\"startBeat\":1,\"durationBeats\":2,\"velocity\":64}]}"}]}]})", { { 50, 1, 2, 64 } }, "R", {}, "Parsed notes: 1" },
        { "depth four is searched", nestedInText (4), { { 60, 0, 1, 90 } }, {}, {}, "Parsed notes: 1" },
        { "depth five is not", nestedInText (5), {}, {}, {}, "No notes found in the AI's response." },
        { "empty", "", {}, {}, {}, "No notes found in the AI's response." },
        { "not json", "I cannot help with that.", {}, {}, {}, "No notes found in the AI's response." },
        { "title without notes", R"({"title":"Only","midi_name":"Name","notes":[]})", {}, "Only", "Name", "No notes found in the AI's response." },
        { "hostile times", R"({"notes":[{"note":60,"startBeat":1e12,"durationBeats":1e12,"velocity":1e12}]})", { { 60, TickNote::maximumBeat, TickNote::maximumBeat, 127 } }, {}, {}, "Parsed notes: 1 | capped:note-times-1" },
        { "hostile nesting", juce::String::repeatedString ("[", 100000), {}, {}, {}, "No notes found in the AI's response. | rejected:json-nesting-over-256" },
        { "hostile nesting behind quotes",
          "say \"x\" {\"a\": '\"', \"b\": " + juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000) + "}",
          {},
          {},
          {},
          "No notes found in the AI's response. | rejected:json-nesting-over-256" },
        { "hostile names", juce::String (R"({"notes":[{"note":60,"startBeat":0,"durationBeats":1}], "a": )") + nuvel::test::hostile::objectOfManyNames (16 * 1024) + "}",
          {},
          {},
          {},
          "No notes found in the AI's response. | rejected:json-names-over-1024" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = MidiResult::fromAiAnswer (c.answer);
        // Every case, including rejected and empty ones, must keep the untouched input as rawJson.
        EXPECT_EQ (result.rawJson, c.answer);
        EXPECT_EQ (result.title, c.title);
        EXPECT_EQ (result.midiName, c.midiName);
        EXPECT_EQ (result.parseDiagnostics, c.diagnostics);
        // ASSERT rather than EXPECT, so that a size mismatch stops the case before the loop below
        // reads past the expected notes.
        ASSERT_EQ (result.notes.size(), (int) c.notes.size());

        for (int i = 0; i < result.notes.size(); ++i)
        {
            EXPECT_EQ (result.notes[i].note, c.notes[(size_t) i].note) << i;
            EXPECT_DOUBLE_EQ (result.notes[i].startBeat, c.notes[(size_t) i].startBeat) << i;
            EXPECT_DOUBLE_EQ (result.notes[i].durationBeats, c.notes[(size_t) i].durationBeats) << i;
            EXPECT_EQ (result.notes[i].velocity, c.notes[(size_t) i].velocity) << i;
        }
    }
}

// 70000 notes against a 65536-note cap: 70000 - 65536 = 4464 dropped, and the diagnostics must
// report that count.
TEST (MidiResultTest, TooManyNotesAreCappedAndSaidSo)
{
    // Built as std::string: appending to a juce::String copies it every time.
    std::string answer = R"({"notes":[)";

    // Start beats rise by one per note, so none of them merge and the full count reaches the cap.
    for (int i = 0; i < 70000; ++i)
        answer += (i > 0 ? "," : "") + std::string (R"({"note":60,"startBeat":)") + std::to_string (i) + R"(,"durationBeats":1})";

    answer += "]}";
    const auto result = MidiResult::fromAiAnswer (juce::String (answer));
    EXPECT_EQ (result.notes.size(), 65536);
    EXPECT_EQ (result.parseDiagnostics, "Parsed notes: 65536 | capped:notes-limit-65536-dropped-4464");
}

// The loop period is the end of the last note, here 2 + 2 = 4 beats. Four bars of four beats
// therefore need four copies, or 8 notes, each copy 4 beats after the last.
TEST (MidiResultTest, ShortPhrasesLoopToTheRequestedBars)
{
    MidiResult oneBar;
    oneBar.parseDiagnostics = "Parsed notes: 2";
    oneBar.notes.add ({ 60, 0.0, 1.0, 100 });
    oneBar.notes.add ({ 64, 2.0, 2.0, 90 });

    const auto looped = oneBar.normalisedToBars (4);
    ASSERT_EQ (looped.notes.size(), 8);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (looped.notes[i * 2].startBeat, 4.0 * i);
        EXPECT_DOUBLE_EQ (looped.notes[i * 2 + 1].startBeat, 4.0 * i + 2.0);
    }

    EXPECT_EQ (looped.parseDiagnostics,
               "Parsed notes: 2 | normalised:looped-to-4-bars | normalised:sanitised-notes-8");
    // normalisedToBars returns a new result; the source keeps its 2 notes.
    EXPECT_EQ (oneBar.notes.size(), 2);

    // The loop period is the phrase's own end, not a whole bar; copies are cut at the target.
    MidiResult odd;
    odd.notes.add ({ 60, 0.0, 3.0, 100 });
    // A 3-beat phrase looped to 1 bar (4 beats): the second copy starts at 3 and is cut at 4,
    // which leaves 1 beat.
    const auto oddLooped = odd.normalisedToBars (1);
    ASSERT_EQ (oddLooped.notes.size(), 2);
    EXPECT_DOUBLE_EQ (oddLooped.notes[1].startBeat, 3.0);
    EXPECT_DOUBLE_EQ (oddLooped.notes[1].durationBeats, 1.0);

    MidiResult nearlyFull;
    nearlyFull.notes.add ({ 60, 0.0, 3.995, 100 });
    // The phrase ends at 3.995, just short of 4 beats, yet it is still treated as filling the bar
    // rather than being looped.
    EXPECT_TRUE (nearlyFull.normalisedToBars (1).parseDiagnostics.contains ("kept-source-length"));

    MidiResult longer;
    longer.notes.add ({ 60, 28.0, 4.0, 100 });
    const auto kept = longer.normalisedToBars (4);
    // This phrase ends at beat 32, past the 16 beats asked for, so it is kept as is. With no
    // earlier diagnostics, the text begins with the " | " separator.
    EXPECT_EQ (kept.parseDiagnostics, " | normalised:kept-source-length | normalised:sanitised-notes-1");
    EXPECT_DOUBLE_EQ (kept.notes[0].startBeat, 28.0);

    MidiResult tiny;
    tiny.notes.add ({ 60, 0.0, 0.01, 100 });
    // A 0.01-beat source note still gives a last copy 0.25 beats long.
    EXPECT_DOUBLE_EQ (tiny.normalisedToBars (1).notes.getLast().durationBeats, 0.25);

    // An empty result gains no diagnostics at all.
    EXPECT_TRUE (MidiResult().normalisedToBars (4).parseDiagnostics.isEmpty());
}

TEST (MidiResultTest, ATinyLoopPeriodIsCappedInsteadOfExploding)
{
    const auto parsed = MidiResult::fromAiAnswer (R"({"notes":[{"note":60,"startBeat":0,"durationBeats":0}]})");
    ASSERT_EQ (parsed.notes.size(), 1);

    // Parsing raises the zero duration to 0.05 beats, so 100000000 bars would ask for an enormous
    // number of copies; the loop must stop at the 65536-note cap and say so.
    const auto looped = parsed.normalisedToBars (100000000);
    EXPECT_TRUE (looped.parseDiagnostics.contains (" | normalised:loop-capped-at-65536-notes"));
    EXPECT_LE (looped.notes.size(), 65536);
}

TEST (MidiResultTest, TickGridMergesCutsAndClamps)
{
    MidiResult phrase;
    phrase.notes.add ({ 60, 0.5, 2.0, 50 }); // cut where the next 60 starts, then raised to 120 ticks
    phrase.notes.add ({ 60, 0.6, 1.0, 70 });
    phrase.notes.add ({ 64, 1.0, 1.0, 40 }); // merged with the next: longer end, higher velocity
    phrase.notes.add ({ 64, 1.0, 2.0, 30 });
    phrase.notes.add ({ 200, -3.0, 0.1, 0 }); // clamped, moved to 0, raised to 120 ticks
    phrase.notes.add ({ 10, 1e300, 1e300, 1 });

    // 480 ticks per beat. The merge turns the two 64s (ticks 480..960 and 480..1440) into one, and
    // the output is sorted by start tick, so the clamped 127 at tick 0 comes first.
    const auto ticks = toTickNotes (phrase);
    ASSERT_EQ (ticks.size(), 5);

    EXPECT_EQ (ticks[0].note, 127);
    EXPECT_EQ (ticks[0].startTick, 0);
    EXPECT_EQ (ticks[0].endTick, 120);
    EXPECT_EQ (ticks[0].velocity, 1);

    EXPECT_EQ (ticks[1].startTick, 240);
    // Cut at 0.6 x 480 = 288, then raised back to the 120-tick minimum, so it ends at 360. The
    // minimum wins over the cut.
    EXPECT_EQ (ticks[1].endTick, 360); // overlaps the next 60 by 72 ticks
    EXPECT_EQ (ticks[2].startTick, 288);
    EXPECT_EQ (ticks[2].endTick, 768);

    EXPECT_EQ (ticks[3].note, 64);
    EXPECT_EQ (ticks[3].endTick, 1440);
    EXPECT_EQ (ticks[3].velocity, 40);

    // A start of 1e300 is capped at TickNote::maximumBeat before the 480 multiply, and the note
    // still gets the 120-tick minimum length.
    EXPECT_EQ (ticks[4].startTick, (int) (TickNote::maximumBeat * 480));
    EXPECT_EQ (ticks[4].endTick, ticks[4].startTick + 120);

    // Halves go to the even tick.
    MidiResult halves;
    // 0.5 and 1.5 ticks are exact halves: 0.5 rounds to 0 and 1.5 to 2, so ties go to the even
    // tick.
    halves.notes.add ({ 60, 0.5 / 480.0, 1.0, 1 });
    halves.notes.add ({ 62, 1.5 / 480.0, 1.0, 1 });
    const auto rounded = toTickNotes (halves);
    EXPECT_EQ (rounded[0].startTick, 0);
    EXPECT_EQ (rounded[1].startTick, 2);
}

TEST (MidiResultTest, FallbackPatternIsTheTwoBarPhrase)
{
    const auto fallback = MidiResult::makeFallbackPattern();
    EXPECT_EQ (fallback.title, "Nuvel_Fallback");
    EXPECT_EQ (fallback.parseDiagnostics, "Fallback used: parser did not find notes.");
    // Twenty-eight notes, checked pitch by pitch below. The last one starts at beat 7, so the
    // phrase spans eight beats.
    ASSERT_EQ (fallback.notes.size(), 28);

    const int expected[] = { 48, 60, 64, 67, 72, 72, 74, 48, 62, 65, 69, 74, 76, 79,
                             50, 60, 64, 67, 72, 76, 74, 47, 62, 65, 69, 74, 72, 69 };

    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (fallback.notes[i].note, expected[i]) << i;

    EXPECT_DOUBLE_EQ (fallback.notes[27].startBeat, 7.0);
    EXPECT_DOUBLE_EQ (fallback.notes[27].durationBeats, 0.95);
    EXPECT_EQ (fallback.notes[27].velocity, 92);
    EXPECT_EQ (fallback.notes[21].velocity, 72);

    // Chord and melody share note 72 at beat 0: the grid keeps one of them.
    EXPECT_EQ (toTickNotes (fallback).size(), 27);
}
