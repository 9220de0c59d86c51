#include <gtest/gtest.h>

#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundFileCheck.h"
#include "audio/SoundLibraryScanner.h"
#include "engine/network/NetworkLog.h"
#include "support/FolderChain.h"
#include "support/LinkedFolderTrees.h"
#include "support/MessagePump.h"
#include "support/ProcessLocale.h"
#include "support/SamplerTestSounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using tovrin::audio::SamplePreviewPlayer;
using tovrin::audio::SoundLibraryScanner;

namespace
{
/** A sounds folder of its own and a scanner over it that counts what it reads. */
struct ScannerFixture : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scanner-" + juce::Uuid().toString());
    std::atomic<int> headersRead { 0 };
    std::atomic<int> scansOnTestThread { 0 };
    const std::thread::id testThread = std::this_thread::get_id();
    std::shared_ptr<SoundLibraryScanner> scanner;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        scanner = std::make_shared<SoundLibraryScanner> (
            [this] {
                scansOnTestThread += std::this_thread::get_id() == testThread ? 1 : 0;
                return juce::Array<juce::File> { folder };
            },
            SoundLibraryScanner::DisplayNameHook(),
            // Called once per header read, which makes it the counter of files read.
            [this] (const juce::String&, int&, double&, double&) {
                ++headersRead;
                return false;
            });
    }

    void TearDown() override
    {
        scanner.reset();
        folder.deleteRecursively();
    }

    juce::File addSound (const juce::String& name, double seconds = 0.5)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (nuvel::test::writeWavFile (file, nuvel::test::makeTone (1, (int) (seconds * 44100.0), 44100.0, 440.0), 44100.0));
        return file;
    }
};
} // namespace

//==============================================================================
TEST_F (ScannerFixture, PlayersSharingAScannerReadNoFolderWhenTheyAreMade)
{
    addSound ("a.wav");
    addSound ("b.wav");

    std::vector<std::unique_ptr<SamplePreviewPlayer>> players;

    for (int i = 0; i < 20; ++i)
        players.push_back (std::make_unique<SamplePreviewPlayer> (scanner));

    EXPECT_EQ (scansOnTestThread.load(), 0) << "construction left the folders to the scanner's thread";
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] {
        for (const auto& p : players)
            if (p->getNumEntries() != 2)
                return false;
        return true;
    }, 30000));

    // Every later player takes the known list at once.
    ASSERT_TRUE (scanner->waitUntilIdle (30000));
    SamplePreviewPlayer late (scanner);
    EXPECT_EQ (late.getNumEntries(), 2);
    EXPECT_EQ (late.getEntryPath (1), folder.getChildFile ("b.wav").getFullPathName());
    EXPECT_EQ (scansOnTestThread.load(), 0);
}

TEST_F (ScannerFixture, ARefreshRereadsOnlyNewOrChangedFilesAndReachesEveryPlayer)
{
    addSound ("a.wav");
    const auto b = addSound ("b.wav");
    scanner->scanNow();
    EXPECT_EQ (headersRead.load(), 2);

    SamplePreviewPlayer first (scanner), second (scanner);
    ASSERT_TRUE (scanner->waitUntilIdle (30000));
    EXPECT_EQ (headersRead.load(), 2) << "nothing changed, nothing read again";

    int lists = 0;
    const int id = scanner->addListener ([&lists] (const SoundLibraryScanner::SharedList&) { ++lists; });

    scanner->requestRefresh();
    ASSERT_TRUE (scanner->waitUntilIdle (30000));
    EXPECT_EQ (lists, 0) << "an unchanged list is not handed out again";

    // One new file and one rewritten file: two headers are read, both players see them.
    addSound ("c.wav");
    ASSERT_TRUE (b.deleteFile());
    addSound ("b.wav", 1.0);
    scanner->requestRefresh();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return first.getNumEntries() == 3 && second.getNumEntries() == 3; }, 30000));
    ASSERT_TRUE (scanner->waitUntilIdle (30000));
    EXPECT_EQ (headersRead.load(), 4);
    EXPECT_EQ (lists, 1);

    scanner->removeListener (id);
}

TEST_F (ScannerFixture, AFileLeftOutReachesEveryPlayerWithItsReasonUntilItIsMended)
{
    addSound ("a.wav");
    const auto damaged = folder.getChildFile ("b.wav");
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PreviewSound");
    ASSERT_TRUE (corpus.getChildFile ("sound-smpl-4gb.wav").copyFileTo (damaged));
    const auto reasonOf = [] (const juce::File& file) { return tovrin::audio::SoundFileCheck::checkFile (file).getErrorMessage(); };
    const auto firstReason = reasonOf (damaged);
    ASSERT_TRUE (firstReason.isNotEmpty());

    const auto list = scanner->scanNow();
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->leftOut, (std::map<juce::String, juce::String> { { damaged.getFullPathName(), firstReason } }));

    SamplePreviewPlayer player (scanner);
    EXPECT_EQ (player.getWhyLeftOut (damaged), firstReason);
    EXPECT_EQ (player.getWhyLeftOut (folder.getChildFile ("a.wav")), "");

    // Damaged another way: the list of sounds is the same, the reason is not, and it arrives.
    ASSERT_TRUE (damaged.deleteFile());
    ASSERT_TRUE (corpus.getChildFile ("sound-extensible-channel-mask.wav").copyFileTo (damaged));
    const auto secondReason = reasonOf (damaged);
    ASSERT_NE (secondReason, firstReason);
    scanner->requestRefresh();
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return player.getWhyLeftOut (damaged) == secondReason; }, 30000)) << player.getWhyLeftOut (damaged);

    // Mended: listed, and no reason is left behind.
    ASSERT_TRUE (damaged.deleteFile());
    addSound ("b.wav");
    scanner->requestRefresh();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return player.getNumEntries() == 2; }, 30000));
    EXPECT_EQ (player.getWhyLeftOut (damaged), "");
    EXPECT_TRUE (scanner->getLatest()->leftOut.empty());
}

TEST_F (ScannerFixture, FilesNoReaderTakesOrThePlayerWouldNotLoadAreLeftOutWithTheirReasonInTheListAndTheLog)
{
    // Each of these once passed the scan without a word: the list named them, and Play said only
    // that the file could not be opened.
    addSound ("good.wav");
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PreviewSound");
    ASSERT_TRUE (corpus.getChildFile ("sound-empty.wav").copyFileTo (folder.getChildFile ("empty.wav")));
    ASSERT_TRUE (corpus.getChildFile ("sound-text-named-wav.wav").copyFileTo (folder.getChildFile ("garbage.wav")));
    ASSERT_TRUE (corpus.getChildFile ("sound-zero-channels.wav").copyFileTo (folder.getChildFile ("silent.wav")));
    ASSERT_TRUE (folder.getChildFile ("empty.ogg").create());
    ASSERT_TRUE (folder.getChildFile ("garbage.ogg").replaceWithText ("Not an Ogg stream at all"));
    ASSERT_TRUE (nuvel::test::writeWavFile (folder.getChildFile ("fast.wav"), nuvel::test::makeTone (1, 4410, 2000000.0, 440.0), 2000000.0));

    const std::map<juce::String, juce::String> reasons {
        { "empty.wav", "the file is empty" },
        { "garbage.wav", "not a WAV file: no RIFF header" },
        { "silent.wav", "the \"fmt \" chunk declares 0 channels" },
        { "empty.ogg", "the file is empty" },
        { "garbage.ogg", "not an Ogg file: no OggS header" },
        { "fast.wav", "it declares a sample rate of 2000000 Hz, above the 768000 Hz the preview plays" },
    };

    const auto list = scanner->scanNow();
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->front().name, "good");

    std::map<juce::String, juce::String> leftOut;

    for (const auto& [path, why] : list->leftOut)
        leftOut[juce::File (path).getFileName()] = why;

    EXPECT_EQ (leftOut, reasons);

    // The log says the same, as it does for every other file left out.
    const auto log = NetworkLog::getInstance().getFolder().getChildFile ("ai_connection.log").loadFileAsString();

    for (const auto& [name, why] : reasons)
        EXPECT_TRUE (log.contains ("event=preview_sound_skipped | " + folder.getChildFile (name).getFullPathName() + ": " + why)) << name << "\n" << log;

    // A player that loads one of them anyway (it changed after the scan) says why as well.
    SamplePreviewPlayer player (scanner);
    juce::StringArray statuses;
    player.setStatusHook ([&statuses] (const juce::String& text) { statuses.add (text); });
    ASSERT_TRUE (folder.getChildFile ("good.wav").replaceWithText ("overwritten by mistake"));
    player.selectSound (0);
    EXPECT_EQ (statuses.strings.getLast(), "Unable to open preview sound: " + folder.getChildFile ("good.wav").getFullPathName() + ": not a WAV file: no RIFF header.");
}

TEST_F (ScannerFixture, TheListHasOneOrderUnderEveryLocale)
{
    for (const auto* name : { "ic.wav", "Ib.wav", "ia.wav", "Za.wav" })
        addSound (name);

    // Under a Turkish locale, which a host may have set, the framework's case-blind order put
    // "Ib" (a plain capital I) before "ia" (whose capital is a dotted one).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);
        const auto list = scanner->scanNow();
        ASSERT_NE (list, nullptr);
        juce::StringArray names;

        for (const auto& entry : *list)
            names.add (entry.displayName);

        EXPECT_EQ (names.joinIntoString (" "), "ia Ib ic Za") << locale;
    }
}

TEST_F (ScannerFixture, APreparedPlayerGetsItsSoundAndItsEarlierSelectionWhenTheListArrives)
{
    addSound ("a.wav");
    addSound ("b.wav");

    // Nothing scanned yet: the player starts with an empty list.
    SamplePreviewPlayer player (scanner);
    player.selectSound (1);
    player.prepare (44100.0);

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return player.hasLoadedSound(); }, 30000));
    EXPECT_EQ (player.getSelectedIndex(), 1);
    EXPECT_EQ (player.getEntryPath (player.getSelectedIndex()), folder.getChildFile ("b.wav").getFullPathName());
}

TEST_F (ScannerFixture, ASelectionMadeBeforeTheListIsLoadedOnceTheListNamesItWithNoAudioDevice)
{
    addSound ("a.wav");
    addSound ("b.wav");

    // A large library: the list is still being read when the editor makes its start-up choice.
    // The scan here waits until the choice has been made.
    std::promise<void> choiceMade;
    auto choice = choiceMade.get_future().share();
    const auto slowScanner = std::make_shared<SoundLibraryScanner> (
        [this, choice] {
            choice.wait();
            return juce::Array<juce::File> { folder };
        },
        SoundLibraryScanner::DisplayNameHook(), SoundLibraryScanner::DefaultsHook());

    // Neither player is ever prepared: no audio device runs.
    SamplePreviewPlayer chosen (slowScanner), untouched (slowScanner);
    // The texts come from the scanner's thread once the list is there.
    std::mutex statusMutex;
    juce::StringArray statuses;
    const auto said = [&] {
        const std::lock_guard<std::mutex> l (statusMutex);
        return statuses.joinIntoString ("|");
    };
    chosen.setStatusHook ([&] (const juce::String& text) {
        const std::lock_guard<std::mutex> l (statusMutex);
        statuses.add (text);
    });
    chosen.selectSound (1);
    EXPECT_FALSE (chosen.hasLoadedSound());
    EXPECT_EQ (said(), "Preview sound index is invalid.");

    choiceMade.set_value();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return chosen.hasLoadedSound(); }, 30000)) << said();
    EXPECT_EQ (chosen.getEntryPath (chosen.getSelectedIndex()), folder.getChildFile ("b.wav").getFullPathName());
    EXPECT_EQ (said(), "Preview sound index is invalid.|Preview sound loaded: b");

    // Without a choice, a list loads nothing: that waits for a selection or an audio device.
    ASSERT_TRUE (slowScanner->waitUntilIdle (30000));
    EXPECT_EQ (untouched.getNumEntries(), 2);
    EXPECT_FALSE (untouched.hasLoadedSound());
}

TEST_F (ScannerFixture, APlayerCanGoWhileTheScannerIsHandingOutAList)
{
    for (int i = 0; i < 40; ++i)
        addSound ("s" + juce::String (i) + ".wav", 0.05);

    // Players come and go while refreshes run on the scanner's thread.
    for (int round = 0; round < 20; ++round)
    {
        auto player = std::make_unique<SamplePreviewPlayer> (scanner);
        player->prepare (44100.0);
        scanner->requestRefresh();
        player.reset();
    }

    EXPECT_TRUE (scanner->waitUntilIdle (30000));
}

TEST_F (ScannerFixture, FindsTheSoundAtTheBottomOfADeepChainOnceAndEndsLinksBackUp)
{
    // 1,500 levels with a link back to the top half way down and one to the level above at the
    // bottom: the walk takes every folder once on its way down and ends.
    const auto deepest = nuvel::test::makeFolderChain (folder, 1500);
    ASSERT_NE (deepest, juce::File());
    const auto sound = deepest.getChildFile ("deep.wav");
    ASSERT_TRUE (nuvel::test::writeWavFile (sound, nuvel::test::makeTone (1, 4410, 44100.0, 440.0), 44100.0));

    auto middle = deepest;
    for (int i = 0; i < 750; ++i)
        middle = middle.getParentDirectory();

    ASSERT_TRUE (folder.createSymbolicLink (middle.getChildFile ("top"), true));
    ASSERT_TRUE (deepest.getParentDirectory().createSymbolicLink (deepest.getChildFile ("up"), true));

    const auto list = scanner->scanNow();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->front().path, sound.getFullPathName());
    EXPECT_EQ (list->front().name, "deep");
}

TEST_F (ScannerFixture, ARefreshAnswersWithItsListWhenNothingChangedAndNeverOnceItsListenerWent)
{
    addSound ("a.wav");
    scanner->scanNow();

    // The list is the one the scanner already holds: no listener hears of it, the asker does.
    std::atomic<int> heard { 0 }, answered { 0 };
    const int id = scanner->addListener ([&heard] (const SoundLibraryScanner::SharedList&) { ++heard; });
    std::promise<SoundLibraryScanner::SharedList> answer;
    scanner->requestRefresh (id, [&answer, &answered] (const SoundLibraryScanner::SharedList& list) {
        if (++answered == 1)
            answer.set_value (list);
    });

    auto arrived = answer.get_future();
    ASSERT_EQ (arrived.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    const auto list = arrived.get();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->front().path, folder.getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ (heard.load(), 0);

    // A listener that goes before its scan ran gets no answer.
    std::promise<void> holdScan;
    auto held = holdScan.get_future().share();
    std::promise<void> scanStarted;
    const auto slowScanner = std::make_shared<SoundLibraryScanner> (
        [this, held, &scanStarted] {
            scanStarted.set_value();
            held.wait();
            return juce::Array<juce::File> { folder };
        },
        SoundLibraryScanner::DisplayNameHook(), SoundLibraryScanner::DefaultsHook());
    const int gone = slowScanner->addListener ({});
    std::atomic<int> lateAnswers { 0 };
    slowScanner->requestRefresh (gone, [&lateAnswers] (const SoundLibraryScanner::SharedList&) { ++lateAnswers; });
    ASSERT_EQ (scanStarted.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
    slowScanner->removeListener (gone);
    holdScan.set_value();
    ASSERT_TRUE (slowScanner->waitUntilIdle (30000));
    EXPECT_EQ (lateAnswers.load(), 0);

    scanner->removeListener (id);
}

TEST_F (ScannerFixture, LeavesOutAPipeNamedLikeASoundInsteadOfWaitingForItsWriter)
{
    const auto sound = addSound ("a.wav");
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (pipe.createSymbolicLink (folder.getChildFile ("pipe.ogg"), true));

    // Reading the pipe would wait for a writer: the scan runs on the scanner's thread, and a
    // scan found waiting is let go (the pipe is opened for writing and closed) so that a test
    // that fails ends instead of hanging.
    std::promise<SoundLibraryScanner::SharedList> answer;
    const int id = scanner->addListener ({});
    scanner->requestRefresh (id, [&answer] (const SoundLibraryScanner::SharedList& list) { answer.set_value (list); });
    auto arrived = answer.get_future();
    const bool answeredUnaided = arrived.wait_for (std::chrono::seconds (60)) == std::future_status::ready;

    for (int round = 0; round < 100 && arrived.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready; ++round)
        if (const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);

    scanner->removeListener (id);
    ASSERT_TRUE (answeredUnaided) << "the scan waited for the pipe's writer";

    const auto list = arrived.get();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->front().path, sound.getFullPathName());
}

//==============================================================================
namespace
{
/** Counts the folders a scanner's walks enter. */
struct FolderCount
{
    std::atomic<int> entered { 0 };

    SoundLibraryScanner::FolderHook hook()
    {
        return [this] (const juce::File&) { ++entered; };
    }
};

/** The list of a scan on the scanner's thread, or null when none arrived within the bound (the
    scanner's destructor then stops the walk between two entries, so a failing test ends).
*/
SoundLibraryScanner::SharedList scanOnWorker (SoundLibraryScanner& scanner, int boundSeconds)
{
    auto answer = std::make_shared<std::promise<SoundLibraryScanner::SharedList>>();
    auto once = std::make_shared<std::once_flag>();
    const int id = scanner.addListener ({});
    scanner.requestRefresh (id, [answer, once] (const SoundLibraryScanner::SharedList& list) {
        std::call_once (*once, [&] { answer->set_value (list); });
    });
    auto arrived = answer->get_future();
    const bool inTime = arrived.wait_for (std::chrono::seconds (boundSeconds)) == std::future_status::ready;
    scanner.removeListener (id);
    return inTime ? arrived.get() : nullptr;
}
} // namespace

TEST_F (ScannerFixture, FoldersLinkedToEachOtherAreEnteredOnceAndListEachSoundOnceUnderItsOwnPath)
{
    // Every folder links to every other: the paths through them are N! in number, the folders N.
    for (const int count : { 4, 10 })
    {
        SCOPED_TRACE (count);
        const auto linked = nuvel::test::makeLinkedFolders (folder.getChildFile (juce::String (count)), count);
        ASSERT_NE (linked, juce::File());

        FolderCount folders;
        SoundLibraryScanner linkedScanner ([linked] { return juce::Array<juce::File> { linked }; }, {}, {});
        linkedScanner.setFolderHook (folders.hook());

        const auto list = scanOnWorker (linkedScanner, 60);
        ASSERT_NE (list, nullptr) << "no list within 60 s: the walk takes every path through the links ("
                                  << folders.entered.load() << " folders entered)";
        EXPECT_EQ (folders.entered.load(), count + 1) << "L and each of its folders, once";
        ASSERT_EQ ((int) list->size(), count);

        for (int k = 1; k <= count; ++k)
        {
            const auto own = linked.getChildFile ("d" + juce::String (k) + "/s" + juce::String (k) + ".wav").getFullPathName();
            EXPECT_EQ (std::count_if (list->begin(), list->end(), [&own] (const auto& e) { return e.path == own; }), 1) << own;
        }
    }
}

TEST_F (ScannerFixture, ALargeTreeLinkedTwiceIsWalkedOnceUnderItsFirstLink)
{
    // A disk of samples outside the sounds folder, linked into it twice, with a link back to its
    // top inside: each of its folders is entered once, each sound listed once.
    const auto disk = folder.getSiblingFile (folder.getFileName() + "-disk");
    const auto made = nuvel::test::makeFolderTree (disk, 15, 3);
    ASSERT_GT (made, 3000);
    ASSERT_TRUE (disk.createSymbolicLink (folder.getChildFile ("a disk"), true));
    ASSERT_TRUE (disk.createSymbolicLink (folder.getChildFile ("b disk"), true));
    ASSERT_TRUE (disk.createSymbolicLink (disk.getChildFile ("t3/t4/top"), true));
    addSound ("own.wav");

    FolderCount folders;
    scanner->setFolderHook (folders.hook());
    const auto list = scanOnWorker (*scanner, 120);
    disk.deleteRecursively();

    ASSERT_NE (list, nullptr) << "no list within 120 s";
    EXPECT_EQ (folders.entered.load(), 2 + made) << "the sounds folder, the disk's top and each of its folders, once";
    ASSERT_EQ (list->size(), 1u + 15u * 15u);

    std::set<juce::String> paths;

    for (const auto& entry : *list)
    {
        paths.insert (entry.path);
        EXPECT_TRUE (entry.path == folder.getChildFile ("own.wav").getFullPathName() || entry.path.startsWith (folder.getChildFile ("a disk/t").getFullPathName()))
            << entry.path;
    }

    EXPECT_EQ (paths.size(), list->size()) << "no sound twice";
}

TEST_F (ScannerFixture, ASoundKeepsItsOwnPathWhateverLinksLeadToItFirst)
{
    // "a link" comes before "z real" in the walk's order, and a link named like a sound before
    // the sound; neither takes the place of the sound's own path.
    const auto real = folder.getChildFile ("z real");
    ASSERT_TRUE (real.createDirectory());
    const auto sound = real.getChildFile ("kick.wav");
    ASSERT_TRUE (nuvel::test::writeShortWav (sound));
    ASSERT_TRUE (real.createSymbolicLink (folder.getChildFile ("a link"), true));
    ASSERT_TRUE (sound.createSymbolicLink (folder.getChildFile ("a kick.wav"), true));
    ASSERT_TRUE (nuvel::test::writeShortWav (folder.getChildFile ("m.wav")));

    const auto list = scanner->scanNow();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 2u);
    EXPECT_TRUE (list->front().path == sound.getFullPathName() || list->back().path == sound.getFullPathName());

    // The same again, as every scan takes the same paths.
    EXPECT_EQ (*scanner->scanNow(), *list);
}

TEST_F (ScannerFixture, ADeepTreeIsWalkedWithAtMostSixtyFourFolderHandlesOpen)
{
    // Every level holds a second, empty folder after the one that goes on down: a walk that kept
    // each level's handle for it would hold one per level.
    constexpr int depth = 400;
    auto level = folder;

    for (int i = 0; i < depth; ++i)
    {
        ASSERT_EQ (::mkdir (level.getChildFile ("b").getFullPathName().toRawUTF8(), 0755), 0);
        level = level.getChildFile ("a");
        ASSERT_EQ (::mkdir (level.getFullPathName().toRawUTF8(), 0755), 0);
    }

    const auto sound = level.getChildFile ("deep.wav");
    ASSERT_TRUE (nuvel::test::writeShortWav (sound));

    const auto countOpenHandles = [] {
        int open = 0;
        juce::RangedDirectoryIterator handles (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories);

        for (const auto& handle : handles)
            open += handle.getFile().getFileName().isNotEmpty() ? 1 : 0;

        return open;
    };

    const int before = countOpenHandles();
    std::atomic<int> most { 0 };
    scanner->setFolderHook ([&] (const juce::File&) { most = std::max (most.load(), countOpenHandles()); });
    const auto list = scanner->scanNow();

    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 1u);
    EXPECT_EQ (list->front().path, sound.getFullPathName());
    EXPECT_LE (most.load() - before, 64 + 4) << "open handles while walking: " << most.load() << ", before: " << before;
}
