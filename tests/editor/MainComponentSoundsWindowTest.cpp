// The Sounds window of the real editor, used as a new user would: the first-run sound package
// is written by the processor itself, the window opens from the sound-name button, rows are
// clicked and chosen with the keyboard through the window's own peer, and the chosen sound plays.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
struct SoundsCase
{
    const char* name;
    /** A plain file where the data folder's "Sounds" folder belongs: the first-run package
        then goes to the documents sounds folder. */
    bool dataSoundsBlocked;
};

void PrintTo (const SoundsCase& c, std::ostream* out) { *out << c.name; }

class SoundsWindowTest : public ::testing::TestWithParam<SoundsCase>
{
protected:
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;
    nuvel::test::PeerInput input;

    void SetUp() override
    {
        ASSERT_TRUE (nuvel::test::prepareBareXServer());

        if (GetParam().dataSoundsBlocked)
        {
            ASSERT_TRUE (tovrin::audio::getSoundsDirectory().getParentDirectory().createDirectory());
            ASSERT_TRUE (tovrin::audio::getSoundsDirectory().replaceWithText ("not a folder"));
        }

        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        editor = std::make_unique<MainComponent> (*processor);
        editor->setSize (900, 620);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        editor.reset();

        if (processor != nullptr)
            processor->releaseResources();

        processor.reset();
    }

    tovrin::ui::TovrinPresetBrowserComponent& browser() { return editor->getSoundBrowser(); }

    juce::Button& soundButton()
    {
        auto* button = dynamic_cast<juce::Button*> (editor->findChildWithID ("soundBrowserButton"));
        EXPECT_NE (button, nullptr);
        return *button;
    }

    juce::File selectedSound() const
    {
        const auto path = processor->getPreviewSoundPath (processor->getSelectedPreviewSoundIndex());
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    juce::String rowPath (int row) { return browser().getResults()[row].filePath; }

    /** Clicks a result row by its name (the play marker is the row's left 28 pixels). */
    bool clickRow (int row, int x = 60)
    {
        auto& list = browser().getResultList();
        list.scrollToEnsureRowIsOnscreen (row);
        const auto area = list.getRowPosition (row, true);
        return ! area.isEmpty() && input.click (list, { area.getX() + x, area.getCentreY() });
    }

    /** Renders blocks until one is louder than level, or quieter when wantQuiet; false when
        none is within a bounded number of blocks. */
    bool renderUntil (float level, bool wantQuiet = false)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 400; ++block)
        {
            processor->processBlock (buffer, midi);
            const auto magnitude = buffer.getMagnitude (0, buffer.getNumSamples());

            if (wantQuiet ? magnitude < level : magnitude > level)
                return true;
        }

        return false;
    }

    void expectChosen (int row)
    {
        const juce::File file (rowPath (row));
        EXPECT_EQ (browser().getSelection().filePath, file.getFullPathName()) << "row " << row;
        EXPECT_EQ (selectedSound(), file) << "row " << row;
        EXPECT_EQ (soundButton().getButtonText(), tovrin::audio::getSoundDisplayName (file)) << "row " << row;
        EXPECT_EQ (browser().getResultList().getSelectedRow(), row);
    }
};
} // namespace

TEST_P (SoundsWindowTest, RowsClickedAndChosenWithTheKeyboardBecomeTheSoundThatPlays)
{
    const auto soundsFolder = GetParam().dataSoundsBlocked ? tovrin::audio::getDocumentsSoundsDirectory()
                                                           : tovrin::audio::getSoundsDirectory();

    // A fresh home: the editor has the processor write the first-run package, then lists it.
    ASSERT_TRUE (nuvel::test::pumpUntil (
        [this]
        {
            return browser().getResults().size() >= 100 && ! browser().isScanBusy() && ! browser().isQueryBusy()
                   && ! processor->isSoundPackageGenerationRunning();
        },
        240000))
        << "rows listed: " << browser().getResults().size() << ", status: " << editor->getStatusText();

    for (const auto& row : browser().getResults())
        ASSERT_TRUE (juce::File (row.filePath).isAChildOf (soundsFolder)) << row.filePath;

    ASSERT_TRUE (input.click (soundButton(), soundButton().getLocalBounds().getCentre()));
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getSoundsWindow() != nullptr && browser().isShowing(); }, 30000));

    // It opens on the sound that plays, although the list came after that sound was chosen.
    const auto playing = selectedSound();
    ASSERT_TRUE (playing.existsAsFile());
    EXPECT_EQ (juce::File (browser().getSelection().filePath), playing);
    EXPECT_EQ (browser().getSelectionLabelText(), browser().getSelection().name);

    for (const int row : { 0, 2, 5, 2 })
    {
        ASSERT_TRUE (clickRow (row)) << "row " << row;
        expectChosen (row);
    }

    // The arrow keys move the choice in the list.
    for (const auto& [key, row] : { std::pair { juce::KeyPress::downKey, 3 }, std::pair { juce::KeyPress::downKey, 4 },
                                    std::pair { juce::KeyPress::upKey, 3 } })
    {
        ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (browser().getResultList(), juce::KeyPress (key)));
        expectChosen (row);
    }

    // The row's play marker plays the chosen sound, and a second click stops it.
    ASSERT_TRUE (renderUntil (1.0e-4f, true));
    ASSERT_TRUE (clickRow (3, 14));
    EXPECT_EQ (browser().getAuditionPath(), rowPath (3));
    expectChosen (3);
    EXPECT_TRUE (renderUntil (0.01f));
    ASSERT_TRUE (clickRow (3, 14));
    EXPECT_EQ (browser().getAuditionPath(), "");
    ASSERT_TRUE (renderUntil (1.0e-4f, true));

    // With Autoplay on, a chosen row plays at once.
    auto* autoplay = browser().findChildWithID ("TovrinPresetBrowser_Toggle_autoplay");
    ASSERT_NE (autoplay, nullptr);
    ASSERT_TRUE (input.click (*autoplay, autoplay->getLocalBounds().getCentre()));
    ASSERT_TRUE (clickRow (6));
    expectChosen (6);
    EXPECT_EQ (browser().getAuditionPath(), rowPath (6));
    EXPECT_TRUE (renderUntil (0.01f));

    // The window closes and the program goes on.
    editor->getSoundsWindow()->closeButtonPressed();
    EXPECT_FALSE (editor->getSoundsWindow()->isVisible());
    EXPECT_EQ (soundButton().getButtonText(), tovrin::audio::getSoundDisplayName (juce::File (rowPath (6))));
}

INSTANTIATE_TEST_SUITE_P (BothSoundsFolders, SoundsWindowTest,
                          ::testing::Values (SoundsCase { "DataFolder", false }, SoundsCase { "DocumentsFolder", true }),
                          [] (const ::testing::TestParamInfo<SoundsCase>& param) { return std::string (param.param.name); });

//==============================================================================
TEST (SoundsWindowAuditionTest, APlayMarkWithNoAudioOutputSaysSoAndShowsNothingPlaying)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    ASSERT_TRUE (nuvel::test::writeToneSound());
    nuvel::test::PeerInput input;

    for (const auto& c : nuvel::test::audioPathCases())
    {
        SCOPED_TRACE (c.name);
        auto processor = nuvel::test::makeProcessorFor (c);

        auto editor = std::make_unique<MainComponent> (*processor);
        editor->setSize (900, 620);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending() && processor->hasUsablePreviewSounds(); }, 60000));

        auto* soundButton = dynamic_cast<juce::Button*> (editor->findChildWithID ("soundBrowserButton"));
        ASSERT_NE (soundButton, nullptr);
        ASSERT_TRUE (input.click (*soundButton, soundButton->getLocalBounds().getCentre()));
        auto& browser = editor->getSoundBrowser();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.isShowing(); }, 30000));

        // The library knows no sound yet: the window's Rescan lists the one in the folder.
        auto* rescan = browser.findChildWithID ("TovrinPresetBrowser_Button_rescan");
        ASSERT_NE (rescan, nullptr);
        ASSERT_TRUE (input.click (*rescan, rescan->getLocalBounds().getCentre()));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getResults().size() > 0 && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 60000));

        // The row's play mark: its left 28 pixels.
        auto& list = browser.getResultList();
        const auto row = list.getRowPosition (0, true);
        ASSERT_TRUE (input.click (list, { row.getX() + 14, row.getCentreY() }));

        if (c.noOutputText.isNotEmpty())
        {
            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText() == c.noOutputText; }, 20000)) << editor->getStatusText();
            nuvel::test::pumpMessages (20);
            EXPECT_EQ (editor->getStatusText(), c.noOutputText) << "no later text claims the sound plays";
            EXPECT_EQ (browser.getAuditionPath(), "");

            // The window covers the main window's status line, so it says so itself.
            EXPECT_TRUE (browser.isStatusShown());
            EXPECT_EQ (browser.getStatusText(), c.noOutputText);

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-6f);
        }
        else
        {
            nuvel::test::pumpMessages (20);
            EXPECT_FALSE (editor->getStatusText().startsWith ("No audio output")) << editor->getStatusText();
            EXPECT_EQ (browser.getAuditionPath(), browser.getResults()[0].filePath);
            EXPECT_FALSE (browser.isStatusShown()) << browser.getStatusText();

            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            bool heard = false;

            for (int block = 0; block < 100 && ! heard; ++block)
            {
                processor->processBlock (buffer, midi);
                heard = buffer.getMagnitude (0, 512) > 0.01f;
            }

            EXPECT_TRUE (heard);
        }

        if (c.audio == nuvel::test::AudioPathCase::neverStarted && c.type == juce::AudioProcessor::wrapperType_Standalone)
        {
            for (const auto& themeName : nuvel::test::reviewThemeNames())
            {
                editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
                nuvel::test::pumpMessages (5);
                auto& content = *editor->getSoundsWindow();
                const auto picture = content.createComponentSnapshot (content.getLocalBounds());
                EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "sounds-audition-no-output-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
                const auto main = editor->createComponentSnapshot (editor->getLocalBounds());
                EXPECT_TRUE (nuvel::test::saveTestPicture (main, "sounds-audition-no-output-status-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
            }
        }

        processor->stopAuditionNotes();
        editor.reset();

        if (c.audio == nuvel::test::AudioPathCase::running)
            processor->releaseResources();

        nuvel::test::pumpMessages (10);
    }
}
