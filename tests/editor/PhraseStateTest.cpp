/*
 * Checks how PhraseState writes a MidiResult phrase as JSON and reads it back, and how the reading
 * side is guarded. fromJson clamps or drops each note that is out of range. fromStoredForm takes
 * either plain JSON or storedFormPrefix plus base64 of gzip data, which unpackStoredForm expands
 * only up to maximumStoredJsonBytes. Each limit a read meets is flagged in a LeftOut: notes past
 * the cap, notes past maximumBeats, a text too large, or too many member names. Its describe gives
 * the text to show, empty when nothing was left out.
 */
#include <gtest/gtest.h>

#include "editor/PhraseState.h"
#include "engine/network/AiHttpExchange.h"
#include "engine/system/BoundedJson.h"
#include "support/HostileReaderInputs.h"
#include "support/NamePoolSize.h"
#include "support/TempHome.h"
#include "support/ProcessLocale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Builds a phrase holding just the given notes in order, with every other field at its default.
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
    // A length of 1/3 needs every digit of a double to come back within 1e-12, and velocities 1
    // and 127 sit at the ends of the range.
    auto phrase = phraseOf ({ { 60, 0.0, 0.5, 100 }, { 64, 0.5, 1.0 / 3.0, 1 }, { 127, 3.25, 0.75, 127 } });
    phrase.title = "Title \"quoted\"";
    phrase.rawJson = "{\"notes\":[]}\nline two";
    phrase.parseDiagnostics = "looped to 1 bar";
    // These two fields are not written, so they read back empty and false.
    phrase.midiName = "not stored";
    phrase.importedFromFile = true;

    const auto json = PhraseState::toJson (phrase);
    EXPECT_LT (json.indexOf ("\"title\""), json.indexOf ("\"rawJson\""));
    EXPECT_LT (json.indexOf ("\"rawJson\""), json.indexOf ("\"parseDiagnostics\""));
    EXPECT_LT (json.indexOf ("\"parseDiagnostics\""), json.indexOf ("\"notes\""));
    // Within each note, the start is written before the length.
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

    // Each case gives one note's JSON, whether it survives, and what it reads back as. Note 300
    // and velocity 900 clamp to 127, note -5 to 0, velocity 0 to 1, and a missing velocity becomes
    // 100. A start of -4 moves to 0, and a zero or negative length becomes minimumDurationBeats.
    // Start 1000 with length 1e9 is cut to end at maximumBeats. A start of 1024 or 1e12 is
    // dropped, and so is a note that is not an object.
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
        // Dropping a note is not a failure: fromJson still returns true with an empty list.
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
        // The phrase held a note beforehand, so a failed read also clears what was there.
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

    // Bars are the last note's end in beats over four, rounded up, then held between 4 and 256.
    // For example, 16 + 1 = 17 beats is 4.25 bars, giving 5, while 1020 + 4 = 1024 beats is
    // exactly 256 bars. An end at 5001 beats is held at 256.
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

    // An empty phrase still gets 4 bars, and clampBars alone keeps a count within 1 to 256.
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

    // A shift moves the notes only if every note lands within 0 to 127. 115 + 12 = 127 fits, but
    // 116 + 12 = 128 does not, so neither note moves. 0 and 127 together can move neither way.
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
        // Only note numbers change: velocity and start stay as they were.
        EXPECT_EQ (phrase.notes[1].velocity, 80);
        EXPECT_DOUBLE_EQ (phrase.notes[1].startBeat, 1.0);
    }

    MidiResult empty;
    // With no notes there is nothing to move, so the call reports false.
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

    // Any other extension is replaced and only the last one counts, so "a.b.wav" becomes
    // "a.b.mid". ".MID" in capitals is kept as it is.
    const Case cases[] = { { "take.txt", "take.mid" }, { "take", "take.mid" }, { "take.mid", "take.mid" }, { "TAKE.MID", "TAKE.MID" }, { "a.b.wav", "a.b.mid" } };

    // The extension matches in any case under the locales a host may have set (Turkish takes
    // "I" to a dotless i, so ".MID" would get a second extension).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
            EXPECT_EQ (PhraseState::withMidiExtension (folder.getChildFile (c.chosen)).getFileName(), juce::String (c.expected)) << locale;
    }
}

namespace
{
/** The stored form of a JSON text, packed as toStoredForm packs. */
juce::String storedFormOf (const juce::String& json)
{
    juce::MemoryOutputStream packed;
    {
        // The inner scope ends the compressor before packed is read, since JUCE's gzip stream
        // flushes its remaining output when it is destroyed.
        juce::GZIPCompressorOutputStream gzip (packed, 1, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.write (json.toRawUTF8(), json.getNumBytesAsUTF8());
    }
    // The stored form is the prefix followed by base64 of the gzip bytes.
    return PhraseState::storedFormPrefix + juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}
} // namespace

TEST (PhraseStateTest, AStoredPhraseOfMoreNotesThanAPhraseKeepsIsReadOnlyUpToTheCapAndSaysSo)
{
    struct Case
    {
        const char* name;
        juce::String json;
        int firstKeptNote;
    };

    // A few kilobytes of gzip data unpack to millions of empty objects, each one a note.
    juce::String emptyNotes ("{\"notes\": [{}");
    // This gives 1,000,001 empty objects. A note with no members reads as note 0, which is why
    // firstKeptNote is 0 for this case.
    emptyNotes << juce::String::repeatedString (",{}", 1000000) << "]}";

    MidiResult longTake;

    // Notes cycle through 36 to 83, and starts repeat every 4000 notes within 0 to 999.75 beats.
    // Every note is therefore valid and lies before the end, so only the count can exceed a limit.
    for (int i = 0; i < MidiResult::maximumNotes + 4000; ++i)
        longTake.notes.add ({ 36 + i % 48, (i % 4000) * 0.25, 0.25, 100 });

    for (const auto& c : { Case { "empty objects", emptyNotes, 0 }, Case { "real notes past the cap", PhraseState::toJson (longTake), 36 } })
    {
        SCOPED_TRACE (c.name);

        // Each text is tried both packed and as plain JSON, since fromStoredForm reads either.
        for (const auto& stored : { storedFormOf (c.json), c.json })
        {
            MidiResult phrase;
            PhraseState::LeftOut leftOut;
            ASSERT_TRUE (PhraseState::fromStoredForm (stored, phrase, leftOut));
            ASSERT_EQ (phrase.notes.size(), MidiResult::maximumNotes);
            EXPECT_TRUE (leftOut.notesPastTheCap);
            // The cap keeps the earliest notes: the first one read is the first one written.
            EXPECT_EQ (phrase.notes.getFirst().note, c.firstKeptNote);
            EXPECT_TRUE (leftOut.describe (phrase.notes.size()).contains ("kept 65536 notes")) << leftOut.describe (phrase.notes.size());
        }
    }

    // A phrase at the cap is read whole, with nothing to say.
    longTake.notes.removeRange (MidiResult::maximumNotes, 4000);
    MidiResult whole;
    PhraseState::LeftOut leftOut;
    // Round trip through toStoredForm itself, confirming that the test helper's packing matches
    // what fromStoredForm reads.
    ASSERT_TRUE (PhraseState::fromStoredForm (PhraseState::toStoredForm (longTake), whole, leftOut));
    EXPECT_EQ (whole.notes.size(), MidiResult::maximumNotes);
    EXPECT_TRUE (leftOut.describe (whole.notes.size()).isEmpty());
}

namespace
{
/** The most room one note takes in the text toJson writes, found by writing notes of every
    kind: note numbers and velocities of three digits, starts and lengths of every magnitude a
    double reaches, of either sign, with as many digits as it has.
*/
size_t longestNoteJsonBytes()
{
    // The room for one note is the difference between a two-note and a one-note text. This cancels
    // the fixed wrapper and counts the separator between notes.
    const auto roomOf = [] (double number) {
        const MidiNote note { 127, number, number, 127 };
        MidiResult one, two;
        one.notes.add (note);
        two.notes.add (note);
        two.notes.add (note);
        return PhraseState::toJson (two).getNumBytesAsUTF8() - PhraseState::toJson (one).getNumBytesAsUTF8();
    };

    size_t longest = 0;

    // The sweep runs through exponents from the smallest doubles to the largest, using mantissas
    // with many digits and both signs, so that the longest spelling the writer produces is found.
    for (int exponent = -324; exponent <= 308; ++exponent)
        for (const auto mantissa : { 1.2345678901234567, 9.876543210987654, 1.0 / 3.0 })
            for (const auto sign : { 1.0, -1.0 })
                longest = std::max (longest, roomOf (sign * mantissa * std::pow (10.0, exponent)));

    return longest;
}
} // namespace

TEST (PhraseStateTest, AStoredTextLongerThanTheLongestPhraseNeedsIsNeitherUnpackedNorRead)
{
    // What the bound must hold: the most notes a phrase keeps, each as long as the writer makes
    // a note, beside an answer of the largest size a provider exchange accepts, which escaping
    // in JSON can double.
    const auto longestNote = longestNoteJsonBytes();
    // A stored text must hold the cap's worth of the longest notes plus an answer of
    // maxAnswerBytes, doubled because escaping can double it.
    const auto needed = (size_t) MidiResult::maximumNotes * longestNote + 2 * tovrin::network::maxAnswerBytes;
    // The per-note limit must be at least as large as the longest note the writer can produce.
    EXPECT_GE ((size_t) PhraseState::maximumNoteJsonBytes, longestNote);

    MidiResult longest;

    // Every note has a negative start near 1e-5 and a length of about 1/3, each nudged by i so
    // that all digits are spent. The whole phrase must still fit within the bound.
    for (int i = 0; i < MidiResult::maximumNotes; ++i)
        longest.notes.add ({ 127, -1.2345678901234567e-5 - i * 1.0e-22, 1.0 / 3.0 + i * 1.0e-12, 127 });

    EXPECT_LE (PhraseState::toJson (longest).getNumBytesAsUTF8(), needed);

    // Pads a one-note phrase with trailing spaces to exactly the requested byte count, so the
    // count must be at least the phrase's own length.
    const auto phraseWithPadding = [] (size_t bytes) {
        const juce::String phrase ("{\"notes\": [{\"note\": 60, \"startBeat\": 0, \"durationBeats\": 1}]}");
        return phrase + juce::String::repeatedString (" ", (int) (bytes - phrase.getNumBytesAsUTF8()));
    };

    // A text of that size is unpacked and read; one byte past the bound is not unpacked: the
    // unpacking stops at the bound.
    for (const auto bytes : { needed, (size_t) PhraseState::maximumStoredJsonBytes + 1 })
    {
        // Only the size needed must fit, which also requires needed to be no larger than
        // maximumStoredJsonBytes.
        const bool fits = bytes == needed;
        SCOPED_TRACE (bytes);
        const auto json = phraseWithPadding (bytes);
        const auto stored = storedFormOf (json);

        juce::MemoryOutputStream unpacked;
        PhraseState::LeftOut leftOut;
        EXPECT_EQ (PhraseState::unpackStoredForm (stored, unpacked, leftOut), fits);
        EXPECT_LE (unpacked.getDataSize(), (size_t) PhraseState::maximumStoredJsonBytes);
        // tooLarge is set exactly when unpacking is refused.
        EXPECT_EQ (leftOut.tooLarge, ! fits);

        // Either form: the phrase or, past the bound, nothing, and why.
        for (const auto& form : { stored, json })
        {
            MidiResult phrase;
            // The LeftOut is reset because unpackStoredForm has already marked it for this size.
            leftOut = {};
            EXPECT_EQ (PhraseState::fromStoredForm (form, phrase, leftOut), fits);
            EXPECT_EQ (phrase.notes.size(), fits ? 1 : 0);
            // The explanation is present exactly when the phrase is refused.
            EXPECT_EQ (leftOut.describe (phrase.notes.size()).isNotEmpty(), ! fits);
        }
    }
}

TEST (PhraseStateTest, NotesFromAnywhereEndWhereARestoredPhraseEnds)
{
    const auto end = PhraseState::maximumBeats;
    // Note 60 fits as given, and note 61 starts one beat before the end, so its 4 beats are cut to
    // 1. Note 62 starts at the end and 63 far past it, so both are dropped. Note 64 moves from -2
    // to beat 0 and gets the minimum length.
    const MidiNote given[] { { 60, 0.0, 1.0, 100 }, { 61, end - 1.0, 4.0, 100 }, { 62, end, 1.0, 100 }, { 63, 2500.0, 1.0, 100 }, { 64, -2.0, 0.0, 100 } };
    juce::Array<MidiNote> notes (given, (int) std::size (given));

    // What a phrase keeps of them is what a restore of the same notes gives.
    MidiResult stored;
    stored.notes = notes;
    MidiResult restored;
    PhraseState::LeftOut leftOut;
    ASSERT_TRUE (PhraseState::fromJson (PhraseState::toJson (stored), restored, leftOut));

    // keepWithinLongestPhrase edits the array in place and returns how many notes it dropped, here
    // 62 and 63.
    EXPECT_EQ (PhraseState::keepWithinLongestPhrase (notes), 2);
    ASSERT_EQ (notes.size(), 3);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_DOUBLE_EQ (notes[1].durationBeats, 1.0); // ends at the end of bar 256
    EXPECT_DOUBLE_EQ (notes[2].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (notes[2].durationBeats, PhraseState::minimumDurationBeats);

    ASSERT_EQ (restored.notes.size(), 3);
    // A restore counts the same two dropped notes in notesPastTheEnd.
    EXPECT_EQ (leftOut.notesPastTheEnd, 2);
    EXPECT_TRUE (leftOut.describe (restored.notes.size()).contains ("up to bar 256"));

    for (int i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (restored.notes[i].note, notes[i].note);
        EXPECT_DOUBLE_EQ (restored.notes[i].startBeat, notes[i].startBeat);
        EXPECT_DOUBLE_EQ (restored.notes[i].durationBeats, notes[i].durationBeats);
    }
}

TEST (PhraseStateTest, AStoredPhraseNamingMoreMembersThanTheLimitIsRefusedUnreadAndSaysSo)
{
    // Notes of 64 members each, all of different names.
    const auto json = nuvel::test::hostile::phraseOfManyNames (std::numeric_limits<size_t>::max(), BoundedJson::maximumMemberNames + 1);

    for (const auto& stored : { storedFormOf (json), json })
    {
        // The pool size is taken before and after each read, so a refused text must add no names
        // to the count namePoolSize reports.
        const auto poolBefore = nuvel::test::namePoolSize();
        auto phrase = phraseOf ({ { 60, 0.0, 1.0, 100 } });
        PhraseState::LeftOut leftOut;
        EXPECT_FALSE (PhraseState::fromStoredForm (stored, phrase, leftOut));
        EXPECT_TRUE (phrase.notes.isEmpty());
        EXPECT_TRUE (leftOut.tooManyNames);
        // describe gives this exact sentence, with the limit of 1024 names and no count of kept
        // notes.
        EXPECT_EQ (leftOut.describe (0), "The saved phrase was not restored: its text names more than 1024 different members.");
        EXPECT_EQ (nuvel::test::namePoolSize(), poolBefore);
    }

    // A few members a phrase does not know are still stepped over as before.
    MidiResult phrase;
    PhraseState::LeftOut leftOut;
    // Unknown members inside a note ("colour", "m1") and at the top level ("saved") are skipped
    // without flagging anything.
    ASSERT_TRUE (PhraseState::fromJson (R"({"notes": [{"note": 61, "startBeat": 2, "durationBeats": 1, "colour": "red", "m1": 0}], "saved": 1})", phrase, leftOut));
    ASSERT_EQ (phrase.notes.size(), 1);
    EXPECT_EQ (phrase.notes[0].note, 61);
    EXPECT_TRUE (leftOut.describe (1).isEmpty());
}
