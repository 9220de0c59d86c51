/*
 * Tests the sample preview player against real sound files written into two temporary folders:
 * scanning and sorting, loading and its error reports, root notes and defaults, and turning a
 * phrase into timed MIDI events. It also covers the transport, natural-pitch mode, whose pitched
 * copies a background worker makes, and rendering to WAV. PreviewPlayerTest builds the folders and
 * a player whose status texts are collected in order. CopyGate hooks into the worker, holding it
 * at the start of each copy, so a test can observe what the player does while copies are pending
 * and then release it. Waits are on copies finishing, bounded by generous timeouts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundFileWriter.h"
#include "audio/SoundFolders.h"
#include "support/ExternalReaders.h"
#include "support/SamplerTestSounds.h"

using tovrin::audio::PreviewEvent;
using tovrin::audio::SamplePreviewPlayer;

namespace
{
// A generous bound for the copy worker on a loaded machine; the tests wait for the copies
// themselves, never for a time.
constexpr int copyWaitMs = 240000;

// A sound long enough, with notes far enough above its root, that one pitched copy of it takes
// half a minute on a desktop machine; what the worker does after a cancel or a quit must be
// done in a small part of that.
constexpr double longSoundSeconds = 60.0;
// Notes far above the default root of 60, eight of them, more than the worker makes at once.
constexpr int highNotes[] { 100, 104, 108, 112, 116, 120, 124, 127 };

// What dropping a copy mid-way may take on a loaded machine: a wide margin over the moment it
// takes (well under a second even on an overloaded one), and well below the time of the copy
// it spares.
constexpr double cancelBoundSeconds = 8.0;

// Unsigned subtraction of the 32-bit millisecond counters stays correct even if the counter wraps
// between the two readings.
double secondsSince (juce::uint32 startMs)
{
    return (juce::Time::getMillisecondCounter() - startMs) / 1000.0;
}

/** Holds the player's copy worker at the start of every copy until it is opened. */
class CopyGate
{
public:
    std::function<void (int)> hook()
    {
        // Each copy counts itself in, wakes any waiter, then blocks until the gate is open; once
        // opened it stays open, so later copies pass straight through.
        return [this] (int) {
            std::unique_lock<std::mutex> l (mutex);
            ++entered;
            changed.notify_all();
            changed.wait (l, [this] { return open; });
        };
    }

    /** True once the worker stands at the gate. */
    bool waitUntilReached()
    {
        std::unique_lock<std::mutex> l (mutex);
        // wait_for with a predicate returns false only if no copy arrived within the bound.
        return changed.wait_for (l, std::chrono::milliseconds (copyWaitMs), [this] { return entered > 0; });
    }

    // The flag is set under the lock and the waiters are woken after unlocking.
    void release()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            open = true;
        }

        changed.notify_all();
    }

    /** Runs the call on this thread; false when it came back only because a watchdog opened
        the gate after 30 s, which a call that waits for the worker needs to come back at all.
    */
    bool returnsWhileShut (const std::function<void()>& call)
    {
        // A watchdog thread opens the gate if the call has not returned within 30 s, so a call
        // that blocks on the worker still finishes and the test reports the block instead of
        // hanging; the gate then stays open.
        juce::WaitableEvent returned;
        std::atomic<bool> watchdogOpened { false };
        std::thread watchdog ([&] {
            if (! returned.wait (30000))
            {
                watchdogOpened = true;
                release();
            }
        });

        call();
        returned.signal();
        // The watchdog refers to locals of this call, so it must be joined before they go away.
        watchdog.join();
        return ! watchdogOpened;
    }

    /** How many copies the worker has begun. */
    int copiesStarted()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return entered;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
};

/** Sound folders in a fresh temporary folder, and a player that scans them. */
class PreviewPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unique folder under the home directory per test, so runs never see each other's files.
        root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("preview-player-" + juce::Uuid().toString());
        folderA = root.getChildFile ("A");
        folderB = root.getChildFile ("B");
        folderA.createDirectory();
        folderB.createDirectory();
    }

    void TearDown() override
    {
        // The player is destroyed before its folders are deleted.
        player.reset();
        root.deleteRecursively();
    }

    juce::File addWav (const juce::File& folder, const juce::String& name, double seconds = 1.0,
                       const juce::StringPairArray& metadata = {}, double rate = 44100.0)
    {
        auto file = folder.getChildFile (name);
        // A two-channel 440 Hz tone of seconds x rate samples.
        EXPECT_TRUE (nuvel::test::writeWavFile (file, nuvel::test::makeTone (2, (int) (seconds * rate), rate, 440.0), rate, metadata));
        return file;
    }

    juce::File addOgg (const juce::File& folder, const juce::String& name, const juce::StringArray& comments = {})
    {
        auto file = folder.getChildFile (name);
        // The external sox program synthesises a 0.5 s stereo sine; each comment becomes its own
        // --comment argument.
        juce::StringArray args { "sox", "-n", "-c", "2", "-r", "44100" };

        for (const auto& c : comments)
            args.addArray ({ "--comment", c });

        args.addArray ({ file.getFullPathName(), "synth", "0.5", "sine", "440" });
        nuvel::test::runProgram (args);
        EXPECT_TRUE (file.existsAsFile());
        return file;
    }

    SamplePreviewPlayer& makePlayer()
    {
        // Assigning a new player destroys any earlier one. The defaults hook answers only for the
        // base name taiko_normal, giving root 43, 1 ms attack and 0.35 s release.
        player = std::make_unique<SamplePreviewPlayer> (
            [this] { return juce::Array<juce::File> { folderA, folderB }; },
            SamplePreviewPlayer::DisplayNameHook(),
            [] (const juce::String& base, int& rootNote, double& attack, double& release) {
                if (! base.equalsIgnoreCase ("taiko_normal"))
                    return false;

                rootNote = 43;
                attack = 0.001;
                release = 0.35;
                return true;
            });

        // Every status text is appended in order, so tests can check exact sequences.
        player->setStatusHook ([this] (const juce::String& text) { statuses.add (text); });
        return *player;
    }

    /** A prepared player of one 0.6 s tone in natural pitch mode whose copy worker stops at the gate. */
    SamplePreviewPlayer& makeGatedPlayer (CopyGate& gate)
    {
        addWav (folderA, "tone.wav", 0.6);
        auto& p = makePlayer();
        p.prepare (44100.0);
        p.setPitchMode (1);
        p.setCopyWorkerHook (gate.hook());
        return p;
    }

    // Linear search by display name; -1 when absent.
    int indexOf (const juce::String& name) const
    {
        for (int i = 0; i < player->getNumEntries(); ++i)
            if (player->getEntryDisplayName (i) == name)
                return i;

        return -1;
    }

    static MidiResult phrase (std::initializer_list<MidiNote> notes)
    {
        MidiResult result;

        for (const auto& n : notes)
            result.notes.add (n);

        return result;
    }

    /** Runs processBlock for the given number of samples and returns what it produced. */
    juce::AudioBuffer<float> play (int samples, int blockSize)
    {
        // Blocks are processed into one scratch buffer and copied into the result; the last block
        // is shorter when samples is not a multiple of blockSize, as with 22050 at 512, which is
        // 43 full blocks and one of 34.
        juce::AudioBuffer<float> all (2, samples), block (2, blockSize);
        juce::MidiBuffer midi;

        for (int w = 0; w < samples; w += blockSize)
        {
            const int b = juce::jmin (blockSize, samples - w);
            // A view over the first b samples of the scratch buffer, so processBlock sees the
            // shortened final block.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, b);
            player->processBlock (view, midi);
            all.copyFrom (0, w, view, 0, 0, b);
            all.copyFrom (1, w, view, 1, 0, b);
        }

        return all;
    }

    juce::File root, folderA, folderB;
    std::unique_ptr<SamplePreviewPlayer> player;
    juce::StringArray statuses;
};
} // namespace

//==============================================================================
TEST_F (PreviewPlayerTest, ScanListsBothFoldersSortedAndKeepsTheSelectedPathAcrossARescan)
{
    // Mixed-case names and extensions across both folders, plus a text file that must not be
    // listed.
    addWav (folderA, "delta.wav");
    addOgg (folderA, "Bravo.OGG");
    addWav (folderB, "alpha.WAV");
    addOgg (folderB, "charlie.ogg");
    folderB.getChildFile ("notes.txt").replaceWithText ("not a sound");

    auto& p = makePlayer();
    ASSERT_EQ (p.getNumEntries(), 4);
    // Sorting ignores case: alpha, Bravo, charlie, delta, across both folders.
    EXPECT_EQ (p.getEntryDisplayName (0), "alpha");
    EXPECT_EQ (p.getEntryDisplayName (1), "Bravo");
    EXPECT_EQ (p.getEntryDisplayName (2), "charlie");
    EXPECT_EQ (p.getEntryDisplayName (3), "delta");
    EXPECT_EQ (p.getEntryPath (2), folderB.getChildFile ("charlie.ogg").getFullPathName());
    // Indices outside the list give an empty path.
    EXPECT_EQ (p.getEntryPath (4), "");
    EXPECT_EQ (p.getEntryPath (-1), "");
    EXPECT_EQ (p.getSelectedIndex(), 0);
    EXPECT_FALSE (p.hasLoadedSound()) << "the constructor loads nothing";

    p.selectSound (2);
    addWav (folderB.getChildFile ("deeper"), "Aardvark.wav");
    addWav (folderA, ".hidden.wav");
    // The rescan finds a file in a new subfolder and a hidden file.
    p.rescanSounds();

    ASSERT_EQ (p.getNumEntries(), 6);
    EXPECT_EQ (p.getEntryPath (p.getSelectedIndex()), folderB.getChildFile ("charlie.ogg").getFullPathName());
    // .hidden and Aardvark now sort first, so the kept selection charlie moves from index 2 to 4.
    EXPECT_EQ (p.getSelectedIndex(), 4);
    EXPECT_EQ (p.getEntryDisplayName (0), ".hidden");
}

TEST_F (PreviewPlayerTest, SelectionIsClampedIntoTheListAndAnUnknownFileChangesNothing)
{
    addWav (folderA, "one.wav");
    addWav (folderA, "two.wav");
    auto& p = makePlayer();

    // An index past the end clamps to the last entry, and a negative one to 0.
    p.selectSound (7);
    EXPECT_EQ (p.getSelectedIndex(), 1);
    p.selectSound (-3);
    EXPECT_EQ (p.getSelectedIndex(), 0);

    // A file not in the list leaves the selection unchanged.
    EXPECT_FALSE (p.selectSoundFile (folderA.getChildFile ("three.wav"), false));
    EXPECT_EQ (p.getSelectedIndex(), 0);
    EXPECT_TRUE (p.selectSoundFile (folderA.getChildFile ("two.wav"), false));
    EXPECT_EQ (p.getSelectedIndex(), 1);
    EXPECT_TRUE (p.hasLoadedSound());
}

TEST_F (PreviewPlayerTest, ScanFollowsLinkedFoldersButNotRoundACycle)
{
    addWav (folderA, "kept.wav");
    // A link inside A that points back at A makes a cycle; the second link, from B, also leads to
    // A.
    ASSERT_TRUE (folderA.createSymbolicLink (folderA.getChildFile ("loop"), true));
    ASSERT_TRUE (folderA.createSymbolicLink (folderB.getChildFile ("elsewhere"), true));

    auto& p = makePlayer();
    int kept = 0;

    for (int i = 0; i < p.getNumEntries(); ++i)
        kept += p.getEntryDisplayName (i) == "kept" ? 1 : 0;

    // The link from the other folder leads to a folder the scan has walked already.
    EXPECT_EQ (kept, 1) << "found in its folder only, not again through the link from the other folder";
    ASSERT_EQ (p.getNumEntries(), 1);
    EXPECT_EQ (p.getEntryPath (0), folderA.getChildFile ("kept.wav").getFullPathName());
}

// Root notes come from the WAV unity note, or from the first in-range RootNote= value in an Ogg
// comment, before the package defaults hook; out-of-range values fall back to root 60.
TEST_F (PreviewPlayerTest, RootNotesComeFromTheFileBeforeThePackageDefaults)
{
    juce::StringPairArray unity48, unity200, unity50;
    unity48.set ("MidiUnityNote", "48");
    unity200.set ("MidiUnityNote", "200");
    unity50.set ("MidiUnityNote", "50");

    addWav (folderA, "plain.wav");
    addWav (folderA, "low.wav", 0.2, unity48);
    addWav (folderA, "high.wav", 0.2, unity200);
    addWav (folderA, "taiko_normal.wav");
    addWav (folderB, "taiko_normal.wav", 0.2, unity50);
    // RootNote=300 is out of range, so the second comment's 48 is used.
    addOgg (folderA, "tagged.ogg", { "RootNote=300", "RootNote=48" });
    // A single comment holding several RootNote= tokens: the empty one and the non-number are
    // skipped, and 7 is the first valid one.
    addOgg (folderA, "bytes.ogg", { "no tag of its own RootNote= RootNote=x RootNote=7 RootNote=9" });
    folderA.getChildFile ("text.ogg").replaceWithText ("no ogg at all RootNote=7");

    struct Case
    {
        juce::File file;
        int root;
        double attack, release;
    };

    // In folder B, taiko_normal's own unity note 50 replaces the hook's root, while the hook's
    // attack and release are kept; other files get a 10 ms attack and a 0.25 s release.
    const Case cases[] = {
        { folderA.getChildFile ("plain.wav"), 60, 0.01, 0.25 },
        { folderA.getChildFile ("low.wav"), 48, 0.01, 0.25 },
        { folderA.getChildFile ("high.wav"), 60, 0.01, 0.25 },
        { folderA.getChildFile ("taiko_normal.wav"), 43, 0.001, 0.35 },
        { folderB.getChildFile ("taiko_normal.wav"), 50, 0.001, 0.35 },
        { folderA.getChildFile ("tagged.ogg"), 48, 0.01, 0.25 },
        { folderA.getChildFile ("bytes.ogg"), 7, 0.01, 0.25 },
    };

    auto& p = makePlayer();
    ASSERT_EQ (p.getNumEntries(), 7);
    // A file whose name ends in .ogg but that is not Ogg data is left out, with the reason given
    // for its path.
    EXPECT_EQ (p.getWhyLeftOut (folderA.getChildFile ("text.ogg")), "not an Ogg file: no OggS header") << "a root note does not make a sound";

    for (const auto& c : cases)
    {
        bool found = false;

        for (int i = 0; i < p.getNumEntries(); ++i)
        {
            const auto entry = p.getEntry (i);

            if (entry.path != c.file.getFullPathName())
                continue;

            found = true;
            EXPECT_EQ (entry.rootNote, c.root) << entry.path;
            EXPECT_DOUBLE_EQ (entry.attackSeconds, c.attack) << entry.path;
            EXPECT_DOUBLE_EQ (entry.releaseSeconds, c.release) << entry.path;
        }

        EXPECT_TRUE (found) << c.file.getFullPathName();
    }
}

TEST_F (PreviewPlayerTest, LoadFailuresReportWhatWentWrongAndLeaveNothingLoaded)
{
    // With no sound files there is nothing to select, so preparing reports an invalid index.
    auto& empty = makePlayer();
    EXPECT_FALSE (empty.hasUsableSounds());
    empty.prepare (48000.0);
    EXPECT_EQ (statuses.joinIntoString ("|"), "Preview sound index is invalid.");

    const auto good = addWav (folderA, "good.wav");
    const auto doomed = addWav (folderA, "doomed.wav");
    const auto broken = addWav (folderB, "broken.wav");
    folderB.getChildFile ("damaged.wav").replaceWithText ("RIFF but not really");

    auto& p = makePlayer();
    EXPECT_TRUE (p.hasUsableSounds());
    // A file no reader accepts is left out at the scan, and getWhyLeftOut gives the reason.
    EXPECT_EQ (indexOf ("damaged"), -1) << "a file no reader takes is left out at the scan";
    EXPECT_EQ (p.getWhyLeftOut (folderB.getChildFile ("damaged.wav")), "not a WAV file: no WAVE header");

    statuses.clear();
    p.selectSoundFile (good, false);
    EXPECT_EQ (statuses[0], "Preview sound loaded: good");
    EXPECT_TRUE (p.hasLoadedSound());

    // Damaged after the scan listed it: the load says why.
    ASSERT_TRUE (broken.replaceWithText ("RIFF but not really"));
    p.selectSound (indexOf ("broken"));
    EXPECT_EQ (statuses[1], "Unable to open preview sound: " + broken.getFullPathName() + ": not a WAV file: no WAVE header.");
    EXPECT_FALSE (p.hasLoadedSound());
    EXPECT_EQ (p.getLoadedSample(), nullptr);

    // Deleting the file makes hasUsableSounds false, and selecting it reports it missing with the
    // folder to copy sounds into.
    ASSERT_TRUE (doomed.deleteFile());
    EXPECT_FALSE (p.hasUsableSounds());
    p.selectSound (indexOf ("doomed"));
    EXPECT_EQ (statuses[2], "Preview sound missing: copy sound files to " + folderA.getFullPathName());
    EXPECT_FALSE (p.hasLoadedSound());

    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false);
    p.play();
    // Playing with nothing loaded repeats the last load error and leaves the transport stopped.
    EXPECT_EQ (statuses.strings.getLast(), statuses[2]) << "play repeats the load error";
    EXPECT_EQ (p.getTransportState(), 0);
}

//==============================================================================
TEST_F (PreviewPlayerTest, ImplausibleSoundFileHeadersAreCutDownOrRefused)
{
    // A damaged or hostile WAV whose data chunk claims about a gigabyte of audio, and one with
    // more channels than the voices play.
    const auto liar = addWav (folderA, "liar.wav", 0.5);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (liar.loadFileAsData (bytes));
    auto* raw = static_cast<char*> (bytes.getData());
    size_t patched = 0;

    // Searches from byte 12, past the RIFF header, for the data chunk ID, then writes the claimed
    // size into its four little-endian length bytes.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (raw + i, "data", 4) == 0)
        {
            const juce::uint32 claim = 0xfffffff0u;

            for (int b = 0; b < 4; ++b)
                raw[i + 4 + (size_t) b] = (char) ((claim >> (8 * b)) & 0xff);

            patched = i;
            break;
        }

    ASSERT_NE (patched, 0u);
    ASSERT_TRUE (liar.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto wide = folderA.getChildFile ("wide.wav");
    ASSERT_TRUE (nuvel::test::writeWavFile (wide, nuvel::test::makeTone (6, 4410, 44100.0, 440.0), 44100.0));

    auto& p = makePlayer();
    p.prepare (44100.0);

    p.selectSoundFile (liar, true);
    const auto sample = p.getLoadedSample();
    ASSERT_NE (sample, nullptr);
    // The load is cut to what the file can really hold, at most a quarter of its byte count, and
    // keeps at least the real 0.5 s (22050 samples at 44100 Hz).
    EXPECT_LE (sample->getNumSamples(), (int) (liar.getSize() / 4));
    EXPECT_GE (sample->getNumSamples(), 22050);

    p.selectSoundFile (wide, true);
    const auto sixChannels = p.getLoadedSample();
    ASSERT_NE (sixChannels, nullptr);
    // A six-channel file loads as two channels, keeping its length.
    EXPECT_EQ (sixChannels->getNumChannels(), 2);
    EXPECT_EQ (sixChannels->getNumSamples(), 4410);

    // A rate no device runs at is refused before the pitch shifter sizes anything by it.
    const auto fast = addWav (folderA, "fast.wav", 1.0, {}, 2000000.0);
    const auto tooFast = "it declares a sample rate of 2000000 Hz, above the 768000 Hz the preview plays";
    p.rescanSounds();
    EXPECT_FALSE (p.selectSoundFile (fast, true)) << "the scan leaves it out";
    EXPECT_EQ (p.getWhyLeftOut (fast), tooFast);

    // One that became so after the scan is refused at its load, with the same reason.
    const auto later = addWav (folderA, "later.wav", 1.0);
    p.rescanSounds();
    ASSERT_TRUE (later.deleteFile());
    ASSERT_TRUE (fast.copyFileTo (later));
    statuses.clear();
    // The file is still in the list, so selecting it succeeds, but loading it fails with the same
    // reason and nothing is loaded.
    EXPECT_TRUE (p.selectSoundFile (later, true));
    EXPECT_EQ (statuses.joinIntoString ("|"), "Unable to open preview sound: " + later.getFullPathName() + ": " + tooFast + ".");
    EXPECT_EQ (p.getLoadedSample(), nullptr);
}

//==============================================================================
TEST_F (PreviewPlayerTest, NaturalPitchKeepsOneCopyPerPhraseNoteOfTheSampleLength)
{
    addWav (folderA, "tone.wav", 0.6);
    auto& p = makePlayer();
    p.prepare (44100.0);
    // Notes 60, 62, 67 and 62 again: three distinct notes, so three copies.
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 62, 1.0, 1.0, 100 }, { 67, 2.0, 1.0, 100 }, { 62, 3.0, 1.0, 90 } }), false);
    // In the plain pitch mode no copies are made.
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty());

    p.setPitchMode (1);
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopyNotes(), juce::Array<int> ({ 60, 62, 67 }));

    const auto sample = p.getLoadedSample();
    ASSERT_NE (sample, nullptr);

    for (int note : { 60, 62, 67 })
    {
        const auto copy = p.getPitchedCopy (note);
        ASSERT_NE (copy, nullptr);
        EXPECT_EQ (copy->getNumChannels(), sample->getNumChannels());
        EXPECT_EQ (copy->getNumSamples(), sample->getNumSamples());
    }

    const auto same = p.getPitchedCopy (60);
    // Note 60 is the root, so its copy is byte for byte the sample itself.
    EXPECT_EQ (std::memcmp (same->getReadPointer (0), sample->getReadPointer (0), sizeof (float) * (size_t) sample->getNumSamples()), 0);

    const auto kept = p.getPitchedCopy (62);
    p.setResult (phrase ({ { 62, 0.0, 1.0, 100 }, { 64, 1.0, 1.0, 100 } }), false);
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopyNotes(), juce::Array<int> ({ 62, 64 }));
    // The same pointer: the copy for 62 survives the phrase change, while 60 and 67 are dropped.
    EXPECT_EQ (p.getPitchedCopy (62), kept) << "a copy the new phrase still needs is not made again";

    // An auditioned note gets its copy from the worker as well.
    p.auditionNote (70);
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopyNotes(), juce::Array<int> ({ 62, 64, 70 }));

    p.setPitchMode (0);
    // Leaving natural pitch drops every copy and frees their memory.
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty());
    EXPECT_EQ (p.getPitchedCopyBytes(), (size_t) 0);
}

TEST_F (PreviewPlayerTest, NaturalPitchCopiesArriveAfterThePhraseIsTakenAndThePlainSoundPlaysMeanwhile)
{
    CopyGate gate;
    auto& p = makeGatedPlayer (gate);

    MidiResult many;

    // 48 notes, 36 to 83, each a quarter beat apart.
    for (int i = 0; i < 48; ++i)
        many.notes.add ({ 36 + i, i * 0.25, 0.25, 100 });

    // The worker stands at its first copy, so the phrase was taken without any copy.
    p.setResult (many, false);
    ASSERT_TRUE (gate.waitUntilReached());
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty());
    EXPECT_TRUE (p.hasLoadedSound());
    EXPECT_EQ (statuses.strings.getLast(), "Preview ready: tone");

    EXPECT_TRUE (p.auditionNote (40));
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty()) << "an auditioned note of the phrase waits for the worker's copy";

    EXPECT_TRUE (p.play());
    EXPECT_GT (play (22050, 512).getMagnitude (0, 22050), 0.01f) << "the plain sound plays until the copies are in";

    gate.release();
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopyNotes().size(), 48);
    // 48 copies x 2 channels x 26460 samples (0.6 s at 44100 Hz) x 4 bytes per float.
    EXPECT_EQ (p.getPitchedCopyBytes(), (size_t) 48 * 2 * 26460 * sizeof (float));
}

TEST_F (PreviewPlayerTest, ANewerPhraseOrAnotherSoundReplacesTheCopiesStillBeingMade)
{
    const auto first = addWav (folderA, "first.wav", longSoundSeconds);

    // Rooted among the phrase's notes, so that its own copies take next to no time.
    juce::StringPairArray rootedHigh;
    rootedHigh.set ("MidiUnityNote", "104");
    const auto second = addWav (folderA, "second.wav", 0.5, rootedHigh);

    enum Change
    {
        newerPhrase,
        otherSound,
        plainPitch
    };
    struct Case
    {
        const char* name;
        Change change;
        juce::Array<int> copies;
        int copyLength;
    };
    // The newer phrase keeps to the root note, whose copy is the sample itself: whatever time
    // passes after the change is the worker getting rid of the copies begun for the old phrase.
    const Case cases[] {
        { "a newer phrase", newerPhrase, { 60 }, (int) (longSoundSeconds * 44100.0) },
        { "another sound", otherSound, { 100, 104, 108 }, 22050 },
        { "natural pitch turned off", plainPitch, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = makePlayer();
        p.selectSoundFile (first, false);
        p.prepare (44100.0);
        p.setPitchMode (1);

        CopyGate gate;
        p.setCopyWorkerHook (gate.hook());
        p.setResult (phrase ({ { 100, 0.0, 1.0, 100 }, { 104, 1.0, 1.0, 100 }, { 108, 2.0, 1.0, 100 } }), false);
        // The worker is now held at a copy for the first sound's high notes.
        ASSERT_TRUE (gate.waitUntilReached());

        if (c.change == newerPhrase)
            p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false);
        else if (c.change == otherSound)
            p.selectSoundFile (second, false);
        else
            p.setPitchMode (0);

        // The worker goes on into the copies it stood at the gate with, which are no longer
        // wanted: each is dropped within a piece of its work rather than made to the end.
        const auto start = juce::Time::getMillisecondCounter();
        gate.release();
        ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
        // Timed from the gate's release, so only the worker's dropping of unwanted copies is
        // measured.
        EXPECT_LT (secondsSince (start), cancelBoundSeconds) << "a copy no longer wanted was made to its end";
        EXPECT_EQ (p.getPitchedCopyNotes(), c.copies);

        for (int note : c.copies)
            EXPECT_EQ (p.getPitchedCopy (note)->getNumSamples(), c.copyLength) << note;
    }
}

TEST_F (PreviewPlayerTest, ARenderSaysHowManyCopiesAreLeftAndNeitherWaitsForThemNorMakesThem)
{
    CopyGate gate;
    auto& p = makeGatedPlayer (gate);
    // Notes 48, 72 and 48 again: two distinct copies outstanding.
    p.setResult (phrase ({ { 48, 0.0, 1.0, 100 }, { 72, 1.0, 1.0, 100 }, { 48, 2.0, 1.0, 90 } }), false);
    ASSERT_TRUE (gate.waitUntilReached());
    EXPECT_EQ (p.getPitchedCopiesLeft(), 2);

    const auto target = root.getChildFile ("phrase.wav");
    juce::String error;
    bool rendered = true;
    // The render must return while the gate is shut, refusing rather than waiting for the worker
    // or making copies itself.
    EXPECT_TRUE (gate.returnsWhileShut ([&] { rendered = p.renderToWavFile (target, error); })) << "the render waited for the copies";
    EXPECT_FALSE (rendered);
    EXPECT_EQ (error, "The pitched copies are still being made (2 left).");
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty()) << "the render made copies of its own";

    gate.release();
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopiesLeft(), 0);
    EXPECT_EQ (p.getPitchedCopyNotes(), juce::Array<int> ({ 48, 72 }));
    // Two copies begun in all, so neither the refused render nor anything else started a copy
    // again.
    EXPECT_EQ (gate.copiesStarted(), 2) << "each copy is made once";

    // Once the copies are in, the file sounds as the preview does now, not as the plain sound.
    error.clear();
    ASSERT_TRUE (p.renderToWavFile (target, error)) << error;
    p.setPitchMode (0);
    EXPECT_EQ (p.getPitchedCopiesLeft(), 0);
    const auto plain = root.getChildFile ("plain.wav");
    ASSERT_TRUE (p.renderToWavFile (plain, error)) << error;
    // A render with the pitched copies must differ from a plain-pitch render of the same phrase.
    EXPECT_FALSE (plain.hasIdenticalContentTo (target));
}

TEST_F (PreviewPlayerTest, AnAuditionedNoteGetsItsCopyFromTheWorkerAndPlaysAtOnce)
{
    CopyGate gate;
    auto& p = makeGatedPlayer (gate);
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false);
    ASSERT_TRUE (gate.waitUntilReached());

    // The audition must return while the worker is held, so it neither waits for nor makes its
    // copy.
    EXPECT_TRUE (gate.returnsWhileShut ([&] { EXPECT_TRUE (p.auditionNote (75)); })) << "the audition waited for a copy";
    EXPECT_TRUE (p.getPitchedCopyNotes().isEmpty()) << "the audition made the copy itself";
    EXPECT_GT (play (4410, 512).getMagnitude (0, 4410), 0.01f) << "the note sounds with the plain sound meanwhile";
    // One copy is left, for the phrase's note 60; the auditioned 75 does not count among the
    // phrase's copies.
    EXPECT_EQ (p.getPitchedCopiesLeft(), 1) << "an auditioned note is no note of the phrase";

    gate.release();
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
    EXPECT_EQ (p.getPitchedCopyNotes(), juce::Array<int> ({ 60, 75 }));
}

TEST_F (PreviewPlayerTest, APlayerThatGoesMidCopyStopsItsWorker)
{
    addWav (folderA, "long.wav", longSoundSeconds);
    auto& p = makePlayer();
    p.prepare (44100.0);
    p.setPitchMode (1);

    // More notes than the worker makes side by side (four at most), so that a worker that went
    // on would begin further copies once the first ones were done.
    std::atomic<int> begun { 0 };
    juce::WaitableEvent started;
    // The hook only counts and signals; it does not hold the worker.
    p.setCopyWorkerHook ([&] (int) {
        ++begun;
        started.signal();
    });

    MidiResult many;

    for (int i = 0; i < (int) std::size (highNotes); ++i)
        many.notes.add ({ highNotes[i], i * 1.0, 1.0, 100 });

    p.setResult (many, false);
    ASSERT_TRUE (started.wait (copyWaitMs));

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the player while copies of the long sound are under way must stop the worker
    // promptly.
    player.reset();
    EXPECT_LT (secondsSince (start), cancelBoundSeconds) << "the copies in hand were made to their end";
    // Fewer than all eight copies begun shows the worker did not go on to further notes after the
    // player went.
    EXPECT_LT (begun.load(), (int) std::size (highNotes)) << "the worker went on to the next copies";
}

TEST_F (PreviewPlayerTest, PlayAndAuditionStartNothingWithoutAPreparedAudioPath)
{
    addWav (folderA, "tone.wav", 0.6);

    for (const bool releasedBefore : { false, true })
    {
        SCOPED_TRACE (releasedBefore ? "released" : "never prepared");
        auto& p = makePlayer();

        if (releasedBefore)
        {
            p.prepare (44100.0);
            p.releaseResources();
        }

        p.selectSound (0);
        p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false);
        statuses.clear();

        // Without a prepare, or after releaseResources, play and audition do nothing and post no
        // status.
        EXPECT_FALSE (p.isPrepared());
        EXPECT_FALSE (p.play());
        EXPECT_FALSE (p.auditionNote (-1));
        EXPECT_EQ (p.getTransportState(), 0);
        EXPECT_TRUE (statuses.isEmpty()) << statuses.joinIntoString ("|");

        p.prepare (44100.0);
        EXPECT_TRUE (p.isPrepared());
        EXPECT_TRUE (p.auditionNote (-1));
        EXPECT_TRUE (p.play());
        EXPECT_EQ (p.getTransportState(), 1);
        // Once prepared, the same calls start the transport and the audition is heard.
        EXPECT_GT (play (4410, 512).getMagnitude (0, 4410), 0.01f);
    }
}

//==============================================================================
TEST_F (PreviewPlayerTest, PreparingAgainReusesTheSoundAndItsCopiesAndLoadsOnlyAChangedSelection)
{
    addWav (folderA, "a.wav", 0.6);
    const auto b = addWav (folderA, "b.wav", 0.6);
    auto& p = makePlayer();
    p.selectSoundFile (b, false);
    p.prepare (44100.0);
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 67, 1.0, 1.0, 100 } }), false);
    p.setPitchMode (1);
    ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));

    const auto sample = p.getLoadedSample();
    const auto copy = p.getPitchedCopy (67);
    ASSERT_NE (copy, nullptr);

    // A host that prepares at every start, and one that releases in between.
    p.prepare (48000.0);
    EXPECT_EQ (p.getLoadedSample(), sample);
    EXPECT_EQ (p.getPitchedCopy (67), copy);

    p.releaseResources();
    // releaseResources unloads the sound, and the next prepare reloads it; the copy for 67 is
    // still the same pointer.
    EXPECT_FALSE (p.hasLoadedSound());
    p.prepare (48000.0);
    EXPECT_TRUE (p.hasLoadedSound());
    EXPECT_EQ (p.getPitchedCopy (67), copy);

    // A rescan that lost the selected file moves the selection; the next prepare loads it.
    ASSERT_TRUE (b.deleteFile());
    p.rescanSounds();
    p.prepare (48000.0);
    EXPECT_NE (p.getLoadedSample(), sample);
    EXPECT_EQ (p.getEntryPath (p.getSelectedIndex()), folderA.getChildFile ("a.wav").getFullPathName());
    EXPECT_TRUE (p.hasLoadedSound());
}

//==============================================================================
TEST_F (PreviewPlayerTest, EventsFollowTempoAndRateWithOffsBeforeOns)
{
    auto& p = makePlayer();
    p.prepare (48000.0);
    // Notes out of order and velocities out of range: 0 is raised to 1 and 300 lowered to 127.
    p.setResult (phrase ({ { 64, 1.0, 0.5, 0 }, { 60, 0.5, 0.5, 300 }, { 60, 0.0, 0.5, 100 } }), false);

    const auto events = p.getEvents();
    ASSERT_EQ (events.size(), (size_t) 6);

    struct Expected
    {
        juce::int64 position;
        bool on;
        int note;
        int velocity;
    };

    // At the default 120 BPM and 48 kHz a beat is 24000 samples. Events are ordered by position,
    // and at equal positions a note-off comes before a note-on, as at 12000 and 24000.
    const Expected expected[] = {
        { 0, true, 60, 100 },
        { 12000, false, 60, 0 },
        { 12000, true, 60, 127 },
        { 24000, false, 60, 0 },
        { 24000, true, 64, 1 },
        { 36000, false, 64, 0 },
    };

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].samplePosition, expected[i].position) << i;
        EXPECT_EQ (events[i].message.isNoteOn(), expected[i].on) << i;
        EXPECT_EQ (events[i].message.getNoteNumber(), expected[i].note) << i;
        EXPECT_EQ (events[i].message.getChannel(), 1) << i;

        if (expected[i].on)
        {
            EXPECT_EQ (events[i].message.getVelocity(), expected[i].velocity) << i;
        }
    }

    // The phrase ends at beat 1.5, which rounds up to one bar of 4 beats (96000 samples), plus a
    // 1.5 s tail of 72000 samples.
    EXPECT_EQ (p.getLengthInSamples(), 96000 + 72000);
}

TEST_F (PreviewPlayerTest, PhraseLengthIsWholeBarsPlusATailAndTiesRoundToEven)
{
    auto& p = makePlayer();
    p.prepare (44100.0);
    p.setResult (phrase ({ { 60, 4.0, 1.0, 100 } }), false);
    // The note ends at beat 5, so the phrase takes two bars, 8 beats = 4 s = 176400 samples, plus
    // the 66150-sample tail at 44100 Hz.
    EXPECT_EQ (p.getLengthInSamples(), 242550);

    p.setResult ({}, false);
    // An empty phrase has no length and no events.
    EXPECT_EQ (p.getLengthInSamples(), 0);
    EXPECT_TRUE (p.getEvents().empty());

    // One sample per beat: x.5 positions show the rounding rule.
    p.prepare (2.0);
    p.setResult (phrase ({ { 61, 0.5, 1.0, 100 }, { 62, 1.5, 1.0, 100 }, { 63, 2.5, 1.0, 100 } }), false);
    const auto events = p.getEvents();
    ASSERT_EQ (events.size(), (size_t) 6);
    EXPECT_EQ (events[0].samplePosition, 0); // 0.5 -> 0
    EXPECT_EQ (events[1].samplePosition, 2); // 1.5 -> 2 (off of 61 first)
    EXPECT_EQ (events[2].samplePosition, 2); // 1.5 -> 2
    EXPECT_TRUE (events[1].message.isNoteOff());
    EXPECT_EQ (events[5].samplePosition, 4); // 3.5 -> 4

    struct TempoCase
    {
        double bpm;
        juce::int64 length;
    };

    p.prepare (1000.0);

    // At 1000 Hz, with the earlier phrase fitting one bar: 0 BPM gives 60000 samples a beat, the
    // same as 1 BPM, and 5000 BPM gives 60 samples a beat, the same as 1000 BPM; 120 BPM gives 500
    // samples a beat, so a bar is 2000 samples, plus the 1500-sample tail.
    for (const auto& c : { TempoCase { 0.0, 240000 + 1500 }, TempoCase { 5000.0, 240 + 1500 }, TempoCase { 120.0, 2000 + 1500 },
                           TempoCase { std::numeric_limits<double>::quiet_NaN(), 2000 + 1500 } }) // NaN keeps the tempo
    {
        p.setBpm (c.bpm);
        EXPECT_EQ (p.getLengthInSamples(), c.length) << c.bpm;
    }
}

//==============================================================================
TEST_F (PreviewPlayerTest, TransportMovesThroughStoppedPlayingAndPaused)
{
    addWav (folderA, "tone.wav");
    auto& p = makePlayer();
    p.prepare (48000.0);

    statuses.clear();
    p.play();
    // Playing before any phrase is set only reports that none is ready.
    EXPECT_EQ (statuses[0], "No MIDI preview is ready yet.");

    p.setResult (phrase ({ { 60, 0.0, 2.0, 100 }, { 64, 2.0, 2.0, 100 } }), false);
    EXPECT_EQ (statuses[1], "Preview ready: tone");

    statuses.clear();
    p.pause();
    EXPECT_TRUE (statuses.isEmpty()) << "pause does nothing while stopped";
    p.stop();
    EXPECT_EQ (statuses[0], "Preview stopped.");
    // Stopped, the playhead reads -1.
    EXPECT_EQ (p.getPlayheadBeats(), -1.0);

    p.play();
    EXPECT_EQ (statuses[1], "Preview playing: tone");
    EXPECT_EQ (p.getTransportState(), 1);
    play (24000, 512);
    // 24000 samples at 48 kHz and 120 BPM is exactly one beat.
    EXPECT_NEAR (p.getPlayheadBeats(), 1.0, 1.0e-9);

    p.pause();
    EXPECT_EQ (statuses[2], "Preview paused.");
    EXPECT_EQ (p.getTransportState(), 2);
    // While paused the playhead also reads -1, and processing does not move the position.
    EXPECT_EQ (p.getPlayheadBeats(), -1.0);
    play (4800, 512);
    EXPECT_EQ (p.getPlayPosition(), 24000) << "paused: the position stays";

    p.play();
    EXPECT_EQ (p.getTransportState(), 1);
    EXPECT_EQ (p.getPlayPosition(), 24000) << "resumed where it paused";

    p.stop();
    EXPECT_EQ (p.getTransportState(), 0);
    EXPECT_EQ (p.getPlayPosition(), 0);
}

TEST_F (PreviewPlayerTest, ANewShorterPhraseWhilePlayingPastItsEndStops)
{
    addWav (folderA, "tone.wav");
    auto& p = makePlayer();
    p.prepare (48000.0);
    p.setResult (phrase ({ { 60, 0.0, 16.0, 100 } }), false);
    p.play();
    // 300000 samples is 12.5 beats into the 16-beat phrase.
    play (300000, 1024);

    statuses.clear();
    // The new phrase lasts one bar plus the tail, 96000 + 72000 = 168000 samples, which is behind
    // the position, so the transport stops before the ready status.
    p.setResult (phrase ({ { 62, 0.0, 1.0, 100 } }), true);
    EXPECT_EQ (statuses.joinIntoString ("|"), "Preview stopped.|Preview ready: tone");
    EXPECT_EQ (p.getTransportState(), 0);

    // Within the new length the position is kept and the due events are skipped.
    p.setResult (phrase ({ { 60, 0.0, 16.0, 100 }, { 62, 1.0, 1.0, 100 } }), false);
    p.play();
    play (30720, 1024);
    // The 8-beat phrase lasts 192000 + 72000 samples, well past 30720, so playing continues from
    // the same position.
    p.setResult (phrase ({ { 60, 0.0, 8.0, 100 }, { 64, 2.0, 1.0, 100 } }), true);
    EXPECT_EQ (p.getTransportState(), 1);
    EXPECT_EQ (p.getPlayPosition(), 30720);
}

TEST_F (PreviewPlayerTest, AtTheEndThePhraseLoopsOrStopsAndSaysSoOnce)
{
    addWav (folderA, "tone.wav");
    auto& p = makePlayer();
    p.prepare (48000.0);
    p.setBpm (240.0);
    // At 240 BPM and 48 kHz a beat is 12000 samples, so one bar is 48000 samples, plus the
    // 72000-sample tail.
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false); // 4 beats = 1 s, plus 1.5 s
    ASSERT_EQ (p.getLengthInSamples(), 120000);

    p.setLooping (true);
    p.play();
    play (120320, 512);
    EXPECT_EQ (p.getTransportState(), 1);
    EXPECT_EQ (p.getPlayPosition(), 0) << "restarted from the start";
    EXPECT_FALSE (p.consumeFinishedFlag());

    const auto again = play (512, 512);
    EXPECT_GT (again.getMagnitude (0, 0, 512), 0.01f) << "the first note sounds again";

    p.setLooping (false);
    play (120000, 512);
    EXPECT_EQ (p.getTransportState(), 0);
    // The finished flag is reported once and then cleared.
    EXPECT_TRUE (p.consumeFinishedFlag());
    EXPECT_FALSE (p.consumeFinishedFlag());
}

TEST_F (PreviewPlayerTest, ProcessBlockClearsTheBuffersAndIsSilentWithoutASound)
{
    auto& p = makePlayer();
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    audio.setSample (0, 10, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    // With no sound loaded, processBlock leaves silence and consumes the incoming MIDI.
    p.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (PreviewPlayerTest, AuditionOutOfRangePlaysTheRootNoteOnItsOwnChannel)
{
    addWav (folderA, "tone.wav", 0.3);
    auto& p = makePlayer();
    p.prepare (44100.0);

    p.auditionNote (200);
    // An out-of-range note plays at the root, 440 Hz, so 0.1 s (4410 samples at 44100 Hz) holds
    // about 44 upward zero crossings.
    const auto out = play (4410, 441);
    // 440 Hz at its root note: 44.1 samples... about 100 periods in 0.1 s.
    int crossings = 0;

    for (int i = 1; i < out.getNumSamples(); ++i)
        crossings += (out.getSample (0, i - 1) < 0.0f && out.getSample (0, i) >= 0.0f) ? 1 : 0;

    EXPECT_NEAR (crossings, 44, 1);

    p.stopAuditionNotes();
    // After stopAuditionNotes the next block is fully silent.
    EXPECT_EQ (play (441, 441).getMagnitude (0, 441), 0.0f);
}

//==============================================================================
TEST_F (PreviewPlayerTest, RenderMatchesPlaybackAndWritesSixteenBitStereo)
{
    addWav (folderA, "tone.wav");
    auto& p = makePlayer();
    p.prepare (44100.0);
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 67, 1.0, 2.0, 80 }, { 64, 2.5, 1.5, 127 } }), false);
    // The last note ends at beat 4, one bar: 88200 samples plus the 66150-sample tail.
    ASSERT_EQ (p.getLengthInSamples(), 154350);

    p.play();
    const auto live = play (154350, 1024);
    // Playing to the end of the phrase stops the transport by itself.
    EXPECT_EQ (p.getTransportState(), 0);

    p.play();
    play (2048, 512);

    const auto target = root.getChildFile ("new folder").getChildFile ("phrase.wav");
    juce::String error;
    ASSERT_TRUE (p.renderToWavFile (target, error)) << error;
    EXPECT_EQ (p.getTransportState(), 0) << "rendering stops the preview";

    EXPECT_EQ (nuvel::test::soxiValue (target, "s"), "154350");
    EXPECT_EQ (nuvel::test::soxiValue (target, "c"), "2");
    EXPECT_EQ (nuvel::test::soxiValue (target, "b"), "16");
    EXPECT_EQ (nuvel::test::soxiValue (target, "r"), "44100");
    EXPECT_EQ (nuvel::test::soxiValue (target, "e"), "Signed Integer PCM");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (target) };
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues.getValue ("ISFT", {}), "Tovrin / Nuvel");
    EXPECT_EQ (reader->metadataValues.getValue ("ICMT", {}), "Rendered MIDI preview export (tovrin::audio::SamplePreviewPlayer).");

    juce::AudioBuffer<float> written (2, 154350);
    reader->read (&written, 0, 154350, 0, true, true);
    float worst = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 154350; ++i)
            worst = juce::jmax (worst, std::abs (written.getSample (ch, i) - live.getSample (ch, i)));

    // The file may differ from live playback by at most one 16-bit step.
    EXPECT_LE (worst, 1.0f / 32767.0f);
    EXPECT_GT (written.getMagnitude (0, 0, 4410), 0.1f) << "the first note sounds";
}

TEST_F (PreviewPlayerTest, ADamagedFloatSoundWithInfinitiesAndNaNsStaysFiniteAndTheNextNotesSound)
{
    auto tone = nuvel::test::makeTone (2, 44100, 44100.0, 440.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        tone.setSample (ch, 1000, std::numeric_limits<float>::infinity());
        tone.setSample (ch, 2000, std::numeric_limits<float>::quiet_NaN());
    }

    // A 32-bit float WAV, which can hold the infinity and NaN written into both channels.
    ASSERT_TRUE (nuvel::test::writeWavFile (folderA.getChildFile ("damaged.wav"), tone, 44100.0, {}, 32));
    auto& p = makePlayer();
    p.prepare (44100.0);
    ASSERT_TRUE (p.hasLoadedSound());

    // The first note plays the damaged samples; the second starts two seconds later.
    p.setResult (phrase ({ { 69, 0.0, 1.0, 100 }, { 69, 4.0, 1.0, 100 } }), false);
    p.play();
    const auto out = play (154350, 1024);
    int nonFinite = 0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            nonFinite += std::isfinite (out.getSample (ch, i)) ? 0 : 1;

    EXPECT_EQ (nonFinite, 0);
    // 52920 to 83790 is 1.2 s to 1.9 s, after the first note has ended and before the second
    // begins.
    EXPECT_LT (out.getMagnitude (0, 52920, 30870), 0.001f) << "silence between the notes";
    // A 0.1 s window starting 0.1 s into the second note.
    EXPECT_GT (out.getMagnitude (0, 88200 + 4410, 4410), 0.3f) << "the second note sounds";
}

TEST_F (PreviewPlayerTest, StruckSoundsPlayOnceThroughWhateverFolderTheyLieIn)
{
    struct Case
    {
        const char* path;
        bool loops;
    };

    // The plain file and the Pad file sustain past their one-second length; files whose own name
    // or folder names mark a struck sound play once.
    const Case cases[] = {
        { "tone.wav", true },
        { "Pad/pad_normal.wav", true },
        { "Keys/konga_normal.wav", false },
        { "My Kit/synthwavedrums_reverbed.wav", false },
        { "Electronic Drums/Normal/hit.wav", false },
        { "Package_2/Taiko Drum/Delayed/anything.wav", false },
        { "percussion/anything.wav", false },
    };

    for (const auto& c : cases)
    {
        const auto file = folderA.getChildFile (c.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        addWav (file.getParentDirectory(), file.getFileName(), 1.0);
    }

    auto& p = makePlayer();
    p.prepare (44100.0);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (p.selectSoundFile (folderA.getChildFile (c.path), true)) << c.path;

        // One note of four beats at 120 BPM: two seconds, twice the sample's length.
        p.setResult (phrase ({ { 60, 0.0, 4.0, 100 } }), false);
        p.play();
        const auto out = play (88200, 1024);
        p.stop();

        // 66150 for 8820 samples is 1.5 s to 1.7 s, after a one-shot one-second sample has ended.
        const float late = out.getMagnitude (0, 66150, 8820); // 1.5 to 1.7 s
        EXPECT_EQ (late > 0.05f, c.loops) << c.path << ": " << late;
    }
}

TEST_F (PreviewPlayerTest, AStopJustBeforeARenderOrReplayDoesNotSilenceTheFirstNotes)
{
    addWav (folderA, "tone.wav");
    auto& p = makePlayer();
    p.prepare (44100.0);
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 64, 0.0, 1.0, 100 } }), false);

    p.play();
    play (512, 512);
    p.stop();
    p.play();
    // Both notes start at beat 0, so the window from 2048 to 4096 must already carry them at full
    // level after the stop.
    const auto replay = play (4096, 512);
    EXPECT_GT (replay.getMagnitude (0, 2048, 2048), 0.3f);

    play (512, 512);
    p.stop();
    juce::String error;
    const auto target = root.getChildFile ("after-stop.wav");
    ASSERT_TRUE (p.renderToWavFile (target, error)) << error;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (target) };
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> written (2, 4096);
    reader->read (&written, 0, 4096, 0, true, true);
    EXPECT_GT (written.getMagnitude (0, 2048, 2048), 0.3f);
}

TEST_F (PreviewPlayerTest, RenderFailuresSayWhyAndKeepTheOldFile)
{
    auto& p = makePlayer();
    juce::String error;
    const auto target = root.getChildFile ("out.wav");

    // With nothing loaded the render refuses and writes no file.
    EXPECT_FALSE (p.renderToWavFile (target, error));
    EXPECT_EQ (error, "No sound loaded to render with.");
    EXPECT_FALSE (target.exists());

    addWav (folderA, "tone.wav");
    p.rescanSounds();
    p.prepare (44100.0);
    EXPECT_FALSE (p.renderToWavFile (target, error));
    EXPECT_EQ (error, "No notes to render.");

    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 } }), false);

    const auto blocker = root.getChildFile ("a file");
    blocker.replaceWithText ("in the way");
    // The parent of this path is an ordinary file, so the output cannot be opened.
    const auto unreachable = blocker.getChildFile ("out.wav");
    EXPECT_FALSE (p.renderToWavFile (unreachable, error));
    EXPECT_EQ (error, "Could not open " + unreachable.getFullPathName() + " for writing.");

    const auto folderInTheWay = root.getChildFile ("taken.wav");
    folderInTheWay.getChildFile ("inside.txt").create();
    // A folder at the target path is refused, and its contents stay.
    EXPECT_FALSE (p.renderToWavFile (folderInTheWay, error));
    EXPECT_TRUE (error.contains (folderInTheWay.getFullPathName())) << error;
    EXPECT_TRUE (folderInTheWay.getChildFile ("inside.txt").existsAsFile());

    target.replaceWithText ("old contents");
    ASSERT_TRUE (p.renderToWavFile (target, error)) << error;
    // 154350 frames of 16-bit stereo take 4 bytes each, so any complete file is larger than that.
    EXPECT_GT (target.getSize(), 154350 * 4);
    EXPECT_NE (target.loadFileAsString(), "old contents");
    // The old file is replaced and no temporary file is left next to it.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0) << "no temporary file is left behind";

    p.setBpm (1.0);
    // At 1 BPM a note at beat 400 lies 400 minutes in, which the render refuses while the old file
    // keeps its size.
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 60, 400.0, 1.0, 100 } }), false);
    const auto before = target.getSize();
    EXPECT_FALSE (p.renderToWavFile (target, error));
    EXPECT_TRUE (error.startsWith ("The phrase is too long to render")) << error;
    EXPECT_EQ (target.getSize(), before);
}

//==============================================================================
TEST (PreviewSoundLibraryTest, PackageSoundsAreListedUnderTheirNamesWithTheRootNotesTheirFilesCarry)
{
    using tovrin::audio::SoundFileWriter;

    // The application's own sounds folder, not a temporary one; two package files and one loose
    // file are written into it.
    const auto sounds = tovrin::audio::getSoundsDirectory();
    const auto tone = nuvel::test::makeTone (2, 22050, 44100.0, 220.0);
    juce::String error;

    const auto taiko = sounds.getChildFile ("Package_3/Taiko Drum/Reverbed/taiko_reverbed.wav");
    const auto bass = sounds.getChildFile ("Package_3/Bass/Normal/bass_normal.ogg");
    const auto plainTaiko = sounds.getChildFile ("loose/taiko_normal.wav");
    ASSERT_TRUE (tovrin::audio::createFolderChain (taiko.getParentDirectory()));
    ASSERT_TRUE (tovrin::audio::createFolderChain (bass.getParentDirectory()));
    ASSERT_TRUE (SoundFileWriter::writeSoundFile (tone, 44100.0, taiko, error, 16, 48, 0)) << error;
    ASSERT_TRUE (SoundFileWriter::writeSoundFile (tone, 44100.0, bass, error, 16, 38, SoundFileWriter::oggVorbisFormat)) << error;
    ASSERT_TRUE (nuvel::test::writeWavFile (plainTaiko, tone, 44100.0));

    SamplePreviewPlayer player (tovrin::audio::getPreviewSoundFolders, tovrin::audio::getSoundDisplayName, tovrin::audio::lookupSoundDefaults);
    ASSERT_EQ (player.getNumEntries(), 3);

    struct Expected
    {
        juce::String displayName;
        int root;
        double attack;
    };

    // Entries sort by display name; roots come from the files (38 and 48) and, for the loose
    // taiko, from the package defaults (43).
    const Expected expected[] = {
        { "Bass Normal 3", 38, 0.004 },
        { "Taiko Drum Normal", 43, 0.001 },
        { "Taiko Drum Reverbed 3", 48, 0.001 },
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto entry = player.getEntry (i);
        EXPECT_EQ (entry.displayName, expected[i].displayName);
        EXPECT_EQ (entry.rootNote, expected[i].root) << entry.displayName;
        EXPECT_DOUBLE_EQ (entry.attackSeconds, expected[i].attack) << entry.displayName;
    }

    player.selectSoundFile (bass, false);
    EXPECT_EQ (player.getStatusText(), "Preview sound loaded: Bass Normal 3");
}

TEST_F (PreviewPlayerTest, TheAudioThreadPlaysOnWhileEverythingElseChanges)
{
    addWav (folderA, "one.wav", 0.7);
    addWav (folderA, "two.wav", 0.7);
    auto& p = makePlayer();
    p.prepare (44100.0);
    p.setResult (phrase ({ { 60, 0.0, 1.0, 100 }, { 64, 0.5, 1.0, 100 } }), false);
    p.setLooping (true);
    p.play();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    // A separate thread calls processBlock without pause while the test thread changes selection,
    // pitch mode, phrase, tempo and transport, renders and rescans.
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;

        while (! done)
        {
            p.processBlock (audio, midi);
            ++blocks;
        }
    });

    const auto target = root.getChildFile ("busy.wav");
    juce::String error;

    for (int round = 0; round < 3; ++round)
    {
        p.selectSound (round % 2);
        p.setPitchMode (round % 2);
        p.setResult (phrase ({ { 60 + round, 0.0, 1.0, 100 }, { 67, 1.0, 1.0, 100 } }), round == 1);
        p.auditionNote (62);
        p.setBpm (100.0 + round * 20.0);
        p.play();
        p.pause();
        p.play();
        p.setSustainLongNotes (round != 1);

        // A render refuses while copies of the phrase are still being made.
        ASSERT_TRUE (p.waitForPitchedCopies (copyWaitMs));
        EXPECT_TRUE (p.renderToWavFile (target, error)) << error;
        p.play();
        p.rescanSounds();
    }

    done = true;
    audioThread.join();
    // At least one block ran, so the audio thread really overlapped the changes.
    EXPECT_GT (blocks.load(), 0);
}
