#include <gtest/gtest.h>

#include "engine/midi/MidiTransform.h"
#include "support/ProcessLocale.h"

#include <cstring>
#include <vector>

namespace
{
juce::Array<MidiNote> notesOf (std::initializer_list<MidiNote> list)
{
    juce::Array<MidiNote> notes;

    for (const auto& n : list)
        notes.add (n);

    return notes;
}

/** Key, scale and knobs that ask for nothing but the clean-up and the steps that always run. */
MidiTransformSettings neutral()
{
    MidiTransformSettings s;
    s.targetRoot = s.currentRoot = "C";
    s.targetScale = s.currentScale = "major";
    return s;
}

void expectNotes (const juce::Array<MidiNote>& actual, const std::vector<MidiNote>& expected)
{
    ASSERT_EQ (actual.size(), static_cast<int> (expected.size()));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& a = actual.getReference (static_cast<int> (i));
        const auto& e = expected[i];
        EXPECT_EQ (a.note, e.note) << "note " << i;
        EXPECT_NEAR (a.startBeat, e.startBeat, 1.0e-9) << "note " << i;
        EXPECT_NEAR (a.durationBeats, e.durationBeats, 1.0e-9) << "note " << i;
        EXPECT_EQ (a.velocity, e.velocity) << "note " << i;
    }
}

/** Eight C major notes, one per beat, half a beat long. */
juce::Array<MidiNote> eightQuarterNotes()
{
    const int pitches[] = { 60, 62, 64, 65, 67, 69, 71, 72 };
    juce::Array<MidiNote> notes;

    for (int i = 0; i < 8; ++i)
        notes.add ({ pitches[i], static_cast<double> (i), 0.5, 100 });

    return notes;
}

juce::Array<MidiNote> randomPhrase (int count, double beats, juce::int64 seed)
{
    juce::Random random (seed);
    juce::Array<MidiNote> notes;

    for (int i = 0; i < count; ++i)
        notes.add ({ 36 + random.nextInt (60),
                     random.nextInt (static_cast<int> (beats * 4)) * 0.25,
                     0.25 * (1 + random.nextInt (8)),
                     1 + random.nextInt (127) });

    return notes;
}
} // namespace

//==============================================================================
TEST (MidiTransformTest, TablesHoldTheKeysAndScalesInOrder)
{
    EXPECT_EQ (MidiTransform::getKeyNames().joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
    ASSERT_EQ (MidiTransform::getScaleNames().size(), 14);
    EXPECT_EQ (MidiTransform::getScaleNames()[0], "major");
    EXPECT_EQ (MidiTransform::getScaleNames()[13], "blues");

    // Names match in any case under the locales a host may have set (Turkish takes "I" to a
    // dotless i).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);
        const auto* harmonic = MidiTransform::findScale ("Harmonic MINOR");
        ASSERT_NE (harmonic, nullptr) << locale;
        EXPECT_EQ (harmonic->name, "harmonic minor");
        EXPECT_EQ (harmonic->offsets, juce::Array<int> ({ 0, 2, 3, 5, 7, 8, 11 }));
        EXPECT_NE (MidiTransform::findScale ("PENTATONIC MINOR"), nullptr) << locale;
        EXPECT_EQ (MidiTransform::findScale ("chromatic"), nullptr);
    }

    EXPECT_EQ (MidiTransform::rootIndex ("a#"), 10);
    EXPECT_EQ (MidiTransform::rootIndex ("H"), 0);
}

TEST (MidiTransformTest, SnappingPrefersTheLowerNeighbourAndStaysInRange)
{
    struct Case
    {
        int note, root;
        const char* scale;
        int expected;
    };
    const Case cases[] = {
        { 61, 0, "major", 60 },            // equal distance: downward first
        { 64, 0, "major", 64 },            // already in the scale
        { 66, 2, "major", 66 },            // F# belongs to D major
        { 65, 2, "major", 64 },            // F -> E in D major (downward first)
        { 1, 0, "pentatonic major", 0 },   // C# -> C
        { 0, 2, "major", 1 },              // nothing below 0: upward
        { 127, 1, "major", 126 },          // G is not in C# major; F# below is
        { 61, 0, "pentatonic minor", 60 }, // two steps up or one down
        { 66, 0, "pentatonic major", 67 }, // F# -> G: E is two below
    };

    for (const auto& c : cases)
        EXPECT_EQ (MidiTransform::snapToScale (c.note, c.root, *MidiTransform::findScale (c.scale)), c.expected)
            << c.note << " in " << c.scale << " on " << c.root;
}

TEST (MidiTransformTest, ChordRootsRepeatThePreviousBarAndStartFromTheDefault)
{
    const auto notes = notesOf ({ { 67, 4.5, 1, 100 }, { 64, 5.0, 1, 100 }, { 50, 12.0, 1, 100 } });
    EXPECT_EQ (MidiTransform::chordRootsPerBar (notes, 5, 9), juce::Array<int> ({ 9, 4, 4, 2, 2 }));
}

//==============================================================================
TEST (MidiTransformTest, NeutralSettingsOnlyDropTheLowRegisterSnapAndCleanUp)
{
    const auto notes = notesOf ({ { 61, 0.0, 1.0, 100 }, { 40, 0.0, 1.0, 100 }, { 64, 1.0, 1.0, 90 }, { 47, 2.0, 1.0, 80 }, { 48, 2.0, 1.0, 70 } });
    expectNotes (MidiTransform::apply (notes, neutral(), 4),
                 { { 60, 0.0, 1.0, 100 }, { 64, 1.0, 1.0, 90 }, { 48, 2.0, 1.0, 70 } });
}

TEST (MidiTransformTest, BassOffStillDropsEveryNoteBelow48)
{
    // Deliberate: the bass step clears the low register in every mode. A change here must be
    // a decision, not an accident.
    auto settings = neutral();
    settings.bassMode = 0;

    const auto notes = notesOf ({ { 36, 0.0, 4.0, 100 }, { 47, 0.0, 1.0, 100 }, { 72, 0.0, 1.0, 100 } });
    expectNotes (MidiTransform::apply (notes, settings, 1), { { 72, 0.0, 1.0, 100 } });
}

TEST (MidiTransformTest, BrightnessMovesSnapsAndAccentsTheTopVoice)
{
    auto settings = neutral();
    settings.brightness = 0.5;

    // A C major triad and a lone note: up six semitones, snapped back into C major; only the
    // top of the chord is a top voice (0.5 x 15 = 7.5 -> 8).
    const auto notes = notesOf ({ { 60, 0.0, 1.0, 100 }, { 64, 0.0, 1.0, 100 }, { 67, 0.0, 1.0, 100 }, { 72, 2.0, 1.0, 100 } });
    expectNotes (MidiTransform::apply (notes, settings, 1),
                 { { 65, 0.0, 1.0, 100 }, { 69, 0.0, 1.0, 100 }, { 72, 0.0, 1.0, 108 }, { 77, 2.0, 1.0, 100 } });

    settings.brightness = -1.0; // down an octave, top voice 15 softer
    expectNotes (MidiTransform::apply (notes, settings, 1),
                 { { 48, 0.0, 1.0, 100 }, { 52, 0.0, 1.0, 100 }, { 55, 0.0, 1.0, 85 }, { 60, 2.0, 1.0, 100 } });
}

TEST (MidiTransformTest, OfTwoOverlappingEqualPitchesOnlyTheEarlierIsATopVoice)
{
    auto settings = neutral();
    settings.brightness = 1.0; // +12 semitones, +15 velocity on top voices

    const auto notes = notesOf ({ { 60, 0.0, 2.0, 100 }, { 60, 1.0, 2.0, 100 } });
    const auto out = MidiTransform::apply (notes, settings, 1);
    ASSERT_EQ (out.size(), 2);
    EXPECT_EQ (out[0].velocity, 115);
    EXPECT_EQ (out[1].velocity, 100);
}

TEST (MidiTransformTest, SadMoodSoftensAndPullsEveryNoteToTheMinorScale)
{
    auto settings = neutral();
    settings.mood = -1.0;
    settings.moodAffects = 2;
    settings.targetScale = "chromatic"; // not in the table: no other step snaps

    const auto notes = notesOf ({ { 64, 0.0, 1.0, 100 }, { 69, 1.0, 1.0, 10 }, { 71, 2.0, 1.0, 100 } });
    expectNotes (MidiTransform::apply (notes, settings, 1),
                 { { 63, 0.0, 1.0, 80 }, { 68, 1.0, 1.0, 1 }, { 70, 2.0, 1.0, 80 } });

    settings.moodAffects = 0; // velocity only
    expectNotes (MidiTransform::apply (notes, settings, 1),
                 { { 64, 0.0, 1.0, 80 }, { 69, 1.0, 1.0, 1 }, { 71, 2.0, 1.0, 80 } });
}

TEST (MidiTransformTest, HappyMoodMovesOnlyTheHashedShareOfNotes)
{
    auto settings = neutral();
    settings.mood = 0.5;
    settings.moodAffects = 1;
    settings.targetScale = "chromatic";

    // h(0) = 0, h(1) ~ 0.618, h(2) ~ 0.236, h(3) ~ 0.854: notes 0 and 2 move to C major.
    const auto notes = notesOf ({ { 61, 0.0, 1.0, 100 }, { 63, 1.0, 1.0, 100 }, { 66, 2.0, 1.0, 100 }, { 68, 3.0, 1.0, 100 } });
    expectNotes (MidiTransform::apply (notes, settings, 1),
                 { { 60, 0.0, 1.0, 100 }, { 63, 1.0, 1.0, 100 }, { 65, 2.0, 1.0, 100 }, { 68, 3.0, 1.0, 100 } });
}

TEST (MidiTransformTest, ChordAwareConformFitsEachBarToItsOwnLowestNote)
{
    auto settings = neutral();
    settings.currentRoot = "A";
    settings.currentScale = "minor";

    // Bar 0's lowest note is E: on E major, F falls to E. Without chord awareness F is in C major.
    const auto notes = notesOf ({ { 64, 0.0, 1.0, 100 }, { 65, 1.0, 1.0, 100 } });
    settings.chordAware = true;
    expectNotes (MidiTransform::apply (notes, settings, 1), { { 64, 0.0, 1.0, 100 }, { 64, 1.0, 1.0, 100 } });
    settings.chordAware = false;
    expectNotes (MidiTransform::apply (notes, settings, 1), { { 64, 0.0, 1.0, 100 }, { 65, 1.0, 1.0, 100 } });
}

//==============================================================================
TEST (MidiTransformTest, LowComplexityKeepsStrongBeatsAndFillsTheirTimeLegato)
{
    auto settings = neutral();

    settings.complexity = 0;
    expectNotes (MidiTransform::apply (eightQuarterNotes(), settings, 2), { { 60, 0.0, 0.5, 100 } });

    settings.complexity = 20; // four of eight: both first beats, then both third beats
    expectNotes (MidiTransform::apply (eightQuarterNotes(), settings, 2),
                 { { 60, 0.0, 2.0, 100 }, { 64, 2.0, 2.0, 100 }, { 67, 4.0, 2.0, 100 }, { 71, 6.0, 0.5, 100 } });

    // No note on a first beat: the earliest third-beat note wins.
    expectNotes (MidiTransform::apply (
                     notesOf ({ { 60, 1.0, 0.5, 100 }, { 62, 2.0, 0.5, 100 }, { 64, 6.0, 0.5, 100 } }),
                     [] { auto s = neutral(); s.complexity = 0; return s; }(), 2),
                 { { 62, 2.0, 0.5, 100 } });
}

TEST (MidiTransformTest, HighComplexityInsertsScaleNotesIntoEverySecondGap)
{
    auto settings = neutral();
    settings.complexity = 100;
    settings.newNotes = 2;

    const auto out = MidiTransform::apply (eightQuarterNotes(), settings, 2);
    ASSERT_EQ (out.size(), 12);

    // New notes sit at the end of notes 0, 2, 4 and 6: the neighbours' mean, snapped, 15 softer.
    const std::vector<MidiNote> added { { 60, 0.5, 0.48, 85 }, { 64, 2.5, 0.48, 85 }, { 67, 4.5, 0.48, 85 }, { 71, 6.5, 0.48, 85 } };
    int found = 0;

    for (const auto& n : out)
        for (const auto& a : added)
            if (std::abs (n.startBeat - a.startBeat) < 1.0e-9)
            {
                EXPECT_EQ (n.note, a.note);
                EXPECT_NEAR (n.durationBeats, a.durationBeats, 1.0e-9);
                EXPECT_EQ (n.velocity, a.velocity);
                ++found;
            }

    EXPECT_EQ (found, 4);
}

TEST (MidiTransformTest, AddingExistingNotesEndsWhenNothingFitsAGap)
{
    auto settings = neutral();
    settings.complexity = 100;
    settings.newNotes = 1;

    // Every pool entry is longer than any gap: nothing is inserted, and the walk still ends.
    const auto longNotes = notesOf ({ { 60, 0.0, 1.5, 100 }, { 64, 2.0, 1.5, 100 }, { 67, 4.0, 1.5, 100 }, { 72, 6.0, 1.5, 100 } });
    EXPECT_EQ (MidiTransform::apply (longNotes, settings, 2).size(), 4);

    // A short entry fits: one note per tried gap, borrowed from the phrase.
    auto mixed = longNotes;
    mixed.add ({ 65, 7.75, 0.25, 100 });
    const auto out = MidiTransform::apply (mixed, settings, 2);
    EXPECT_EQ (out.size(), 7);

    for (const auto& n : out)
        if (n.startBeat == 1.5 || n.startBeat == 5.5)
        {
            EXPECT_EQ (n.note, 65);
            EXPECT_NEAR (n.durationBeats, 0.25, 1.0e-9);
            EXPECT_EQ (n.velocity, 85);
        }
}

TEST (MidiTransformTest, AddedNotesNeverMoreThanDoubleThePhrase)
{
    for (int newNotes : { 1, 2 })
        for (int complexity : { 61, 80, 100 })
        {
            auto settings = neutral();
            settings.complexity = complexity;
            settings.newNotes = newNotes;
            const auto phrase = randomPhrase (40, 16, complexity * 3 + newNotes);

            const auto out = MidiTransform::apply (phrase, settings, 4);
            EXPECT_LE (out.size(), 2 * phrase.size());
        }
}

//==============================================================================
TEST (MidiTransformTest, RootBassPlaysOneWholeNotePerBarAtTheChosenOctave)
{
    const auto notes = notesOf ({ { 64, 0.0, 1.0, 100 }, { 67, 1.0, 7.0, 100 } });

    for (const auto& [octave, pitch] : { std::pair { 1, 52 }, std::pair { 2, 40 }, std::pair { 7, 28 } })
    {
        auto settings = neutral();
        settings.bassMode = 1;
        settings.bassOctave = octave;
        expectNotes (MidiTransform::apply (notes, settings, 1),
                     { { pitch, 0.0, 4.0, 88 }, { 64, 0.0, 1.0, 100 }, { 67, 1.0, 7.0, 100 }, { pitch, 4.0, 4.0, 88 } });
    }
}

TEST (MidiTransformTest, PatternAndWalkingBassFollowTheBarRoots)
{
    // Bar 0 on C, bar 1 on G; the walk goes C -> G and back to C.
    const auto notes = notesOf ({ { 60, 0.0, 4.0, 100 }, { 67, 4.0, 4.0, 100 } });
    auto settings = neutral();
    settings.bassOctave = 2;

    settings.bassMode = 2;
    auto out = MidiTransform::apply (notes, settings, 2);
    ASSERT_EQ (out.size(), 10);
    expectNotes (juce::Array<MidiNote> (out.begin(), 2), { { 36, 0.0, 0.9, 92 }, { 60, 0.0, 4.0, 100 } });
    expectNotes (juce::Array<MidiNote> (out.begin() + 2, 3), { { 36, 1.0, 0.9, 78 }, { 36, 2.0, 0.9, 78 }, { 36, 3.0, 0.9, 78 } });

    settings.bassMode = 3;
    out = MidiTransform::apply (notes, settings, 2);
    std::vector<int> bass;

    for (const auto& n : out)
        if (n.note < 48)
            bass.push_back (n.note * 1000 + n.velocity);

    // 36 + 7k/4 halves to even: 36 38 40 41; back down: 43 41 40 38.
    EXPECT_EQ (bass, (std::vector<int> { 36090, 38076, 40076, 41076, 43090, 41076, 40076, 38076 }));
}

TEST (MidiTransformTest, AFarAwayNoteEndDoesNotMakeThePhraseEndless)
{
    auto settings = neutral();
    settings.bassMode = 1;
    settings.chordAware = true;
    settings.currentScale = "minor";
    settings.complexity = 100;
    settings.newNotes = 2;

    const auto notes = notesOf ({ { 60, 0.0, 1.0e9, 100 }, { 64, 1.0e9, 1.0, 100 } });
    const auto out = MidiTransform::apply (notes, settings, 4);
    EXPECT_LE (out.size(), 4 + MidiTransform::maxBars);
    EXPECT_EQ (MidiTransform::chordRootsPerBar (notes, 1 << 30, 0).size(), MidiTransform::maxBars);
}

//==============================================================================
TEST (MidiTransformTest, CleanUpMergesNearDuplicatesAndCutsOverlapsOfOnePitch)
{
    const auto notes = notesOf ({
        { 60, -1.0, 2.0, 0 },    // starts before the phrase: raised to 0
        { 60, 0.0005, 3.0, 50 }, // same pitch within 0.001: merged, longer and louder wins
        { 64, 0.0, 0.01, 200 },  // too short, too loud
        { 62, 0.5, 4.0, 90 },    // cut at the next 62
        { 62, 1.0, 1.0, 90 },
    });
    expectNotes (MidiTransform::apply (notes, neutral(), 1),
                 { { 60, 0.0, 3.0005, 50 }, { 64, 0.0, 0.05, 127 }, { 62, 0.5, 0.5, 90 }, { 62, 1.0, 1.0, 90 } });
}

TEST (MidiTransformTest, SameInputGivesTheSameOutputAndAValidPhrase)
{
    const auto phrase = randomPhrase (300, 32, 1234);

    std::vector<MidiTransformSettings> table;

    for (int i = 0; i < 12; ++i)
    {
        auto s = neutral();
        s.mood = (i % 5 - 2) * 0.45;
        s.brightness = (i % 3 - 1) * 0.3;
        s.complexity = i * 9;
        s.bassMode = i % 4;
        s.moodAffects = i % 3;
        s.bassOctave = i % 4;
        s.newNotes = i % 3;
        s.targetRoot = MidiTransform::getKeyNames()[(i * 5) % 12];
        s.targetScale = MidiTransform::getScaleNames()[i];
        s.chordAware = (i % 2) == 0;
        table.push_back (s);
    }

    for (const auto& s : table)
    {
        const auto a = MidiTransform::apply (phrase, s, 8);
        const auto b = MidiTransform::apply (phrase, s, 8);
        ASSERT_EQ (a.size(), b.size());

        for (int i = 0; i < a.size(); ++i)
        {
            const auto& x = a.getReference (i);
            const auto& y = b.getReference (i);
            ASSERT_TRUE (x.note == y.note && x.velocity == y.velocity && std::memcmp (&x.startBeat, &y.startBeat, sizeof (double)) == 0 && std::memcmp (&x.durationBeats, &y.durationBeats, sizeof (double)) == 0);

            EXPECT_TRUE (x.note >= 0 && x.note <= 127);
            EXPECT_TRUE (x.velocity >= 1 && x.velocity <= 127);
            EXPECT_GE (x.durationBeats, 0.05 - 1.0e-12);
            EXPECT_GE (x.startBeat, 0.0);

            if (i > 0)
            {
                const auto& w = a.getReference (i - 1);
                EXPECT_TRUE (w.startBeat < x.startBeat || (w.startBeat == x.startBeat && w.note <= x.note));
            }
        }
    }
}

TEST (MidiTransformTest, WalkingBassSnapsOnlyToAKnownTargetScale)
{
    // C -> D and back: the halfway step lands on C# unless the scale pulls it down to C.
    const auto notes = notesOf ({ { 60, 0.0, 4.0, 100 }, { 62, 4.0, 4.0, 100 } });
    auto settings = neutral();
    settings.bassMode = 3;
    settings.bassOctave = 2;

    const auto bassOf = [&] {
        std::vector<int> bass;

        for (const auto& n : MidiTransform::apply (notes, settings, 2))
            if (n.note < 48)
                bass.push_back (n.note);

        return bass;
    };

    EXPECT_EQ (bassOf(), (std::vector<int> { 36, 36, 36, 38, 38, 38, 36, 36 }));
    settings.targetScale = "chromatic";
    EXPECT_EQ (bassOf(), (std::vector<int> { 36, 36, 37, 38, 38, 38, 37, 36 }));
}
