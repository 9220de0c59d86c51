// Everything the editor must find again after it is closed and reopened or the host reloads
// a project lives in the processor's "NUVEL_UI" tree. The editor only ever changes a copy of
// that tree and hands the copy back.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"
#include "engine/providers/AiProviderSettings.h"
#include "ui/ColourTheme.h"

#include <cmath>

namespace
{
const char* const defaultStyleText = "lead melody for uplifting house. 128 BPM, A minor, syncopated rhythm, stuttering phrasing, "
                                     "memorable hook, medium complexity, suitable for a supersaw lead.";

int readClampedInt (const juce::ValueTree& t, const char* key, int fallback, int lo, int hi)
{
    const auto value = (double) t.getProperty (key, fallback);
    return std::isfinite (value) ? (int) juce::jlimit ((double) lo, (double) hi, value) : fallback;
}
} // namespace

void MainComponent::bindStateWriteBack()
{
    // A host may save its project at any moment while the editor is open, so every musical
    // control writes the tree as soon as it changes, not only on the next Generate.
    for (auto* knob : { &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob })
        knob->onValueChange = [this] { saveState(); };

    bassToggle.onClick = [this] { saveState(); };
    styleBox.onTextChange = [this] { saveState(); };
}

void MainComponent::saveState()
{
    auto t = processor.copyState();

    if (! t.isValid())
        return;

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
    t.setProperty ("style", styleBox.getText(), nullptr);
    t.setProperty ("bpm", bpmSlider.getValue(), nullptr);
    t.setProperty ("autoBpm", autoBpmToggle.getToggleState(), nullptr);
    t.setProperty ("provider", AiProviderSettings::getSelectedProvider(), nullptr);
    t.setProperty ("midiCounter", (int) t.getProperty ("midiCounter", 0), nullptr);
    t.setProperty ("previewPreset", processor.getSelectedPreviewSoundIndex(), nullptr);
    t.setProperty ("lastPresetFilePath", t.getProperty ("lastPresetFilePath", juce::String()).toString(), nullptr);
    t.setProperty ("compactMidiPreview", compactMidiPreview, nullptr);
    t.setProperty ("autoLoadMidi", autoLoadMidi, nullptr);
    t.setProperty ("autoLoadDefaultSound", autoLoadDefaultSound, nullptr);
    t.setProperty ("showHints", showHints, nullptr);
    t.setProperty ("naturalPitchShiftEnabled", naturalPitchShiftEnabled, nullptr);
    t.setProperty ("midiPreviewRowHeightScale", (double) midiPreview.getRowHeightScale(), nullptr);
    t.setProperty ("midiPreviewHorizontalZoom", (double) midiPreview.getHorizontalZoom(), nullptr);
    t.setProperty ("midiPreviewHeight", (double) midiPreviewHeight, nullptr);
    t.setProperty ("midiFilePath", midiFilePath, nullptr);
    t.setProperty ("midiPreviewResult", PhraseState::toJson (currentResult), nullptr);
    processor.replaceState (t);
}

void MainComponent::restoreState()
{
    const auto t = processor.copyState();

    if (t.isValid())
    {
        midiFilePath = t.getProperty ("midiFilePath").toString();

        // A project's blob is outside input: the phrase comes back with its numbers clamped.
        PhraseState::fromJson (t.getProperty ("midiPreviewResult").toString(), currentResult);

        keyBox.setText (t.getProperty ("keyRoot").toString(), juce::dontSendNotification);
        modeBox.setText (t.getProperty ("scaleMode").toString(), juce::dontSendNotification);
        lastParameters.keyRoot = keyBox.getText();
        lastParameters.scaleMode = modeBox.getText();

        baseResult = currentResult;

        octaveBox.setText (t.getProperty ("octave").toString(), juce::dontSendNotification);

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

        styleBox.setText (t.getProperty ("style").toString(), juce::dontSendNotification);
        bpmSlider.setValue ((double) t.getProperty ("bpm", 120.0), juce::dontSendNotification);
        autoBpmToggle.setToggleState ((bool) t.getProperty ("autoBpm", false), juce::dontSendNotification);

        onlyPromptMode = freePromptToggle.getToggleState();

        processor.selectPreviewSound (readClampedInt (t, "previewPreset", 0, 0, 1 << 20));
        syncSoundSelection();
    }

    if (keyBox.getText().isEmpty())
        keyBox.setSelectedId (1, juce::sendNotificationAsync);
    if (modeBox.getText().isEmpty())
        modeBox.setSelectedId (1, juce::sendNotificationAsync);
    if (octaveBox.getText().isEmpty())
        octaveBox.setSelectedId (3, juce::sendNotificationAsync);
    if (barsBox.getText().isEmpty())
        barsBox.setSelectedId (3, juce::sendNotificationAsync);

    if (styleBox.getText().isEmpty())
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

    const auto rowScale = (double) o.getProperty ("midiPreviewRowHeightScale", 1.45);
    const auto zoom = (double) o.getProperty ("midiPreviewHorizontalZoom", 1.0);
    midiPreview.setRowHeightScale (std::isfinite (rowScale) ? (float) rowScale : 1.45f);
    midiPreview.setHorizontalZoom (std::isfinite (zoom) ? (float) zoom : 1.0f);
    midiPreview.setDragFormatWav ((bool) o.getProperty ("midiPreviewDragFormatWav", false));
    midiPreview.onDragFormatChanged = [this] (bool) {
        auto tree = processor.copyState();
        tree.setProperty ("midiPreviewDragFormatWav", midiPreview.isDragFormatWav(), nullptr);
        processor.replaceState (tree);
    };

    const auto height = (double) o.getProperty ("midiPreviewHeight", 360.0);
    midiPreviewHeight = std::isfinite (height) ? (float) height : 360.0f;

    midiPreview.onViewChanged = [this] {
        auto tree = processor.copyState();
        tree.setProperty ("midiPreviewRowHeightScale", (double) midiPreview.getRowHeightScale(), nullptr);
        tree.setProperty ("midiPreviewHorizontalZoom", (double) midiPreview.getHorizontalZoom(), nullptr);
        processor.replaceState (tree);
    };

    themeIndex = readClampedInt (o, "themeIndex", 0, 0, juce::jmax (0, tovrin::ui::getThemeList().size() - 1));
    applyTheme();

    if (! currentResult.notes.isEmpty())
    {
        updatePreviewNoteRange();
        updateMidiPreview();
        lastParameters.bars = barsBox.getText().getIntValue();
        processor.setPreviewBpm (getPreviewTempo());
        processor.setPreviewResult (currentResult, false);
    }

    updateControlEnablement();
}
