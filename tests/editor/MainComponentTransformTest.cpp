// The transform workflow and the two side windows through the real editor: phrases come from
// real MIDI files, the windows are real desktop windows (under Xvfb), and the regenerated sound
// is heard through the processor's own offline render.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/PhraseState.h"
#include "editor/TransformDialogContentComponent.h"
#include "support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
using Control = tovrin::ui::MidiPreviewComponent::Control;
using Settings = tovrin::ui::MidiTransformPanelComponent::Settings;
using NoteSpec = std::tuple<int, double, double>;

// Writes the notes as a one-track MIDI file at 480 ticks per quarter note in the home folder's
// "work" folder, replacing any earlier file of that name. Each spec is (pitch, start beat, length
// in beats), so (64, 1.0, 0.5) gives a note-on at tick 480 and its note-off at tick 720.
juce::File writeMidi (const juce::String& name, const std::vector<NoteSpec>& notes)
{
    juce::MidiMessageSequence seq;

    for (const auto& [note, start, length] : notes)
    {
        // Every note goes on channel 1 at velocity 100. Beats become ticks by multiplying by 480,
        // the same figure the file's resolution is set to below, so beat positions read back
        // unchanged.
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start * 480.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, note), (start + length) * 480.0);
    }

    // Links each note-on to its note-off before the sequence is copied into the file.
    seq.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (seq);
    auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("work").getChildFile (name);
    target.getParentDirectory().createDirectory();
    // The old file is deleted first because a FileOutputStream opened on an existing file writes
    // on from its end rather than replacing it.
    target.deleteFile();
    juce::FileOutputStream out (target);
    file.writeTo (out);
    return target;
}

// Turns pitches into back-to-back half-beat notes: { 60, 62, 64 } becomes (60, 0.0, 0.5), (62,
// 0.5, 0.5) and (64, 1.0, 0.5).
std::vector<NoteSpec> run (std::initializer_list<int> notes)
{
    std::vector<NoteSpec> specs;
    double beat = 0.0;

    for (const int n : notes)
    {
        specs.emplace_back (n, beat, 0.5);
        beat += 0.5;
    }

    return specs;
}

// Nine notes up from 60 to 72 and back to 60, four and a half beats in all; the tests below expect
// the editor to detect it as C major.
std::vector<NoteSpec> cMajorRun() { return run ({ 60, 62, 64, 65, 67, 69, 71, 72, 60 }); }
// Eight notes up from 57; the tests below expect A minor as the baseline key and scale taken from
// it.
std::vector<NoteSpec> aMinorRun() { return run ({ 57, 59, 60, 62, 64, 65, 67, 69 }); }

// Keeps only the pitches, so results are compared by their notes in order, with timing and
// velocity left out.
juce::Array<int> pitchesOf (const juce::Array<MidiNote>& notes)
{
    juce::Array<int> pitches;
    for (const auto& n : notes)
        pitches.add (n.note);
    return pitches;
}

// Builds a processor and an editor on it that is not on the desktop; the tests that need real
// windows put the editor there themselves.
struct TransformFixture : ::testing::Test
{
    // Being a member initialiser declared before the processor, this runs first, since members are
    // built in declaration order, so the tone sound is on disk before the processor is
    // constructed; SetUp then fails the test if writing it failed.
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override
    {
        ASSERT_TRUE (soundWritten);
        editor = std::make_unique<MainComponent> (processor);
        // Runs the message loop so that messages posted while the editor was built are handled
        // before a test drives it.
        nuvel::test::pumpMessages (30);
    }

    void TearDown() override
    {
        // The editor goes before the processor it was built on, which as a member is destroyed
        // after TearDown; the pump then handles what is still queued.
        editor.reset();
        nuvel::test::pumpMessages (20);
    }

    // Every load writes the same phrase.mid, so a second load in one test replaces the first file.
    void load (const std::vector<NoteSpec>& notes) { ASSERT_TRUE (editor->loadMidiFile (writeMidi ("phrase.mid", notes))); }

    // Edits a copy of the panel's current settings and writes it back, so fields the change leaves
    // alone keep whatever the panel already held, including changes from earlier calls; the
    // transform is then applied with those settings.
    void applyWith (const std::function<void (Settings&)>& change)
    {
        auto s = editor->getTransformPanel().getSettings();
        change (s);
        editor->getTransformPanel().setSettings (s);
        editor->applyTransform();
    }

    // Gives the overlay's message only while it is shown; with no overlay or a hidden one the
    // result is empty, so a message hidden earlier does not count.
    juce::String bannerText() const
    {
        auto* banner = editor->getValidationOverlay();
        return banner != nullptr && banner->isVisible() ? banner->message : juce::String();
    }
};
} // namespace

//==============================================================================
TEST_F (TransformFixture, SummaryListsOnlyTheSettingsThatDifferFromTheDefaults)
{
    load (cMajorRun());
    EXPECT_TRUE (editor->buildTransformSummary().isEmpty()); // nothing applied yet

    // Each case pairs a settings change with the exact summary lines it must produce; an empty
    // string means no line at all.
    struct Case
    {
        std::function<void (Settings&)> change;
        const char* lines;
    };

    const Case cases[] {
        { [] (Settings&) {}, "" },
        { [] (Settings& s) { s.mood = 25; }, "  * Mood: 25.00\n" },
        { [] (Settings& s) { s.brightness = -40; s.complexity = 80; },
          "  * Brightness: -40.00\n  * Complexity: 80\n" },
        { [] (Settings& s) { s.bass = 3; s.bassOctave = 2; }, "  * Bass mode: Walking\n  * Bass octave shift: 2\n" },
        { [] (Settings& s) { s.moodAffects = 0; s.newNotes = 2; s.chordAware = false; },
          "  * Mood affects: Velocity only\n  * New notes: Scale\n  * Chord aware: false\n" },
        { [] (Settings& s) { s.keyRoot = "D"; s.scaleMode = "blues"; }, "  * Key: D\n  * Scale: blues\n" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from controls reset to the detected key and scale, so changes from the
        // case before do not carry into this summary.
        editor->getTransformPanel().resetControls (editor->getBaselineKeyRoot(), editor->getBaselineScaleMode());
        applyWith (c.change);
        const juce::String expected (c.lines);
        // The header line appears only when some setting differs. The first case applies the
        // defaults unchanged and expects an empty summary, yet the phrase still counts as
        // transformed.
        EXPECT_EQ (editor->buildTransformSummary(), expected.isEmpty() ? juce::String() : "- Modified parameters:\n" + expected);
        EXPECT_TRUE (editor->isTransformed());
    }

    // The summary goes into every exported file after the parameter block.
    EXPECT_TRUE (editor->buildExportParameters().appendedText.contains ("  * Key: D"));
    // Reverting empties the summary again.
    editor->revertTransform();
    EXPECT_TRUE (editor->buildTransformSummary().isEmpty());
}

TEST_F (TransformFixture, ADetectedKeyEqualToTheTargetAddsNoKeyOrScaleLine)
{
    load (aMinorRun());
    EXPECT_EQ (editor->getBaselineKeyRoot(), "A");
    EXPECT_EQ (editor->getBaselineScaleMode(), "minor");
    EXPECT_EQ (editor->getTransformPanel().getSettings().keyRoot, "A");
    EXPECT_EQ (editor->getTransformPanel().getSettings().scaleMode, "minor");

    editor->openTransformWindow();
    EXPECT_EQ (editor->getTransformDialogContent()->detectedLabel.getText(), "Detected: A minor");

    // Applying with the target key equal to the detected one still counts as a transform, but
    // lists nothing, since key and scale match the baseline.
    editor->applyTransform();
    EXPECT_TRUE (editor->isTransformed());
    EXPECT_TRUE (editor->buildTransformSummary().isEmpty());
}

TEST_F (TransformFixture, SetScaleFromInfoTakesKeyAndScaleLinesOrSaysWhyNot)
{
    load (cMajorRun());

    struct Case
    {
        const char* text;
        const char* key;
        const char* scale;
    };

    // Each case gives an info text and the key and scale expected from it, or null for both when
    // the text must be refused.
    const Case cases[] {
        { "# Tovrin Nuvel MIDI generator\n- Key: D\n- Scale: dorian\n", "D", "dorian" },
        { "  - key: f#  \n\t- scale: Harmonic Minor\n", "F#", "harmonic minor" },
        { "- Key: C\n- Key: G\n- Scale: minor\n- Scale: lydian\n", "G", "lydian" }, // later lines win
        { "- Key: H\n- Scale: minor\n", nullptr, nullptr },                         // unknown key
        { "- Key: E\n", nullptr, nullptr },                                         // no scale
        { "This MIDI file contains no Nuvel generation parameters.", nullptr, nullptr },
        { "- Modified parameters:\n  * Key: D\n  * Scale: minor\n", nullptr, nullptr }, // summary lines do not count
        { "- Key: A#\r\n- Scale: pentatonic minor\r\n", "A#", "pentatonic minor" },    // a file written with CR LF
        { "- Key:\n- Scale:\n", nullptr, nullptr },
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        editor->hideValidationMessage();
        auto before = editor->getTransformPanel().getSettings();
        // A mood of 33 set before every case checks that taking a scale from the text changes only
        // the key and scale.
        before.mood = 33;
        editor->getTransformPanel().setSettings (before);
        const auto baselineKey = editor->getBaselineKeyRoot();

        editor->setScaleFromInfo (c.text);
        SCOPED_TRACE (c.text);
        const auto after = editor->getTransformPanel().getSettings();
        EXPECT_EQ (after.mood, 33.0); // the other controls keep their values
        // Taking over a key and scale, or failing to, never marks the phrase as transformed.
        EXPECT_FALSE (editor->isTransformed());

        if (c.key != nullptr)
        {
            EXPECT_EQ (editor->getBaselineKeyRoot(), c.key);
            EXPECT_EQ (editor->getBaselineScaleMode(), c.scale);
            EXPECT_EQ (after.keyRoot, c.key);
            EXPECT_EQ (after.scaleMode, c.scale);
            EXPECT_EQ (editor->getStatusText(), juce::String ("Transform default scale set to ") + c.key + " " + c.scale + " (from the MIDI info).");
        }
        else
        {
            // A refusal leaves the baseline key as it was and shows the same message in both the
            // status text and the banner.
            EXPECT_EQ (editor->getBaselineKeyRoot(), baselineKey);
            EXPECT_EQ (editor->getStatusText(), "The MIDI info text has no usable Key and Scale to take over.");
            EXPECT_EQ (bannerText(), "The MIDI info text has no usable Key and Scale to take over.");
        }
    }
}

TEST_F (TransformFixture, ApplyThenOctaveUpThenRevertReturnsTheUnshiftedBase)
{
    load (cMajorRun());
    const auto base = pitchesOf (editor->getCurrentResult().notes);

    applyWith ([] (Settings& s) { s.brightness = 50; });
    const auto transformed = pitchesOf (editor->getCurrentResult().notes);
    EXPECT_NE (transformed, base);

    // Shifting up one octave raises the shown notes by 12 semitones while the base phrase stays as
    // loaded.
    editor->shiftOctave (1);
    EXPECT_EQ (pitchesOf (editor->getCurrentResult().notes).getFirst(), transformed.getFirst() + 12);
    EXPECT_EQ (pitchesOf (editor->getBaseResult().notes), base);

    editor->revertTransform();
    EXPECT_EQ (pitchesOf (editor->getCurrentResult().notes), base);
    EXPECT_FALSE (editor->isTransformed());
    EXPECT_EQ (editor->getTransformPanel().getSettings().brightness, 0.0);

    // A second apply also starts from the unshifted base: the same settings give the same notes.
    applyWith ([] (Settings& s) { s.brightness = 50; });
    // Shifting between two applies of the same settings leaves the result unchanged, so applying
    // starts again from the base, not from the shifted notes.
    editor->shiftOctave (1);
    applyWith ([] (Settings& s) { s.brightness = 50; });
    EXPECT_EQ (pitchesOf (editor->getCurrentResult().notes), transformed);
}

TEST_F (TransformFixture, ApplyAndRevertDoNothingWithoutABasePhrase)
{
    // With no phrase loaded, applying marks nothing as transformed, reverting leaves no notes, and
    // the detected label shows a dash.
    editor->clearMidi();
    applyWith ([] (Settings& s) { s.mood = 50; });
    EXPECT_FALSE (editor->isTransformed());
    editor->revertTransform();
    EXPECT_TRUE (editor->getCurrentResult().notes.isEmpty());

    editor->openTransformWindow();
    EXPECT_EQ (editor->getTransformDialogContent()->detectedLabel.getText(), "Detected: -");
}

TEST_F (TransformFixture, AnImportedFileWithoutParametersSaysSoAndTakesNoScaleFromIt)
{
    load (cMajorRun());
    editor->openTransformWindow();
    auto* content = editor->getTransformDialogContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->infoEditor.getText().trimEnd(), "This MIDI file contains no Nuvel generation parameters.");
    EXPECT_EQ (content->detectedLabel.getText(), "Detected: C major");

    auto* mood = dynamic_cast<juce::Slider*> (content->panel->findChildWithID ("transformMoodSlider"));
    ASSERT_NE (mood, nullptr);
    // The slider is stepped from 1 to 25 with synchronous notification, so every step reaches the
    // editor at once; the summary must still hold a single line with the final 25.00, after a
    // blank line under the file's own text.
    for (int step = 1; step <= 25; ++step)
        mood->setValue (step, juce::sendNotificationSync);

    EXPECT_TRUE (content->infoEditor.getText().endsWith ("\n\n- Modified parameters:\n  * Mood: 25.00\n"));
    EXPECT_TRUE (content->infoEditor.getText().startsWith ("This MIDI file contains no Nuvel generation parameters.\n"));

    // Calls the button's handler directly; the plain "no parameters" text offers no key to take
    // over.
    content->setScaleButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "The MIDI info text has no usable Key and Scale to take over.");
}

TEST_F (TransformFixture, AGeneratedPhraseShowsItsParameterBlockWhoseKeyCanBeTakenOver)
{
    // A generation answer as JSON: three notes, each with pitch, start and length in beats, and
    // velocity.
    const char* answer = R"({"notes":[{"note":62,"startBeat":0,"durationBeats":1,"velocity":100},)"
                         R"({"note":65,"startBeat":1,"durationBeats":1,"velocity":100},{"note":69,"startBeat":2,"durationBeats":2,"velocity":100}]})";
    editor->handleGenerationResult (answer, 1);
    ASSERT_FALSE (editor->getCurrentResult().notes.isEmpty());

    editor->openTransformWindow();
    const auto info = editor->getTransformDialogContent()->infoEditor.getText();
    EXPECT_TRUE (info.startsWith ("# Tovrin Nuvel MIDI generator"));
    // The info text is the generator's parameter block; its Key line must match the last
    // parameters, and the button then makes that key the baseline.
    EXPECT_TRUE (info.contains ("- Key: " + editor->getLastParameters().keyRoot));

    editor->getTransformDialogContent()->setScaleButton.onClick();
    EXPECT_EQ (editor->getBaselineKeyRoot(), editor->getLastParameters().keyRoot);
    EXPECT_TRUE (editor->getStatusText().startsWith ("Transform default scale set to "));
}

//==============================================================================
TEST_F (TransformFixture, TheTransformButtonOpensOneWindowThatLaterOpeningsReuse)
{
    load (cMajorRun());
    // The editor is given a size and put on the desktop, so the transform window opens as a real
    // desktop window.
    editor->setSize (900, 620);
    editor->addToDesktop (0);
    editor->setVisible (true);

    editor->getMidiPreview().getControlButton (Control::transform).triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getTransformWindow() != nullptr && editor->getTransformWindow()->isVisible(); }));

    auto* window = editor->getTransformWindow();
    auto* content = editor->getTransformDialogContent();
    EXPECT_EQ (window->getName(), "Transform MIDI");
    EXPECT_EQ (window->getContentComponent(), content);
    EXPECT_EQ (content->getWidth(), 480);
    EXPECT_EQ (content->getHeight(), 295 + 206);
    EXPECT_EQ (content->infoEditor.getHeight(), 162);
    EXPECT_TRUE (window->isOnDesktop());

    // Closing must only hide the window: after the second click the same window and content
    // objects, compared by address, are shown again.
    window->closeButtonPressed();
    ASSERT_TRUE (nuvel::test::pumpUntil ([window] { return ! window->isVisible(); }));

    editor->getMidiPreview().getControlButton (Control::transform).triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([window] { return window->isVisible(); }));
    EXPECT_EQ (editor->getTransformWindow(), window);
    EXPECT_EQ (editor->getTransformDialogContent(), content);
}

TEST_F (TransformFixture, ASliderMoveInTheWindowChangesThePianoRollAndTheSavedPhrase)
{
    load (cMajorRun());
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->openTransformWindow();
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getTransformWindow()->isVisible(); }));

    const auto before = editor->getMidiPreview().getNotes();
    auto* brightness = dynamic_cast<juce::Slider*> (editor->getTransformDialogContent()->panel->findChildWithID ("transformBrightnessSlider"));
    ASSERT_NE (brightness, nullptr);
    // With synchronous notification the piano roll is checked right after setValue returns, with
    // no pumping in between.
    brightness->setValue (60, juce::sendNotificationSync);

    const auto after = editor->getMidiPreview().getNotes();
    ASSERT_EQ (after.size(), editor->getCurrentResult().notes.size());
    // Counts as changed when the note count differs or any pitch at the same index differs.
    bool changed = after.size() != before.size();
    for (int i = 0; ! changed && i < after.size(); ++i)
        changed = after[i].note != before[i].note;
    EXPECT_TRUE (changed);

    // The processor's tree gets the transformed phrase once the burst of steps has passed.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] {
        MidiResult stored;
        PhraseState::fromStoredForm (processor.copyState().getProperty ("midiPreviewResult").toString(), stored);
        return pitchesOf (stored.notes) == pitchesOf (editor->getCurrentResult().notes);
    }));
}

//==============================================================================
namespace
{
// Renders the processor's preview to a WAV file in the home folder, failing the test with the
// error text if that fails, then reads it back whole. A file that cannot be read gives an empty
// buffer, so the callers' sample-count checks fail without reading any samples.
juce::AudioBuffer<float> renderPhrase (NuvelAudioProcessor& processor, const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    juce::String error;
    EXPECT_TRUE (processor.renderPreviewToWavFile (file, error)) << error;

    juce::WavAudioFormat wav;
    // With true the format deletes the stream if it cannot open it; once a reader is made, the
    // stream belongs to it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;

    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads every sample from the start; the two trailing flags take both the reader's left
        // and right channels.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }

    return buffer;
}
} // namespace

TEST_F (TransformFixture, RegenWindowTargetsTheSelectedSoundAndAnOverwriteIsHeardAtOnce)
{
    load (cMajorRun());
    const auto tone = tovrin::audio::getSoundsDirectory().getChildFile ("a_tone.wav");
    ASSERT_TRUE (processor.selectPreviewSoundFile (tone, false));
    const auto before = renderPhrase (processor, "before.wav");
    ASSERT_GT (before.getNumSamples(), 0);

    editor->openRegenSoundWindow();
    auto* panel = editor->getRegenSoundPanel();
    auto* window = editor->getRegenWindow();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (nuvel::test::pumpUntil ([window] { return window->isVisible(); }));
    EXPECT_EQ (window->getName(), "Regen sound");
    EXPECT_EQ (panel->getSelectedSoundFile(), tone);
    EXPECT_EQ ((int) panel->getVarietySlider().getValue(), processor.soundVariety);

    // The tone's name and folder say no sound type: the user picks one before overwriting it.
    EXPECT_FALSE (panel->getOverwriteToggle().isEnabled());
    // Only once a type is chosen may the tone be overwritten; seed 11 and the overwrite toggle
    // then ask for the selected file to be replaced in place.
    panel->getTypeOrStyleBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getSeedSlider().setValue (11, juce::sendNotificationSync);
    panel->getOverwriteToggle().setToggleState (true, juce::sendNotificationSync);
    panel->generate();
    ASSERT_TRUE (nuvel::test::pumpUntil ([panel] { return ! panel->isBusy(); }, 60000));
    EXPECT_EQ (panel->getStatusText(), "Replaced: a_tone.wav");

    // The list is read again off the message thread; the sound is reloaded once it is in.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isPreviewSoundRescanPending(); }, 60000));

    // Same path, new samples: the player must have read the file again.
    EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), tone.getFullPathName());
    const auto after = renderPhrase (processor, "after.wav");
    ASSERT_GT (after.getNumSamples(), 0);
    // Different lengths count as different at once; otherwise channel 0 is compared at every 31st
    // sample, allowing 1e-4 for rounding.
    bool differs = after.getNumSamples() != before.getNumSamples();
    for (int i = 0; ! differs && i < after.getNumSamples(); i += 31)
        differs = std::abs (after.getSample (0, i) - before.getSample (0, i)) > 1.0e-4f;
    EXPECT_TRUE (differs);

    // Closing only hides; the next opening shows the same panel again.
    window->closeButtonPressed();
    // Reopening after close must give back the same panel and window, shown again.
    editor->openRegenSoundWindow();
    EXPECT_EQ (editor->getRegenSoundPanel(), panel);
    EXPECT_EQ (editor->getRegenWindow(), window);
    EXPECT_TRUE (window->isVisible());
}

TEST_F (TransformFixture, ANewRegenSoundIsSelectedAndTheOneItReplacesIsNotLeftSelectedWhileDeleted)
{
    editor->openRegenSoundWindow();
    auto* panel = editor->getRegenSoundPanel();
    panel->getSeedSlider().setValue (3, juce::sendNotificationSync);
    panel->getTypeOrStyleBox().setSelectedId (18, juce::sendNotificationSync); // Shaker: short renders
    panel->generate();
    ASSERT_TRUE (nuvel::test::pumpUntil ([panel] { return ! panel->isBusy(); }, 60000));
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isPreviewSoundRescanPending(); }, 60000));
    // The file of the first generation, selected once the rescan settles; the second generation
    // below must delete it and move the selection to the new file.
    const juce::File first (panel->getLastGeneratedFile());
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), first.getFullPathName());

    panel->getCharacterBox().setSelectedId (4, juce::sendNotificationSync);
    panel->generate();
    ASSERT_TRUE (nuvel::test::pumpUntil ([panel] { return ! panel->isBusy(); }, 60000));
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isPreviewSoundRescanPending(); }, 60000));
    const juce::File second (panel->getLastGeneratedFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_FALSE (first.existsAsFile());

    const auto selected = processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex());
    EXPECT_EQ (selected, second.getFullPathName());
    EXPECT_TRUE (juce::File (selected).existsAsFile());

    // The sound list stops offering the deleted file.
    EXPECT_TRUE (nuvel::test::pumpUntil ([this, first] {
        // The list is read again asynchronously, so this waits until no entry still carries the
        // deleted file's path.
        for (int i = 0; i < processor.getNumPreviewSounds(); ++i)
            if (processor.getPreviewSoundPath (i) == first.getFullPathName())
                return false;
        return true;
    }));
    EXPECT_EQ (processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex()), second.getFullPathName());
}
