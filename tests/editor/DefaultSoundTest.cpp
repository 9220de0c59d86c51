// A preset's default sound from either sounds folder (the data folder's and the one in the
// documents): how it is stored, how a stored path is found again, and the whole round trip
// through the real editor, its preset toolbar and the processor's sound list.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "engine/system/ProductPaths.h"
#include "presets/PresetFiles.h"
#include "support/EndsWithin.h"
#include "support/FileChecks.h"
#include "support/HostileReaderInputs.h"
#include "support/MessagePump.h"
#include "support/PathLookWatch.h"
#include "support/TestPictures.h"
#include "ui/TovrinIconTextButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

using nuvel::test::touch;

juce::File dataSounds() { return tovrin::audio::getPreviewSoundFolders()[0]; }
juce::File documentSounds() { return tovrin::audio::getPreviewSoundFolders()[1]; }
} // namespace

//==============================================================================
TEST (DefaultSound, StoredPathsAreLookedUpInEachSoundsFolderAndNeverOutside)
{
    const auto folders = tovrin::audio::getPreviewSoundFolders();
    ASSERT_EQ (folders.size(), 2);
    ASSERT_NE (dataSounds(), documentSounds());

    touch (dataSounds().getChildFile ("Package_3/Bass/Normal/bass_normal.ogg"));
    touch (dataSounds().getChildFile ("Shared/same.wav"));
    touch (dataSounds().getChildFile ("Package_5/Pads/p1.wav"));
    touch (documentSounds().getChildFile ("Mine/kick.wav"));
    touch (documentSounds().getChildFile ("Shared/same.wav"));
    touch (documentSounds().getChildFile ("Package_5/Pads/p2.wav"));

    struct Case
    {
        const char* stored;
        int folder;           // index of the sounds folder the result lies in; -1: refused outright
        const char* expected; // path of the result inside that folder
        bool exists = true;
    };
    const Case cases[] {
        { "Mine/kick.wav", 1, "Mine/kick.wav" },
        { "Mine\\kick.wav", 1, "Mine/kick.wav" },
        { "Mine/kick.ogg", 1, "Mine/kick.wav" },
        { "Mine/Gone/lost.wav", 1, "Mine/kick.wav" },
        { "Package_3/Bass/Normal/bass_normal.wav", 0, "Package_3/Bass/Normal/bass_normal.ogg" },
        { "Shared/same.wav", 0, "Shared/same.wav" },
        // The sound itself in the documents beats a stand-in beside where it would be in the data folder.
        { "Package_5/Pads/p2.wav", 1, "Package_5/Pads/p2.wav" },
        { "Package_5/Pads/gone.wav", 0, "Package_5/Pads/p1.wav" },
        { "Nowhere/missing.wav", 0, "Nowhere/missing.wav", false },
        { "../outside.wav", -1, "" },
        { "..\\outside.wav", -1, "" },
        { "Mine/../../outside.wav", -1, "" },
        { "../../etc/passwd", -1, "" },
        { "Mine/../kick.wav", -1, "" },
        { "/etc/passwd", -1, "" },
        { "\\etc\\passwd", -1, "" },
        { "~/outside.wav", -1, "" },
        { ".", -1, "" },
        { "./.", -1, "" },
        { "", -1, "" },
        // "." steps and repeated separators lead where the path without them leads.
        { "./Mine/./kick.wav", 1, "Mine/kick.wav" },
        { "Mine//.//kick.wav/.", 1, "Mine/kick.wav" },
        { "./~outside.wav", 0, "./~outside.wav", false }, // not the home folder
    };

    // Every file a hostile path points at exists, so a refusal is not just a missing file.
    for (const auto& folder : folders)
    {
        touch (folder.getParentDirectory().getChildFile ("outside.wav"));
        touch (folder.getParentDirectory().getParentDirectory().getChildFile ("etc/passwd"));
    }

    touch (home().getChildFile ("outside.wav"));

    for (const auto& c : cases)
    {
        const auto f = MainComponent::resolveDefaultSoundFile (folders, c.stored);

        if (c.folder < 0)
        {
            EXPECT_EQ (f, juce::File()) << c.stored;
            continue;
        }

        EXPECT_EQ (f, folders[c.folder].getChildFile (c.expected)) << c.stored;
        EXPECT_EQ (f.existsAsFile(), c.exists) << c.stored;
    }
}

TEST (DefaultSound, AStoredPathOfMegabytesTakesTimeInProportionToItsLength)
{
    // 4 MB of "./" steps: taking them out one at a time would take a quarter of an hour.
    const auto folders = tovrin::audio::getPreviewSoundFolders();
    const auto path = nuvel::test::hostile::pathOfDotSteps (4 * 1024 * 1024);
    auto found = std::make_shared<juce::File>();

    ASSERT_TRUE (nuvel::test::endsWithin (std::chrono::seconds (120), [folders, path, found] {
        *found = MainComponent::resolveDefaultSoundFile (folders, path);
    }));
    EXPECT_EQ (*found, folders[0].getChildFile ("a/x.wav"));
}

TEST (DefaultSound, ASoundIsStoredRelativeToTheFolderThatHoldsItAndFoundAgain)
{
    const auto folders = tovrin::audio::getPreviewSoundFolders();

    for (const auto& sound : { touch (dataSounds().getChildFile ("Package_1/Pad/Normal/pad_normal.wav")),
                               touch (documentSounds().getChildFile ("Package_1/Pad/Delayed/pad_delayed.ogg")),
                               touch (documentSounds().getChildFile ("loose.wav")) })
    {
        const auto stored = MainComponent::defaultSoundPathFor (sound, folders);
        EXPECT_FALSE (stored.contains ("..") || stored.contains ("\\") || juce::File::isAbsolutePath (stored)) << stored;
        EXPECT_EQ (MainComponent::resolveDefaultSoundFile (folders, stored), sound) << stored;
    }

    // Sounds the lookup could never find again are not stored at all.
    EXPECT_EQ (MainComponent::defaultSoundPathFor (touch (home().getChildFile ("elsewhere/x.wav")), folders), juce::String());
    EXPECT_EQ (MainComponent::defaultSoundPathFor (touch (documentSounds().getChildFile ("~odd/x.wav")), folders), juce::String());
}

//==============================================================================
namespace
{
/** The real editor with a preset file in its presets folder and a sound in one of the two
    sounds folders, copied from the tone every editor test writes.
*/
struct DefaultSoundEditor : ::testing::Test
{
    const bool toneWritten = nuvel::test::writeToneSound();
    const juce::File tone = dataSounds().getChildFile ("a_tone.wav");
    juce::File sound;
    juce::File preset;
    NuvelAudioProcessor processor;
    std::unique_ptr<MainComponent> editor;

    void open (int folder)
    {
        ASSERT_TRUE (toneWritten);
        sound = tovrin::audio::getPreviewSoundFolders()[folder].getChildFile ("Mine/Kicks/kick.wav");
        ASSERT_TRUE (sound.getParentDirectory().createDirectory());
        ASSERT_TRUE (tone.copyFileTo (sound));

        editor = std::make_unique<MainComponent> (processor);
        editor->confirmPresetAction = [] (const juce::String&, std::function<void (bool)> answer) { answer (true); };
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 30000));
        processor.rescanPreviewSounds();

        preset = editor->getPresetToolbar().getPresetFolder().getChildFile ("Round.xml");
        ASSERT_TRUE (preset.replaceWithText ("<TOVRIN_PRESET name=\"Round\"><NuvelGenerationState keyRoot=\"D\"/></TOVRIN_PRESET>"));

        editor->getPresetToolbar().loadPresetFile (preset);
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getPresetToolbar().getCurrentPresetName() == "Round"; }, 30000));
        ASSERT_TRUE (processor.selectPreviewSoundFile (sound, false));
    }

    void TearDown() override { editor.reset(); }

    juce::String selectedSound() const { return processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()); }

    tovrin::ui::TovrinIconTextButton& setDefaultButton()
    {
        return *dynamic_cast<tovrin::ui::TovrinIconTextButton*> (editor->findChildWithID ("setDefaultSoundButton"));
    }

    void expectTheDefaultSoundIsFound()
    {
        auto& button = setDefaultButton();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_NE (button.getToggledColour(), juce::Colour (0xffcc3333));
        EXPECT_FALSE (button.getTooltip().contains ("no longer exists")) << button.getTooltip();
    }
};

struct DefaultSoundEachFolder : DefaultSoundEditor, ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (DefaultSoundEachFolder, ADefaultSoundSavedFromThisFolderIsFoundAgainAndLoadedWithThePreset)
{
    open (GetParam());

    if (HasFatalFailure())
        return;

    setDefaultButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getStatusText().startsWith ("Default sound saved"); }, 30000))
        << editor->getStatusText();
    EXPECT_EQ (editor->getStatusText(), "Default sound saved for \"Round\".");

    auto root = tovrin::presets::PresetFiles::loadXml (preset);
    ASSERT_NE (root, nullptr);
    ASSERT_NE (root->getFirstChildElement(), nullptr);
    EXPECT_EQ (root->getFirstChildElement()->getStringAttribute ("defaultSoundPath"), "Mine/Kicks/kick.wav");
    EXPECT_EQ (MainComponent::getPresetDefaultSoundName (preset), "kick.wav");
    expectTheDefaultSoundIsFound();

    // Another sound, then the preset again: its default sound comes back with it.
    ASSERT_TRUE (processor.selectPreviewSoundFile (tone, false));
    editor->getPresetToolbar().loadPresetFile (preset);
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return selectedSound() == sound.getFullPathName(); }, 30000)) << selectedSound();
    EXPECT_EQ (editor->getDefaultSoundPath(), "Mine/Kicks/kick.wav");
    expectTheDefaultSoundIsFound();
}

TEST_F (DefaultSoundEditor, ADefaultSoundThatGoesMissingIsMarkedOnItsButtonAndClearedWhenItComesBack)
{
    open (0);

    if (HasFatalFailure())
        return;

    editor->setDefaultSound (true);
    ASSERT_EQ (editor->getDefaultSoundPath(), "Mine/Kicks/kick.wav");
    expectTheDefaultSoundIsFound();

    // The sounds folders are looked at off the message thread; the button follows the answer.
    auto& button = setDefaultButton();
    const auto marked = [&button] {
        return button.getToggledColour() == juce::Colour (0xffcc3333) && button.getTooltip().contains ("no longer exists");
    };
    ASSERT_TRUE (sound.moveFileTo (sound.getSiblingFile ("kick.moved")));
    ASSERT_TRUE (nuvel::test::pumpUntil (marked, 30000)) << button.getTooltip();

    // The marked button in each reviewed theme (a theme sets the button's colours anew, and the
    // next refresh marks it again).
    editor->setSize (900, 620);

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        ASSERT_TRUE (nuvel::test::pumpUntil (marked, 30000)) << themeName;
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "default-sound-missing-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }

    ASSERT_TRUE (sound.getSiblingFile ("kick.moved").moveFileTo (sound));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! marked(); }, 30000)) << button.getTooltip();
    expectTheDefaultSoundIsFound();
}

INSTANTIATE_TEST_SUITE_P (EachSoundsFolder, DefaultSoundEachFolder, ::testing::Values (0, 1),
                          [] (const ::testing::TestParamInfo<int>& folder) { return folder.param == 0 ? "DataFolder" : "Documents"; });

TEST_F (DefaultSoundEditor, ASoundOutsideTheSoundsFoldersIsRefusedAndThePresetLeftAlone)
{
    open (0);

    if (HasFatalFailure())
        return;

    const auto before = preset.loadFileAsString();

    // The data folder moves away under a list that still names the old sounds.
    ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (home().getChildFile ("moved")));
    editor->setDefaultSound (true);

    EXPECT_EQ (editor->getStatusText(), "Could not save the default sound - the sound lies outside the sounds folders.");
    EXPECT_EQ (preset.loadFileAsString(), before);
    EXPECT_EQ (editor->getDefaultSoundPath(), juce::String());
}

// Every refresh of the buttons asks whether the preset's default sound can still be found; the
// sounds folders may be on a slow disk or a network, so the look-up is made on the check's own
// thread and never on the message thread, which would wait for it many times a second.
TEST_F (DefaultSoundEditor, TheDefaultSoundIsLookedUpOffTheMessageThreadOnEveryRefreshOfTheButtons)
{
    open (0);

    if (HasFatalFailure())
        return;

    // A default sound that no list names, no other part of the window looks at, and no other
    // sound in its folder stands in for.
    const juce::String storedPath ("Elsewhere/looked-up-elsewhere.wav");
    ASSERT_TRUE (preset.replaceWithText ("<TOVRIN_PRESET name=\"Round\"><NuvelGenerationState keyRoot=\"D\" defaultSoundPath=\"" + storedPath
                                         + "\"/></TOVRIN_PRESET>"));
    editor->getPresetToolbar().loadPresetFile (preset);
    ASSERT_TRUE (nuvel::test::pumpUntil ([this, storedPath] { return editor->getDefaultSoundPath() == storedPath; }, 30000));

    // Loading the preset looks its default sound up once, to choose it; the refreshes follow.
    nuvel::test::PathLookWatch watch (storedPath);
    editor->updateTransportButtons();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&watch] { return watch.getLooksElsewhere() > 0 || watch.getLooksOnMessageThread() > 0; }, 30000))
        << "the default sound was not looked up at all";
    editor->updateTransportButtons();
    nuvel::test::pumpMessages (10);

    EXPECT_EQ (watch.getLooksOnMessageThread(), 0) << "the default sound was looked up on the message thread, which waits for the disk then";
    EXPECT_GT (watch.getLooksElsewhere(), 0);

    // The answer still reaches the button.
    auto& button = setDefaultButton();
    EXPECT_TRUE (nuvel::test::pumpUntil ([&button] { return button.getTooltip().contains ("no longer exists"); }, 30000)) << button.getTooltip();
}
