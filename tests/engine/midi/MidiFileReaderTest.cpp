// Reading MIDI files at their limits: timing and lengths as the file means them (files written
// by python3-mido, a writer independent of ours and of the framework's), and the largest files
// the program accepts (written byte by byte here).

#include <gtest/gtest.h>

#include "engine/midi/MidiFileReader.h"
#include "support/LargeMidiFiles.h"

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace
{
juce::File workFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
}

/** Writes a MIDI file with python3-mido from a JSON description:
    {"type": 1, "division": 96, "tracks": [[[kind, delta, ...], ...], ...]} where kind is
    "on" (note, velocity, channel), "off" (note, channel), "tempo" (microseconds per beat) or
    "text" (text). A negative division is the time-code word (minus frames per second in the
    high byte, ticks per frame in the low byte), as mido stores it.
*/
bool writeWithMido (const juce::String& description, const juce::File& target)
{
    const auto* script = R"(
import json, sys, mido
d = json.loads(sys.argv[1])
f = mido.MidiFile(type=d["type"], ticks_per_beat=d["division"])
for events in d["tracks"]:
    t = mido.MidiTrack()
    for e in events:
        if e[0] == "on": t.append(mido.Message("note_on", time=e[1], note=e[2], velocity=e[3], channel=e[4]))
        elif e[0] == "off": t.append(mido.Message("note_off", time=e[1], note=e[2], channel=e[3]))
        elif e[0] == "tempo": t.append(mido.MetaMessage("set_tempo", time=e[1], tempo=e[2]))
        elif e[0] == "text": t.append(mido.MetaMessage("text", time=e[1], text=e[2]))
    f.tracks.append(t)
f.save(sys.argv[2])
)";

    const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3") : juce::String ("python3");
    juce::ChildProcess process;
    target.deleteFile();

    if (! process.start (juce::StringArray { python, "-c", script, description, target.getFullPathName() }))
        return false;

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);

    if (! target.existsAsFile())
        ADD_FAILURE() << "python3-mido did not write the file: " << output;

    return target.existsAsFile();
}

/** Runs the call; a watchdog ends the whole test process when the call has not come back in
    time, since nothing can stop the call itself and a test that hangs reports nothing.
*/
void mustReturnWithin (int boundMs, const char* what, const std::function<void()>& call)
{
    juce::WaitableEvent returned;
    std::thread watchdog ([&] {
        if (! returned.wait (boundMs))
        {
            std::fprintf (stderr, "%s did not return within %d ms\n", what, boundMs);
            std::fflush (stderr);
            std::_Exit (1);
        }
    });

    call();
    returned.signal();
    watchdog.join();
}

/** Far above the fraction of a second these reads take on a loaded machine, far below the
    minutes that pairing and merging by insertion and re-sorting took.
*/
constexpr int readBoundMs = 30000;

struct ExpectedNote
{
    int note;
    double start;
    double length;
};
} // namespace

//==============================================================================
TEST (MidiFileReaderTest, TimingAndLengthsReadAsTheFileMeansThem)
{
    struct Case
    {
        const char* name;
        const char* file;
        std::vector<ExpectedNote> notes;
    };

    // Divisions -6360 and -7344 are time code: -25 frames of 40 ticks (1000 ticks a second), and
    // -29 (30-frame drop-frame) frames of 80 ticks.
    const Case cases[] = {
        { "time code, 1000 ticks a second: a note every second is one every two beats at 120 BPM",
          R"({"type": 0, "division": -6360, "tracks": [[["on", 0, 60, 100, 0], ["off", 500, 60, 0], ["on", 500, 62, 100, 0], ["off", 500, 62, 0],
                                                         ["on", 500, 64, 100, 0], ["off", 500, 64, 0], ["on", 500, 65, 100, 0], ["off", 500, 65, 0]]]})",
          { { 60, 0.0, 1.0 }, { 62, 2.0, 1.0 }, { 64, 4.0, 1.0 }, { 65, 6.0, 1.0 } } },
        { "time code follows the file's tempo, also where it changes",
          R"({"type": 0, "division": -6360, "tracks": [[["tempo", 0, 1000000], ["on", 0, 60, 100, 0], ["off", 500, 60, 0], ["on", 500, 62, 100, 0], ["off", 500, 62, 0],
                                                         ["tempo", 500, 500000], ["on", 0, 64, 100, 0], ["off", 500, 64, 0], ["on", 500, 65, 100, 0], ["off", 500, 65, 0]]]})",
          { { 60, 0.0, 0.5 }, { 62, 1.0, 0.5 }, { 64, 2.0, 1.0 }, { 65, 4.0, 1.0 } } },
        { "time code at 30-frame drop-frame: 30000 / 1001 frames a second",
          R"({"type": 0, "division": -7344, "tracks": [[["on", 0, 60, 100, 0], ["off", 24000, 60, 0]]]})",
          { { 60, 0.0, 24000.0 / (80.0 * 30000.0 / 1001.0) * 2.0 } } },
        { "a note released at the tick it starts lasts the shortest a note read lasts",
          R"({"type": 0, "division": 96, "tracks": [[["on", 0, 62, 100, 0], ["on", 96, 60, 100, 0], ["off", 0, 60, 0], ["off", 96, 62, 0]]]})",
          { { 62, 0.0, 2.0 }, { 60, 1.0, MidiFileReader::shortestNoteBeats } } },
        { "a key struck again before its release at the same tick: the release ends the earlier note",
          R"({"type": 0, "division": 96, "tracks": [[["on", 0, 64, 100, 0], ["on", 96, 64, 90, 0], ["off", 0, 64, 0], ["off", 96, 64, 0]]]})",
          { { 64, 0.0, 1.0 }, { 64, 1.0, 1.0 } } },
        { "note-ons never released, as drum machines write them: each lasts until its key is struck again",
          R"({"type": 0, "division": 96, "tracks": [[["on", 0, 36, 100, 0], ["on", 48, 36, 100, 0], ["on", 0, 38, 100, 9], ["on", 48, 36, 100, 0]]]})",
          { { 36, 0.0, 0.5 }, { 36, 0.5, 0.5 }, { 38, 0.5, MidiFileReader::unreleasedNoteBeats }, { 36, 1.0, MidiFileReader::unreleasedNoteBeats } } },
        { "tracks merge by time, the earlier track first at one tick",
          R"({"type": 1, "division": 96, "tracks": [[["on", 96, 48, 100, 0], ["off", 96, 48, 0]],
                                                      [["on", 0, 60, 100, 1], ["on", 96, 67, 100, 1], ["off", 48, 60, 1], ["off", 0, 67, 1]],
                                                      [["on", 96, 72, 100, 2], ["off", 24, 72, 2]]]})",
          { { 60, 0.0, 1.5 }, { 48, 1.0, 1.0 }, { 67, 1.0, 0.5 }, { 72, 1.0, 0.25 } } },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = workFile ("case" + juce::String (index++) + ".mid");
        ASSERT_TRUE (writeWithMido (c.file, target));

        const auto reading = MidiFileReader::readFile (target);
        const auto& notes = reading.phrase.notes;
        EXPECT_TRUE (reading.phrase.importedFromFile);
        EXPECT_EQ (reading.notesInFile, (int) c.notes.size());
        ASSERT_EQ (notes.size(), (int) c.notes.size());

        for (int i = 0; i < notes.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (notes[i].note, c.notes[(size_t) i].note);
            EXPECT_NEAR (notes[i].startBeat, c.notes[(size_t) i].start, 1.0e-6);
            EXPECT_NEAR (notes[i].durationBeats, c.notes[(size_t) i].length, 1.0e-6);
        }
    }
}

TEST (MidiFileReaderTest, TheParameterBlockIsTheFirstInTimeAcrossTracks)
{
    const auto* file = R"({"type": 1, "division": 480, "tracks": [[["text", 0, "# Other tool"], ["text", 960, "# Tovrin Nuvel later"]],
                                                                   [["on", 0, 60, 100, 0], ["text", 480, "# Tovrin Nuvel first"], ["off", 0, 60, 0]]]})";
    const auto target = workFile ("texts.mid");
    ASSERT_TRUE (writeWithMido (file, target));
    EXPECT_EQ (MidiFileReader::readFile (target).phrase.parameterText, "# Tovrin Nuvel first");
}

//==============================================================================
TEST (MidiFileReaderTest, AMillionNoteOnsWithoutNoteOffsReadInOnePass)
{
    constexpr int noteOns = 1000000;
    const auto bytes = nuvel::test::unreleasedNoteOnsFile (noteOns);
    MidiFileReader::Reading reading;
    mustReturnWithin (readBoundMs, "reading a million unreleased note-ons", [&] { reading = MidiFileReader::read (bytes.getData(), bytes.getSize(), "drums"); });

    const auto& notes = reading.phrase.notes;
    EXPECT_EQ (reading.notesInFile, noteOns);
    ASSERT_EQ (notes.size(), MidiResult::maximumNotes);
    EXPECT_TRUE (reading.notesWereDropped());
    EXPECT_TRUE (reading.phrase.parseDiagnostics.contains ("capped:notes-limit-65536-dropped-934464")) << reading.phrase.parseDiagnostics;

    // Each lasts until its key is struck again, twelve strikes (three beats) later.
    for (const int i : { 0, 1, 11, 12, 40000, MidiResult::maximumNotes - 1 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (notes[i].note, 36 + i % 12);
        EXPECT_DOUBLE_EQ (notes[i].startBeat, (i + 1) * 0.25);
        EXPECT_DOUBLE_EQ (notes[i].durationBeats, 3.0);
    }
}

TEST (MidiFileReaderTest, TwentyThousandShortTracksMergeInOnePass)
{
    // Twice the 10,000 tracks that froze the window: merging track by track grows with the
    // square of their number.
    constexpr int numTracks = 20000;
    const auto bytes = nuvel::test::shortTracksFile (numTracks);
    MidiFileReader::Reading reading;
    mustReturnWithin (readBoundMs, "reading twenty thousand tracks", [&] { reading = MidiFileReader::read (bytes.getData(), bytes.getSize(), "tracks"); });

    // 120,000 notes: the first 65,536 in time are kept.
    const auto& notes = reading.phrase.notes;
    EXPECT_EQ (reading.notesInFile, numTracks * 6);
    ASSERT_EQ (notes.size(), MidiResult::maximumNotes);

    for (int i = 1; i < notes.size(); ++i)
        ASSERT_LE (notes[i - 1].startBeat, notes[i].startBeat) << i;

    for (const auto& n : notes)
        ASSERT_DOUBLE_EQ (n.durationBeats, 1.0);

    // Beat 1: the second notes of tracks 0 to 15, then the first notes of tracks 16 to 31; the
    // earlier track first at one tick.
    EXPECT_EQ (notes[15].note, 24);
    EXPECT_EQ (notes[16].note, 24);
    EXPECT_DOUBLE_EQ (notes[16].startBeat, 1.0);
    EXPECT_EQ (notes[32].note, 25);
    EXPECT_DOUBLE_EQ (notes[32].startBeat, 1.0);
}
