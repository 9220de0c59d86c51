// The Sounds window of the real editor, used as a new user would: the first-run sound package
// is written by the processor itself, the window opens from the sound-name button, rows are
// clicked and chosen with the keyboard through the window's own peer, and the chosen sound plays.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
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
