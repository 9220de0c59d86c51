#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "support/FolderChain.h"
#include "support/MessagePump.h"
#include "support/MessageThreadWatch.h"

#include <gtest/gtest.h>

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
