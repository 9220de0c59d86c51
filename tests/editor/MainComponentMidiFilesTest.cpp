// Opening, saving, clearing and shifting the phrase through the real editor, with MIDI files
// written and read by the framework's own MIDI file class as the independent party.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/MainComponent.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/ProductPaths.h"
#include "support/DesktopWindows.h"
#include "support/ExternalReaders.h"
#include "support/FakeOpener.h"
#include "support/TestPictures.h"
#include "ui/LinkOpener.h"
#include "support/MessagePump.h"
#include "support/SamplerTestSounds.h"

#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using Control = tovrin::ui::MidiPreviewComponent::Control;
using NoteSpec = std::tuple<int, double, double>; // note, start, length in beats

juce::File workFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("work");
    folder.createDirectory();
    return folder;
}

juce::File writeMidi (const juce::String& name, const std::vector<NoteSpec>& notes)
{
    juce::MidiMessageSequence seq;

    for (const auto& [note, start, length] : notes)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start * 480.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, note), (start + length) * 480.0);
    }

    seq.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (seq);
    const auto target = workFolder().getChildFile (name);
    target.deleteFile();
    juce::FileOutputStream out (target);
    file.writeTo (out);
    return target;
}

/** Runs the call on this (message) thread; false when a watchdog on another thread gave up
    waiting for it to come back. The watchdog cannot stop the call, only say it took too long.
*/
/** The first component of that type below root for which the check holds, or null. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& root, const std::function<bool (ComponentType&)>& check = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && (! check || check (*c)))
            return c;

        if (auto* found = findChild<ComponentType> (*child, check))
            return found;
    }

    return nullptr;
}

bool returnsWithin (int boundMs, const std::function<void()>& call)
{
    juce::WaitableEvent returned;
    std::atomic<bool> gaveUp { false };
    std::thread watchdog ([&] { gaveUp = ! returned.wait (boundMs); });
    call();
    returned.signal();
    watchdog.join();
    return ! gaveUp;
}

/** A left-button drag out of the piano roll's note area, as a person starts one. */
void dragOutOfThePianoRoll (MainComponent& editor)
{
    auto& roll = editor.getMidiPreview();
    const auto down = roll.getNoteArea().getCentre();
    const auto at = [&roll, down] (juce::Point<float> p) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll, now, down, now, 1, false);
    };

    roll.mouseDown (at (down));
    roll.mouseDrag (at (down + juce::Point<float> (30.0f, 0.0f)));
}

juce::StringArray textEventsOf (const juce::File& f)
{
    juce::FileInputStream in (f);
    juce::MidiFile file;
    juce::StringArray texts;

    if (! file.readFrom (in))
        return texts;

    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            if (e->message.isTextMetaEvent())
                texts.add (e->message.getTextFromTextMetaEvent());

    return texts;
}

struct MainComponentMidiFilesTest : public ::testing::Test
{
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override
    {
        ASSERT_TRUE (soundWritten);
        editor = std::make_unique<MainComponent> (processor);
        nuvel::test::pumpMessages (30);
    }

    juce::String barsText() { return dynamic_cast<juce::ComboBox*> (editor->findChildWithID ("barsBox"))->getText(); }

    juce::String bannerText() const
    {
        auto* banner = editor->getValidationOverlay();
        return banner != nullptr && banner->isVisible() ? banner->message : juce::String();
    }
};
} // namespace

TEST_F (MainComponentMidiFilesTest, LoadingTakesTheNotesAndSetsBarsFromTheLastNoteEnd)
{
    struct Case
    {
        std::vector<NoteSpec> notes;
        const char* bars;
    };

    const Case cases[] = {
        { { { 60, 0.0, 1.0 } }, "4" },                    // one bar: at least four
        { { { 60, 0.0, 1.0 }, { 64, 16.0, 1.0 } }, "5" }, // ends at beat 17: shown as text
        { { { 60, 28.0, 4.0 } }, "8" },
    };

    int i = 0;

    for (const auto& c : cases)
    {
        const auto file = writeMidi ("phrase" + juce::String (i++) + ".mid", c.notes);
        ASSERT_TRUE (editor->loadMidiFile (file));
        EXPECT_EQ (barsText(), c.bars);
        EXPECT_EQ (editor->getLastParameters().bars, juce::String (c.bars).getIntValue());
        EXPECT_EQ (editor->getCurrentResult().notes.size(), (int) c.notes.size());
        EXPECT_EQ (editor->getMidiPreview().getNotes().size(), (int) c.notes.size());
        EXPECT_EQ (editor->getMidiPreview().getShownMidiName(), file.getFileName());
        EXPECT_EQ (editor->getMidiFilePath(), file.getFullPathName());
        EXPECT_EQ (editor->getStatusText(), "Loaded " + file.getFileName());
    }

    // Nothing readable changes nothing.
    const auto before = editor->getCurrentResult().notes.size();
    EXPECT_FALSE (editor->loadMidiFile (writeMidi ("empty.mid", {})));
    EXPECT_FALSE (editor->loadMidiFile (workFolder().getChildFile ("missing.mid")));
    EXPECT_EQ (editor->getCurrentResult().notes.size(), before);
}

TEST_F (MainComponentMidiFilesTest, OctaveButtonsShiftTheWholePhraseOnlyWithinTheMidiRange)
{
    struct Case
    {
        int lo, hi;
        Control control;
        int expectedShift;
    };

    const Case cases[] = {
        { 60, 115, Control::octaveUp, 12 },
        { 60, 116, Control::octaveUp, 0 },
        { 12, 60, Control::octaveDown, -12 },
        { 11, 60, Control::octaveDown, 0 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (editor->loadMidiFile (writeMidi ("octave.mid", { { c.lo, 0.0, 1.0 }, { c.hi, 1.0, 1.0 } })));
        editor->getMidiPreview().onControl (c.control);
        EXPECT_EQ (editor->getCurrentResult().notes[0].note, c.lo + c.expectedShift);
        EXPECT_EQ (editor->getCurrentResult().notes[1].note, c.hi + c.expectedShift);
        EXPECT_EQ (editor->getMidiPreview().getNotes()[1].note, c.hi + c.expectedShift);
        EXPECT_DOUBLE_EQ (editor->getCurrentResult().notes[1].startBeat, 1.0);
    }
}

TEST_F (MainComponentMidiFilesTest, ClearEmptiesThePhraseAndTheNameAndSaveThenRefuses)
{
    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("clear.mid", { { 60, 0.0, 1.0 } })));
    editor->getMidiPreview().onControl (Control::clear);

    EXPECT_TRUE (editor->getCurrentResult().notes.isEmpty());
    EXPECT_TRUE (editor->getMidiPreview().getNotes().isEmpty());
    EXPECT_TRUE (editor->getMidiPreview().getShownMidiName().isEmpty());
    EXPECT_TRUE (editor->getMidiFilePath().isEmpty());

    editor->saveMidiAs();
    EXPECT_EQ (bannerText(), "No MIDI generated yet.");
    EXPECT_EQ (editor->getStatusText(), "No MIDI generated yet.");

    // The drag-out without notes is silent and writes nothing.
    int drags = 0;
    editor->startExternalFileDrag = [&] (const juce::File&) { return ++drags > 0; };
    editor->dragCurrentMidiOut();
    EXPECT_EQ (drags, 0);
}

TEST_F (MainComponentMidiFilesTest, SaveAsForcesMidAndAsksBeforeReplacingTheFileThatNameNowMeans)
{
    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("source.mid", { { 62, 0.0, 2.0 } })));
    const auto folder = workFolder().getChildFile ("saved");
    folder.createDirectory();

    std::vector<juce::File> asked;
    std::function<void (bool)> pendingAnswer;
    editor->confirmReplaceFile = [&] (const juce::File& f, std::function<void (bool)> answer) {
        asked.push_back (f);
        pendingAnswer = std::move (answer);
    };

    // A new name: written at once with ".mid", no question.
    editor->saveMidiToChosenFile (folder.getChildFile ("take.txt"));
    const auto take = folder.getChildFile ("take.mid");
    ASSERT_TRUE (take.existsAsFile());
    EXPECT_TRUE (asked.empty());
    EXPECT_EQ (editor->getStatusText(), "Saved take.mid");
    EXPECT_EQ (editor->getMidiFilePath(), take.getFullPathName());
    EXPECT_TRUE (textEventsOf (take).joinIntoString ("\n").contains ("- Source: imported MIDI file (no generation parameters stored)"));

    // The dialog warned about "take.txt" only: replacing "take.mid" needs its own answer.
    take.replaceWithText ("keep me");
    editor->saveMidiToChosenFile (folder.getChildFile ("take.txt"));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], take);
    pendingAnswer (false);
    EXPECT_EQ (take.loadFileAsString(), "keep me");

    editor->saveMidiToChosenFile (folder.getChildFile ("take.txt"));
    ASSERT_EQ (asked.size(), 2u);
    pendingAnswer (true);
    EXPECT_NE (take.loadFileAsString(), "keep me");
    EXPECT_EQ (textEventsOf (take).size() > 0, true);

    // Choosing the ".mid" name itself was already confirmed by the dialog.
    take.replaceWithText ("again");
    editor->saveMidiToChosenFile (take);
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_NE (take.loadFileAsString(), "again");

    // A folder where the file must go: reported, not claimed as saved.
    folder.getChildFile ("blocked.mid").getChildFile ("inside.txt").create();
    editor->saveMidiToChosenFile (folder.getChildFile ("blocked.mid"));
    EXPECT_EQ (bannerText(), "Could not save the MIDI file.");
}

TEST_F (MainComponentMidiFilesTest, DragOutWritesNewSerialsAndWavFailureIsReported)
{
    std::vector<juce::File> dragged;
    editor->startExternalFileDrag = [&] (const juce::File& f) {
        dragged.push_back (f);
        return true;
    };

    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("Lead Synth.mid", { { 60, 0.0, 1.0 } })));
    editor->dragCurrentMidiOut();
    editor->dragCurrentMidiOut();
    ASSERT_EQ (dragged.size(), 2u);
    EXPECT_EQ (dragged[0].getParentDirectory(), editor->getMidiFolder());
    EXPECT_TRUE (dragged[0].getFileName().endsWith ("_001.mid")) << dragged[0].getFileName();
    EXPECT_TRUE (dragged[1].getFileName().endsWith ("_002.mid")) << dragged[1].getFileName();
    EXPECT_EQ (editor->getMidiFilePath(), dragged[1].getFullPathName());

    // A folder stands where the WAV file must go, so the render fails: the MIDI file stays,
    // nothing is dragged, and the reason is shown.
    const auto blocked = dragged[1].getSiblingFile (dragged[1].getFileNameWithoutExtension().replace ("_002", "_003") + ".wav");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("x"));
    editor->getMidiPreview().setDragFormatWav (true);
    editor->dragCurrentMidiOut();
    EXPECT_EQ (dragged.size(), 2u);
    EXPECT_TRUE (bannerText().startsWith ("Could not render the WAV export")) << bannerText();
    EXPECT_TRUE (juce::File (editor->getMidiFilePath()).existsAsFile());
}

TEST_F (MainComponentMidiFilesTest, TheCountOfGeneratedFilesFollowsWhatTheExportsWrite)
{
    std::vector<juce::File> dragged;
    editor->startExternalFileDrag = [&] (const juce::File& f) {
        dragged.push_back (f);
        return true;
    };

    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("phrase.mid", { { 60, 0.0, 1.0 }, { 64, 1.0, 1.0 } })));
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 0");

    // A MIDI drag writes one file into the MIDI folder; the status line keeps what it said.
    editor->dragCurrentMidiOut();
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 1");
    EXPECT_EQ (editor->getStatusText(), "Loaded phrase.mid");

    // A WAV drag writes the MIDI file and the WAV file beside it: one more MIDI file.
    editor->getMidiPreview().setDragFormatWav (true);
    editor->dragCurrentMidiOut();
    ASSERT_EQ (dragged.size(), 2u);
    ASSERT_TRUE (dragged[1].hasFileExtension ("wav"));
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 2");

    // Saved into the MIDI folder, the file counts too; saved elsewhere it does not.
    editor->saveMidiToChosenFile (editor->getMidiFolder().getChildFile ("take.mid"));
    EXPECT_EQ (editor->getStatusText(), "Saved take.mid");
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 3");
    editor->saveMidiToChosenFile (workFolder().getChildFile ("elsewhere.mid"));
    EXPECT_EQ (editor->getGeneratedFilesText(), "Generated MIDI files: 3");
}

TEST_F (MainComponentMidiFilesTest, AWavDragWhilePitchedCopiesAreMadeSaysHowManyAreLeftAndTheNextDragGetsTheFile)
{
    // A long sound with natural pitch shift on, and notes far above its root: each pitched copy
    // takes seconds, and a WAV must wait for them to sound as the preview will.
    const auto longSound = tovrin::audio::getSoundsDirectory().getChildFile ("b_long.wav");
    ASSERT_TRUE (nuvel::test::writeWavFile (longSound, nuvel::test::makeTone (1, 6 * 44100, 44100.0, 440.0), 44100.0));
    processor.rescanPreviewSounds();
    ASSERT_TRUE (processor.selectPreviewSoundFile (longSound, false));
    processor.setNaturalPitchShiftEnabled (true);
    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("high.mid", { { 84, 0.0, 1.0 }, { 96, 1.0, 1.0 }, { 108, 2.0, 1.0 } })));

    std::vector<juce::File> dragged;
    editor->startExternalFileDrag = [&] (const juce::File& f) {
        dragged.push_back (f);
        return true;
    };

    editor->getMidiPreview().getDragFormatButton().triggerClick();
    nuvel::test::pumpMessages (30);
    ASSERT_TRUE (editor->getMidiPreview().isDragFormatWav());
    const auto filesBefore = editor->getMidiFolder().getNumberOfChildFiles (juce::File::findFiles);

    // The drag comes back at once: nothing is dragged or written, and the user is told why.
    dragOutOfThePianoRoll (*editor);
    EXPECT_TRUE (dragged.empty()) << "the drag waited for the copies";
    EXPECT_EQ (editor->getMidiFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore);
    EXPECT_EQ (editor->getStatusText(), "WAV not ready: 3 pitched copies left to make.");
    EXPECT_EQ (bannerText(), editor->getStatusText());

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "wav-drag-copies-left-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }

    // The window answers a click while the copies are still being made.
    ASSERT_GT (processor.getPreviewPitchedCopiesLeft(), 0);
    dynamic_cast<juce::Button*> (editor->findChildWithID ("playButton"))->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText().startsWith ("No audio output"); }, 30000));

    // Once the copies are in, the status line says so, and the next drag gets the file.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText() == "WAV ready: drag the phrase out again."; }, 240000))
        << editor->getStatusText();
    EXPECT_EQ (processor.getPreviewPitchedCopiesLeft(), 0);

    dragOutOfThePianoRoll (*editor);
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_TRUE (dragged[0].hasFileExtension ("wav")) << dragged[0].getFullPathName();
    EXPECT_EQ (dragged[0].getParentDirectory(), editor->getMidiFolder());

    const auto samples = nuvel::test::readSamplesWithSox (dragged[0]);
    ASSERT_EQ (samples.getNumChannels(), 2);
    EXPECT_EQ (samples.getNumSamples(), 88200 + 66150) << "one 4-beat bar at 120 BPM and the tail";
    EXPECT_GT (samples.getMagnitude (0, 0, samples.getNumSamples()), 0.01f);
}

TEST_F (MainComponentMidiFilesTest, DragOutThatCannotWriteItsFileSaysSoAsSaveDoes)
{
    int drags = 0;
    editor->startExternalFileDrag = [&] (const juce::File&) { return ++drags > 0; };

    const auto source = writeMidi ("kept.mid", { { 60, 0.0, 1.0 } });
    ASSERT_TRUE (editor->loadMidiFile (source));

    // A plain file stands where the MIDI folder must be.
    const auto midiFolder = editor->getMidiFolder();
    ASSERT_TRUE (midiFolder.deleteRecursively());
    ASSERT_TRUE (midiFolder.replaceWithText ("not a folder"));

    for (const bool wav : { false, true })
    {
        editor->getMidiPreview().setDragFormatWav (wav);
        editor->dragCurrentMidiOut();

        EXPECT_EQ (drags, 0);
        EXPECT_EQ (bannerText(), "Could not save the MIDI file.");
        EXPECT_EQ (editor->getStatusText(), "Could not save the MIDI file.");
        EXPECT_EQ (editor->getMidiFilePath(), source.getFullPathName());
    }
}

TEST_F (MainComponentMidiFilesTest, TheLongestPhraseSavesAndDragsOutWithoutHoldingUpTheEditor)
{
    std::vector<NoteSpec> notes;

    // Sixty-four keys struck together every quarter beat: the notes fit the 256 bars a phrase holds.
    for (int i = 0; i < MidiResult::maximumNotes; ++i)
        notes.emplace_back (24 + i % 64, (i / 64) * 0.25, 0.25);

    ASSERT_TRUE (editor->loadMidiFile (writeMidi ("longest.mid", notes)));
    ASSERT_EQ (editor->getCurrentResult().notes.size(), MidiResult::maximumNotes);
    EXPECT_EQ (editor->getStatusText(), "Loaded longest.mid");

    int drags = 0;
    editor->startExternalFileDrag = [&] (const juce::File&) { return ++drags > 0; };
    const auto diagnostics = NetworkLog::getInstance().getFolder().getChildFile ("midi_export_diagnostics.txt");
    const auto target = workFolder().getChildFile ("longest_saved.mid");

    // Both write a diagnostics text of about 4 MB; the bound is far above the time that takes
    // on a loaded machine, and far below the minutes a quadratic line-end conversion took.
    constexpr int boundMs = 30000;
    EXPECT_TRUE (returnsWithin (boundMs, [&] { editor->saveMidiToChosenFile (target); }));
    EXPECT_EQ (editor->getStatusText(), "Saved longest_saved.mid");
    EXPECT_TRUE (diagnostics.loadFileAsString().startsWith ("format=0\r\nppq=480\r\nnotes=65536\r\n"));
    EXPECT_TRUE (diagnostics.loadFileAsString().endsWith ("\r\nfile=" + target.getFullPathName() + "\r\n"));

    EXPECT_TRUE (returnsWithin (boundMs, [&] { editor->dragCurrentMidiOut(); }));
    EXPECT_EQ (drags, 1);
    EXPECT_TRUE (diagnostics.loadFileAsString().endsWith ("velocity=100\r\nfile=" + editor->getMidiFilePath() + "\r\n"));
}

TEST_F (MainComponentMidiFilesTest, AFileWithMoreNotesThanAPhraseHoldsSaysHowManyWereKept)
{
    std::vector<NoteSpec> notes;

    for (int i = 0; i < 70000; ++i)
        notes.emplace_back (24 + i % 64, (i / 64) * 0.25, 0.25);

    // In the folder the Load dialog opens on.
    const auto midiFolder = ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi");
    ASSERT_TRUE (writeMidi ("many.mid", notes).moveFileTo (midiFolder.getChildFile ("many.mid")));

    // As a user loads it: the Load control, the file picked in the dialog's list, Open.
    editor->getMidiPreview().getControlButton (Control::load).triggerClick();
    auto* dialog = nuvel::test::waitForWindow ("Load MIDI file");
    ASSERT_NE (dialog, nullptr);
    auto* list = findChild<juce::FileListComponent> (*dialog);
    auto* open = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_TRUE (list != nullptr && open != nullptr);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] {
        list->setSelectedFile (midiFolder.getChildFile ("many.mid"));
        return list->getNumSelectedFiles() == 1;
    })) << "the dialog lists the file";
    open->triggerClick();

    // The line stays readable after the player has reported the phrase handed to it.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText().startsWith ("Loaded"); })) << editor->getStatusText();
    nuvel::test::dispatchQueuedMessages();
    EXPECT_EQ (editor->getStatusText(), "Loaded many.mid (kept 65536 of 70000 notes)");
    EXPECT_EQ (editor->getCurrentResult().notes.size(), MidiResult::maximumNotes);
    EXPECT_EQ (editor->getMidiPreview().getNotes().size(), MidiResult::maximumNotes);

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "loaded-more-notes-than-kept-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }
}

TEST_F (MainComponentMidiFilesTest, TheStateAfterAnExportNamesTheFileLastWritten)
{
    struct Case
    {
        const char* what;
        std::function<void (MainComponent&)> exportPhrase;
        const char* nameEnd;
    };

    const Case cases[] = {
        { "two drag exports", [] (MainComponent& e) {
             e.startExternalFileDrag = [] (const juce::File&) { return true; };
             e.dragCurrentMidiOut();
             e.dragCurrentMidiOut();
         },
          "_002.mid" },
        { "a Save", [] (MainComponent& e) { e.saveMidiToChosenFile (workFolder().getChildFile ("kept take.mid")); }, "/kept take.mid" },
    };

    for (const auto& c : cases)
    {
        editor = std::make_unique<MainComponent> (processor);
        ASSERT_TRUE (editor->loadMidiFile (writeMidi ("Loopback Lead.mid", { { 60, 0.0, 1.0 } })));
        c.exportPhrase (*editor);
        const juce::File written (editor->getMidiFilePath());
        ASSERT_TRUE (written.getFullPathName().endsWith (c.nameEnd) && written.existsAsFile()) << c.what << ": " << written.getFullPathName();

        // A host stores its project (the standalone program its state) while the editor is
        // open; the next session starts from that.
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        editor.reset();

        NuvelAudioProcessor restarted;
        restarted.setStateInformation (blob.getData(), (int) blob.getSize());
        MainComponent reopened (restarted);
        EXPECT_EQ (reopened.getMidiFilePath(), written.getFullPathName()) << c.what;
        EXPECT_EQ (reopened.getMidiPreview().getShownMidiName(), written.getFileName()) << c.what;
    }
}

//==============================================================================
TEST (MainComponentOpenFolderTest, OpenHandsTheMidiFolderToTheDesktopOpenerAndSaysWhenThereIsNone)
{
    // A data folder whose path a shell would split or expand.
    const auto dataFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("it's \"my\" data $(id)");
    ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (dataFolder));
    ASSERT_TRUE (nuvel::test::writeToneSound());
    NuvelAudioProcessor processor;
    MainComponent editor (processor);
    auto* open = dynamic_cast<juce::Button*> (editor.findChildWithID ("exportButton"));
    ASSERT_NE (open, nullptr);
    ASSERT_EQ (open->getButtonText(), "Open");
    const auto midiFolder = editor.getMidiFolder();
    ASSERT_TRUE (midiFolder.isAChildOf (dataFolder));

    const auto record = juce::File::createTempFile ("opened");
    nuvel::test::useRecordingOpener (record);
    open->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (record.loadFileAsString(), "1\n" + midiFolder.getFullPathName() + "\n") << "the folder as one argument";
    EXPECT_FALSE (editor.getStatusText().startsWith ("Could not open"));

    nuvel::test::useNoOpener();
    open->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getStatusText() == tovrin::ui::LinkOpener::folderOpenerMissingMessage; }))
        << editor.getStatusText();
}
