// The transform workflow (apply, revert, the base phrase and the info text of the "Transform
// MIDI" window) and the two side windows it shares this file with: "Transform MIDI" and "Regen
// sound". Message thread only.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/PhraseState.h"
#include "editor/TransformDialogContentComponent.h"
#include "engine/midi/MidiTransform.h"
#include "engine/midi/PromptBuilder.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "engine/system/AsciiText.h"

namespace
{
// Shown in the info text in place of the parameter block when the result came from a loaded file
// that carries no parameter text.
const char* const noParametersText = "This MIDI file contains no Nuvel generation parameters.";
// Used for both the status line and the validation message when setScaleFromInfo cannot find both
// a known key and a known scale.
const char* const noUsableKeyText = "The MIDI info text has no usable Key and Scale to take over.";

/** The list's own spelling of a name matched ignoring case; empty when it is not in the list. */
juce::String findIgnoringCase (const juce::StringArray& names, const juce::String& name)
{
    // A negative index means the name is absent. Otherwise the list's own entry is returned, so
    // later comparisons with list entries match exactly.
    const int index = AsciiText::indexOfIgnoreCase (names, name);
    return index >= 0 ? names[index] : juce::String();
}

// Text for the transform summary. Any value other than 1 to 3, including 0, reads "Off".
juce::String bassModeName (int mode)
{
    switch (mode)
    {
        case 1: return "Root";
        case 2: return "Pattern";
        case 3: return "Walking";
        default: return "Off";
    }
}

// 2 and any unlisted value read "Pitch + Velocity". That is the value buildTransformSummary treats
// as unchanged and never prints.
juce::String moodAffectsName (int value)
{
    switch (value)
    {
        case 0: return "Velocity only";
        case 1: return "Pitch only";
        default: return "Pitch + Velocity";
    }
}

// 1 and any unlisted value read "Existing notes only". That is the value buildTransformSummary
// treats as unchanged and skips.
juce::String newNotesName (int value)
{
    switch (value)
    {
        case 0: return "None";
        case 2: return "Scale";
        default: return "Existing notes only";
    }
}
} // namespace

//==============================================================================
void MainComponent::applyTransform()
{
    // Without a base phrase there is nothing to transform from, and the current result is left as
    // it is.
    if (baseResult.notes.isEmpty())
        return;

    // The panel gives mood and brightness as percentages; they are scaled to fractions here, so 50
    // becomes 0.5. The other settings pass through unchanged.
    const auto s = transformPanel.getSettings();

    MidiTransformSettings settings;
    settings.mood = s.mood / 100.0;
    settings.brightness = s.brightness / 100.0;
    settings.complexity = s.complexity;
    settings.bassMode = s.bass;
    settings.moodAffects = s.moodAffects;
    settings.bassOctave = s.bassOctave;
    settings.newNotes = s.newNotes;
    settings.targetRoot = s.keyRoot;
    settings.targetScale = s.scaleMode;
    // The source key is the baseline, not the panel's target. The transform moves notes from the
    // baseline key into the target key.
    settings.currentRoot = baselineKeyRoot;
    settings.currentScale = baselineScaleMode;
    settings.chordAware = s.chordAware;

    // Always from the base phrase: moving a control back undoes its effect, and edits made
    // between transforms (an octave shift) do not pile up.
    currentResult.notes = MidiTransform::apply (baseResult.notes, settings, lastParameters.bars);
    // The length limit is applied before phraseChanged and the preview see the new notes.
    PhraseState::keepWithinLongestPhrase (currentResult.notes);
    phraseChanged();
    // lastTransform and the transformed flag are what buildTransformSummary reads. They must be
    // set before the info text is rebuilt on the next line.
    lastTransform = s;
    transformed = true;
    updateTransformDialogInfo();

    updateMidiPreview();
    processor.setPreviewBpm (getPreviewTempo());
    processor.setPreviewResult (currentResult, true);
    // A slider drag raises one apply per step: the tree is written once the burst has passed.
    pendingStateWrite.request();
    refreshStatusLine();
    updateTransportButtons();
}

void MainComponent::revertTransform()
{
    if (baseResult.notes.isEmpty())
        return;

    // The whole base result is copied back, not only its notes. The panel is reset to the baseline
    // key so it shows no change.
    currentResult = baseResult;
    phraseChanged();
    transformPanel.resetControls (baselineKeyRoot, baselineScaleMode);
    // Clearing the flag makes buildTransformSummary return nothing, so the info text loses its
    // "Modified parameters" block.
    transformed = false;
    updateTransformDialogInfo();

    updateMidiPreview();
    processor.setPreviewBpm (getPreviewTempo());
    processor.setPreviewResult (currentResult, true);
    pendingStateWrite.request();
    refreshStatusLine();
    updateTransportButtons();
}

// Makes the current result the phrase that every later applyTransform starts from, and resets the
// panel to match it.
void MainComponent::resetTransformBaseline()
{
    baseResult = currentResult;
    // The baseline key starts from the generation parameters. detectKey receives these same
    // fields, and its return value tells whether a key was found in the notes.
    baselineKeyRoot = lastParameters.keyRoot;
    baselineScaleMode = lastParameters.scaleMode;

    const bool found = MidiTransform::detectKey (currentResult, baselineKeyRoot, baselineScaleMode);
    // Only a found key is shown as detected. Otherwise the label shows "-".
    detectedKeyRoot = found ? baselineKeyRoot : juce::String();
    detectedScaleMode = found ? baselineScaleMode : juce::String();

    transformPanel.resetControls (baselineKeyRoot, baselineScaleMode);
    transformed = false;
    updateTransformDialogInfo();
}

void MainComponent::updateTransformDialogInfo()
{
    // The dialog content exists only after openTransformWindow has run once, and that call
    // refreshes the info itself.
    if (transformDialogContent == nullptr)
        return;

    transformDialogContent->detectedLabel.setText ("Detected: " + (detectedKeyRoot.isEmpty() ? juce::String ("-")
                                                                                             : detectedKeyRoot + " " + detectedScaleMode),
                                                   juce::dontSendNotification);

    // The info starts from the export parameters. When the result has no parameter text, the
    // prepared text is replaced: an imported file gets the notice, anything else gets nothing.
    auto p = buildExportParameters();

    if (currentResult.parameterText.isEmpty())
        p.preparedText = currentResult.importedFromFile ? juce::String (noParametersText) : juce::String();

    // The summary is empty when nothing is transformed or every setting is at its neutral value.
    p.appendedText = buildTransformSummary();
    transformDialogContent->infoEditor.setText (PromptBuilder::getParameterBlock (p), false);
}

juce::String MainComponent::buildTransformSummary() const
{
    // Each line is printed only when its setting differs from its neutral value. The neutral
    // values are mood 0, brightness 0, complexity 50, bass 0, octave shift 0, mood-affects 2, new
    // notes 1, chord aware on, and key and scale equal to the baseline.
    if (! transformed)
        return {};

    const auto& t = lastTransform;
    juce::String lines;

    if (t.mood != 0.0)
        lines << "  * Mood: " << juce::String (t.mood, 2) << "\n";
    if (t.brightness != 0.0)
        lines << "  * Brightness: " << juce::String (t.brightness, 2) << "\n";
    if (t.complexity != 50)
        lines << "  * Complexity: " << t.complexity << "\n";
    if (t.bass != 0)
        lines << "  * Bass mode: " << bassModeName (t.bass) << "\n";
    if (t.bassOctave != 0)
        lines << "  * Bass octave shift: " << t.bassOctave << "\n";
    if (t.moodAffects != 2)
        lines << "  * Mood affects: " << moodAffectsName (t.moodAffects) << "\n";
    if (t.newNotes != 1)
        lines << "  * New notes: " << newNotesName (t.newNotes) << "\n";
    if (! t.chordAware)
        lines << "  * Chord aware: false\n";
    if (t.keyRoot != baselineKeyRoot)
        lines << "  * Key: " << t.keyRoot << "\n";
    if (t.scaleMode != baselineScaleMode)
        lines << "  * Scale: " << t.scaleMode << "\n";

    // The header is added only when at least one setting changed.
    return lines.isEmpty() ? juce::String() : "- Modified parameters:\n" + lines;
}

void MainComponent::setScaleFromInfo (const juce::String& infoText)
{
    juce::String key, scale;

    // Each line is trimmed and matched against "- Key:" and "- Scale:" ignoring case. A later
    // matching line overwrites an earlier one, so the last of each wins.
    for (auto line : juce::StringArray::fromLines (infoText))
    {
        line = line.trim();

        if (AsciiText::startsWithIgnoreCase (line, "- Key:"))
            key = line.fromFirstOccurrenceOf (":", false, false).trim();
        else if (AsciiText::startsWithIgnoreCase (line, "- Scale:"))
            scale = line.fromFirstOccurrenceOf (":", false, false).trim();
    }

    key = findIgnoringCase (MidiTransform::getKeyNames(), key);
    scale = findIgnoringCase (MidiTransform::getScaleNames(), scale);

    // If either name is missing or unknown, both messages are shown and the baseline and panel
    // stay as they were.
    if (key.isEmpty() || scale.isEmpty())
    {
        statusLabel.setText (noUsableKeyText, juce::dontSendNotification);
        showValidationMessage (noUsableKeyText, false, false);
        return;
    }

    // The baseline and the panel target are set to the same key, so the summary lists no key or
    // scale change. No transform is re-run here; the next apply converts from this baseline.
    baselineKeyRoot = key;
    baselineScaleMode = scale;
    auto s = transformPanel.getSettings();
    s.keyRoot = key;
    s.scaleMode = scale;
    transformPanel.setSettings (s);
    statusLabel.setText ("Transform default scale set to " + key + " " + scale + " (from the MIDI info).", juce::dontSendNotification);
}

//==============================================================================
void MainComponent::openTransformWindow()
{
    // The readable theme colours the dialog content only when that content is first built.
    const auto theme = tovrin::ui::ColourContrast::readableTheme (tovrin::ui::getThemeByIndex (themeIndex));

    if (transformDialogContent == nullptr)
    {
        // The content is built once around the shared transform panel and kept for later openings.
        transformDialogContent = std::make_unique<TransformDialogContentComponent> (transformPanel);
        auto& info = transformDialogContent->infoEditor;
        info.setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
        info.setColour (juce::TextEditor::textColourId, theme.controlText);
        info.setColour (juce::TextEditor::outlineColourId, tovrin::ui::ColourContrast::fieldOutline (theme));
        info.applyColourToAllText (theme.controlText, true);
        transformDialogContent->detectedLabel.setColour (juce::Label::textColourId, theme.labelText);
        transformDialogContent->setScaleButton.applyTheme (theme);
        // Painted in the button's text colour like every other icon, not white on a light button.
        transformDialogContent->setScaleButton.setIcon (TransformDialogContentComponent::paintSetScaleIcon (theme.controlText));
        // The set-scale button hands the info text to setScaleFromInfo.
        transformDialogContent->onSetScaleFromInfo = [this] (const juce::String& text) { setScaleFromInfo (text); };

        demoTargets.registerChildren (transformPanel, {});
        // The overlay at index 4 is stacked over the content at the content's bounds at this
        // moment.
        auto& overlay = demoOverlays[4];
        transformDialogContent->addAndMakeVisible (overlay);
        overlay.setBounds (transformDialogContent->getLocalBounds());
    }

    // The info is refreshed on every opening, not only when the content is first built.
    updateTransformDialogInfo();

    // The window is created once. Every call shows it and brings it to the front.
    if (transformWindow == nullptr)
    {
        tovrin::ui::TovrinDialogWindow::Options options;
        options.title = "Transform MIDI";
        options.backgroundColour = tovrin::ui::ColourContrast::shownPanel (theme);
        options.centreAround = &midiPreview;
        options.resizable = false;
        transformWindow = std::make_unique<tovrin::ui::TovrinDialogWindow> (transformDialogContent.get(), options);
    }

    transformWindow->setVisible (true);
    transformWindow->toFront (true);
}

void MainComponent::openRegenSoundWindow()
{
    const auto path = processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex());
    // Only an absolute path becomes a target; any other path gives an empty file.
    const auto target = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (regenSoundPanel == nullptr)
    {
        regenSoundPanel = std::make_unique<RegenSoundPanel>();
        regenSoundPanel->applyTheme (tovrin::ui::ColourContrast::readableTheme (tovrin::ui::getThemeByIndex (themeIndex)));
        regenSoundPanel->onSoundSaved = [this] (const juce::File& file, bool) { handleRegenSoundSaved (file); };
        // Closing only hides the window, so the next opening reuses the same panel and window.
        regenSoundPanel->onClose = [this] {
            if (regenWindow != nullptr)
                regenWindow->setVisible (false);
        };
        // An earlier unkept result that the preview still plays is not deleted under it.
        regenSoundPanel->isSoundFileInUse = [this] (const juce::File& file) {
            // A sound just saved takes over as soon as the list that holds it is in.
            const auto chosen = regenSoundComing.isNotEmpty() ? regenSoundComing
                                                              : processor.getPreviewSoundPath (processor.getSelectedPreviewSoundIndex());
            return chosen == file.getFullPathName();
        };
    }

    if (regenWindow == nullptr)
    {
        tovrin::ui::TovrinDialogWindow::Options options;
        options.title = "Regen sound";
        options.backgroundColour = tovrin::ui::ColourContrast::shownPanel (tovrin::ui::getThemeByIndex (themeIndex));
        options.centreAround = &soundBrowserButton;
        options.resizable = false;
        regenWindow = std::make_unique<tovrin::ui::TovrinDialogWindow> (regenSoundPanel.get(), options);
    }

    // The panel's selection is refreshed on every opening from the sound the processor has
    // selected.
    regenSoundPanel->setSelectedSound (target, tovrin::audio::getSoundsDirectory(), processor.soundVariety);
    regenWindow->setVisible (true);
    regenWindow->toFront (true);
}

void MainComponent::handleRegenSoundSaved (const juce::File& soundFile)
{
    // Any auditioned note and its marker are stopped before the sound list changes.
    processor.stopAuditionNotes();
    soundBrowser.clearAuditionMarker();

    // The sound is chosen and heard once the list that holds it is in (read off the message
    // thread).
    regenSoundComing = soundFile.getFullPathName();

    rescanPreviewSounds ([this, soundFile] (bool) {
        // The marker is cleared only if it still names this file. A newer save made during the
        // rescan keeps its own.
        if (regenSoundComing == soundFile.getFullPathName())
            regenSoundComing.clear();

        // Forced: a replaced file keeps its path, and the player must read the new samples.
        if (processor.selectPreviewSoundFile (soundFile, true))
        {
            processor.auditionPreviewNote (auditionNote());
            syncSoundSelection();
            saveState();
        }
    });

    pendingSoundSelectionPath = soundFile.getFullPathName();

    // Right after this handler the panel deletes the unkept result this sound supersedes; the
    // list is read once more after that so it never offers the deleted file (the selection is
    // kept by path).
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MainComponent> (this)] {
        if (editor != nullptr)
            editor->rescanPreviewSounds ({});
    });

    // The sound browser's own list is rescanned as well.
    soundBrowser.rescan();
}
