// The Sounds window of the real editor, used as a new user would: the first-run sound package
// is written by the processor itself, the window opens from the sound-name button, rows are
// clicked and chosen with the keyboard through the window's own peer, and the chosen sound plays.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFileCheck.h"
#include "audio/SoundFolders.h"
#include "engine/network/NetworkLog.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "settings/GeneralTab.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>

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

/** Opens the Sounds window with the main window's sound button and clicks its Rescan, as a
    person would. */
::testing::AssertionResult openSoundsWindowAndRescan (MainComponent& editor, nuvel::test::PeerInput& input)
{
    auto* soundButton = dynamic_cast<juce::Button*> (editor.findChildWithID ("soundBrowserButton"));

    if (soundButton == nullptr || ! input.click (*soundButton, soundButton->getLocalBounds().getCentre()))
        return ::testing::AssertionFailure() << "the sound button could not be clicked";

    auto& browser = editor.getSoundBrowser();

    if (! nuvel::test::pumpUntil ([&] { return browser.isShowing(); }, 30000))
        return ::testing::AssertionFailure() << "the Sounds window did not show";

    auto* rescan = browser.findChildWithID ("TovrinPresetBrowser_Button_rescan");

    if (rescan == nullptr || ! input.click (*rescan, rescan->getLocalBounds().getCentre()))
        return ::testing::AssertionFailure() << "Rescan could not be clicked";

    return ::testing::AssertionSuccess();
}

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
                   && ! processor->isSoundPackageGenerationRunning() && ! editor->isPreviewSoundRescanPending();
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

        // The library knows no sound yet: the window's Rescan lists the one in the folder.
        ASSERT_TRUE (openSoundsWindowAndRescan (*editor, input));
        auto& browser = editor->getSoundBrowser();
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

            // Whole, on two lines where one does not hold it: what to do is at its end.
            const auto* label = dynamic_cast<const tovrin::ui::FittingLabel*> (&browser.getStatusLabel());
            ASSERT_NE (label, nullptr);
            EXPECT_EQ (label->getShownLines().joinIntoString (" "), c.noOutputText);
            nuvel::test::saveTestPicture (browser.createComponentSnapshot (browser.getLocalBounds()), "sounds-audition-no-output-notice.png");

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

//==============================================================================
TEST (SoundsWindowRowTest, ARowThePreviewCannotUseSaysWhyInTheStatusLine)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    ASSERT_TRUE (nuvel::test::writeToneSound());
    const auto folder = tovrin::audio::getSoundsDirectory();

    // Silence of the given length, written by the framework's writer of the format.
    const auto writeSilence = [] (juce::AudioFormat& format, const juce::File& file, int frames) {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        juce::AudioBuffer<float> buffer (1, frames);
        buffer.clear();
        return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    };

    // A real FLAC file: listed by the library, but no preview sound.
    const auto flac = folder.getChildFile ("b_lute.flac");
    juce::FlacAudioFormat flacFormat;
    ASSERT_TRUE (writeSilence (flacFormat, flac, 4410));

    // A WAV file whose "fmt " chunk is cut to two bytes.
    const auto broken = folder.getChildFile ("c_broken.wav");
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (4 + 8 + 2 + 8 + 4);
        out.write ("WAVEfmt ", 8);
        out.writeInt (2);
        out.writeShort (1);
        out.write ("data", 4);
        out.writeInt (4);
        out.writeInt (0);
        ASSERT_TRUE (broken.replaceWithData (out.getData(), out.getDataSize()));
    }

    // A WAV file with a valid header and no frames at all.
    const auto empty = folder.getChildFile ("d_empty.wav");
    juce::WavAudioFormat wavFormat;
    ASSERT_TRUE (writeSilence (wavFormat, empty, 0));
    ASSERT_GT (empty.getSize(), 40);

    NuvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    nuvel::test::PeerInput input;
    {
        MainComponent editor (processor);
        editor.setSize (900, 620);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor.isContentInstallPending(); }, 60000));

        ASSERT_TRUE (openSoundsWindowAndRescan (editor, input));
        auto& browser = editor.getSoundBrowser();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getResults().size() >= 4 && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 60000));

        const struct
        {
            juce::File file;
            juce::String status;
        } cases[] = {
            { flac, "b_lute.flac cannot be used as the preview sound: the preview plays WAV and Ogg Vorbis files." },
            { broken, "c_broken.wav was left out of the preview: the \"fmt \" chunk is too short." },
            { empty, "Preview sound holds no audio: " + empty.getFullPathName() },
        };

        // Clicks the row of the file, past its play mark; false when no row lists it.
        const auto clickRowOf = [&] (const juce::File& file) {
            int row = -1;

            for (int i = 0; i < browser.getResults().size(); ++i)
                if (browser.getResults()[i].filePath == file.getFullPathName())
                    row = i;

            if (row < 0)
                return false;

            auto& list = browser.getResultList();
            list.scrollToEnsureRowIsOnscreen (row);
            const auto area = list.getRowPosition (row, true);
            return input.click (list, { area.getX() + 60, area.getCentreY() });
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.file.getFileName());
            ASSERT_TRUE (clickRowOf (c.file));

            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getStatusText() == c.status; }, 20000)) << editor.getStatusText();
            nuvel::test::pumpMessages (20);
            EXPECT_EQ (editor.getStatusText(), c.status) << "no later text claims the sound was loaded";

            // The Sounds window covers the status line: it says so itself.
            EXPECT_TRUE (browser.isStatusShown());
            EXPECT_EQ (browser.getStatusText(), c.status);
        }

        // A sound the preview can use takes the word away again.
        ASSERT_TRUE (clickRowOf (folder.getChildFile ("a_tone.wav")));
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! browser.isStatusShown(); }, 20000)) << browser.getStatusText();
    }

    processor.releaseResources();
}

//==============================================================================
TEST (SoundsWindowRowTest, PlayOnASoundThePreviewLeftOutSaysWhyAndOnceMendedItPlays)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    ASSERT_TRUE (nuvel::test::writeToneSound());
    const auto folder = tovrin::audio::getSoundsDirectory();
    const auto tone = folder.getChildFile ("a_tone.wav");

    // Damaged and hostile files as they reach a sounds folder: each is left out of the preview.
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus");
    juce::Array<juce::File> damaged;

    for (const auto* name : { "PreviewSound/sound-smpl-4gb.wav", "PreviewSound/sound-smpl-loops-hang.wav",
                              "PreviewSound/sound-extensible-channel-mask.wav", "SoundRootNote/sound-rf64-ds64-size-overflow.wav",
                              "PreviewSound/sound-empty.wav", "PreviewSound/sound-text-named-wav.wav", "PreviewSound/sound-zero-channels.wav" })
    {
        const auto source = corpus.getChildFile (name);
        damaged.add (folder.getChildFile (source.getFileName()));
        ASSERT_TRUE (source.copyFileTo (damaged.getLast())) << name;
    }

    NuvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    nuvel::test::PeerInput input;
    {
        MainComponent editor (processor);
        editor.setSize (900, 620);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor.isContentInstallPending(); }, 60000));

        ASSERT_TRUE (openSoundsWindowAndRescan (editor, input));
        auto& browser = editor.getSoundBrowser();
        const auto listed = [&] (const juce::File& file) {
            for (const auto& row : browser.getResults())
                if (row.filePath == file.getFullPathName())
                    return true;

            return false;
        };
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return listed (tone) && std::all_of (damaged.begin(), damaged.end(), listed) && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 60000));

        // Presses a row's play mark (its left 28 pixels); false when no row lists the file.
        const auto pressPlay = [&] (const juce::File& file) {
            for (int row = 0; row < browser.getResults().size(); ++row)
            {
                if (browser.getResults()[row].filePath != file.getFullPathName())
                    continue;

                auto& list = browser.getResultList();
                list.scrollToEnsureRowIsOnscreen (row);
                const auto area = list.getRowPosition (row, true);
                return input.click (list, { area.getX() + 14, area.getCentreY() });
            }

            return false;
        };

        const auto heard = [&] (bool wantSound) {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 200; ++block)
            {
                processor.processBlock (buffer, midi);

                if (wantSound == (buffer.getMagnitude (0, buffer.getNumSamples()) > 0.01f))
                    return true;
            }

            return false;
        };

        const auto log = [] { return NetworkLog::getInstance().getFolder().getChildFile ("ai_connection.log").loadFileAsString(); };

        // Each one says that it was left out and why, in the words of its line in the log, and
        // nothing plays; a rescan would not change it, so none is asked for.
        for (const auto& file : damaged)
        {
            SCOPED_TRACE (file.getFileName());
            // Refused by the check, or taken by no reader at all.
            auto reason = tovrin::audio::SoundFileCheck::checkFile (file).getErrorMessage();

            if (reason.isEmpty())
                reason = tovrin::audio::SoundFileCheck::describeUnreadable (file);

            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor.getWhyPreviewLeftOut (file) == reason; }, 60000));
            EXPECT_TRUE (log().contains ("event=preview_sound_skipped | " + file.getFullPathName() + ": " + reason));

            ASSERT_TRUE (pressPlay (file));
            const auto words = file.getFileName() + " was left out of the preview: " + reason + ".";
            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getStatusText() == words; }, 20000)) << editor.getStatusText();
            EXPECT_TRUE (browser.isStatusShown());
            EXPECT_EQ (browser.getStatusText(), words);
            EXPECT_EQ (browser.getAuditionPath(), "");
            EXPECT_TRUE (heard (false));

            // The reason reads whole, or kept after a shortened start, in the window and in the
            // status line, at their smallest and their usual sizes.
            if (file == damaged.getFirst())
            {
                auto& window = *editor.getSoundsWindow();
                const auto windowSize = window.getBounds();

                for (const auto& [editorWidth, editorHeight, windowWidth, windowHeight, size] :
                     { std::tuple (800, 560, 520, 420, "smallest"), std::tuple (900, 620, 760, 560, "default") })
                {
                    editor.setSize (editorWidth, editorHeight);
                    window.setSize (windowWidth, windowHeight);
                    nuvel::test::pumpMessages (5);
                    // Whole, or at least what is wrong (the start of the reason) with the whole
                    // text as the tooltip.
                    auto& windowLabel = const_cast<tovrin::ui::FittingLabel&> (dynamic_cast<const tovrin::ui::FittingLabel&> (browser.getStatusLabel()));
                    const auto shown = windowLabel.getShownLines().joinIntoString (" ");
                    EXPECT_TRUE (shown.endsWith (reason + ".") || (shown.contains (": " + reason.substring (0, 24)) && windowLabel.getTooltip() == words))
                        << size << ": " << windowLabel.getShownLines().joinIntoString ("|");

                    for (const auto& themeName : nuvel::test::reviewThemeNames())
                    {
                        editor.applyTheme (nuvel::test::themeIndexNamed (themeName));
                        nuvel::test::pumpMessages (5);
                        const auto slug = juce::String (size) + "-" + nuvel::test::pictureSlug (themeName) + ".png";
                        nuvel::test::saveTestPicture (window.createComponentSnapshot (window.getLocalBounds()), "sounds-left-out-" + slug);
                        nuvel::test::saveTestPicture (editor.createComponentSnapshot (editor.getLocalBounds()), "sounds-left-out-status-" + slug);
                    }
                }

                window.setBounds (windowSize);
                editor.setSize (900, 620);
            }
        }

        // The first one mended (the file replaced by a good sound) and rescanned: it plays.
        const auto mended = damaged.getFirst();
        ASSERT_TRUE (mended.deleteFile());
        ASSERT_TRUE (tone.copyFileTo (mended));
        auto* rescan = browser.findChildWithID ("TovrinPresetBrowser_Button_rescan");
        ASSERT_NE (rescan, nullptr);
        ASSERT_TRUE (input.click (*rescan, rescan->getLocalBounds().getCentre()));

        const auto inThePreview = [&] (const juce::File& file) {
            for (int i = 0; i < processor.getNumPreviewSounds(); ++i)
                if (processor.getPreviewSoundPath (i) == file.getFullPathName())
                    return true;

            return false;
        };
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return inThePreview (mended) && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 60000));
        EXPECT_EQ (processor.getWhyPreviewLeftOut (mended), "");

        ASSERT_TRUE (pressPlay (mended));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getAuditionPath() == mended.getFullPathName() && ! browser.isStatusShown(); }, 20000))
            << browser.getStatusText();
        EXPECT_TRUE (heard (true));
        ASSERT_TRUE (pressPlay (mended));
        ASSERT_TRUE (heard (false));

        // The second one removed while its row is shown: it is said to be missing.
        const auto removed = damaged[1];
        ASSERT_TRUE (removed.deleteFile());
        ASSERT_TRUE (pressPlay (removed));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getStatusText() == "Sound file missing: " + removed.getFullPathName(); }, 20000))
            << browser.getStatusText();

        // The others still say why they were left out.
        ASSERT_TRUE (pressPlay (damaged[2]));
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getStatusText().startsWith (damaged[2].getFileName() + " was left out of the preview: "); }, 20000))
            << browser.getStatusText();
    }

    processor.releaseResources();
}

//==============================================================================
TEST (SoundsWindowDataFolderTest, TheOnlySoundInTheDocumentsFolderStaysListedAndChosenAfterTheDataFolderMoves)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto documentsFolder = tovrin::audio::getDocumentsSoundsDirectory();
    ASSERT_TRUE (nuvel::test::writeToneSound (documentsFolder));
    const auto sound = documentsFolder.getChildFile ("a_tone.wav");
    nuvel::test::PeerInput input;

    NuvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto editor = std::make_unique<MainComponent> (processor);
    editor->setSize (900, 620);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending() && processor.hasUsablePreviewSounds(); }, 60000));
    ASSERT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), sound.getFullPathName());

    // The Sounds window lists the sound after a Rescan.
    ASSERT_TRUE (openSoundsWindowAndRescan (*editor, input));
    auto& browser = editor->getSoundBrowser();
    const auto listsTheSound = [&] {
        return browser.getResults().size() == 1 && ! browser.isScanBusy() && ! browser.isQueryBusy()
               && browser.getResults()[0].filePath == sound.getFullPathName();
    };
    ASSERT_TRUE (nuvel::test::pumpUntil (listsTheSound, 60000));

    // The data folder moves (Settings, General, Save); the Sounds window stays open.
    const auto moved = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Moved Data");
    auto* settingsButton = dynamic_cast<juce::Button*> (editor->findChildWithID ("settingsButton"));
    ASSERT_NE (settingsButton, nullptr);
    settingsButton->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible(); }));
    auto& dialog = editor->getSettingsDialog();
    dialog.getGeneralTab().setDataFolder (moved.getFullPathName());
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    ASSERT_EQ (editor->getMidiFolder(), moved.getChildFile ("Midi"));

    ASSERT_TRUE (nuvel::test::pumpUntil (listsTheSound, 60000)) << "rows listed: " << browser.getResults().size();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser.getSelection().filePath == sound.getFullPathName(); }, 30000));
    EXPECT_EQ (browser.getResultList().getSelectedRow(), 0);
    EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), sound.getFullPathName());

    editor.reset();
    processor.releaseResources();
    nuvel::test::pumpMessages (10);
}

//==============================================================================
namespace
{
/** Sounds on disk before the first start of the data folder: the preview plays them at once,
    and the library that lists them in the Sounds window has never been scanned. */
struct FirstStartSoundsCase
{
    const char* name;
    juce::File (*folder)();
};

void PrintTo (const FirstStartSoundsCase& c, std::ostream* out) { *out << c.name; }

class SoundsWindowFirstStartTest : public ::testing::TestWithParam<FirstStartSoundsCase>
{
};
} // namespace

TEST_P (SoundsWindowFirstStartTest, ListsTheSoundsThatPlayWithoutARescan)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto folder = GetParam().folder();
    ASSERT_TRUE (nuvel::test::writeToneSound (folder));
    const auto sound = folder.getChildFile ("a_tone.wav");
    nuvel::test::PeerInput input;

    NuvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto editor = std::make_unique<MainComponent> (processor);
    editor->setSize (900, 620);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The content install of a first start ends; the main window plays the sound from then on
    // (no sound package is written, as one is usable).
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->isContentInstallPending(); }, 60000));
    ASSERT_TRUE (processor.hasUsablePreviewSounds());
    ASSERT_FALSE (processor.isSoundPackageGenerationRunning());
    ASSERT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), sound.getFullPathName());

    // A person opens the Sounds window with the sound button, and presses no Rescan.
    auto* soundButton = dynamic_cast<juce::Button*> (editor->findChildWithID ("soundBrowserButton"));
    ASSERT_NE (soundButton, nullptr);
    ASSERT_TRUE (input.click (*soundButton, soundButton->getLocalBounds().getCentre()));
    auto& browser = editor->getSoundBrowser();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getSoundsWindow() != nullptr && browser.isShowing(); }, 30000));

    const auto listsTheSound = [&] {
        return browser.getResults().size() == 1 && ! browser.isScanBusy() && ! browser.isQueryBusy()
               && browser.getResults()[0].filePath == sound.getFullPathName();
    };
    ASSERT_TRUE (nuvel::test::pumpUntil (listsTheSound, 60000))
        << "rows listed: " << browser.getResults().size() << ", library scanned: " << browser.wasLibraryScanned();
    EXPECT_TRUE (browser.wasLibraryScanned());

    editor.reset();
    processor.releaseResources();
    nuvel::test::pumpMessages (10);
}

INSTANTIATE_TEST_SUITE_P (BothSoundsFolders, SoundsWindowFirstStartTest,
                          ::testing::Values (FirstStartSoundsCase { "DataFolder", &tovrin::audio::getSoundsDirectory },
                                             FirstStartSoundsCase { "DocumentsFolder", &tovrin::audio::getDocumentsSoundsDirectory }),
                          [] (const ::testing::TestParamInfo<FirstStartSoundsCase>& param) { return std::string (param.param.name); });
