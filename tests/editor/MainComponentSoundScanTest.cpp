#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "audio/SoundLibraryScanner.h"
#include "settings/RegenSoundPanel.h"
#include "support/FolderChain.h"
#include "support/MessagePump.h"
#include "support/MessageThreadWatch.h"

#include <gtest/gtest.h>

#include <atomic>

//==============================================================================
// The sounds are listed on the scanner's thread, also the reading that follows the start's
// content install: a sounds folder of 1,500 levels used to hold the window that had just
// appeared for minutes, while its own scan waited for the one already running.
TEST (MainComponentSoundScanTest, TheWindowAnswersWhileADeepSoundsFolderIsScannedAndListsItsSoundInTheEnd)
{
    const auto deepest = nuvel::test::makeFolderChain (tovrin::audio::getSoundsDirectory(), 1500);
    ASSERT_NE (deepest, juce::File());
    ASSERT_TRUE (nuvel::test::writeToneSound (deepest));
    const auto sound = deepest.getChildFile ("a_tone.wav");

    NuvelAudioProcessor processor;
    nuvel::test::MessageThreadWatch watch (20000);
    auto editor = std::make_unique<MainComponent> (processor);

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending() || watch.hasMissedAnAnswer(); }, 600000));
    EXPECT_FALSE (watch.hasMissedAnAnswer()) << "the message thread handled no posted message for 20 s";

    // The sound at the bottom is listed, chosen and found usable: no sound package is started.
    ASSERT_EQ (processor.getNumPreviewSounds(), 1);
    EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), sound.getFullPathName());
    EXPECT_FALSE (processor.isSoundPackageGenerationRunning());

    editor.reset();
    nuvel::test::pumpMessages (10);
}

//==============================================================================
// Each of the editor's reasons to list the sounds again reads them on the scanner's thread and
// goes on when the list is in: the start's content install, a package's report, the Sounds
// window's Rescan, and a saved Regen sound (with the reading that follows its clean-up). The
// scanner notes every folder it enters on the thread that scans, so a scan on the message thread
// is seen however quick it is.
TEST (MainComponentSoundScanTest, EveryRescanOfTheSoundsRunsOffTheMessageThread)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    const auto sounds = tovrin::audio::getSoundsDirectory();
    const auto scanner = tovrin::audio::SoundLibraryScanner::getForSoundFolders();
    std::atomic<int> scans { 0 }, onMessageThread { 0 };
    scanner->setFolderHook ([sounds, &scans, &onMessageThread] (const juce::File& folder) {
        if (folder != sounds)
            return;

        ++scans;
        onMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 0;
    });

    NuvelAudioProcessor processor;
    auto editor = std::make_unique<MainComponent> (processor);

    // Each step begins once the one before has ended (the Sounds window's own scans too, which
    // end in a reading of the list), and waits for a scan of its own.
    const auto settled = [&] { return ! editor->isPreviewSoundRescanPending() && ! editor->getSoundBrowser().isScanBusy(); };
    const auto rescanned = [&] (const char* step, int scansBefore) {
        SCOPED_TRACE (step);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return scans.load() > scansBefore && settled(); }, 60000)) << "no scan followed";
        EXPECT_EQ (onMessageThread.load(), 0) << "the sounds were scanned on the message thread";
    };

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending(); }, 60000));
    rescanned ("content install", 0);

    int before = scans.load();
    processor.postStatus ("Sound package generated. Generated 1 sounds in package \"Package_1\"");
    rescanned ("package report", before);

    before = scans.load();
    editor->getSoundBrowser().rescan();
    rescanned ("Sounds window Rescan", before);

    editor->openRegenSoundWindow();
    auto* panel = editor->getRegenSoundPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->onSoundSaved != nullptr);
    before = scans.load();
    panel->onSoundSaved (sounds.getChildFile ("a_tone.wav"), true);
    rescanned ("saved Regen sound", before);

    scanner->setFolderHook ({});
    editor.reset();
    nuvel::test::pumpMessages (10);
}
