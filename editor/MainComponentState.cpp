// Everything the editor must find again after it is closed and reopened or the host reloads
// a project lives in the processor's "NUVEL_UI" tree. The editor only ever changes a copy of
// that tree and hands the copy back.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "presets/PresetFiles.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/ControlValue.h"
#include "ui/IconPainters.h"
#include "ui/LinearSliderTheme.h"

#include <iostream>
#include <limits>

namespace
{
const char* const defaultStyleText = "lead melody for uplifting house. 128 BPM, A minor, syncopated rhythm, stuttering phrasing, "
                                     "memorable hook, medium complexity, suitable for a supersaw lead.";

// A project's numbers are outside input: a missing key, NaN or an infinity gives the key's
// default, anything else is clamped.
int readClampedInt (const juce::ValueTree& t, const char* key, int fallback, int lo, int hi)
{
    return ControlValue::clampedInt (t.getProperty (key, fallback), lo, hi, fallback);
}

double readFiniteDouble (const juce::ValueTree& t, const char* key, double fallback)
{
    return ControlValue::readFinite (t.getProperty (key, fallback)).value_or (fallback);
}

// The lightest tones the painted backdrop shows behind each group of labels, at any size the
// editor can take: the header's glow behind the title, the plain upper backdrop behind the
// musical frame's labels, and the stage's warm floor behind the knob labels and the bottom line.
const juce::Colour headerBackdropTone { 0xff1e3a4c };
const juce::Colour upperBackdropTone { 0xff151b25 };
const juce::Colour stageBackdropTone { 0xff5e3447 };

// A finite double beyond a float's range (1e300) has no float to become, and a float beyond an
// int's none to become either: both conversions are undefined, so numbers on their way to one
// are clamped while they are still doubles.
float readClampedFloat (const juce::ValueTree& t, const char* key, double fallback, double lo, double hi)
{
    return (float) ControlValue::clamped (t.getProperty (key, fallback), lo, hi, fallback);
}

constexpr double largestFloat = std::numeric_limits<float>::max();

/** The piano roll's view where a state has none. */
constexpr double defaultRowHeightScale = 1.45;
constexpr double defaultHorizontalZoom = 1.0;

/** Taller than any screen; the layout brings the piano roll within the window in any case. */
constexpr double tallestMidiPreview = 100000.0;
} // namespace

void MainComponent::bindStateWriteBack()
{
    // A host may save its project at any moment while the editor is open, so every musical
    // control writes the tree as soon as it changes, not only on the next Generate.
    for (auto* knob : { &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob })
        knob->onValueChange = [this] { saveState(); };

    bassToggle.onClick = [this] { saveState(); };
    styleBox.onTextChange = [this] {
        // The user's own words take the place of instructions that were held back.
        heldBackInstructions = {};
        styleBox.setPlaceholderText ({});
        saveState();
    };
}

juce::String MainComponent::showStoredInstructions (const juce::String& text)
{
    heldBackInstructions = {};
    styleBox.setPlaceholderText ({});

    if (const auto length = text.length(); length > tovrin::ui::TovrinMemoEditor::maximumLength)
    {
        heldBackInstructions = text;
        styleBox.setText ({}, false);
        styleBox.setPlaceholderText ("Too long to show, kept unchanged. Typing replaces it.");
        return "The stored AI instructions hold " + tovrin::ui::TovrinMemoEditor::describeOverLimit (length)
               + ": they are kept unchanged in the state and presets, but not shown or used. Typing in the field replaces them.";
    }

    styleBox.setText (text, false);
    return {};
}

juce::String MainComponent::getStoredInstructions() const
{
    return heldBackInstructions.isNotEmpty() ? heldBackInstructions : styleBox.getText();
}

void MainComponent::saveState()
{
    if (const auto t = buildSavedState(); t.isValid())
        handBackState (t);
}

juce::ValueTree MainComponent::buildSavedState()
{
    auto t = processor.copyState();

    if (! t.isValid())
        return t;

    t.setProperty ("keyRoot", keyBox.getText(), nullptr);
    t.setProperty ("scaleMode", modeBox.getText(), nullptr);
    t.setProperty ("octave", octaveBox.getText().getIntValue(), nullptr);
    t.setProperty ("bars", barsBox.getText().getIntValue(), nullptr);
    t.setProperty ("bass", bassToggle.getToggleState(), nullptr);
    t.setProperty ("freePrompt", freePromptToggle.getToggleState(), nullptr);
    t.setProperty ("deterministicMode", deterministicMode, nullptr);
    t.setProperty ("spicy", juce::roundToInt (spicyKnob.getValue()), nullptr);
    t.setProperty ("space", juce::roundToInt (spaceKnob.getValue()), nullptr);
    t.setProperty ("complexity", juce::roundToInt (complexityKnob.getValue()), nullptr);
    t.setProperty ("density", juce::roundToInt (densityKnob.getValue()), nullptr);
    t.setProperty ("style", getStoredInstructions(), nullptr);
    t.setProperty ("bpm", bpmSlider.getValue(), nullptr);
    t.setProperty ("autoBpm", autoBpmToggle.getToggleState(), nullptr);
    t.setProperty ("provider", AiProviderSettings::getSelectedProvider(), nullptr);
    t.setProperty ("midiCounter",
                   readClampedInt (t, "midiCounter", 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), nullptr);
    // "previewPreset" with the identity of the sound beside it, which is what a later start
    // goes by; older versions read only the position.
    processor.writePreviewSoundChoice (t);
    const auto presetFile = presetToolbar.getCurrentPresetFile();
    t.setProperty ("lastPresetFilePath", presetFile == juce::File() ? juce::String() : presetFile.getFullPathName(), nullptr);
    t.setProperty ("compactMidiPreview", compactMidiPreview, nullptr);
    t.setProperty ("autoLoadMidi", autoLoadMidi, nullptr);
    t.setProperty ("autoLoadDefaultSound", autoLoadDefaultSound, nullptr);
    t.setProperty ("showHints", showHints, nullptr);
    t.setProperty ("naturalPitchShiftEnabled", naturalPitchShiftEnabled, nullptr);
    t.setProperty ("midiPreviewRowHeightScale", (double) midiPreview.getRowHeightScale(), nullptr);
    t.setProperty ("midiPreviewHorizontalZoom", (double) midiPreview.getHorizontalZoom(), nullptr);
    t.setProperty ("midiPreviewHeight", (double) midiPreviewHeight, nullptr);
    t.setProperty ("midiFilePath", midiFilePath, nullptr);
    t.setProperty ("midiPreviewResult", getStoredPhrase(), nullptr);
    return t;
}

const juce::String& MainComponent::getStoredPhrase()
{
    if (storedPhraseOutdated)
    {
        storedPhrase = PhraseState::toStoredForm (currentResult);
        storedPhraseOutdated = false;
    }

    return storedPhrase;
}

bool MainComponent::handBackState (const juce::ValueTree& tree)
{
    return processor.replaceStateUnlessLoadedSince (tree, shownStateLoadCount, isUserEdit (processor.copyState(), tree));
}

bool MainComponent::isUserEdit (const juce::ValueTree& current, const juce::ValueTree& replacement) const
{
    // The phrase's text is shared between the trees while it is unchanged, and text compares
    // equal at once when it is shared: this costs the same whatever the phrase's length.
    const auto same = [] (const juce::var* a, const juce::var* b) {
        return a == nullptr || b == nullptr ? a == b : *a == *b;
    };

    const auto chosenSound = tovrin::audio::PreviewSoundIdentity::readFrom (current);

    const auto changes = [&] (const juce::Identifier& key) {
        const auto* now = current.getPropertyPointer (key);
        const auto* next = replacement.getPropertyPointer (key);

        if (same (now, next))
            return false;

        // A state without the chosen sound's identity (an older one, or one shown before the
        // list was in) gets it once the list names the sound its position chose: no edit. A
        // sound the user chooses moves the position too.
        if (now == nullptr && (key == tovrin::audio::PreviewSoundIdentity::folderKey || key == tovrin::audio::PreviewSoundIdentity::pathKey))
            return false;

        // The same sound at another position: sounds were added or removed before it.
        if (key == juce::Identifier ("previewPreset") && ! chosenSound.isEmpty() && chosenSound == tovrin::audio::PreviewSoundIdentity::readFrom (replacement))
            return false;

        // Untouched since it was read, and written as the editor showed it: no edit.
        return ! (stateAsRead.isValid() && same (now, stateAsRead.getPropertyPointer (key))
                  && same (next, stateAsShown.getPropertyPointer (key)));
    };

    for (int i = 0; i < replacement.getNumProperties(); ++i)
        if (changes (replacement.getPropertyName (i)))
            return true;

    for (int i = 0; i < current.getNumProperties(); ++i)
        if (! replacement.hasProperty (current.getPropertyName (i)) && changes (current.getPropertyName (i)))
            return true;

    if (current.getNumChildren() != replacement.getNumChildren())
        return true;

    for (int i = 0; i < current.getNumChildren(); ++i)
        if (! current.getChild (i).isEquivalentTo (replacement.getChild (i)))
            return true;

    return false;
}

void MainComponent::restoreState()
{
    // Showing a state writes parts of it back (the knobs, the boxes' default choices); the
    // host set that state or saved it itself, so none of this is a change to tell it of.
    const NuvelAudioProcessor::StateRestoreScope restoring (processor);

    // Read before the tree: a state loaded in between is newer than what this editor shows,
    // so its writes are refused until it has shown that one too.
    shownStateLoadCount = processor.getStateLoadCount();
    const auto t = processor.copyState();
    const auto storedInTree = t.getProperty ("midiPreviewResult").toString();
    bool phraseRead = false, phraseFullyRead = false;
    juce::StringArray notices;

    if (t.isValid())
    {
        midiFilePath = t.getProperty ("midiFilePath").toString();

        // A project's blob is outside input: the phrase comes back with its numbers clamped.
        PhraseState::LeftOut leftOut;
        phraseRead = PhraseState::fromStoredForm (storedInTree, currentResult, leftOut);
        notices.add (leftOut.describe (currentResult.notes.size()));
        phraseFullyRead = phraseRead && leftOut.describe (0).isEmpty();

        keyBox.setText (t.getProperty ("keyRoot").toString(), juce::dontSendNotification);
        modeBox.setText (t.getProperty ("scaleMode").toString(), juce::dontSendNotification);
        lastParameters.keyRoot = keyBox.getText();
        lastParameters.scaleMode = modeBox.getText();

        resetTransformBaseline();

        octaveBox.setText (t.hasProperty ("octave") ? ControlValue::forNumberBox (octaveBox, t.getProperty ("octave"), {}) : juce::String(),
                           juce::dontSendNotification);

        if (! currentResult.notes.isEmpty())
        {
            const int bars = PhraseState::barsForNotes (currentResult.notes);
            lastParameters.bars = bars;
            barsBox.setText (juce::String (bars), juce::dontSendNotification);
        }
        else if (t.hasProperty ("bars"))
        {
            barsBox.setText (juce::String (PhraseState::clampBars (readClampedInt (t, "bars", 4, 1, PhraseState::maximumBars))),
                             juce::dontSendNotification);
        }
        else
        {
            barsBox.setText ({}, juce::dontSendNotification);
        }

        bassToggle.setToggleState ((bool) t.getProperty ("bass", false), juce::dontSendNotification);
        freePromptToggle.setToggleState ((bool) t.getProperty ("freePrompt", false), juce::dontSendNotification);
        deterministicMode = (bool) t.getProperty ("deterministicMode", true);
        deterministicToggle.setToggleState (deterministicMode, juce::dontSendNotification);

        spicyKnob.setValue (readClampedInt (t, "spicy", 0, -10, 10), juce::sendNotificationAsync);
        spaceKnob.setValue (readClampedInt (t, "space", 0, -10, 10), juce::sendNotificationAsync);
        complexityKnob.setValue (readClampedInt (t, "complexity", 0, -10, 10), juce::sendNotificationAsync);
        densityKnob.setValue (readClampedInt (t, "density", 0, -10, 10), juce::sendNotificationAsync);

        notices.add (showStoredInstructions (t.getProperty ("style").toString()));
        bpmSlider.setValue (readFiniteDouble (t, "bpm", 120.0), juce::dontSendNotification);
        autoBpmToggle.setToggleState ((bool) t.getProperty ("autoBpm", false), juce::dontSendNotification);

        onlyPromptMode = freePromptToggle.getToggleState();

        // The sound is found again by what it is; only a state that does not say (one an older
        // version saved) is taken by its position.
        processor.selectChosenPreviewSound (tovrin::audio::PreviewSoundIdentity::readFrom (t), readClampedInt (t, "previewPreset", 0, 0, 1 << 20));
        syncSoundSelection();

        restorePresetIdentity (t.getProperty ("lastPresetFilePath").toString());
    }

    if (keyBox.getText().isEmpty())
        keyBox.setSelectedId (1, juce::sendNotificationAsync);
    if (modeBox.getText().isEmpty())
        modeBox.setSelectedId (1, juce::sendNotificationAsync);
    if (octaveBox.getText().isEmpty())
        octaveBox.setSelectedId (3, juce::sendNotificationAsync);
    if (barsBox.getText().isEmpty())
        barsBox.setSelectedId (3, juce::sendNotificationAsync);

    if (styleBox.getText().isEmpty() && heldBackInstructions.isEmpty())
        styleBox.setText (defaultStyleText, juce::sendNotification);

    const auto o = processor.copyState();
    themeTextColour = (bool) o.getProperty ("themeTextColour", true);
    animatedBackground = (bool) o.getProperty ("animatedBackground", true);
    guiRefreshRateHz = readClampedInt (o, "guiRefreshRateHz", 20, 1, 30);
    compactMidiPreview = (bool) o.getProperty ("compactMidiPreview", true);
    autoLoadMidi = (bool) o.getProperty ("autoLoadMidi", true);
    autoLoadDefaultSound = (bool) o.getProperty ("autoLoadDefaultSound", true);
    showHints = (bool) o.getProperty ("showHints", true);
    aiModelListNativeMode = (bool) o.getProperty ("aiModelListNativeMode", true);
    aiSelfCheckRounds = readClampedInt (o, "aiSelfCheckRounds", 0, 0, 5);
    autoAccuracyCheckEnabled = (bool) o.getProperty ("autoAccuracyCheckEnabled", false);
    naturalPitchShiftEnabled = (bool) o.getProperty ("naturalPitchShiftEnabled", false);
    processor.setNaturalPitchShiftEnabled (naturalPitchShiftEnabled);
    sustainLongNotesEnabled = (bool) o.getProperty ("sustainLongNotesEnabled", true);
    processor.setSustainLongNotesEnabled (sustainLongNotesEnabled);
    processor.soundVariety = readClampedInt (o, "soundVariety", 10, 0, 100);

    midiPreview.setRowHeightScale (readClampedFloat (o, "midiPreviewRowHeightScale", defaultRowHeightScale, -largestFloat, largestFloat));
    midiPreview.setHorizontalZoom (readClampedFloat (o, "midiPreviewHorizontalZoom", defaultHorizontalZoom, -largestFloat, largestFloat));
    midiPreview.setDragFormatWav ((bool) o.getProperty ("midiPreviewDragFormatWav", false));
    midiPreview.onDragFormatChanged = [this] (bool) {
        auto tree = processor.copyState();
        tree.setProperty ("midiPreviewDragFormatWav", midiPreview.isDragFormatWav(), nullptr);
        handBackState (tree);
    };

    // The layout truncates the height to an integer.
    midiPreviewHeight = readClampedFloat (o, "midiPreviewHeight", 360.0, 0.0, tallestMidiPreview);

    midiPreview.onViewChanged = [this] {
        auto tree = processor.copyState();

        // The piano roll settles after every view change, also one the restore made: the view the
        // tree already describes (read as the restore reads it) is no change to write back.
        const auto holds = [&tree] (const char* key, double restoreDefault, float value) {
            return juce::approximatelyEqual (readClampedFloat (tree, key, restoreDefault, -largestFloat, largestFloat), value);
        };

        if (holds ("midiPreviewRowHeightScale", defaultRowHeightScale, midiPreview.getRowHeightScale())
            && holds ("midiPreviewHorizontalZoom", defaultHorizontalZoom, midiPreview.getHorizontalZoom()))
            return;

        tree.setProperty ("midiPreviewRowHeightScale", (double) midiPreview.getRowHeightScale(), nullptr);
        tree.setProperty ("midiPreviewHorizontalZoom", (double) midiPreview.getHorizontalZoom(), nullptr);
        handBackState (tree);
    };

    applyTheme (readClampedInt (o, "themeIndex", 0, -1, 1 << 20));

    if (! currentResult.notes.isEmpty())
    {
        updatePreviewNoteRange();
        updateMidiPreview();
        lastParameters.bars = barsBox.getText().getIntValue();
        processor.setPreviewBpm (getPreviewTempo());
        processor.setPreviewResult (currentResult, false);
    }

    updateControlEnablement();

    // The tree's own form of the phrase (also an earlier version's) stays until the phrase
    // changes: it reads back as the phrase shown. One read only in part is written as shown.
    storedPhraseOutdated = ! phraseFullyRead;

    if (phraseFullyRead)
        storedPhrase = storedInTree;

    stateAsRead = t;
    stateAsShown = buildSavedState();

    // Said once the restore is done: the status line is written again right after it. What
    // was left out of a project's phrase also goes where the start's other problems go (a
    // host's log): the status line does not keep it for long.
    notices.removeEmptyStrings();

    for (const auto& notice : notices)
        std::cerr << "Nuvel: " << notice.toStdString() << std::endl;

    if (! notices.isEmpty())
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MainComponent> (this), text = notices.joinIntoString (" ")] {
            if (editor != nullptr)
                editor->showRefusal (text);
        });
}

void MainComponent::restorePresetIdentity (const juce::String& presetPath)
{
    // The path comes from a project file: only an absolute path to an existing file is taken.
    const auto file = juce::File::isAbsolutePath (presetPath) ? juce::File (presetPath) : juce::File();
    const auto loaded = file.existsAsFile() ? tovrin::presets::PresetFiles::readPresetFile (file) : tovrin::presets::PresetFiles::Loaded {};

    defaultSoundPath.clear();

    if (! loaded.state.isValid())
    {
        presetToolbar.setCurrentPresetFile ({});
        presetToolbar.setCurrentPresetName ({});
        return;
    }

    // Only the identity and what the preset itself keeps (its default sound): the values the
    // state holds are newer than the preset's, and its default MIDI and sound were taken, or
    // replaced by the user, when it was loaded.
    presetToolbar.setCurrentPresetFile (file);
    presetToolbar.setCurrentPresetName (loaded.name);
    defaultSoundPath = loaded.state.getProperty ("defaultSoundPath").toString();

    if (auto* browser = presetToolbar.getBrowser())
        browser->selectByPath (file.getFullPathName(), loaded.name);
}

void MainComponent::showLoadedState()
{
    if (processor.getStateLoadCount() == shownStateLoadCount)
        return;

    // A request still running was asked for under the state just replaced; the processor
    // drops its answer, so nothing is waited for any more.
    if (requestInFlight.load())
    {
        stopWaitingForRequest();
        updateCommunicationOverlay();
    }

    // What a new editor starts without; the rest comes from the loaded tree.
    currentResult = MidiResult();
    midiFilePath.clear();
    clearAccuracyDetails();

    restoreState();

    // Without a phrase the restore leaves the piano roll and the preview alone; the old phrase
    // must not stay on show or keep playing.
    if (currentResult.notes.isEmpty())
    {
        updateMidiPreview();
        processor.setPreviewResult (currentResult, false);
    }

    startTimerHz (guiRefreshRateHz);
    resized();
    refreshStatusLine();
    updateTransportButtons();
    repaint();
}

void MainComponent::applySettings (const SettingsDialog::SettingsData& data)
{
    const bool providerSaved = AiProviderSettings::setSelectedProvider (data.provider);

    // A folder that cannot be used keeps the previous one; the other settings still apply.
    const auto folderText = data.dataDirectory.trim();
    const bool toDefault = folderText.isEmpty() || folderText == "(default)";
    bool folderOk = toDefault || juce::File::isAbsolutePath (folderText);
    auto& paths = ProductPaths::getInstance();
    const auto chosen = toDefault || ! folderOk ? juce::File() : juce::File (folderText);

    // Storing the folder also hands it to every other instance, so a Save that keeps the folder
    // the window showed must store nothing: it would undo a move or a Reset that another
    // instance made while the window was open.
    if (folderOk && chosen != dataFolderShownInSettings && chosen != paths.getDataDirectoryOverride())
    {
        const auto previousFolder = paths.getDataDirectory();
        folderOk = paths.setDataDirectoryOverride (chosen);

        if (folderOk)
            dataFolderShownInSettings = chosen;

        if (folderOk && paths.getDataDirectory() != previousFolder)
            SettingsStore::getInstance().followMovedDataFolder (paths.getDataDirectory());
    }

    const juce::String folderProblem (folderOk ? "" : "Could not use that folder - check it's writable, and try again.");

    if (! folderOk)
        showValidationMessage (folderProblem, false, false);

    const auto libraryFolder = midiFolder.getParentDirectory();
    setLibraryLocation();

    // The library of another folder (this Save's move, or one another instance made) knows
    // none of the sounds yet, not even those in the documents folder that every data folder
    // shares: the Sounds list would stay empty until the user pressed Rescan. The sound that
    // plays stays chosen in it.
    if (midiFolder.getParentDirectory() != libraryFolder)
    {
        pendingSoundSelectionPath = processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex());
        soundBrowser.rescan();
    }

    themeTextColour = data.themeTextColour;
    animatedBackground = data.animatedBackground;
    compactMidiPreview = data.compactMidiPreview;
    autoLoadMidi = data.autoLoadMidi;
    autoLoadDefaultSound = data.autoLoadDefaultSound;
    showHints = data.showHints;
    aiModelListNativeMode = data.aiModelListNativeMode;
    autoAccuracyCheckEnabled = data.autoAccuracyCheckEnabled;
    guiRefreshRateHz = juce::jlimit (1, 30, (int) data.guiRefreshRateHz);
    aiSelfCheckRounds = juce::jlimit (0, 5, (int) data.aiSelfCheckRounds);
    naturalPitchShiftEnabled = data.naturalPitchShiftEnabled;
    processor.setNaturalPitchShiftEnabled (naturalPitchShiftEnabled);
    sustainLongNotesEnabled = data.sustainLongNotesEnabled;
    processor.setSustainLongNotesEnabled (sustainLongNotesEnabled);
    processor.soundVariety = juce::jlimit (0, 100, (int) data.soundVariety);

    startTimerHz (guiRefreshRateHz);

    applyTheme (data.themeIndex);

    // Most of these keys have no writer besides the settings, so saveState never puts stale
    // values over them.
    auto t = processor.copyState();
    if (t.isValid())
    {
        t.setProperty ("animatedBackground", animatedBackground, nullptr);
        t.setProperty ("guiRefreshRateHz", guiRefreshRateHz, nullptr);
        t.setProperty ("compactMidiPreview", compactMidiPreview, nullptr);
        t.setProperty ("autoLoadMidi", autoLoadMidi, nullptr);
        t.setProperty ("autoLoadDefaultSound", autoLoadDefaultSound, nullptr);
        t.setProperty ("showHints", showHints, nullptr);
        t.setProperty ("aiModelListNativeMode", aiModelListNativeMode, nullptr);
        t.setProperty ("aiSelfCheckRounds", aiSelfCheckRounds, nullptr);
        t.setProperty ("autoAccuracyCheckEnabled", autoAccuracyCheckEnabled, nullptr);
        t.setProperty ("naturalPitchShiftEnabled", naturalPitchShiftEnabled, nullptr);
        t.setProperty ("sustainLongNotesEnabled", sustainLongNotesEnabled, nullptr);
        t.setProperty ("soundVariety", processor.soundVariety, nullptr);
        t.setProperty ("provider", AiProviderSettings::getSelectedProvider(), nullptr);
        handBackState (t);
    }

    updateControlEnablement();
    saveState();
    refreshStatusLine();

    // Save closes the window as if all went well; a provider setting that could not be written
    // (with the token limit and the models changed before it) is said here, once.
    if (! providerSaved)
        showRefusal (folderOk ? SettingsDialog::describeUnsavedSettings() : folderProblem + "\n" + SettingsDialog::describeUnsavedSettings());
}

void MainComponent::applyTheme (int newThemeIndex)
{
    const auto themes = tovrin::ui::getThemeList();
    themeIndex = juce::jlimit (0, juce::jmax (0, themes.size() - 1), newThemeIndex);
    const auto theme = tovrin::ui::ColourContrast::readableTheme (themes.isEmpty() ? tovrin::ui::ColourTheme() : themes.getReference (themeIndex));

    hostLookAndFeel->windowColour = theme.windowBackground;
    hostLookAndFeel->panelColour = theme.panelBackground;
    hostLookAndFeel->panelHighlightColour = theme.panelBackground.brighter (0.06f);
    hostLookAndFeel->textColour = theme.bodyText;
    hostLookAndFeel->secondaryTextColour = theme.labelText;
    hostLookAndFeel->accentColour = theme.secondaryAccent;
    setColour (juce::ResizableWindow::backgroundColourId, theme.windowBackground);

    // The controls stand on the backdrop, not on a panel: a switch's track and on fill, a box's
    // outline and a slider's track must show against the lightest tones behind them there.
    namespace cc = tovrin::ui::ColourContrast;
    const auto boxOutlineOn = [&theme] (juce::Colour backdrop) { return cc::fieldOutlineOn (backdrop, theme.controlBackground, theme.controlOutline); };
    for (auto* knob : { &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob })
    {
        tovrin::ui::applyThemeToRotary (*knob, theme);
        knob->getRotaryLookAndFeel().accentColour = theme.secondaryAccent;
        knob->getRotaryLookAndFeel().setColour (juce::Slider::textBoxOutlineColourId, boxOutlineOn (stageBackdropTone));
        knob->sendLookAndFeelChange();
        knob->repaint();
    }
    for (auto* pill : { &bassToggle, &freePromptToggle, &autoBpmToggle, &deterministicToggle })
    {
        const auto backdrop = pill == &autoBpmToggle ? stageBackdropTone : upperBackdropTone;
        pill->applyTheme (theme);
        pill->setOnColour (cc::readableOn (backdrop, theme.secondaryAccent, cc::minimumMarkRatio));
        pill->setBackdropColour (backdrop);
    }
    for (auto* box : { &keyBox, &modeBox, &octaveBox, &barsBox })
    {
        box->applyTheme (theme);
        box->setColour (juce::ComboBox::outlineColourId, boxOutlineOn (upperBackdropTone));
    }
    styleBox.applyTheme (theme);
    styleBox.setColour (juce::TextEditor::outlineColourId, boxOutlineOn (upperBackdropTone));
    presetToolbar.applyTheme (theme);

    for (auto* b : { &helpButton, &settingsButton, &aiEnhanceButton, &randomizeButton, &generateButton, &exportButton, &checkResponseButton,
                     &detailsButton, &prevPresetButton, &nextPresetButton, &playButton, &pauseButton, &setDefaultSoundButton, &loopButton,
                     &soundBrowserButton, &octaveUpButton, &octaveDownButton, &saveMidiButton, &loadMidiButton, &saveDefaultMidiButton })
        b->applyTheme (theme);
    defaultSoundToggledColour = theme.focusOutline;
    loopButton.setToggledColour (theme.focusOutline);
    setDefaultSoundButton.setToggledColour (defaultSoundToggledColour);

    namespace icons = tovrin::ui::IconPainters;
    const auto iconColour = theme.controlText;
    const std::pair<tovrin::ui::TovrinIconTextButton*, juce::Image (*) (int, juce::Colour)> buttonIcons[] {
        { &playButton, icons::paintPlay },
        { &pauseButton, icons::paintPause },
        { &setDefaultSoundButton, icons::paintSetDefaultSound },
        { &loopButton, icons::paintLoop },
        { &saveMidiButton, icons::paintSave },
        { &loadMidiButton, icons::paintLoad },
        { &saveDefaultMidiButton, icons::paintSaveDefaultMidi },
    };
    for (const auto& [button, paint] : buttonIcons)
    {
        button->setIcon (paint (20, iconColour));
        button->setIconSize (20.0f);
    }

    soundBrowser.applyTheme (theme);
    if (regenSoundPanel != nullptr)
        regenSoundPanel->applyTheme (theme);

    using Control = tovrin::ui::MidiPreviewComponent::Control;
    midiPreview.applyTheme (theme);
    // The phrase's name and its label sit on the roll's panel and name box, not on the
    // backdrop: where the fixed light colour reads on neither (a light theme), the theme's
    // input colour takes over.
    const auto rollText = themeTextColour ? theme.inputText : juce::Colour (0xffc6d5e8);
    midiPreview.setTextColour (tovrin::ui::ColourContrast::readableOn (
        theme.panelBackground, tovrin::ui::ColourContrast::readableOn (theme.controlBackground, rollText, theme.inputText), theme.inputText));
    midiPreview.setControlIcon (Control::clear, icons::paintClear (20, iconColour), 20.0f);
    midiPreview.setControlIcon (Control::save, icons::paintSave (20, iconColour), 20.0f);
    midiPreview.setControlIcon (Control::load, icons::paintLoad (20, iconColour), 20.0f);
    midiPreview.setControlIcon (Control::transform, icons::paintTransform (20, iconColour), 20.0f);
    midiPreview.setDragFormatIcons (icons::paintMidiFormat (20, iconColour), icons::paintWavFormat (20, iconColour));

    transformPanel.applyTheme (theme);

    tovrin::ui::applyThemeToLinearSlider (bpmSlider, theme, stageBackdropTone);
    tovrin::ui::applyThemeToLinearSlider (creativitySlider, theme, upperBackdropTone);

    if (themeTextColour)
    {
        for (auto* box : { &keyBox, &modeBox, &octaveBox, &barsBox })
        {
            box->setColour (juce::ComboBox::textColourId, theme.inputText);
            box->getComboLookAndFeel().setTextColour (theme.inputText);
            box->repaint();
        }
        styleBox.setColour (juce::TextEditor::textColourId, theme.inputText);
        styleBox.applyColourToAllText (theme.inputText, true);
    }

    // The labels stand on the backdrop, which keeps its own dark tones in every theme. Without
    // the theme's text colours they keep the fixed light palette they were built with; with
    // them, a theme colour that would not stand out from the backdrop behind it (the dark
    // texts of the light themes) gives way to that palette.
    const auto pick = [this] (juce::Colour themed, juce::uint32 fixed, juce::Colour behind) {
        return themeTextColour ? tovrin::ui::ColourContrast::readableOn (behind, themed, juce::Colour (fixed)) : juce::Colour (fixed);
    };
    for (auto* label : { &keyLabel, &scaleLabel, &octaveLabel, &lengthLabel, &aiInstructionsLabel, &bassLabel, &onlyPromptLabel,
                         &deterministicLabel, &creativeLabel })
        label->setColour (juce::Label::textColourId, pick (theme.labelText, 0xffc6d5e8, upperBackdropTone));
    for (auto* label : { &spicyLabel, &spaceLabel, &complexityLabel, &densityLabel, &bpmLabel, &autoBpmLabel, &generatedFilesLabel, &accuracyLabel })
        label->setColour (juce::Label::textColourId, pick (theme.labelText, 0xffc6d5e8, stageBackdropTone));
    titleLabel.setColour (juce::Label::textColourId, pick (theme.titleText, 0xffffffff, headerBackdropTone));
    subtitleLabel.setColour (juce::Label::textColourId, pick (theme.labelText, 0xffd0deef, headerBackdropTone));
    statusLabel.setColour (juce::Label::textColourId, pick (theme.labelText, 0xffaab4c0, stageBackdropTone));

    auto t = processor.copyState();
    if (t.isValid())
    {
        t.setProperty ("themeIndex", themeIndex, nullptr);
        t.setProperty ("themeTextColour", themeTextColour, nullptr);
        handBackState (t);
    }
    repaint();
}
