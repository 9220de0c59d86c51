/*
 * Checks how a MidiResult becomes a MIDI file and back. Written bytes are compared with a fixture
 * file and also read by python3-mido, an independent reader. The tests cover tempo clamping, event
 * order at one tick, the fallback phrase for an empty result, file naming and numbering, refused
 * writes and the diagnostics file logged for each export. The helpers load fixtures, serialise a
 * juce::MidiFile to bytes, list a track's events as text and run mido on a written file.
 */
#include <gtest/gtest.h>

#include "engine/midi/MidiResult.h"
#include "engine/midi/PromptBuilder.h"
#include "engine/network/NetworkLog.h"
#include "support/ProcessLocale.h"

// Every file here goes under the per-process HOME that the test runner sets up.
namespace
{
juce::File fixture (const char* name)
{
    // Fixtures are read from the source tree named by NUVEL_TEST_SOURCE_DIR, not from the home
    // folder.
    return juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("engine/midi/fixtures").getChildFile (name);
}

juce::MemoryBlock bytesOf (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    // Type 0 writes a single-track format 0 file, the format the fixture and the diagnostics'
    // "format=0" expect.
    file.writeTo (out, 0);
    return out.getMemoryBlock();
}

MidiResult oneNote()
{
    MidiResult phrase;
    // This is one note 60 from beat 0 lasting one beat at velocity 100. At 480 ticks a beat it
    // ends at tick 480.
    phrase.notes.add ({ 60, 0.0, 1.0, 100 });
    return phrase;
}

/** The track's events as "tick:hex bytes" lines, to check order and content. */
juce::StringArray describeTrack (const juce::MidiFile& file)
{
    juce::StringArray lines;

    // Timestamps are rounded to whole ticks and the raw bytes are written as hex without
    // separators, so cases compare lines such as "120:803c00".
    for (const auto* holder : *file.getTrack (0))
        lines.add (juce::String (juce::roundToInt (holder->message.getTimeStamp())) + ":" + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize(), 0));

    return lines;
}

/** Reads a MIDI file with python3-mido, a reader independent of ours and of the framework's. */
juce::var readWithMido (const juce::File& file)
{
    // The script pairs each note-on above velocity 0 with the next release of that key, and it
    // sorts the notes so they compare regardless of event order. Text is re-encoded as Latin-1 and
    // decoded as UTF-8 so non-ASCII names compare with the UTF-8 strings written.
    const auto* script = R"(
import json, sys, mido
m = mido.MidiFile(sys.argv[1])
out = {"type": m.type, "division": m.ticks_per_beat, "tracks": len(m.tracks), "notes": [], "texts": []}
tick = 0
open_notes = {}
for msg in m.tracks[0]:
    tick += msg.time
    if msg.type == "set_tempo": out["tempo"] = msg.tempo
    elif msg.type == "time_signature": out["timeSignature"] = [msg.numerator, msg.denominator]
    elif msg.type == "track_name": out["trackName"] = msg.name.encode("latin1").decode("utf-8")
    elif msg.type == "text": out["texts"].append(msg.text.encode("latin1").decode("utf-8"))
    elif msg.type == "note_on" and msg.velocity > 0: open_notes[msg.note] = (tick, msg.velocity, msg.channel)
    elif msg.type in ("note_off", "note_on"):
        start, vel, ch = open_notes.pop(msg.note)
        out["notes"].append([msg.note, start, tick, vel, ch])
    elif msg.type == "control_change": out["lastControl"] = [msg.control, tick]
out["notes"].sort()
print(json.dumps(out))
)";

    const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3")
                                                                       : juce::String ("python3");
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { python, "-c", script, file.getFullPathName() }))
        return {};

    // Output is read to the end before waiting. A process that does not start, or prints nothing
    // parseable, leaves the caller a non-object.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    return juce::JSON::parse (output);
}
} // namespace

// one_note_default.mid was assembled byte by byte from the file layout (header, track name,
// parameter block, tempo, 4/4, note on, note off, all notes off, end of track), not written
// by this code.
TEST (MidiResultFileTest, OneNoteOfTheDefaultRequestMatchesTheGoldenFileByteForByte)
{
    // The build is compared before any file exists. The export after it must put the same bytes on
    // disk.
    const auto build = oneNote().buildMidiFile (GenerationParameters());

    juce::MemoryBlock golden;
    ASSERT_TRUE (fixture ("one_note_default.mid").loadFileAsData (golden));
    EXPECT_TRUE (bytesOf (build.midiFile) == golden);

    // One beat at 480 ticks a beat ends the file at tick 480.
    EXPECT_EQ (build.diagnostics,
               "format=0\nppq=480\nnotes=1\nendTick=480\nendBeats=1\n"
               "note=60 startTick=0 endTick=480 durationTicks=480 velocity=100\n");

    const auto exported = oneNote().exportToFile (GenerationParameters(),
                                                  juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("golden_out.mid"));
    ASSERT_TRUE (exported.existsAsFile());
    juce::MemoryBlock written;
    exported.loadFileAsData (written);
    EXPECT_TRUE (written == golden);
    exported.deleteFile();
}

TEST (MidiResultFileTest, AnIndependentReaderSeesTheWrittenPhrase)
{
    MidiResult phrase;
    // A non-ASCII title checks that the track name reaches another reader as UTF-8.
    phrase.title = juce::String (juce::CharPointer_UTF8 ("Ni\xc3\xb1o Dusk"));
    phrase.notes.add ({ 64, 1.0, 0.5, 90 });
    // Notes are added out of time order. The script sorts what it reads, so only starts, ends,
    // velocities and channels are compared.
    phrase.notes.add ({ 60, 0.0, 2.0, 100 });
    phrase.notes.add ({ 67, 3.0, 0.125, 70 });

    GenerationParameters params;
    params.bpm = 140.0;
    params.style = "night drive";

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("mido_check");
    const auto file = phrase.exportToFile (params, folder.getChildFile ("phrase.mid"));
    ASSERT_TRUE (file.existsAsFile());

    const auto seen = readWithMido (file);
    ASSERT_TRUE (seen.isObject()) << "python3-mido did not read the file";

    EXPECT_EQ ((int) seen["type"], 0);
    EXPECT_EQ ((int) seen["division"], 480);
    EXPECT_EQ ((int) seen["tracks"], 1);
    // At 140 BPM a beat lasts 60,000,000 / 140 microseconds, which comes to 428571.
    EXPECT_EQ ((int) seen["tempo"], 428571);
    EXPECT_EQ (juce::JSON::toString (seen["timeSignature"], true), "[4, 4]");
    EXPECT_EQ (seen["trackName"].toString(), phrase.title);
    ASSERT_EQ (seen["texts"].size(), 1);
    EXPECT_EQ (seen["texts"][0].toString(), PromptBuilder::getParameterBlock (params));
    // At 480 ticks a beat, beat 1 is tick 480 and beat 3 is tick 1440. The 0.125-beat note 67 ends
    // at 1560, 120 ticks after its start rather than 60.
    EXPECT_EQ (juce::JSON::toString (seen["notes"], true),
               "[[60, 0, 960, 100, 0], [64, 480, 720, 90, 0], [67, 1440, 1560, 70, 0]]");
    // Controller 123 is written at the tick where the last note ends.
    EXPECT_EQ (juce::JSON::toString (seen["lastControl"], true), "[123, 1560]");

    folder.deleteRecursively();
}

TEST (MidiResultFileTest, TempoIsClampedIntoTheThreeByteField)
{
    struct Case
    {
        double bpm;
        const char* tempoEvent;
    };

    // Microseconds per beat is 60,000,000 divided by the BPM, so 120 gives 500000 and 4 gives
    // 15000000. At 3 BPM the value would be 20000000, above what three bytes hold, so it is held
    // at the largest value, like 0, negative and NaN. 1e12 would give less than one and is held at
    // 1.
    const Case cases[] = {
        { 120.0, "ff 51 03 07 a1 20" },
        { 140.0, "ff 51 03 06 8a 1b" }, // 428571
        { 0.0, "ff 51 03 ff ff ff" },
        { -20.0, "ff 51 03 ff ff ff" },
        { 3.0, "ff 51 03 ff ff ff" },
        { 4.0, "ff 51 03 e4 e1 c0" }, // 15000000
        { std::numeric_limits<double>::quiet_NaN(), "ff 51 03 ff ff ff" },
        { 1e12, "ff 51 03 00 00 01" },
    };

    for (const auto& c : cases)
    {
        GenerationParameters params;
        params.bpm = c.bpm;
        const auto track = describeTrack (oneNote().buildMidiFile (params).midiFile);
        // The tempo event is the third in the track, after the track name and the parameter block.
        EXPECT_EQ (track[2], juce::String ("0:") + juce::String (c.tempoEvent).removeCharacters (" ")) << c.bpm;
    }
}

TEST (MidiResultFileTest, EventsAtOneTickAreOrderedMetaThenOffsThenOnsThenAllNotesOff)
{
    MidiResult phrase;
    phrase.notes.add ({ 62, 0.5, 0.5, 80 });
    phrase.notes.add ({ 60, 0.0, 0.125, 100 }); // a thirty-second note keeps 120 ticks
    phrase.notes.add ({ 60, 0.25, 0.25, 90 });  // starts where the first 60 ends

    const auto build = phrase.buildMidiFile (GenerationParameters());
    const auto track = describeTrack (build.midiFile);

    // There are eleven events: track name, parameter text, tempo, time signature, three note-on
    // and note-off pairs, and the closing controller.
    ASSERT_EQ (track.size(), 11);
    EXPECT_TRUE (track[0].startsWith ("0:ff03054e7576656c"));
    EXPECT_TRUE (track[1].startsWith ("0:ff01"));
    EXPECT_EQ (track[3], "0:ff580404020160");
    EXPECT_EQ (track[4], "0:903c64");
    // At tick 120 the release of the first 60 comes before 60 is struck again, so pairing by key
    // in time order ends the right note.
    EXPECT_EQ (track[5], "120:803c00");
    EXPECT_EQ (track[6], "120:903c5a");
    EXPECT_EQ (track[7], "240:803c00");
    EXPECT_EQ (track[8], "240:903e50");
    EXPECT_EQ (track[9], "480:803e00");
    // The closing controller comes after the last release at the same tick 480.
    EXPECT_EQ (track[10], "480:b07b00");
    EXPECT_TRUE (build.diagnostics.contains ("note=60 startTick=0 endTick=120 durationTicks=120 velocity=100\n"));
}

TEST (MidiResultFileTest, APhraseWithoutNotesIsWrittenWithTheFallbackPhrase)
{
    MidiResult empty;
    empty.title = "Empty";
    // With no notes the file carries the fallback phrase instead. The diagnostics still count the
    // result's own zero notes and list no note lines.
    const auto build = empty.buildMidiFile (GenerationParameters());
    const auto track = describeTrack (build.midiFile);

    int noteOns = 0;

    for (const auto& line : track)
        if (line.fromFirstOccurrenceOf (":", false, false).startsWith ("9"))
            ++noteOns;

    EXPECT_EQ (noteOns, 27); // the fallback's two 72s at beat 0 are one note on the grid
    // The fallback spans 8 beats, which is 3840 ticks at 480 a beat.
    EXPECT_EQ (track[track.size() - 1], "3840:b07b00");
    EXPECT_TRUE (build.diagnostics.startsWith ("format=0\nppq=480\nnotes=0\nendTick=3840\nendBeats=8\n"));
    EXPECT_FALSE (build.diagnostics.contains ("note="));
}

TEST (MidiResultFileTest, FileNamesAreMadeSafeAndNumbered)
{
    // Names are lowercased and runs of blanks become one "_". Underscores at the ends are dropped,
    // and other characters such as "#", "!" and "é" are removed, which can leave an empty name.
    const std::pair<juce::String, juce::String> safeCases[] = {
        { "Dusty Lofi Groove", "dusty_lofi_groove" },
        { "Night\tDrive", "night_drive" },
        { "two  blanks", "two_blanks" },
        { "__a-b__", "a-b" },
        { "!!!", "" },
        { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Noir")), "caf_noir" },
        { "C#4", "c4" },
        { "Intro Idea Two", "intro_idea_two" },
    };

    // The same names under the locales a host may have set (Turkish lowers "I" to a dotless i).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& [text, expected] : safeCases)
            EXPECT_EQ (makeFileNameSafe (text), expected) << locale << ": " << text;
    }

    GenerationParameters params;
    MidiResult phrase;
    // Default parameters with no preset or phrase name give "nuvel" followed by key, scale and
    // numbers, ending in "bass" while bass is on.
    EXPECT_EQ (makeExportBaseName (phrase, params), "nuvel_c4_major_4_bass");

    params.bass = false;
    // With bass off, the tempo in BPM takes the place of "bass".
    EXPECT_EQ (makeExportBaseName (phrase, params), "nuvel_c4_major_4_120bpm");

    params.presetName = "NONE";
    params.scaleMode = "harmonic minor";
    params.keyRoot = "C#";
    params.bpm = 92.5;
    // A preset named "NONE" counts as no preset. "C#" loses its "#", the space in the scale
    // becomes "_", and 92.5 BPM is rounded to 93.
    EXPECT_EQ (makeExportBaseName (phrase, params), "nuvel_c4_harmonic_minor_4_93bpm");

    params.presetName = "Warm Keys";
    phrase.midiName = juce::String (juce::CharPointer_UTF8 ("\xe5\xa4\x9c"));
    // A phrase name that is all non-ASCII leaves an empty safe name, so the preset name leads
    // instead.
    EXPECT_EQ (makeExportBaseName (phrase, params), "warm_keys_c4_harmonic_minor_4_93bpm");

    phrase.midiName = "Dusty Lofi Groove";
    // A usable phrase name is used alone, without key, scale or tempo.
    EXPECT_EQ (makeExportBaseName (phrase, params), "dusty_lofi_groove");

    phrase.midiName = juce::String::repeatedString ("word ", 500);
    EXPECT_EQ (makeExportBaseName (phrase, params).length(), 99); // cut at 100, trailing "_" dropped
}

TEST (MidiResultFileTest, FolderExportTakesTheNextFreeNumberAndNeverReplacesAUserFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("export_numbers");
    folder.deleteRecursively();
    folder.createDirectory();
    // The user's own files already hold numbers 1 and 2 of this name.
    folder.getChildFile ("name_001.mid").replaceWithText ("mine");
    folder.getChildFile ("name_002.mid").replaceWithText ("mine");

    auto phrase = oneNote();
    phrase.midiName = "Name";

    // The phrase name "Name" lowers to "name", and numbers are padded to three digits.
    EXPECT_EQ (phrase.exportToFolder ({}, folder).getFileName(), "name_003.mid");
    EXPECT_EQ (phrase.exportToFolder ({}, folder).getFileName(), "name_004.mid");
    EXPECT_EQ (folder.getChildFile ("name_001.mid").loadFileAsString(), "mine");

    // With 001 to 999 taken the number after them is used once more.
    for (int n = 5; n <= 999; ++n)
        folder.getChildFile ("name_" + juce::String (n).paddedLeft ('0', 3) + ".mid").replaceWithText ("mine");

    EXPECT_EQ (phrase.exportToFolder ({}, folder).getFileName(), "name_1000.mid");

    // All numbers taken: the export is refused and reported, the user's files stay.
    folder.getChildFile ("name_1000.mid").replaceWithText ("mine");

    // A refused export returns a default juce::File.
    EXPECT_EQ (phrase.exportToFolder ({}, folder), juce::File());
    EXPECT_EQ (folder.getChildFile ("name_1000.mid").loadFileAsString(), "mine");

    const auto diagnostics = NetworkLog::getInstance().getFolder().getChildFile ("midi_export_diagnostics.txt");
    // The refusal is logged with the path that would have been used, followed by an error line.
    EXPECT_TRUE (diagnostics.loadFileAsString().contains ("file=" + folder.getChildFile ("name_1000.mid").getFullPathName() + "\r\nerror="));

    folder.deleteRecursively();
}

TEST (MidiResultFileTest, AFailedWriteIsReportedAndLeavesTheTargetAlone)
{
    const auto base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("export_failures");
    base.deleteRecursively();
    base.createDirectory();

    // A folder where the file should go.
    const auto folderTarget = base.getChildFile ("taken.mid");
    folderTarget.createDirectory();
    // A directory with the target's name makes the export fail and is left in place.
    EXPECT_EQ (oneNote().exportToFile ({}, folderTarget), juce::File());
    EXPECT_TRUE (folderTarget.isDirectory());

    // A file where the folder should go.
    const auto fileAsFolder = base.getChildFile ("plain.txt");
    fileAsFolder.replaceWithText ("user text");
    // A plain file cannot serve as a folder, neither for exportToFolder nor as the parent in
    // exportToFile.
    EXPECT_EQ (oneNote().exportToFolder ({}, fileAsFolder), juce::File());
    EXPECT_EQ (oneNote().exportToFile ({}, fileAsFolder.getChildFile ("x.mid")), juce::File());
    EXPECT_EQ (fileAsFolder.loadFileAsString(), "user text");

    // A successful export replaces a longer file whole instead of appending to it.
    const auto existing = base.getChildFile ("existing.mid");
    existing.replaceWithText (juce::String::repeatedString ("x", 5000));
    ASSERT_EQ (oneNote().exportToFile ({}, existing), existing);
    // The written file must be exactly the fixture's size, so nothing of the 5000-character text
    // remains after it.
    EXPECT_EQ (existing.getSize(), fixture ("one_note_default.mid").getSize());

    base.deleteRecursively();
}

TEST (MidiResultFileTest, ExportWritesTheDiagnosticsFileWithWindowsLineEnds)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("diag_out.mid");
    ASSERT_EQ (oneNote().exportToFile ({}, target), target);

    const auto diagnostics = NetworkLog::getInstance().getFolder().getChildFile ("midi_export_diagnostics.txt");
    // The diagnostics end with a "file=" line naming the written MIDI file, and every line is
    // closed by CR LF.
    EXPECT_EQ (diagnostics.loadFileAsString(),
               "format=0\r\nppq=480\r\nnotes=1\r\nendTick=480\r\nendBeats=1\r\n"
               "note=60 startTick=0 endTick=480 durationTicks=480 velocity=100\r\n"
               "file=" +
                   target.getFullPathName() + "\r\n");
    target.deleteFile();
}

TEST (MidiResultFileTest, TheDiagnosticsFileKeepsItsBytesWhenThePathHoldsLineBreaks)
{
    MidiResult phrase;

    // Pitches cycle up from 40 and velocities up from 1, with one note each quarter beat.
    for (int i = 0; i < 200; ++i)
        phrase.notes.add ({ 40 + i % 50, i * 0.25, 0.5, 1 + i % 127 });

    // A file name may hold any line break a Linux file system accepts.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("diag_breaks");
    folder.createDirectory();
    // The name holds a CR LF pair, a lone LF and a lone CR.
    const auto target = folder.getChildFile ("take\r\none\ntwo\rthree.mid");
    ASSERT_EQ (phrase.exportToFile ({}, target), target);

    // As the file was written before: the build's text and the path, every line feed turned
    // into CR LF by two whole-text replaces.
    const auto text = phrase.buildMidiFile ({}).diagnostics + "file=" + target.getFullPathName() + "\n";
    // The first replace keeps an existing CR LF from becoming CR CR LF. A lone CR stays as it is.
    const auto expected = text.replace ("\r\n", "\n").replace ("\n", "\r\n");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (NetworkLog::getInstance().getFolder().getChildFile ("midi_export_diagnostics.txt").loadFileAsData (bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock (expected.toRawUTF8(), expected.getNumBytesAsUTF8()));
    // Note 89 at tick 11880 is the one with i = 99: 40 + 99 % 50 = 89, 99 × 120 ticks = 11880,
    // half a beat is 240 ticks and its velocity is 1 + 99 = 100.
    EXPECT_TRUE (expected.contains ("\r\nnote=89 startTick=11880 endTick=12120 durationTicks=240 velocity=100\r\n"));

    folder.deleteRecursively();
}

TEST (MidiResultFileTest, AnExportedFileReadsBackWithItsNotesAndParameterBlock)
{
    MidiResult phrase;
    phrase.notes.add ({ 60, 0.0, 1.0, 100 });
    phrase.notes.add ({ 67, 1.5, 0.25, 64 });

    GenerationParameters params;
    params.style = "warm";
    params.appendedText = "- Modified parameters: transposed";

    const auto file = phrase.exportToFile (params, juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                       .getChildFile ("Round Trip.mid"));
    // Start 1.5 and length 0.25 are whole tick counts at 480 a beat, so they come back exactly.
    const auto back = MidiResult::fromMidiFile (file);

    EXPECT_TRUE (back.importedFromFile);
    EXPECT_EQ (back.title, "Round Trip");
    EXPECT_EQ (back.parameterText, PromptBuilder::getParameterBlock (params));
    EXPECT_TRUE (back.midiName.isEmpty() && back.rawJson.isEmpty() && back.parseDiagnostics.isEmpty());
    ASSERT_EQ (back.notes.size(), 2);
    EXPECT_EQ (back.notes[1].note, 67);
    EXPECT_DOUBLE_EQ (back.notes[1].startBeat, 1.5);
    EXPECT_DOUBLE_EQ (back.notes[1].durationBeats, 0.25);
    EXPECT_EQ (back.notes[1].velocity, 64);
    file.deleteFile();
}

TEST (MidiResultFileTest, AForeignFileReadsInBeatsOfItsOwnDivision)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (1, "# Other tool"), 0);
    track.addEvent (juce::MidiMessage::noteOn (2, 50, (juce::uint8) 80), 96); // never released
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); // struck twice
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 48);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 144);
    track.addEvent (juce::MidiMessage::textMetaEvent (1, "# Tovrin Nuvel stored"), 200);

    juce::MidiFile midi;
    // At 96 ticks a beat, tick 48 is half a beat and tick 144 is one and a half beats.
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("foreign96.mid");
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out, 1));
    }

    const auto back = MidiResult::fromMidiFile (file);
    // The stored block is taken even though "# Other tool" is the earlier text.
    EXPECT_EQ (back.parameterText, "# Tovrin Nuvel stored");
    ASSERT_EQ (back.notes.size(), 3);

    // Notes come back sorted by start: the two strikes of 60 at ticks 0 and 48, then note 50 at
    // tick 96.
    EXPECT_EQ (back.notes[0].note, 60);
    EXPECT_DOUBLE_EQ (back.notes[0].durationBeats, 0.5); // ends where the second strike begins
    EXPECT_DOUBLE_EQ (back.notes[1].startBeat, 0.5);
    // The second strike lasts from tick 48 to its release at 144, which is 96 ticks or one beat.
    EXPECT_DOUBLE_EQ (back.notes[1].durationBeats, 1.0);
    EXPECT_EQ (back.notes[2].note, 50);
    EXPECT_DOUBLE_EQ (back.notes[2].startBeat, 1.0);
    EXPECT_DOUBLE_EQ (back.notes[2].durationBeats, 1.0); // unreleased: one beat
    file.deleteFile();

    const auto notMidi = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("not_midi.mid");
    notMidi.replaceWithText ("hello");
    // Text that is not MIDI, and a file that does not exist, both give a result not marked as
    // imported and without notes.
    const auto nothing = MidiResult::fromMidiFile (notMidi);
    EXPECT_FALSE (nothing.importedFromFile);
    EXPECT_TRUE (nothing.notes.isEmpty());
    EXPECT_FALSE (MidiResult::fromMidiFile (notMidi.getSiblingFile ("missing.mid")).importedFromFile);
    notMidi.deleteFile();
}

TEST (MidiResultFileTest, NoteOnsWhoseDataBytesAreOutOfRangeAreSkippedAndCounted)
{
    // The file reader copies data bytes as they stand, so a damaged file can carry a "note" of
    // 204 or a velocity of 200.
    juce::MidiMessageSequence track;
    // The raw status and data bytes are given directly, so the out-of-range values reach the file
    // unchanged.
    track.addEvent (juce::MidiMessage (0x90, 0xcc, 0x64), 0);
    track.addEvent (juce::MidiMessage (0x90, 0x40, 0xc8), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 96);
    track.addEvent (juce::MidiMessage::noteOff (1, 62), 192);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);

    const auto bytes = bytesOf (midi);
    const auto back = MidiResult::fromMidiData (bytes.getData(), bytes.getSize(), "damaged");

    // The data still counts as imported. Only the valid note is kept, and the two bad ones are
    // counted in the diagnostics.
    ASSERT_TRUE (back.importedFromFile);
    ASSERT_EQ (back.notes.size(), 1);
    EXPECT_EQ (back.notes[0].note, 62);
    EXPECT_EQ (back.notes[0].velocity, 90);
    EXPECT_TRUE (back.parseDiagnostics.contains ("skipped:invalid-notes-2")) << back.parseDiagnostics;
}
