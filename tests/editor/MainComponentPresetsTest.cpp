// Presets and sounds in the real editor: the generation state, default MIDI and default sound
// files in temporary folders, and the preset window under Xvfb.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "support/FileChecks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
// The tests place their Sounds, Midi and Presets folders under this directory.
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

using nuvel::test::touch;

// Runs a real processor and editor for each test. soundWritten is declared first, so the tone
// sound file exists before the processor is built. Its result is asserted in SetUp, because a
// member initialiser cannot assert.
struct PresetsFixture : ::testing::Test
{
    const bool soundWritten = nuvel::test::writeToneSound();
    NuvelAudioProcessor processor;
    /** The processor of the next start of the program, for the cases that restart it. */
    std::unique_ptr<NuvelAudioProcessor> restartedProcessor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override
    {
        ASSERT_TRUE (soundWritten);
        openEditor (processor);
    }

    void openEditor (NuvelAudioProcessor& p)
    {
        editor = std::make_unique<MainComponent> (p);
        // Every preset confirmation is answered yes at once, so no dialog blocks a test.
        editor->confirmPresetAction = [] (const juce::String&, std::function<void (bool)> answer) { answer (true); };
    }

    /** As the program closes and starts again: the editor goes, the state is stored as a host or
        the standalone program stores it, and a new processor takes it before its editor opens.
    */
    void restart()
    {
        // The editor goes before the state is taken, as when the program closes. The first
        // processor stays alive while the new one takes over.
        editor.reset();
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        restartedProcessor = std::make_unique<NuvelAudioProcessor>();
        // setStateInformation runs before openEditor, so the new editor opens on the restored
        // state.
        restartedProcessor->setStateInformation (blob.getData(), (int) blob.getSize());
        openEditor (*restartedProcessor);
    }

    void TearDown() override { editor.reset(); }

    juce::File presetsFolder() const { return editor->getPresetToolbar().getPresetFolder(); }
};
} // namespace

//==============================================================================
TEST (MainComponentPresets, DefaultSoundPathsResolveInsideTheSoundsFolderOnly)
{
    // The folder is rebuilt on each run so the cases see only these files. x.wav sits just outside
    // it, so an escaping path would find a real file.
    const auto sounds = home().getChildFile ("Sounds");
    sounds.deleteRecursively();
    touch (sounds.getChildFile ("Package_3/Bass/Normal/bass_normal.ogg"));
    touch (sounds.getChildFile ("Package_4/Keys/a.wav"));
    touch (sounds.getChildFile ("Package_4/Keys/Soft/b.txt"));
    touch (home().getChildFile ("x.wav"));

    struct Case
    {
        const char* relative;
        juce::String expected; // relative to the sounds folder; empty: no file
    };
    // A sound asked for as .wav resolves to the .ogg with the same stem, and backslashes work as
    // separators. A missing file in Soft falls back to a.wav one folder up, because b.txt is not
    // taken as a sound. Paths that leave the folder, absolute paths and the empty path give no
    // file.
    const Case cases[] {
        { "Package_3/Bass/Normal/bass_normal.ogg", "Package_3/Bass/Normal/bass_normal.ogg" },
        { "Package_3/Bass/Normal/bass_normal.wav", "Package_3/Bass/Normal/bass_normal.ogg" },
        { "Package_3\\Bass\\Normal\\bass_normal.wav", "Package_3/Bass/Normal/bass_normal.ogg" },
        { "Package_4/Keys/Soft/gone.wav", "Package_4/Keys/a.wav" },
        { "../x.wav", "" },
        { "../../x.wav", "" },
        { "/etc/passwd", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto f = MainComponent::resolveDefaultSoundFile (sounds, c.relative);

        if (c.expected.isEmpty())
            EXPECT_FALSE (f.existsAsFile() && ! f.isAChildOf (sounds)) << c.relative;
        else
            EXPECT_EQ (f, sounds.getChildFile (c.expected)) << c.relative;

        // Checked for every case, whatever the result is.
        EXPECT_TRUE (f == juce::File() || f.isAChildOf (sounds)) << c.relative;
    }
}

TEST (MainComponentPresets, DefaultMidiLivesBesideThePresetOrUnderPresetDefaults)
{
    const auto midi = home().getChildFile ("Midi");
    const auto presets = home().getChildFile ("Presets");

    struct Case
    {
        juce::File preset;
        juce::File fallback;
    };
    // The fallback mirrors the preset's path relative to Presets under Midi/PresetDefaults with a
    // .mid extension. A preset outside Presets keeps only its file name, e.g. Elsewhere/Out.xml
    // gives PresetDefaults/Out.mid.
    const Case cases[] {
        { presets.getChildFile ("Rock/Anthem.xml"), midi.getChildFile ("PresetDefaults/Rock/Anthem.mid") },
        { presets.getChildFile ("Top.xml"), midi.getChildFile ("PresetDefaults/Top.mid") },
        { home().getChildFile ("Elsewhere/Out.xml"), midi.getChildFile ("PresetDefaults/Out.mid") },
        // A leading "~" stays part of the name, not a home folder.
        { juce::File (presets.getFullPathName() + "/Rock/~root.xml"), juce::File (midi.getFullPathName() + "/PresetDefaults/Rock/~root.mid") },
    };

    for (const auto& c : cases)
    {
        const auto beside = MainComponent::defaultMidiBeside (c.preset);
        EXPECT_EQ (beside.getParentDirectory(), c.preset.getParentDirectory()) << beside.getFullPathName();
        EXPECT_EQ (beside.getFileName(), c.preset.getFileNameWithoutExtension() + ".mid");
        EXPECT_EQ (MainComponent::defaultMidiFallback (midi, presets, c.preset), c.fallback) << c.preset.getFullPathName();
    }
}

TEST_F (PresetsFixture, GenerationStateRoundTripsThroughTheControls)
{
    // The state built from the controls is a ValueTree of type NuvelGenerationState, the same type
    // a preset file holds.
    auto state = editor->createGenerationState();
    EXPECT_EQ (state.getType().toString(), "NuvelGenerationState");
    state.setProperty ("keyRoot", "F#", nullptr);
    state.setProperty ("spicy", 7, nullptr);
    state.setProperty ("style", "dark pads", nullptr);
    state.setProperty ("bars", 8, nullptr);
    state.setProperty ("defaultSoundPath", "a_tone.wav", nullptr);
    editor->applyGenerationState (state);
    // Waits for spicy to read back as 7 before checking the rest of the values.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return (int) editor->createGenerationState().getProperty ("spicy") == 7; }, 10000));

    const auto again = editor->createGenerationState();
    EXPECT_EQ (again.getProperty ("keyRoot").toString(), "F#");
    EXPECT_EQ (again.getProperty ("style").toString(), "dark pads");
    EXPECT_EQ ((int) again.getProperty ("bars"), 8);
    EXPECT_EQ (again.getProperty ("defaultSoundPath").toString(), "a_tone.wav");
}

TEST_F (PresetsFixture, APresetsNumbersAreCheckedBeforeTheyReachTheControls)
{
    // The controls are found by component ID. The cast assumes each ID names a control of that
    // type.
    auto& density = *dynamic_cast<juce::Slider*> (editor->findChildWithID ("densityKnob"));
    auto& octave = *dynamic_cast<juce::ComboBox*> (editor->findChildWithID ("octaveBox"));
    auto& bars = *dynamic_cast<juce::ComboBox*> (editor->findChildWithID ("barsBox"));

    struct Case
    {
        const char* density; // nullptr: not in the preset
        const char* octave;
        const char* bars;
        double densityAfter;
        const char* octaveAfter;
        const char* barsAfter;
    };

    // Each case starts from density -3, octave 5 and 8 bars; a number that is not finite
    // leaves its control as it was, a finite one is clamped.
    const Case cases[] {
        { "NaN", "nan", "-nan", -3.0, "5", "8" },
        { "inf", "-Infinity", "1e999", -3.0, "5", "8" },
        { "25", "9", "100000", 10.0, "6", "256" },
        { "-1e300", "1", "0", -10.0, "2", "1" },
        { "6", "3", "16", 6.0, "3", "16" },
        { nullptr, nullptr, nullptr, -3.0, "5", "8" },
    };

    for (const auto& c : cases)
    {
        // dontSendNotification resets the controls without setting off their change handlers.
        density.setValue (-3.0, juce::dontSendNotification);
        octave.setText ("5", juce::dontSendNotification);
        bars.setText ("8", juce::dontSendNotification);

        // As a preset file's attributes arrive: every value a text.
        juce::ValueTree state ("NuvelGenerationState");

        // Only the keys a case gives are set, and always as texts, as they come from XML
        // attributes.
        for (const auto& [key, text] : { std::pair { "density", c.density }, { "octave", c.octave }, { "bars", c.bars } })
            if (text != nullptr)
                state.setProperty (key, text, nullptr);

        editor->applyGenerationState (state);

        const juce::String shown (c.density != nullptr ? c.density : "(none)");
        EXPECT_EQ (density.getValue(), c.densityAfter) << shown;
        EXPECT_EQ (octave.getText(), c.octaveAfter) << shown;
        EXPECT_EQ (bars.getText(), c.barsAfter) << shown;
    }
}

TEST_F (PresetsFixture, SetDefaultSoundWritesIntoCurrentAndLegacyPresetsAndRefusesOtherFiles)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };
    // Accepted are the current layout, with the state inside TOVRIN_PRESET, and the older layout,
    // with the state as the root. Text that is not XML, and a TOVRIN_PRESET with no state child,
    // are refused with the format message.
    const Case cases[] {
        { "<TOVRIN_PRESET name=\"A\"><NuvelGenerationState keyRoot=\"C\"/></TOVRIN_PRESET>", true },
        { "<NuvelGenerationState presetName=\"Old\" keyRoot=\"C\"/>", true },
        { "not xml at all", false },
        { "<TOVRIN_PRESET name=\"A\"/>", false },
    };

    int i = 0;

    for (const auto& c : cases)
    {
        // Each case writes its own file (p0.xml, p1.xml, and so on), so a refused case cannot see
        // an earlier case's write.
        const auto file = presetsFolder().getChildFile ("p" + juce::String (i++) + ".xml");
        file.replaceWithText (c.text);
        editor->getPresetToolbar().setCurrentPresetFile (file);
        // The status message quotes this name, "P", rather than anything in the file.
        editor->getPresetToolbar().setCurrentPresetName ("P");
        editor->setDefaultSound (true);

        // The name is read back from the file itself, so a non-empty result means the write
        // happened.
        const auto written = MainComponent::getPresetDefaultSoundName (file);
        EXPECT_EQ (written.isNotEmpty(), c.accepted) << c.text;

        if (c.accepted)
            EXPECT_TRUE (editor->getStatusText().startsWith ("Default sound saved for \"P\"")) << editor->getStatusText();
        else
            EXPECT_EQ (editor->getStatusText(), "Could not save the default sound - unexpected preset file format.");
    }
}

TEST_F (PresetsFixture, SaveDefaultMidiNeedsAPhraseAndAPreset)
{
    // No phrase is loaded yet, so the save stops at its first check.
    editor->saveDefaultMidi();
    EXPECT_EQ (editor->getStatusText(), "Generate or load a MIDI phrase first.");
}

TEST_F (PresetsFixture, ThePresetWindowOpensFromTheToolbarIsReusedAndLoadsAChosenPreset)
{
    const auto file = presetsFolder().getChildFile ("Me/Pack/Chosen.xml");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<TOVRIN_PRESET name=\"Chosen\"><NuvelGenerationState keyRoot=\"E\" scaleMode=\"Minor\" style=\"from preset\"/></TOVRIN_PRESET>");

    auto& toolbar = editor->getPresetToolbar();
    // Button 2 opens the preset window; the test waits until it exists and is visible.
    toolbar.getButton (2).triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getBrowserWindow() != nullptr && toolbar.getBrowserWindow()->isVisible(); }, 10000));
    auto* window = toolbar.getBrowserWindow();
    auto* browser = toolbar.getBrowser();
    ASSERT_NE (browser, nullptr);

    // The first opening scans the library (the shipped presets and this one); the preset is listed then.
    const auto chosenRow = [browser]
    {
        const auto& rows = browser->getResults();

        for (int i = 0; i < rows.size(); ++i)
            if (rows.getReference (i).name == "Chosen")
                return i;

        return -1;
    };
    // Selecting is only reliable once the row is listed and both the scan and the query have
    // finished.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return chosenRow() >= 0 && ! browser->isScanBusy() && ! browser->isQueryBusy(); }, 30000));

    window->setVisible (false);
    // Opening again after hiding reuses the same window object and shows it.
    toolbar.openPresetBrowser();
    EXPECT_EQ (toolbar.getBrowserWindow(), window);
    EXPECT_TRUE (window->isVisible());

    // Selecting a row loads that preset, which the test sees as the toolbar's current name and the
    // controls' state.
    browser->getResultList().selectRow (chosenRow());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getCurrentPresetName() == "Chosen"; }, 30000));
    EXPECT_EQ (editor->createGenerationState().getProperty ("style").toString(), "from preset");
    EXPECT_EQ (editor->createGenerationState().getProperty ("keyRoot").toString(), "E");
}

TEST_F (PresetsFixture, TheToolbarSaveIsListedByARescan)
{
    auto& toolbar = editor->getPresetToolbar();
    toolbar.openPresetBrowser();
    auto* browser = toolbar.getBrowser();
    // Waits for the first scan to finish, so the later wait can only be met by the rescan after
    // saving.
    ASSERT_TRUE (nuvel::test::pumpUntil ([browser] { return ! browser->isScanBusy() && ! browser->isQueryBusy(); }, 30000));

    toolbar.showSaveDialog();
    auto* dialog = toolbar.getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Smoke Save");
    // exitModalState with 1 confirms the dialog, which saves under the typed name.
    dialog->exitModalState (1);
    // Passes only once the saved preset is listed and the rescan is no longer busy.
    ASSERT_TRUE (nuvel::test::pumpUntil ([browser]
                                         {
                                             for (const auto& row : browser->getResults())
                                                 if (row.name == "Smoke Save")
                                                     return ! browser->isScanBusy();
                                             return false;
                                         },
                                         30000));
    EXPECT_EQ (toolbar.getCurrentPresetName(), "Smoke Save");
}

TEST_F (PresetsFixture, OnAFirstStartTheToolbarStepsThroughEveryShippedPreset)
{
    // The editor lists the presets while the initial ones are still being written.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 60000));
    auto& toolbar = editor->getPresetToolbar();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return ! toolbar.isListBusy(); }, 30000));

    auto shipped = presetsFolder().findChildFiles (juce::File::findFiles, true, "*.xml");
    ASSERT_EQ (shipped.size(), 120);
    juce::StringArray names;

    for (const auto& file : shipped)
        names.add (tovrin::presets::PresetFiles::presetDisplayName (file));

    // Display names are sorted with the library's own comparison, giving the order the toolbar
    // should step through.
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) { return tovrin::presets::PresetDatabase::compareNames (a, b) < 0; });

    // A first start has no current preset, so the first Next click lands on the first sorted name.
    ASSERT_EQ (toolbar.getCurrentPresetFile(), juce::File());
    auto& next = toolbar.getButton (1);
    // Button 1 is checked by ID to be Next before it is clicked.
    ASSERT_EQ (next.getComponentID(), "presetToolbarNextButton");

    for (int click = 0; click < 10; ++click)
    {
        ASSERT_TRUE (nuvel::test::pumpUntil ([&next] { return next.isEnabled(); }, 30000));
        next.triggerClick();
        // Each click must show the next name in sorted order and leave Next enabled again before
        // the following click.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return toolbar.getCurrentPresetName() == names[click] && next.isEnabled(); }, 30000))
            << "click " << click + 1 << " shows " << toolbar.getCurrentPresetName() << ", not " << names[click] << "; "
            << toolbar.getPresetFiles().size() << " presets listed";
    }

    EXPECT_EQ (toolbar.getPresetFiles().size(), 120);
}

TEST_F (PresetsFixture, AFailedToolbarSaveOfALongNameStaysInTheStatusLineWithTheWholeTextAsTooltip)
{
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 60000));
    auto& toolbar = editor->getPresetToolbar();
    // The saved state comes from this stub, so only the file write can fail.
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    // The bounds of every visible child are recorded before the save so the test can later show
    // nothing moved.
    std::map<juce::Component*, juce::Rectangle<int>> before;

    for (auto* child : editor->getChildren())
        if (child->isVisible())
            before[child] = child->getBounds();

    // A 300-character name, and a plain file where the author's folder must go: the message
    // names the whole path and the reason.
    ASSERT_TRUE (presetsFolder().getChildFile ("Me").replaceWithText ("not a folder"));
    // "Long" repeated 75 times gives a 300-character name. savePreset accepts the request, and the
    // failure appears in the status line later.
    ASSERT_TRUE (toolbar.savePreset ({ juce::String::repeatedString ("Long", 75), "Me", "", "", "Pack", "", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getStatusText().startsWith ("Could not write the preset file "); }, 30000))
        << editor->getStatusText();
    const auto message = editor->getStatusText();
    // The message holds the whole path plus the reason, so it is longer than the name alone.
    ASSERT_GT (message.length(), 300);

    juce::Label* status = nullptr;

    // The status label is found by its text rather than by ID.
    for (auto* child : editor->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == message)
            status = label;

    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getTooltip(), message);

    // Each line the fitting label shows must fit inside the label's width once its border is taken
    // off.
    for (const auto& line : dynamic_cast<const tovrin::ui::FittingLabel&> (*status).getShownLines())
        EXPECT_LE (status->getFont().getStringWidthFloat (line), (float) status->getBorderSize().subtractedFrom (status->getLocalBounds()).getWidth()) << line;

    // The status line keeps its place inside the editor, and so does everything else.
    EXPECT_TRUE (editor->getLocalBounds().contains (status->getBounds()));

    for (const auto& [child, bounds] : before)
        EXPECT_EQ (child->getBounds(), bounds) << child->getComponentID() << " " << child->getName() << " moved";
}

TEST_F (PresetsFixture, EveryShippedPresetPutsItsOwnValuesOnTheKnobs)
{
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 60000));
    // Only the presets under Tovrin/Initial are checked here, and there must be exactly 120 of
    // them.
    const auto shipped = presetsFolder().getChildFile ("Tovrin/Initial").findChildFiles (juce::File::findFiles, true, "*.xml");
    ASSERT_EQ (shipped.size(), 120);

    auto& toolbar = editor->getPresetToolbar();
    const char* const knobs[] { "spicy", "space", "complexity", "density" };

    for (const auto& file : shipped)
    {
        SCOPED_TRACE (file.getFileName());
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        const auto* state = xml->getChildByName ("NuvelGenerationState");
        ASSERT_NE (state, nullptr);

        // Every knob is moved off the preset's value first, so only the load can put it back.
        for (const auto* knob : knobs)
            dynamic_cast<juce::Slider&> (*editor->findChildWithID (juce::String (knob) + "Knob"))
                .setValue (state->getIntAttribute (knob) == 7 ? 8.0 : 7.0, juce::dontSendNotification);

        toolbar.loadPresetFile (file);
        // The load counts as done only when both the file and the name match the preset's own
        // attribute.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&]
                                             { return toolbar.getCurrentPresetFile() == file && toolbar.getCurrentPresetName() == xml->getStringAttribute ("name"); },
                                             30000));

        for (const auto* knob : knobs)
        {
            const auto& slider = dynamic_cast<juce::Slider&> (*editor->findChildWithID (juce::String (knob) + "Knob"));
            EXPECT_EQ (slider.getValue(), (double) state->getIntAttribute (knob)) << knob;
            // The attribute text must be exactly the integer's text, so a value such as "7.5" or "
            // 7" in a shipped file fails here.
            EXPECT_EQ (state->getStringAttribute (knob), juce::String (state->getIntAttribute (knob))) << knob;
        }
    }
}

TEST_F (PresetsFixture, TheToolbarsPresetIsKeptAcrossARestartAndItsActionsWorkOnIt)
{
    const auto file = presetsFolder().getChildFile ("Drift Arp.xml");
    // The preset sets spicy to 3 and names a default sound, so the test can later tell a reapplied
    // preset from controls left alone.
    ASSERT_TRUE (file.replaceWithText (R"(<TOVRIN_PRESET name="Drift Arp"><NuvelGenerationState keyRoot="D" spicy="3" )"
                                       R"(defaultSoundPath="a_tone.wav"/></TOVRIN_PRESET>)"));
    editor->getPresetToolbar().loadPresetFile (file);
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return editor->getPresetToolbar().getCurrentPresetName() == "Drift Arp"; }, 30000));

    // After loading it the user turns a knob and opens a phrase.
    auto knob = [this] { return dynamic_cast<juce::Slider*> (editor->findChildWithID ("spicyKnob")); };
    // sendNotificationSync runs the knob's change handler at once, as a user's turn would.
    knob()->setValue (5.0, juce::sendNotificationSync);
    MidiResult phrase;
    // A phrase of one note, number 64, which is checked after the restart.
    phrase.notes.add ({ 64, 0.0, 2.0, 100 });
    const auto midi = phrase.exportToFile ({}, home().getChildFile ("phrase.mid"));
    ASSERT_TRUE (editor->loadMidiFile (midi));

    restart();

    auto& toolbar = editor->getPresetToolbar();
    // The restarted editor finds the preset again from the stored lastPresetFilePath.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getCurrentPresetName() == "Drift Arp"; }, 30000));
    EXPECT_EQ (toolbar.getCurrentPresetFile(), file);
    EXPECT_EQ (restartedProcessor->copyState()["lastPresetFilePath"].toString(), file.getFullPathName());

    // The controls and the phrase stay as they were left; the preset is not applied again.
    EXPECT_EQ (knob()->getValue(), 5.0);
    ASSERT_EQ (editor->getCurrentResult().notes.size(), 1);
    EXPECT_EQ (editor->getCurrentResult().notes[0].note, 64);

    // What acts on the current preset acts on this one.
    auto* defaultSound = dynamic_cast<juce::Button*> (editor->findChildWithID ("setDefaultSoundButton"));
    ASSERT_NE (defaultSound, nullptr);
    // The toggle is on because the restored preset names a default sound.
    EXPECT_TRUE (defaultSound->getToggleState()) << "the preset's default sound is known";
    ASSERT_TRUE (nuvel::test::pumpUntil ([defaultSound] { return defaultSound->isEnabled(); }, 30000));

    editor->saveDefaultMidi();
    EXPECT_EQ (editor->getStatusText(), "Default MIDI saved for \"Drift Arp\".");
    // Saving default MIDI for the restored preset writes the .mid beside its file.
    EXPECT_TRUE (MainComponent::defaultMidiBeside (file).existsAsFile());

    toolbar.showSaveDialog();
    auto* dialog = toolbar.getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor ("name")->getText(), "Drift Arp");
    // The dialog opened with the current preset's name; exitModalState with 0 closes it without
    // saving.
    dialog->exitModalState (0);
}
