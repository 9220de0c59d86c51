#include <gtest/gtest.h>

#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundLibraryScanner.h"
#include "support/FolderChain.h"
#include "support/MessagePump.h"
#include "support/SamplerTestSounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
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
