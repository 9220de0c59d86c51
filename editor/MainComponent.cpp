/*
 * Builds and runs the editor window. The constructor creates every control, wires listeners and
 * processor callbacks, restores the saved state, starts the background content install and a
 * refresh timer, and tags controls with IDs for the demo scripts. resized splits the window into a
 * header, a bottom strip and two columns; each part is laid out by its own helper using take
 * functions that never remove more than is left. The timer polls the processor for the playhead,
 * finished playback and parked answers, and repaints the animated backdrop. Two overlays share the
 * window's middle: the request panel and the banner, which is set aside, its countdown frozen,
 * while the panel shows.
 */
#include "editor/MainComponent.h"

#include "BinaryData.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "engine/midi/MidiTransform.h"
#include "editor/TransformDialogContentComponent.h"
#include "engine/network/AiService.h"
#include "engine/network/NetworkLog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/LineEnds.h"
#include "engine/system/ContentArchive.h"
#include "engine/system/ProductPaths.h"
#include "ui/ColourTheme.h"
#include "ui/ControlStyle.h"
#include "ui/ControlValue.h"
#include "ui/IconPainters.h"
#include "ui/LinkOpener.h"
#include "ui/TextFitting.h"
#include "engine/system/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
const juce::Colour fieldLabelColour { 0xffc6d5e8 };

// The bytes are read as UTF-8, so a literal holding multibyte sequences becomes the characters
// they encode rather than one character per byte.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Twelve sharp-spelled pitch names from C. They are added to keyBox from item ID 1, so ID n is
// names[n - 1] and the default ID 1 selects C.
const juce::StringArray& keyNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

// Fourteen names, added to modeBox from ID 1, so the default ID 1 selects "major". These are the
// editor's own list; the transform panel takes its names from MidiTransform instead.
const juce::StringArray& scaleNames()
{
    static const juce::StringArray names { "major", "minor", "dorian", "phrygian", "lydian",
                                           "mixolydian", "aeolian", "locrian", "harmonic minor", "melodic minor",
                                           "hungarian minor", "pentatonic major", "pentatonic minor", "blues" };
    return names;
}

/** Takes from the left of the area without ever taking more than is left. */
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    // The amount is clamped to 0..width: from a 50-px area, a request for 90 takes all 50 and
    // leaves an empty rectangle, and a negative amount takes nothing. Layout code can therefore
    // chain takes on a window of any size without negative rectangles.
    return area.removeFromLeft (juce::jlimit (0, area.getWidth(), amount));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (juce::jlimit (0, area.getWidth(), amount));
}

juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
}

juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromBottom (juce::jlimit (0, area.getHeight(), amount));
}

/** The narrowest width at which a label shows its one line of text whole, at its own font and
    squeezed as far as the label allows. */
int widthForWholeText (const juce::Label& label)
{
    // When the label has no positive minimum scale of its own, the framework's default squeeze
    // factor stands in. For example, text 200 px wide at scale 0.7 needs ceil(140) = 140 px plus
    // the label's left and right border.
    const auto scale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale() : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const auto border = label.getBorderSize();
    return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()) * scale) + border.getLeftAndRight();
}

/** A 40 x 20 switch centred vertically in its row, starting at x. */
juce::Rectangle<int> switchBounds (int x, const juce::Rectangle<int>& row)
{
    // The switch top is (rowHeight - 20) / 2 below the row's top, with integer division, so a
    // 28-px row puts it 4 px down and a 27-px row 3 px down.
    return { x, row.getY() + (row.getHeight() - 20) / 2, 40, 20 };
}

// Draws a note glyph in an s-by-s box at (x, y): an ellipse head in the lower left, a stem 0.1 s
// wide from the box top down to 0.75 s, and a flag along the top from the stem to 0.85 s.
void drawNote (juce::Graphics& g, float x, float y, float s)
{
    g.fillEllipse (x, y + 0.55f * s, 0.62f * s, 0.46f * s);
    g.fillRect (x + 0.45f * s, y, 0.1f * s, 0.75f * s);
    g.fillRect (x + 0.45f * s, y, 0.4f * s, 0.1f * s);
}

// Sets all four text-button colours so the close button reads as red on a transparent background,
// with white text and a faint red fill while it is down.
juce::Colour closeButtonColour (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x33ff6b6b));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff6b6b));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    return juce::Colour (0xffff6b6b);
}

// The close button takes a square of up to 36 px in the top-right corner, shrunk for a smaller
// overlay and inset 6 px. On a 420-by-150 overlay it spans x 390 to 414 and y 6 to 30.
juce::Rectangle<int> closeButtonBounds (const juce::Component& overlay)
{
    const auto local = overlay.getLocalBounds();
    return juce::Rectangle<int> (local.getRight() - juce::jmin (local.getWidth(), 36), 0, juce::jmin (local.getWidth(), 36),
                                 juce::jmin (local.getHeight(), 36))
        .reduced (6);
}

/** A line of the banner's message (its font is 15 pixels high). */
constexpr int messageLineHeight = 18;

/** Where the banner's message goes: under the title, clear of the sides; as tall as that room,
    so that a long message wraps onto more lines before it is shortened.
*/
juce::Rectangle<int> messageArea (const juce::Component& overlay)
{
    // For the 180-px banner this leaves 180 - 74 - 20 - 8 = 78 px of height, room for four 18-px
    // lines, and for a 520-px banner 520 - 44 = 476 px of width.
    auto body = overlay.getLocalBounds();
    body.removeFromTop (74);
    body.removeFromBottom (20);
    return body.reduced (22, 4);
}
} // namespace

//==============================================================================
const std::array<const char*, 33> MainComponent::componentIds {
    "keyBox", "modeBox", "octaveBox", "barsBox",
    "styleBox", "creativitySlider", "spicyKnob", "spaceKnob",
    "complexityKnob", "densityKnob", "generateButton", "playButton",
    "soundBrowserButton", "bassToggle", "freePromptToggle", "deterministicToggle",
    "aiEnhanceButton", "randomizeButton", "exportButton", "checkResponseButton",
    "detailsButton", "pauseButton", "prevPresetButton", "nextPresetButton",
    "saveMidiButton", "loadMidiButton", "settingsButton", "helpButton",
    "loopButton", "setDefaultSoundButton", "saveDefaultMidiButton", "bpmSlider",
    "autoBpmToggle"
};

//==============================================================================
MainComponent::HintTooltipWindow::HintTooltipWindow (MainComponent& owner)
    : juce::TooltipWindow (nullptr, 700)
    , ownerEditor (&owner)
{
}

// While the owner's showHints is off, every component gets an empty tip and no tooltip appears.
// Without an owner, the framework's normal lookup runs.
juce::String MainComponent::HintTooltipWindow::getTipFor (juce::Component& component)
{
    if (ownerEditor != nullptr && ! ownerEditor->showHints)
        return {};

    return juce::TooltipWindow::getTipFor (component);
}

//==============================================================================
MainComponent::MainComponent (NuvelAudioProcessor& processorToUse)
    : processor (processorToUse)
    , demoController (*this, demoTargets, demoApplicationName, ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs"))
    , lastMidiFolder (ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi").getFullPathName())
    , midiFolder (ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi"))
{
    // 2. The editor's own look-and-feel.
    hostLookAndFeel = std::make_unique<HostUiLookAndFeel> (0, 1);
    // The destructor sets this back to null before the hostLookAndFeel member itself is destroyed,
    // so no component is left drawing with a deleted look-and-feel.
    setLookAndFeel (hostLookAndFeel.get());

    // 3. Title, product line and status line.
    setUpLabel (titleLabel, "Nuvel - Lilt Warden", 28.0f, true, juce::Justification::centredLeft, juce::Colours::white);
    setUpLabel (subtitleLabel, "Lumen Reeds", 12.0f, true, juce::Justification::centredRight, juce::Colour (0xffd0deef));
    setUpLabel (statusLabel, {}, 14.0f, false, juce::Justification::centredRight, juce::Colour (0xffaab4c0));

    // 4. Status texts of the preview and the sound-package job; dropped once the editor is gone.
    processor.statusCallback = [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& text) {
        // The processor can outlive this editor and keep calling back. The SafePointer becomes
        // null once the component is deleted, so a late status is dropped rather than sent to
        // freed memory.
        if (safeThis != nullptr)
            safeThis->handleProcessorStatus (text);
    };
    // The text that comes with a loaded state is ignored; the editor reloads its controls from the
    // processor's state instead.
    processor.stateLoadedCallback = [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::String&) {
        if (safeThis != nullptr)
            safeThis->showLoadedState();
    };

    // 5. Overlays, hidden until needed.
    communicationOverlay = std::make_unique<CommunicationOverlayComponent>();
    communicationOverlay->setVisible (false);
    // The panel's close button cancels the running request through the same path as any other
    // cancel.
    communicationOverlay->onCancel = [this] { cancelRequest(); };
    // Added as a hidden child; updateCommunicationOverlay shows it only while requestInFlight is
    // set.
    addChildComponent (*communicationOverlay);
    validationOverlay = std::make_unique<ValidationOverlayComponent>();
    // showValidationMessage assigns the same handler again each time it shows the banner.
    validationOverlay->onClose = [this] { hideValidationMessage(); };
    validationOverlay->setVisible (false);
    addChildComponent (*validationOverlay);

    // 6. Help and settings.
    helpButton.setTooltip ("Open help");
    settingsButton.setTooltip ("Open settings");
    // Both header buttons report to buttonClicked; the destructor removes this listener from them
    // again.
    for (auto* b : { &helpButton, &settingsButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    // 7. Library locations.
    setLibraryLocation();

    // 8. Preset toolbar.
    presetToolbar.setPresetFileExtension (".xml");
    presetToolbar.setNameLabelWidthRange (60, 130);
    presetToolbar.setButtonSizes (34, 34, 34);
    addAndMakeVisible (presetToolbar);

    // 9. Creativity and AI Enhance.
    setUpLabel (creativeLabel, "Creative", 12.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    creativitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The 0..100 range in whole steps matches the creativity value that userPrompt writes into an
    // Enhance request.
    creativitySlider.setRange (0.0, 100.0, 1.0);
    // Set without notification, so building the control does not count as an edit.
    creativitySlider.setValue (50.0, juce::dontSendNotification);
    creativitySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 36, 20);
    creativitySlider.setNumDecimalPlacesToDisplay (0);
    creativitySlider.setTooltip ("Creative freedom 0-100: 0 stays close to the requested mood, key, scale, harmony, and phrasing; 100 allows "
                                 "bolder variation in unspecified melody, rhythm, and harmonic colour. In Deterministic mode it never loosens "
                                 "explicit constraints.");
    addAndMakeVisible (creativitySlider);
    aiEnhanceButton.setTooltip ("Ask the AI to rewrite the AI instructions text into a more detailed prompt");
    aiEnhanceButton.addListener (this);
    addAndMakeVisible (aiEnhanceButton);

    // 10. Piano roll and its hidden duplicate buttons.
    midiPreview.onResizeStart = [this] { midiPreviewDragStartHeight = midiPreviewHeight; };
    // The height is worked out from the value at drag start plus the total delta rather than added
    // step by step, so repeated drag events do not pile up. layoutRightColumn then clamps the
    // height and writes it back, and the clamped value is saved.
    midiPreview.onResizeDrag = [this] (float delta) {
        midiPreviewHeight = midiPreviewDragStartHeight + delta;
        resized();
        saveState();
    };
    bindMidiFileControls();
    octaveUpButton.setButtonText (utf8 ("\xe2\x96\xb2"));
    octaveDownButton.setButtonText (utf8 ("\xe2\x96\xbc"));
    saveMidiButton.setTooltip ("Save the generated MIDI file as...");
    loadMidiButton.setTooltip ("Load a MIDI file");
    octaveUpButton.setTooltip ("Shift the generated MIDI up one octave");
    octaveDownButton.setTooltip ("Shift the generated MIDI down one octave");
    // These four are added hidden; nothing in this file makes them visible.
    for (auto* b : { &saveMidiButton, &loadMidiButton, &octaveUpButton, &octaveDownButton })
        addChildComponent (*b);
    midiPreview.setControlsVisible (true);
    saveDefaultMidiButton.setTooltip ("Save the current MIDI as this preset's default (auto-loadable via Settings > General > \"Auto load MIDI\")");

    // 11. Transform panel.
    transformPanel.setKeyNames (MidiTransform::getKeyNames());
    transformPanel.setScaleNames (MidiTransform::getScaleNames());
    transformPanel.onApply = [this] { applyTransform(); };
    transformPanel.onRevert = [this] { revertTransform(); };

    // 12. Musical frame, instructions, info labels, Bass and Only prompt.
    setUpLabel (keyLabel, "Key", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    setUpLabel (scaleLabel, "Scale", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    setUpLabel (octaveLabel, "Octave", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    setUpLabel (lengthLabel, "Length", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    // IDs start at 1, so an item's ID is its list index plus one; 0 is left for "nothing
    // selected".
    keyBox.addItemList (keyNames(), 1);
    modeBox.addItemList (scaleNames(), 1);
    octaveBox.addItemList ({ "2", "3", "4", "5", "6" }, 1);
    barsBox.addItemList ({ "1", "2", "4", "8", "12", "16", "32" }, 1);
    keyBox.setTooltip ("Root note of the generated melody's key/scale.");
    modeBox.setTooltip ("Scale/mode the generated melody is built in.");
    octaveBox.setTooltip ("Central octave the generated melody is centred around.");
    barsBox.setTooltip ("Length of the generated phrase, in bars.");
    // Defaults by ID: key C, scale major, octave item 3 ("4") and bars item 3 ("4"). Without
    // notification, so comboBoxChanged does not save state during construction.
    keyBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    octaveBox.setSelectedId (3, juce::dontSendNotification);
    barsBox.setSelectedId (3, juce::dontSendNotification);
    // Each box reports to comboBoxChanged, which writes the state back at once.
    for (auto* box : { &keyBox, &modeBox, &octaveBox, &barsBox })
    {
        box->addListener (this);
        addAndMakeVisible (*box);
    }
    styleBox.setMultiLine (true, true);
    styleBox.setReturnKeyStartsNewLine (true);
    styleBox.setText ("lead melody for uplifting house. 128 BPM, A minor, syncopated rhythm, stuttering phrasing, memorable hook, medium "
                      "complexity, suitable for a supersaw lead.",
                      juce::dontSendNotification);
    // Notices from the text box, such as a refused edit, go to the status line and the error
    // banner.
    styleBox.onNotice = [this] (const juce::String& message) { showRefusal (message); };
    styleBox.setTooltip ("Free-text description of the sound/role/mood you want. Used on its own when Only prompt is on, or as extra guidance "
                         "alongside the musical parameters and style knobs otherwise.");
    addAndMakeVisible (styleBox);
    setUpLabel (generatedFilesLabel, {}, 13.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    setUpLabel (accuracyLabel, {}, 12.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    bassToggle.setTooltip ("Also ask for a simple bassline alongside the main line.");
    freePromptToggle.setTooltip ("When on, ONLY the AI instructions text drives the result - the musical parameters and style knobs are "
                                 "ignored.");
    freePromptToggle.addListener (this);
    addAndMakeVisible (bassToggle);
    addAndMakeVisible (freePromptToggle);
    setUpLabel (bassLabel, "Bass", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    setUpLabel (onlyPromptLabel, "Only prompt", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);

    // 13. The built-in control style, applied while the controls are built.
    const auto style = tovrin::ui::ControlStyle::fromJson (juce::String::fromUTF8 (BinaryData::ControlsDefault_json,
                                                                                   BinaryData::ControlsDefault_jsonSize));
    // Pairs each knob with its label, name and tooltip, so both loops below treat the four knobs
    // alike. The name serves both as the component name and as the label text.
    struct KnobSetup
    {
        tovrin::ui::TovrinPlasticFlutedLiveRotary* knob;
        juce::Label* label;
        const char* name;
        const char* tooltip;
    };
    const KnobSetup knobs[] {
        { &spicyKnob, &spicyLabel, "Spicy",
          "How many extra melodic jumps, passing tones, chord extensions and ornament notes are layered onto the basic melody. 0 = plain, "
          "5 = heavily ornamented." },
        { &spaceKnob, &spaceLabel, "Space",
          "How many rests/gaps are left between notes. 0 = little or no space, 5 = lots of breathing room between phrases." },
        { &complexityKnob, &complexityLabel, "Complexity",
          "0 is the normal baseline. Negative values simplify the result (fewer notes, more regular rhythm, less variation); positive values "
          "add variation (more note/rhythm changes, more harmonic colour)." },
        { &densityKnob, &densityLabel, "Density",
          "0 is the normal baseline. Negative values thin out the result (fewer notes per bar, more space); positive values pack in more "
          "notes per bar, up to the densest possible result at +10." },
    };
    // Each knob runs from -10 to +10 in whole steps and starts at 0.
    for (const auto& k : knobs)
    {
        k.knob->setName (k.name);
        k.knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 20);
        k.knob->setRange (-10.0, 10.0, 1.0);
        k.knob->setNumDecimalPlacesToDisplay (0);
        k.knob->setValue (0.0, juce::dontSendNotification);
        k.knob->setTooltip (k.tooltip);
        style.applyToRotary (*k.knob);
    }
    // Only the three pill switches get the style's switch look; the BPM row's switch is left as it
    // is.
    for (auto* pill : { &bassToggle, &freePromptToggle, &deterministicToggle })
        style.applyToPillSwitch (*pill);
    // The transform panel gets the same glow settings, so its switches match the editor's.
    transformPanel.setPillGlow (style.pillNeonGlow);
    transformPanel.setPillGlowIntensity (style.pillNeonGlowIntensity);

    // 14. Knob labels and knobs, instructions label, action buttons.
    for (const auto& k : knobs)
    {
        setUpLabel (*k.label, k.name, 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
        addAndMakeVisible (*k.knob);
    }
    setUpLabel (aiInstructionsLabel, "AI instructions", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    randomizeButton.setTooltip ("Fill the AI instructions box with a randomly assembled style description as a starting point you can edit.");
    generateButton.setTooltip ("Send the current settings/prompt to the AI and write a new MIDI file.");
    exportButton.setTooltip ("Open the folder the generated MIDI files are written to.");
    checkResponseButton.setTooltip ("Ask the configured AI provider to evaluate the current MIDI Preview against the prompt.");
    detailsButton.setTooltip ("Show the complete MIDI alignment response.");
    // These five buttons report to buttonClicked and are laid out as one row by layoutActionRow.
    for (auto* b : { &randomizeButton, &generateButton, &exportButton, &checkResponseButton, &detailsButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    // The details button starts hidden and disabled; stopWaitingForRequest enables it, but nothing
    // here makes it visible.
    detailsButton.setVisible (false);
    detailsButton.setEnabled (false);

    // 15. The tempo row exists only in the standalone program; hosts bring their own tempo.
    const bool standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    setUpLabel (bpmLabel, "BPM", 12.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    bpmSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The tempo runs from 40 to 300 BPM in whole steps, with 120 as the default.
    bpmSlider.setRange (40.0, 300.0, 1.0);
    bpmSlider.setValue (120.0, juce::dontSendNotification);
    bpmSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    bpmSlider.setNumDecimalPlacesToDisplay (0);
    // The framework reads only a text's leading digits ("1e9" as 1, "abc" as 0) and clamps
    // them: a typing slip would jump the tempo to the minimum.
    bpmSlider.valueFromTextFunction = [this] (const juce::String& text) { return ControlValue::forTypedText (bpmSlider, text); };
    bpmSlider.setTooltip ("Tempo written into the generated MIDI file (standalone only - plugin formats use the host's own tempo once the "
                          "MIDI is dragged in).");
    // Every change goes straight to the processor's preview tempo and into the saved state, with
    // no wait for the drag to end.
    bpmSlider.onValueChange = [this] {
        processor.setPreviewBpm (bpmSlider.getValue());
        saveState();
    };
    addAndMakeVisible (bpmSlider);
    autoBpmToggle.setToggleState (false, juce::dontSendNotification);
    // The switch starts off; buttonClicked runs applyAutoBpm on the current instruction text each
    // time it is clicked.
    autoBpmToggle.setTooltip ("Automatically read BPM from the prompt or Enhance JSON before MIDI generation.");
    autoBpmToggle.addListener (this);
    addAndMakeVisible (autoBpmToggle);
    setUpLabel (autoBpmLabel, "Auto BPM", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    for (juce::Component* c : { static_cast<juce::Component*> (&bpmLabel), static_cast<juce::Component*> (&bpmSlider),
                                static_cast<juce::Component*> (&autoBpmToggle), static_cast<juce::Component*> (&autoBpmLabel) })
        c->setVisible (standalone);

    // 16. Deterministic, the sound button and the preview-sound stepping.
    deterministicToggle.setToggleState (true, juce::dontSendNotification);
    deterministicToggle.setTooltip ("Deterministic: generate a concrete MIDI specification and validate every measurable constraint. Off: "
                                    "allow creative interpretation while still respecting explicit constraints.");
    deterministicToggle.addListener (this);
    addAndMakeVisible (deterministicToggle);
    setUpLabel (deterministicLabel, "Deterministic", 14.0f, false, juce::Justification::centredLeft, fieldLabelColour);
    soundBrowserButton.setTooltip ("Shows the instrument used for the WAV preview. Click to browse all sound packages.");
    // The sound button's text is brought in line with the processor's current choice before the
    // button is shown.
    syncSoundSelection();
    addAndMakeVisible (soundBrowserButton);
    prevPresetButton.setButtonText (utf8 ("\xe2\x96\xb2"));
    nextPresetButton.setButtonText (utf8 ("\xe2\x96\xbc"));
    prevPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    // Previous and next step through the preview sounds by index; buttonClicked stops at either
    // end.
    for (auto* b : { &prevPresetButton, &nextPresetButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    // 17. The sound browser (shown in the Sounds window on first use).
    // Its database and sounds folder came with the library locations (step 7).
    soundBrowser.setMode (tovrin::ui::TovrinPresetBrowserComponent::soundMode);
    soundBrowser.setGenerateButtonText ("Regen sound", "Re-generate the selected sound (overwrites it) using the Sound generation variety setting");
    soundBrowser.onGenerate = [this] { openRegenSoundWindow(); };
    bindPresetControls();

    // 18. Transport row.
    playButton.setTooltip ("Play preview");
    pauseButton.setTooltip ("Pause preview");
    setDefaultSoundButton.setTooltip ("Set the current sound as this preset's default (auto-selectable via Settings > General > \"Auto load "
                                      "default sound\")");
    loopButton.setTooltip ("Loop playback");
    // The loop button keeps its own on or off state; buttonClicked passes that state to the
    // processor.
    loopButton.setClickingTogglesState (true);
    // The 34-px size only holds until layoutRightColumn places these buttons in the transport row.
    for (auto* b : { &playButton, &pauseButton, &setDefaultSoundButton, &loopButton })
    {
        b->setSize (34, 34);
        addAndMakeVisible (*b);
    }
    // The default-sound button is left out here, so buttonClicked never sees it.
    for (auto* b : { &playButton, &pauseButton, &loopButton })
        b->addListener (this);
    addAndMakeVisible (midiPreview);
    addAndMakeVisible (saveDefaultMidiButton);

    // 19-20. The MIDI folder once more (it may have been removed meanwhile), then the state.
    midiFolder.createDirectory();
    // The write-back is wired before restoreState, so the controls are already connected to the
    // state when it fills them.
    bindStateWriteBack();
    restoreState();

    // 21. Content installation in the background.
    startContentInstallThread();
    // When the default-sound answer changes, the transport buttons are redrawn to match.
    defaultSoundCheck.onAnswerChanged = [this] { updateTransportButtons(); };

    // 22.
    updateControlEnablement();
    refreshStatusLine();
    updateTransportButtons();
    updateCommunicationOverlay();
    validationOverlay->setVisible (false);

    // 23.
    startTimerHz (juce::jlimit (1, 30, guiRefreshRateHz));

    // 24. Identifiers the demo scripts find the controls by.
    juce::Component* const idTargets[] {
        &keyBox, &modeBox, &octaveBox, &barsBox, &styleBox, &creativitySlider,
        &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob, &generateButton, &playButton,
        &soundBrowserButton, &bassToggle, &freePromptToggle, &deterministicToggle, &aiEnhanceButton, &randomizeButton,
        &exportButton, &checkResponseButton, &detailsButton, &pauseButton, &prevPresetButton, &nextPresetButton,
        &saveMidiButton, &loadMidiButton, &settingsButton, &helpButton, &loopButton, &setDefaultSoundButton,
        &saveDefaultMidiButton, &bpmSlider, &autoBpmToggle
    };
    // idTargets must list the controls in the same order as componentIds. The assert checks only
    // that the counts match; it cannot catch two swapped entries.
    static_assert (std::size (idTargets) == std::tuple_size_v<decltype (componentIds)>);
    for (size_t i = 0; i < componentIds.size(); ++i)
        idTargets[i]->setComponentID (componentIds[i]);

    // 25-26. Demo targets and the main demo overlay.
    demoTargets.registerChildren (*this, {});
    demoTargets.registerTarget ("presetToolbar", &presetToolbar, {});
    // The demo overlay is added after every other child, so it lies above them, and resized makes
    // it cover the whole editor.
    addAndMakeVisible (demoOverlays[0]);
    demoController.attachOverlay (demoOverlays[0]);

    // 27. Take over what the processor kept while no editor was open.
    if (! takeOverPendingResult() && processor.generationInFlight.load())
    {
        // A generation started by an earlier editor is still running and has no parked answer yet.
        // This editor shows the waiting panel for it, naming the provider's current model and
        // effort, and timerCallback collects the answer once it is parked.
        requestInFlight = true;
        lastParameters = processor.currentParameters;
        generateButton.setEnabled (false);
        const auto providerId = AiProviderSettings::getSelectedProvider();
        overlayModelText = describeProviderModel (providerId, AiProviderSettings::getModel (providerId), AiProviderSettings::getEffort (providerId));
        overlayStatusText = "Generate MIDI...";
        updateCommunicationOverlay();
        statusLabel.setText ("Generating MIDI...", juce::dontSendNotification);
    }

    // 28.
    setSize (900, 620);

    // Start problems are reported only after the constructor has returned and the window has its
    // size. The SafePointer drops the call if the editor is gone by then.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)] {
        if (safeThis != nullptr)
            safeThis->reportStartProblems();
    });
}

MainComponent::~MainComponent()
{
    // The std::thread member must not be destroyed while still joinable, or std::terminate runs.
    // So it is either joined within contentInstallJoinTimeoutMs or handed to the module-wide
    // holder.
    waitForContentInstall();
    stopTimer();
    // The last state is written while every control still exists.
    saveState();
    // The end of a burst of edits is told before the editor goes: a host closing it may be
    // about to ask whether to save.
    processor.flushStateChangeNotice();

    // The help and details windows and the question boxes own themselves; none may outlive
    // the editor's code (a host may unload the module right after closing the editor).
    transientWindows.closeAll();
    // Set back to null while the hostLookAndFeel member still exists; that member is destroyed
    // only after this body.
    setLookAndFeel (nullptr);

    // Each button that was given this listener in the constructor is detached, so none can call
    // back into a half-destroyed editor.
    for (juce::Button* b : { static_cast<juce::Button*> (&helpButton), static_cast<juce::Button*> (&settingsButton),
                             static_cast<juce::Button*> (&aiEnhanceButton), static_cast<juce::Button*> (&randomizeButton),
                             static_cast<juce::Button*> (&generateButton), static_cast<juce::Button*> (&exportButton),
                             static_cast<juce::Button*> (&checkResponseButton), static_cast<juce::Button*> (&detailsButton),
                             static_cast<juce::Button*> (&freePromptToggle), static_cast<juce::Button*> (&autoBpmToggle),
                             static_cast<juce::Button*> (&deterministicToggle), static_cast<juce::Button*> (&prevPresetButton),
                             static_cast<juce::Button*> (&nextPresetButton), static_cast<juce::Button*> (&playButton),
                             static_cast<juce::Button*> (&pauseButton), static_cast<juce::Button*> (&loopButton) })
        b->removeListener (this);

    for (auto* box : { &keyBox, &modeBox, &octaveBox, &barsBox })
        box->removeListener (this);
}

// Besides text, font, justification and colour, this adds the label as a visible child, so one
// call sets up a label completely.
void MainComponent::setUpLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Justification justification,
                                juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    addAndMakeVisible (label);
}

//==============================================================================
// Content installation

namespace
{
/** Installs that outlived their editor. The thread runs code of this module, so the module
        must not go before it: the holder is a static of the module, and its destructor (when
        the host unloads the module, or at exit) waits for them.
    */
struct UnfinishedInstalls
{
    // Guards threads, which waitForContentInstall appends to under this lock.
    std::mutex lock;
    std::vector<std::thread> threads;

    // The installs use these process-wide objects until they end. Objects constructed before
    // this holder are destroyed after it, so at exit they outlive the waiting destructor.
    UnfinishedInstalls()
    {
        ProductPaths::getInstance();
        NetworkLog::getInstance();
    }

    // Blocks until every install handed over here has returned.
    ~UnfinishedInstalls()
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }
};

// A function-local static, built on first use; in this file only waitForContentInstall calls it,
// so the holder exists only after an install has overrun its wait.
UnfinishedInstalls& getUnfinishedInstalls()
{
    static UnfinishedInstalls installs;
    return installs;
}
} // namespace

void MainComponent::startContentInstallThread()
{
    // Shared by the editor and the thread, so the event stays valid for whichever of them ends
    // last.
    auto done = std::make_shared<ContentInstallState>();
    contentInstallDone = done;

    // The SafePointer makes the posted follow-up do nothing if the editor has been closed by the
    // time the message thread runs it.
    auto follow = [safeThis = juce::Component::SafePointer<MainComponent> (this)] {
        if (safeThis != nullptr)
            safeThis->finishContentInstall();
    };

    try
    {
        // The install signals the event before it posts the follow-up, so waitForContentInstall
        // can join as soon as the event fires.
        contentInstallThread = std::thread ([done, follow] {
            ContentArchive::installIntoDataFolder();
            done->finishedEvent.signal();
            juce::MessageManager::callAsync (follow);
        });
    }
    catch (const std::exception& e)
    {
        // Without a thread the editor still works; the archive is installed by the next editor
        // or on first use of the catalogue, and the sound check below runs all the same.
        done->finishedEvent.signal();
        // contentInstallThread stays empty and not joinable, so waitForContentInstall returns at
        // once.
        NetworkLog::getInstance().logEvent ("content_install_thread_failed", e.what());
        juce::MessageManager::callAsync (follow);
    }
}

void MainComponent::finishContentInstall()
{
    // The preset lists made while the initial presets were still being written miss some.
    presetToolbar.refreshPresetList();

    // The toolbar may have no browser; the rescan is done only when one exists.
    if (auto* browser = presetToolbar.getBrowser())
        browser->rescan();

    // The sounds are listed off the message thread: a sounds folder of thousands of levels, or
    // one on a slow disk, must not hold the window that has just appeared.
    rescanPreviewSounds ([this] (bool hasUsableSounds) { checkSoundsAfterContentInstall (hasUsableSounds); });
}

void MainComponent::checkSoundsAfterContentInstall (bool hasUsableSounds)
{
    // Set before the sound check, so isContentInstallPending turns false once this step has run,
    // not merely when the thread ends.
    contentInstallReported = true;
    syncSoundSelection();

    // A package is started only when none is running and no usable sound was found. If it starts,
    // its message goes to the status line; if it is refused, the message goes to the banner. An
    // empty message shows nothing.
    if (! processor.isSoundPackageGenerationRunning() && ! hasUsableSounds)
    {
        juce::String message;
        const bool started = processor.startSoundPackageGeneration (message, 0);

        if (message.isNotEmpty())
        {
            if (started)
                statusLabel.setText (message, juce::dontSendNotification);
            else
                showRefusal (message);
        }
    }

    // The preview plays what is on disk at once; the Sounds window lists what its library holds,
    // and nothing else fills a library that was never scanned (the installed sounds of a first
    // start, say). A package being written rescans it when it is done.
    if (! processor.isSoundPackageGenerationRunning() && ! soundBrowser.wasLibraryScanned())
        soundBrowser.rescan();
}

void MainComponent::rescanPreviewSounds (std::function<void (bool hasUsableSounds)> then)
{
    // Counts the rescans still owed a reply. The count goes down in the callback only while the
    // editor lives, since a closed editor has no counter left.
    ++previewRescansPending;

    // then is moved into the callback and runs only if the editor still exists, after the counter
    // has gone down.
    processor.rescanPreviewSoundsInBackground ([editor = juce::Component::SafePointer<MainComponent> (this), then = std::move (then)] (bool usable) {
        if (editor == nullptr)
            return;

        --editor->previewRescansPending;

        if (then)
            then (usable);
    });
}

void MainComponent::waitForContentInstall()
{
    // Not joinable when no thread was ever started or it was already joined or handed over, so a
    // second call returns at once.
    if (! contentInstallThread.joinable())
        return;

    // The installation only unpacks files and posts one message through a weak reference, so a
    // slow one (a large archive on a slow disk) may finish on its own rather than hold the host's
    // message thread for long; the module keeps it until then.
    if (contentInstallDone->finishedEvent.wait (contentInstallJoinTimeoutMs))
    {
        // The event fired in time, so the thread has at most its one post left to make, and the
        // join returns promptly.
        contentInstallThread.join();
        return;
    }

    // Otherwise the thread moves into the holder under its lock. That leaves the member not
    // joinable, so destroying it does not terminate the process.
    auto& unfinished = getUnfinishedInstalls();
    const std::lock_guard<std::mutex> guard (unfinished.lock);
    unfinished.threads.push_back (std::move (contentInstallThread));
}

bool MainComponent::isContentInstallPending() const
{
    // This stays true until checkSoundsAfterContentInstall has run, which is after the thread, the
    // preset rescans and the background sound listing.
    return ! contentInstallReported;
}

//==============================================================================
// Layout

void MainComponent::resized()
{
    // The constructor lays out before the editor has its size; a layout of nothing would clamp
    // the stored piano-roll height to its minimum and lose it.
    if (getLocalBounds().isEmpty())
        return;

    const int W = getWidth(), H = getHeight();
    // Inset 18 px on each side; jmax keeps a window narrower or shorter than 36 px from giving
    // negative sizes.
    auto content = juce::Rectangle<int> (18, 18, juce::jmax (0, W - 36), juce::jmax (0, H - 36));

    // 1. Header. Where it cannot hold the title's 340 and the subtitle's 130 beside the buttons
    // (a narrow editor), the title gives up the room its text does not need.
    auto header = takeTop (content, 42);
    // The room the header's right side takes: settings 90, gap 8, toolbar 244, gap 8, help 34 and
    // gap 10, 394 px in all.
    constexpr int headerButtons = 90 + 8 + 244 + 8 + 34 + 10;
    // The title gets up to 340 px, or less when the header is short of room, but never less than
    // its whole text. At a width of 900 the header is 864 px, and 864 - 394 - 130 = 340. At a
    // width of 700 it is 664 px, so 140 px are left and a title needing 250 px takes 250. The
    // buttons then take from what remains.
    titleLabel.setBounds (takeLeft (header, juce::jmin (340, juce::jmax (widthForWholeText (titleLabel), header.getWidth() - headerButtons - 130))));
    // Centres a 34-px button in the 42-px header, 4 px down.
    auto centred34 = [&header] (juce::Rectangle<int> r) {
        return r.withY (header.getY() + (header.getHeight() - 34) / 2).withHeight (34);
    };
    settingsButton.setBounds (centred34 (takeRight (header, 90)));
    takeRight (header, 8);
    // The toolbar takes the header's full height rather than the centred 34 px.
    presetToolbar.setBounds (takeRight (header, 244));
    takeRight (header, 8);
    helpButton.setBounds (centred34 (takeRight (header, 34)));
    takeRight (header, 10);
    subtitleLabel.setBounds (takeRight (header, 130));

    // 2-3. Gap and bottom strip.
    takeTop (content, 8);
    // The bottom strip holds two 200-px info labels and a 10-px gap; the status line fills the
    // rest.
    auto bottom = takeBottom (content, 42);
    generatedFilesLabel.setBounds (takeLeft (bottom, 200));
    accuracyLabel.setBounds (takeLeft (bottom, 200));
    takeLeft (bottom, 10);
    statusLabel.setBounds (bottom);

    // 4. Columns.
    auto left = takeLeft (content, 420);
    takeLeft (content, 10);
    layoutLeftColumn (left);
    layoutRightColumn (content);

    // 8. Overlays.
    if (communicationOverlay != nullptr)
    {
        // Both overlays are placed so that their centres meet at (W / 2, H / 2 + 20): this one
        // spans H / 2 - 55 plus 150, the banner H / 2 - 70 plus 180. At a window under 60 px wide,
        // w goes negative and jmax makes it 0.
        const int w = juce::jmin (W - 60, 420);
        communicationOverlay->setBounds (W / 2 - w / 2, H / 2 - 55, juce::jmax (0, w), 150);
    }

    if (validationOverlay != nullptr)
    {
        const int w = juce::jmin (W - 60, 520);
        validationOverlay->setBounds (W / 2 - w / 2, H / 2 - 70, juce::jmax (0, w), 180);
    }

    // The demo overlay covers the whole editor.
    demoOverlays[0].setBounds (getLocalBounds());
}

void MainComponent::layoutLeftColumn (juce::Rectangle<int> column)
{
    const int L = column.getWidth();
    // Four knob cells with three 10-px gaps between them; a 420-px column gives cells of (420 -
    // 30) / 4 = 97 px.
    const int K = (L - 30) / 4;
    // Each of two fields gets half the column less the 10-px gap, 205 px at full width, and never
    // more than the column.
    const int half = juce::jmin (L, (L - 10) / 2);

    // The second component takes all that is left of the row, so rounding falls to it.
    auto twoColumns = [half] (juce::Rectangle<int> row, juce::Component& a, juce::Component& b) {
        a.setBounds (takeLeft (row, half));
        takeLeft (row, 10);
        b.setBounds (row);
    };

    twoColumns (takeTop (column, 18), keyLabel, scaleLabel);
    takeTop (column, 2);
    twoColumns (takeTop (column, 38), keyBox, modeBox);
    takeTop (column, 8);
    twoColumns (takeTop (column, 18), octaveLabel, lengthLabel);
    takeTop (column, 2);
    twoColumns (takeTop (column, 38), octaveBox, barsBox);

    // Switch row.
    takeTop (column, 8);
    // Bass sits at the row's start and Only prompt 96 px in, each label starting 46 px right of
    // its switch. Deterministic is aligned to the column's right edge.
    const auto row = takeTop (column, 28);
    const int x = row.getX();
    bassToggle.setBounds (switchBounds (x, row));
    bassLabel.setBounds (x + 46, row.getY(), juce::jmax (0, juce::jmin (L, 92) - 46), row.getHeight());
    freePromptToggle.setBounds (switchBounds (x + 96, row));
    onlyPromptLabel.setBounds (x + 142, row.getY(), juce::jmax (0, juce::jmin (L - 96, 130) - 46), row.getHeight());
    // P is the width of the Deterministic group. At L = 420: 420 - 96 - 130 = 194, capped at 130,
    // so the switch sits at x + 290. At L = 250: 154 - 130 = 24, so P = 24 and its label gets no
    // width.
    const int P = juce::jmax (0, juce::jmin (L - 96 - juce::jmin (L - 96, 130), 130));
    deterministicToggle.setBounds (switchBounds (x + L - P, row));
    deterministicLabel.setBounds (x + L - P + 46, row.getY(), juce::jmax (0, P - 46), row.getHeight());

    // Instructions header.
    takeTop (column, 8);
    auto instructions = takeTop (column, 22);
    // The Enhance controls show only in Only-prompt mode, so updateControlEnablement lays out
    // again whenever it changes their visibility.
    if (aiEnhanceButton.isVisible())
    {
        aiEnhanceButton.setBounds (takeRight (instructions, 90));
        takeRight (instructions, 8);
        creativitySlider.setBounds (takeRight (instructions, 130));
        takeRight (instructions, 6);
        creativeLabel.setBounds (takeRight (instructions, 52));
        takeRight (instructions, 8);
    }
    aiInstructionsLabel.setBounds (takeLeft (instructions, 120));

    takeTop (column, 4);
    styleBox.setBounds (takeTop (column, 120));

    // Knobs.
    takeTop (column, 8);
    auto knobLabels = takeTop (column, 18);
    takeTop (column, 2);
    auto knobRow = takeTop (column, 86);
    juce::Label* labels[] { &spicyLabel, &spaceLabel, &complexityLabel, &densityLabel };
    juce::Component* knobs[] { &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob };
    // The last label cell takes whatever remains of the row, so rounding falls to it: at L = 420
    // the first three cells and gaps use 321 px and the fourth gets 99.
    for (int i = 0; i < 4; ++i)
    {
        const auto cell = i < 3 ? takeLeft (knobLabels, K) : knobLabels;
        labels[i]->setBounds (cell);
        // Each knob takes its label's x and width and the knob row's y and height.
        knobs[i]->setBounds (cell.getX(), knobRow.getY(), cell.getWidth(), knobRow.getHeight());
        if (i < 3)
            takeLeft (knobLabels, 10);
    }
}

void MainComponent::layoutRightColumn (juce::Rectangle<int> column)
{
    takeTop (column, 6);
    const int T = column.getY();
    // A tall roll leaves the rows below it their room, so that none of them is squeezed away.
    const int rowsBelow = 8 + 34 + 8 + 34 + (bpmSlider.isVisible() ? 6 + 26 : 0);
    // The roll is at least 300 px tall. A stored height under 300 snaps to 300, and a taller one
    // is capped so the rows below keep their room. With a 480-px column and the BPM row shown, the
    // cap is 364, so a stored 400 becomes 364.
    int h = 300;
    if ((int) midiPreviewHeight >= 300)
        h = (int) juce::jmin (midiPreviewHeight, (float) juce::jmax (300, column.getHeight() - rowsBelow));
    // The clamped height replaces the stored one, so a window made smaller and then larger again
    // keeps the smaller roll.
    midiPreviewHeight = (float) h;
    midiPreview.setBounds (takeTop (column, h));

    // Placed in editor coordinates, 72 px from the right edge and 224 px below the roll's top, so
    // it lies over the roll.
    if (saveDefaultMidiButton.isVisible())
        saveDefaultMidiButton.setBounds (getWidth() - 72, T + 224, 34, 30);

    // In a narrow column the gaps between the square buttons give the sound's name what it
    // needs, down to 2 px.
    takeTop (column, 8);
    auto transport = takeTop (column, 34);
    juce::Component* transportButtons[] { &playButton, &pauseButton, &loopButton, &setDefaultSoundButton, &prevPresetButton, &nextPresetButton };
    // Six 34-px buttons take 204 px; each of the six gaps gets an equal share of what the sound
    // name leaves, clamped to 2..5 px. In a 426-px row, a name needing 180 px gives 7, clamped to
    // 5; one needing 210 px gives 2.
    const int transportGap = juce::jlimit (2, 5, (transport.getWidth() - 6 * 34 - soundBrowserButton.getWidthForWholeText()) / 6);
    for (auto* b : transportButtons)
    {
        b->setBounds (takeLeft (transport, 34));
        takeLeft (transport, transportGap);
    }
    // The sound button takes whatever the transport buttons leave.
    soundBrowserButton.setBounds (transport);

    takeTop (column, 8);
    layoutActionRow (takeTop (column, 34));

    if (bpmSlider.isVisible())
    {
        takeTop (column, 6);
        auto bpmRowFull = takeTop (column, 26);
        // The BPM row is a fixed 282 px: label 34, gap 6, switch with label 104, gap 8, slider
        // 130.
        auto bpmRow = takeLeft (bpmRowFull, 282);
        bpmLabel.setBounds (takeLeft (bpmRow, 34));
        takeLeft (bpmRow, 6);
        auto switchArea = takeLeft (bpmRow, 104);
        autoBpmToggle.setBounds (switchBounds (switchArea.getX(), switchArea));
        autoBpmLabel.setBounds (switchArea.getX() + 46, switchArea.getY(), juce::jmax (0, switchArea.getWidth() - 46), switchArea.getHeight());
        takeLeft (bpmRow, 8);
        bpmSlider.setBounds (takeLeft (bpmRow, 130));
    }
}

void MainComponent::layoutActionRow (juce::Rectangle<int> row)
{
    tovrin::ui::TovrinIconTextButton* buttons[] { &generateButton, &checkResponseButton, &detailsButton, &exportButton, &randomizeButton };
    const int R = row.getWidth();
    // Five equal buttons with four 10-px gaps: a 430-px row gives buttons of (430 - 40) / 5 = 78
    // px.
    const int A = (R - 40) / 5;
    int widths[5];
    int gap = 10;
    int needed = 0;

    for (int i = 0; i < 5; ++i)
        needed += (widths[i] = buttons[i]->getWidthForWholeText());

    // Five equal buttons while every caption fits them; in a narrower row each button gets what
    // its caption needs and an equal share of the rest, with the gaps narrowed (to 4 px at the
    // least) where that is not enough.
    if (*std::max_element (std::begin (widths), std::end (widths)) <= A && widths[4] <= R - 4 * (A + 10))
    {
        std::fill (std::begin (widths), std::end (widths), A);
    }
    else
    {
        // Example: captions 90, 80, 70, 70 and 60 need 370 px. In a 390-px row the gap shrinks
        // from 10 until 370 + 4 * gap fits, stopping at 5, so the share is 0. In a 430-px row the
        // gap stays 10 and each button gets (430 - 370 - 40) / 5 = 4 px more.
        while (gap > 4 && needed + 4 * gap > R)
            --gap;

        const int share = juce::jmax (0, R - needed - 4 * gap) / 5;

        for (auto& w : widths)
            w += share;
    }

    for (int i = 0; i < 4; ++i)
    {
        buttons[i]->setBounds (takeLeft (row, widths[i]));
        takeLeft (row, gap);
    }
    // The last button takes the rest of the row, so rounding of the shares falls to it.
    buttons[4]->setBounds (row);
}

//==============================================================================
// Painting

void MainComponent::paint (juce::Graphics& g)
{
    // With animatedBackground the backdrop follows the millisecond clock; without it, it is drawn
    // frozen at t = 0. The timer repaints on each tick either way.
    paintBackdrop (g, animatedBackground ? juce::Time::getMillisecondCounterHiRes() : 0.0);
}

void MainComponent::paintBackdrop (juce::Graphics& g, double t)
{
    const auto W = (float) getWidth(), H = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0d12), 0.0f, 0.0f, juce::Colour (0xff1d2430), 0.0f, H, false));
    g.fillAll();

    // The header backdrop fills the top 72 px of the window, less 4 px, and spans the window's
    // width less 8 px on each side.
    paintHeaderBackdrop (g, 8.0f, 2.0f, juce::jmax (0.0f, W - 16.0f), juce::jmax (0.0f, juce::jmin (H, 72.0f) - 4.0f), t);
    // The stage begins 52 percent of the way down, plus 12 px, and ends 12 px above the bottom. At
    // H = 620 it starts at 334.4 and is 273.6 px tall.
    const float stageTop = 12.0f + 0.52f * H;
    paintStageBackdrop (g, 12.0f, stageTop, juce::jmax (0.0f, W - 24.0f), juce::jmax (0.0f, 12.0f + juce::jmax (0.0f, H - 24.0f) - stageTop), t);

    // t is in milliseconds, so the phase moves 0.18 radians per second.
    const auto o = (float) (t * 0.00018);
    g.setColour (juce::Colour (0xff9fe7ff).withAlpha (0.72f));
    for (int i = 0; i < 6; ++i)
    {
        const auto fi = (float) i;
        // Six notes start at 46 percent of the width, 54 px apart and each 14 px lower than the
        // last, swaying by up to 18 px across and 9 px up and down; their sizes run 18, 16, 14,
        // then repeat.
        const float x = 18.0f * std::sin (0.6f * fi + 1.2f * o) + 54.0f * fi + 0.46f * W;
        const float y = 9.0f * std::sin (1.5f * o + fi) + 14.0f * fi + 18.0f;
        drawNote (g, x, y, 18.0f - 2.0f * (float) (i % 3));
    }

    // These three small notes are the drawNote shape at s = 12, written out with its numbers
    // already multiplied.
    g.setColour (juce::Colour (0xffff8ec8).withAlpha (0.78f));
    for (int i = 0; i < 3; ++i)
    {
        const auto fi = (float) i;
        const float x = 7.0f * std::sin (fi + 1.1f * o) + 26.0f * fi + 112.0f;
        const float y = 4.0f * std::cos (0.5f * fi + 1.3f * o) + 18.0f;
        g.fillEllipse (x, y + 6.6f, 7.44f, 5.52f);
        g.fillRect (x + 5.4f, y, 1.2f, 9.0f);
        g.fillRect (x + 5.4f, y, 4.8f, 1.2f);
    }

    g.setColour (juce::Colour (0x33ffffff));
    g.drawRoundedRectangle (8.0f, 8.0f, juce::jmax (0.0f, W - 16.0f), juce::jmax (0.0f, H - 16.0f), 18.0f, 1.0f);
}

void MainComponent::paintHeaderBackdrop (juce::Graphics& g, float x, float y, float w, float h, double t)
{
    const float top = y + 4.0f;
    // The inner band is the given height less 4 px at the top and 10 at the bottom, never below 0.
    const float innerHeight = juce::jmax (0.0f, juce::jmax (0.0f, y + h - top) - 10.0f);
    const float bottom = top + innerHeight;

    juce::ColourGradient gradient (juce::Colour (0x00101a2a), 0.0f, top, juce::Colour (0x44283758), 0.0f, bottom, false);
    gradient.addColour (0.55, juce::Colour (0x3323475f));
    gradient.addColour (0.8, juce::Colour (0x22176a8a));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (x, top, w, innerHeight, 18.0f);

    const float b = bottom - 2.0f;
    juce::Path skyline;
    skyline.startNewSubPath (x, b);
    // Each point is a fraction of the width and a height in pixels above the baseline, tracing a
    // skyline silhouette.
    const float points[][2] { { 0.08f, 16.0f }, { 0.15f, 6.0f }, { 0.24f, 22.0f }, { 0.33f, 8.0f }, { 0.42f, 26.0f }, { 0.52f, 10.0f }, { 0.63f, 24.0f }, { 0.74f, 7.0f }, { 0.84f, 18.0f }, { 1.0f, 4.0f } };
    for (const auto& p : points)
        skyline.lineTo (x + p[0] * w, b - p[1]);
    skyline.lineTo (x + w, bottom);
    skyline.lineTo (x, bottom);
    skyline.closeSubPath();
    g.setColour (juce::Colour (0x2655d4ff));
    g.fillPath (skyline);

    const auto v = (float) (t * 0.00016);
    g.setColour (juce::Colour (0x1cff7ab6));
    for (int i = 0; i < 7; ++i)
    {
        const float ly = bottom - 12.0f - 4.5f * (float) i;
        const float d = 7.0f * std::sin (0.48f * (float) i + v);
        g.drawLine (x + 8.0f + d, ly, x + w - 8.0f + d, ly, i % 2 == 0 ? 1.0f : 1.25f);
    }

    const auto u = (float) (t * 0.00021);
    g.setColour (juce::Colour (0x1afc9bd9));
    // Ten dots spread across the band bob up and down by up to 3 px.
    for (int i = 0; i < 10; ++i)
        g.fillEllipse (x + 18.0f + (float) i * w / 10.0f, top + 10.0f + 3.0f * std::sin (u + (float) i), 2.0f, 2.0f);
}

void MainComponent::paintStageBackdrop (juce::Graphics& g, float x, float y, float w, float h, double t)
{
    const auto p = (float) (t * 0.00018);

    juce::ColourGradient gradient (juce::Colour (0xff09111d), x, y, juce::Colour (0xff33184f), x + w, y + h, false);
    gradient.addColour (0.45, juce::Colour (0xff16253f));
    gradient.addColour (0.72, juce::Colour (0xffff6b6b).withAlpha (0.22f));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (x, y, w, h, 18.0f);

    // The floor grid starts 58 percent of the way down the stage and runs to its bottom.
    const float fy = y + 0.58f * h;
    const float fh = juce::jmax (0.0f, y + h - fy);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00ffffff), 0.0f, fy, juce::Colour (0x22ff4f9a), 0.0f, fy + fh, false));
    g.fillRect (x, fy, w, fh);

    g.setColour (juce::Colour (0x35ff75c3));
    for (int i = 0; i < 10; ++i)
    {
        // Ten lines evenly spaced down the floor; the first, at the horizon, is drawn 2 px thick.
        const float ly = fy + (float) i * fh / 10.0f;
        g.drawLine (x, ly, x + w, ly, i == 0 ? 2.0f : 1.0f);
    }

    g.setColour (juce::Colour (0x24a7d8ff));
    // Twelve rays fan out from the horizon's centre to the floor's bottom edge, 48 px apart there.
    for (int j = -6; j <= 5; ++j)
        g.drawLine (x + w / 2.0f, fy, x + w / 2.0f + 48.0f * (float) j, fy + fh, 1.0f);

    g.setColour (juce::Colour (0x55ffb16b));
    // A 150-px disc sits 250 px in from the stage's right edge, with seven swaying stripes across
    // it.
    g.fillEllipse (x + w - 250.0f, y + 42.0f, 150.0f, 150.0f);
    g.setColour (juce::Colour (0x55ffd36b));
    for (int k = 0; k < 7; ++k)
    {
        const float ly = y + 60.0f + 18.0f * (float) k;
        const float d = 12.0f * std::sin (0.55f * (float) k + p);
        g.drawLine (x + w - 250.0f + d, ly, x + w - 100.0f + d, ly, 2.0f);
    }

    const juce::Colour noteColours[] { juce::Colour (0xff7ef5ff), juce::Colour (0xffff8ec8), juce::Colour (0xffffdf75) };
    for (int l = 0; l < 6; ++l)
    {
        const auto fl = (float) l;
        // Six notes run diagonally down and right from 280 px left of the stage's right edge,
        // tinted in turn by the three colours, with sizes 18, 22 and 26 repeating.
        const float nx = 12.0f * std::sin (0.7f * fl + p) + x + w - 280.0f + 42.0f * fl;
        const float ny = 10.0f * std::sin (1.3f * p + fl) + y + 120.0f + 34.0f * fl;
        g.setColour (noteColours[l % 3].withAlpha (0.8f));
        drawNote (g, nx, ny, 18.0f + 4.0f * (float) (l % 3));
    }
}

//==============================================================================
// Refresh timer, enabling and info line

void MainComponent::timerCallback()
{
    // Polled on each tick, because the playhead and the availability of the transport buttons
    // change on the audio side with no message to the editor.
    updateTransportButtons();
    midiPreview.setPlayheadBeat (processor.getPreviewPlayheadBeats());
    updateWavCopiesNotice();

    // When playback has just ended, the status line and the transport are redrawn, and the
    // browser's marker for the sound being auditioned is cleared.
    if (processor.checkPreviewFinished())
    {
        refreshStatusLine();
        updateTransportButtons();
        soundBrowser.clearAuditionMarker();
    }

    // An answer to a request that an earlier editor sent arrives in the processor's slot while
    // this editor shows the overlay for it: nothing else would ever collect it.
    takeOverPendingResult();

    // The banner's nine-second deadline is checked here, so it closes within one timer tick of
    // being due.
    hideValidationMessageIfDue (juce::Time::getMillisecondCounter());
    repaint();
}

void MainComponent::hideValidationMessageIfDue (juce::uint32 nowMs)
{
    // A deadline of 0 means none: a persistent banner, or one set aside behind the request panel.
    if (validationOverlay != nullptr && validationOverlay->isVisible() && validationHideAtMs != 0 && nowMs >= validationHideAtMs)
        hideValidationMessage();
}

void MainComponent::updateControlEnablement()
{
    // Only-prompt mode disables the whole musical frame and the knobs, since only the instruction
    // text drives the result then.
    const bool e = ! onlyPromptMode;

    for (juce::Component* c : { static_cast<juce::Component*> (&keyLabel), static_cast<juce::Component*> (&scaleLabel),
                                static_cast<juce::Component*> (&octaveLabel), static_cast<juce::Component*> (&lengthLabel),
                                static_cast<juce::Component*> (&spicyLabel), static_cast<juce::Component*> (&spaceLabel),
                                static_cast<juce::Component*> (&complexityLabel), static_cast<juce::Component*> (&densityLabel),
                                static_cast<juce::Component*> (&keyBox), static_cast<juce::Component*> (&modeBox),
                                static_cast<juce::Component*> (&octaveBox), static_cast<juce::Component*> (&barsBox),
                                static_cast<juce::Component*> (&bassToggle), static_cast<juce::Component*> (&spicyKnob),
                                static_cast<juce::Component*> (&spaceKnob), static_cast<juce::Component*> (&complexityKnob),
                                static_cast<juce::Component*> (&densityKnob) })
        c->setEnabled (e);

    freePromptToggle.setEnabled (true);
    generateButton.setEnabled (true);
    styleBox.setEnabled (true);

    // The Enhance button and the creativity controls exist only for Only-prompt mode; resized runs
    // so that the instructions header makes or gives back their room.
    aiEnhanceButton.setVisible (onlyPromptMode);
    aiEnhanceButton.setEnabled (onlyPromptMode);
    creativitySlider.setVisible (onlyPromptMode);
    creativeLabel.setVisible (onlyPromptMode);
    saveDefaultMidiButton.setVisible (true);
    resized();
}

void MainComponent::refreshGeneratedFilesCount()
{
    // Counts the .mid files directly inside the MIDI folder, not those in its subfolders.
    const auto numFiles = midiFolder.getNumberOfChildFiles (juce::File::findFiles, "*.mid");
    generatedFilesLabel.setText ("Generated MIDI files: " + juce::String (numFiles), juce::dontSendNotification);
}

void MainComponent::refreshStatusLine()
{
    refreshGeneratedFilesCount();

    const auto providerId = AiProviderSettings::getSelectedProvider();
    const auto* row = AiProviderRegistry::findProvider (providerId);
    // A provider missing from the registry is shown by its ID.
    const auto name = row != nullptr ? row->displayName : providerId;
    // A key whose write failed lives in memory only, and is gone at the next start.
    const auto keyPart = (AiProviderSettings::getApiKey (providerId).isEmpty() ? "API key missing ("
                          : AiProviderSettings::isApiKeyStored (providerId) ? "API key saved ("
                                                                            : "API key not saved (")
                         + name + ")";
    const juce::String midiPart = currentResult.notes.isEmpty() ? "No MIDI" : "MIDI ready";

    // For example: "API key saved (Name) | MIDI ready | Build: " followed by the version.
    statusLabel.setText (keyPart + " | " + midiPart + " | Build: " + AppConfig::getInstance().getVersion(), juce::dontSendNotification);
}

void MainComponent::showRefusal (const juce::String& message, bool persistent)
{
    // A refusal shows both on the status line and in the red banner; persistent passes on to
    // decide whether the banner closes by itself.
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, false, persistent);
}

juce::String MainComponent::describeProviderModel (const juce::String& providerId, const juce::String& model, const juce::String& effort)
{
    const auto* row = AiProviderRegistry::findProvider (providerId);
    // Gives "Name / model", with " (E effort)" added only for a non-empty effort E.
    auto text = (row != nullptr ? row->displayName : providerId) + " / " + model;

    if (effort.isNotEmpty())
        text << " (" << effort << " effort)";

    return text;
}

//==============================================================================
// Banner and communication overlay

void MainComponent::showValidationMessage (const juce::String& message, bool isSuccess, bool persistent)
{
    // An empty message is ignored and leaves any banner already shown as it is.
    if (validationOverlay == nullptr || message.isEmpty())
        return;

    auto& desktop = juce::Desktop::getInstance();
    // Every call-out box on the desktop is dismissed, searching from the top of the list, so none
    // lies over the banner.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* callOut = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            callOut->dismiss();

    validationOverlay->message = message;
    validationOverlay->isSuccess = isSuccess;
    validationOverlay->repaint();

    // The same bounds as resized gives the banner, so it is placed correctly even before the next
    // layout.
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmin (W - 60, 520);
    validationOverlay->setBounds (W / 2 - w / 2, H / 2 - 70, juce::jmax (0, w), 180);
    validationOverlay->onClose = [this] { hideValidationMessage(); };
    validationOverlay->setVisible (true);
    validationOverlay->toFront (false);

    // A persistent banner gets no deadline; any other closes 9000 ms from now.
    validationHideAtMs = persistent ? 0u : juce::Time::getMillisecondCounter() + 9000u;
    // A new banner drops the saved time left of an older, set-aside one.
    bannerTimeLeftMs.reset();

    // If the request panel is showing, the new banner is set aside at once, its nine seconds
    // frozen until the panel closes.
    if (communicationOverlay != nullptr && communicationOverlay->isVisible())
        setBannerAside();
}

void MainComponent::hideValidationMessage()
{
    if (validationOverlay != nullptr)
        validationOverlay->setVisible (false);

    validationHideAtMs = 0;
    bannerTimeLeftMs.reset();
}

void MainComponent::setBannerAside()
{
    if (validationOverlay == nullptr || ! validationOverlay->isVisible())
        return;

    // Both panels are see-through and share the middle of the editor: the banner waits behind
    // the request's panel, its clock standing still.
    const auto now = juce::Time::getMillisecondCounter();
    // Keeps the time left: 0 for a banner with no deadline, otherwise the milliseconds still to
    // run. A banner already due keeps 1 ms, so it is not brought back as a persistent one. Due at
    // 10000 with now at 7000 keeps 3000.
    bannerTimeLeftMs = validationHideAtMs == 0 ? 0u : (validationHideAtMs > now ? validationHideAtMs - now : 1u);
    validationHideAtMs = 0;
    validationOverlay->setVisible (false);
}

void MainComponent::bringBannerBack()
{
    if (! bannerTimeLeftMs.has_value() || validationOverlay == nullptr)
        return;

    // The countdown starts again from the time saved, and a saved 0 brings the banner back with no
    // deadline.
    validationHideAtMs = *bannerTimeLeftMs == 0 ? 0u : juce::Time::getMillisecondCounter() + *bannerTimeLeftMs;
    bannerTimeLeftMs.reset();
    validationOverlay->setVisible (true);
    validationOverlay->toFront (false);
}

void MainComponent::updateCommunicationOverlay()
{
    if (communicationOverlay == nullptr)
        return;

    communicationOverlay->statusText = overlayStatusText;
    communicationOverlay->modelText = overlayModelText;
    communicationOverlay->repaint();
    // The animation restarts from phase 0 each time the overlay is refreshed.
    communicationOverlay->animationPhase = 0.0f;

    // While a request runs, the panel shows and animates and the banner steps aside. Otherwise the
    // panel stops and hides, and any banner set aside comes back.
    if (requestInFlight.load())
    {
        setBannerAside();
        communicationOverlay->setAnimating (true);
        communicationOverlay->repaint();
        communicationOverlay->setVisible (true);
        communicationOverlay->toFront (false);
    }
    else
    {
        communicationOverlay->setAnimating (false);
        communicationOverlay->repaint();
        communicationOverlay->setVisible (false);
        bringBannerBack();
    }
}

void MainComponent::cancelRequest()
{
    // The processor is told first; the editor then stops waiting and frees its controls without
    // waiting for the request to end.
    processor.cancelGeneration();
    stopWaitingForRequest();

    statusLabel.setText ("Cancelled - the request may still finish in the background, but you can try again now.", juce::dontSendNotification);
    updateCommunicationOverlay();
    refreshStatusLine();
}

void MainComponent::stopWaitingForRequest()
{
    // The flag is atomic; it is read here on the message thread by updateCommunicationOverlay and
    // in the constructor.
    requestInFlight.exchange (false);
    abandonAiChains();

    // Generate, Check and Details are enabled again, then updateControlEnablement brings the rest
    // in line with the mode.
    generateButton.setEnabled (true);
    checkResponseButton.setEnabled (true);
    detailsButton.setEnabled (true);
    updateControlEnablement();
}

//==============================================================================
// Answers

bool MainComponent::takeOverPendingResult()
{
    // Returns false only when the processor's slot is empty; any answer taken out counts as true,
    // whatever its kind.
    PendingGenerationResult parked;

    if (! processor.takePendingResult (parked))
        return false;

    if (parked.kind == PendingGenerationResult::generationAnswer)
    {
        // The parameters stored with the answer replace the editor's own, so the answer is read
        // with the bar count it was asked for.
        lastParameters = parked.parameters;
        handleGenerationResult (parked.responseText, parked.parameters.bars);
        return true;
    }

    if (parked.kind == PendingGenerationResult::selfCheckAnswer || parked.kind == PendingGenerationResult::accuracyCheckAnswer)
        takeOverParkedCheck (parked);

    return true;
}

void MainComponent::handleProcessorStatus (const juce::String& text)
{
    // A finished package brings new sounds (on first use the very first ones): the list is read
    // again and the current choice reloaded, or the preview would stay without them until the
    // editor is opened anew.
    if (AsciiText::startsWithIgnoreCase (text, "Sound package generated"))
    {
        // The preview's current choice is selected again once the new list is in, so the preview
        // plays from the new files.
        rescanPreviewSounds ([this] (bool) {
            // Reloading the choice the state already holds is no edit to tell a host of.
            const NuvelAudioProcessor::StateRestoreScope reloading (processor);
            processor.selectPreviewSound (processor.getSelectedPreviewSoundIndex());
            syncSoundSelection();
            updateTransportButtons();
        });
        // The Sounds window's library is read again as well, and its generating state is cleared.
        soundBrowser.rescan();
        soundBrowser.setGenerating (false);
    }
    else if (AsciiText::startsWithIgnoreCase (text, "Sound package generation failed"))
    {
        soundBrowser.setGenerating (false);
    }
    else if (text.startsWith ("No audio output") || text.startsWith ("Unable to open preview sound") || text.startsWith ("Preview sound holds no audio"))
    {
        // The Sounds window covers the status line where this would show, and nothing it
        // auditions can be heard (a sound the preview cannot open plays nothing either).
        soundBrowser.clearAuditionMarker();
        soundBrowser.showNotice (text);
    }

    // Whatever the text, it goes to the status line; the cases above only add their own effects.
    statusLabel.setText (text, juce::dontSendNotification);

    // A refused state (Options > Load a saved state, a host's project) is said where it reads
    // whole and stays a while, as at the start: the status line cuts a text this long, with the
    // place of the kept copy, and the next status writes over it.
    if (text.startsWith (NuvelAudioProcessor::refusedStateText))
        showValidationMessage (text, false, false);

    // A chosen sound that is gone is found out as the list comes in, at a start or as a
    // project opens, when the status line is written again soon after.
    if (text.startsWith (NuvelAudioProcessor::missingChosenSoundText))
        showValidationMessage (text, false, false);

    // A status can report a change in the preview sound, so the transport buttons are redrawn
    // after any status.
    updateTransportButtons();
}

//==============================================================================
// Seams the preview, state and workflow work fills in

void MainComponent::setLibraryLocation()
{
    // Folders and the database are all placed under the product's data folder: Midi, Presets, and
    // one database file that the toolbar and the sound browser share.
    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    midiFolder = dataFolder.getChildFile ("Midi");
    midiFolder.createDirectory();
    lastMidiFolder = midiFolder.getFullPathName();

    const auto presetFolder = dataFolder.getChildFile ("Presets");
    presetFolder.createDirectory();
    presetToolbar.setPresetFolder (presetFolder);

    const auto databaseFile = dataFolder.getChildFile ("NuvelPresetLibrary.sqlite");
    presetToolbar.setDatabaseFile (databaseFile);
    soundBrowser.openDatabase (databaseFile);
    // Both folders the preview plays from: a first-run package lands in the documents one when
    // the data folder cannot take it.
    soundBrowser.setSoundsFolders (tovrin::audio::getPreviewSoundFolders());
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == &generateButton)
    {
        startGeneration();
    }
    else if (button == &aiEnhanceButton)
    {
        enhancePrompt();
    }
    else if (button == &randomizeButton)
    {
        juce::Random random; // freshly seeded
        randomizeSettings (random);
    }
    else if (button == &checkResponseButton)
    {
        runAccuracyCheck();
    }
    else if (button == &detailsButton)
    {
        showResponseDetails();
    }
    else if (button == &settingsButton)
    {
        openSettingsWindow ({});
    }
    else if (button == &helpButton)
    {
        showHelp();
    }
    else if (button == &exportButton)
    {
        // The folder is created again in case it was deleted since start-up, so the opener has a
        // folder to show.
        midiFolder.createDirectory();

        // Without a desktop opener nothing would visibly happen; say so, as links do.
        const auto problem = tovrin::ui::LinkOpener::openFolder (midiFolder);

        if (problem.isNotEmpty())
            statusLabel.setText (problem, juce::dontSendNotification);
    }
    else if (button == &freePromptToggle)
    {
        // The mode follows the switch's new state; the controls, the status line and the saved
        // state then follow the mode.
        onlyPromptMode = freePromptToggle.getToggleState();
        updateControlEnablement();
        refreshStatusLine();
        saveState();
    }
    else if (button == &autoBpmToggle)
    {
        // The current instruction text is passed with an empty second argument.
        applyAutoBpm (styleBox.getText(), {});
        saveState();
    }
    else if (button == &deterministicToggle)
    {
        deterministicMode = deterministicToggle.getToggleState();
        refreshStatusLine();
        saveState();
    }
    else if (button == &prevPresetButton || button == &nextPresetButton)
    {
        const int i = processor.getSelectedPreviewSoundIndex();
        // No wrap-around: from index 0, Previous gives -1 and does nothing, and from the last
        // sound Next does nothing either.
        const int next = button == &prevPresetButton ? i - 1 : i + 1;

        if (next < 0 || next >= processor.getNumPreviewSounds())
            return;

        processor.selectPreviewSound (next);
        syncSoundSelection();
        saveState();
        updateTransportButtons();
        refreshStatusLine();
    }
    else if (button == &playButton)
    {
        processor.playPreview();
        refreshStatusLine();
    }
    else if (button == &pauseButton)
    {
        processor.pausePreview();
        refreshStatusLine();
    }
    else if (button == &loopButton)
    {
        // The loop button's own toggle state decides; the processor is told of each change at
        // once.
        processor.setPreviewLooping (loopButton.getToggleState());
    }
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Only the bars box feeds lastParameters here: an item text such as "16" gives 16.
    if (box == &barsBox)
        lastParameters.bars = barsBox.getText().getIntValue();

    // Written back at once so that a host saving its project meanwhile stores the new choice.
    saveState();
}

//==============================================================================
// Communication overlay

MainComponent::CommunicationOverlayComponent::CommunicationOverlayComponent()
{
    // The panel is not opaque, so the editor behind it is painted first and shows through.
    setOpaque (false);
    // The panel itself lets clicks pass to the editor beneath, while its children, such as the
    // close button, still take them.
    setInterceptsMouseClicks (false, true);
    closeButtonColour (closeButton);
    // The button does nothing when onCancel is unset, as it is in the destructor.
    closeButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (closeButton);
}

MainComponent::CommunicationOverlayComponent::~CommunicationOverlayComponent()
{
    // Cleared before the timer stops, so no callback reaches the editor while the panel is torn
    // down.
    onCancel = nullptr;
    stopTimer();
}

void MainComponent::CommunicationOverlayComponent::setAnimating (bool shouldAnimate)
{
    // 20 ms gives 50 frames a second.
    if (shouldAnimate)
        startTimer (20);
    else
        stopTimer();
}

void MainComponent::CommunicationOverlayComponent::advanceAnimation()
{
    // At 0.035 radians per 20-ms tick, one full wave takes about 180 ticks, roughly 3.6 seconds;
    // the phase wraps at two pi.
    animationPhase += 0.035f;
    if (animationPhase > juce::MathConstants<float>::twoPi)
        animationPhase -= juce::MathConstants<float>::twoPi;
}

void MainComponent::CommunicationOverlayComponent::timerCallback()
{
    advanceAnimation();
    repaint();
}

void MainComponent::CommunicationOverlayComponent::resized()
{
    closeButton.setBounds (closeButtonBounds (*this));
}

void MainComponent::CommunicationOverlayComponent::paint (juce::Graphics& g)
{
    const auto local = getLocalBounds();
    const auto panel = local.toFloat().reduced (2.0f);
    g.setColour (juce::Colour (0xcc0f1115));
    g.fillRoundedRectangle (panel, 18.0f);
    g.setColour (juce::Colour (0xffe53935));
    g.drawRoundedRectangle (panel, 18.0f, 3.0f);

    // The title band is the top 72 px, inset 20 px on every side.
    auto title = local.withHeight (juce::jmin (72, local.getHeight())).reduced (20);
    g.setColour (juce::Colour (0xffd32f2f));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawFittedText ("Web communication in progress", title, juce::Justification::centred, 1);

    const int stripHeight = juce::jmin (32, local.getHeight());
    auto strip = juce::Rectangle<int> (local.getX(), local.getBottom() - stripHeight, local.getWidth(), stripHeight).reduced (16, 4);
    // The bottom strip gives its right two fifths to the model name, and the status text is
    // centred in the left three fifths.
    const auto rightPart = strip.removeFromRight (juce::jmax (0, strip.getWidth() * 2 / 5));

    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xffffd7d2));
    // "Connecting..." stands in until a status text is set.
    g.drawFittedText (statusText.isEmpty() ? juce::String ("Connecting...") : statusText, strip, juce::Justification::centred, 1);

    if (modelText.isNotEmpty())
    {
        g.setFont (juce::Font (12.0f));
        g.setColour (juce::Colour (0xffffb4aa));
        g.drawFittedText ("Model: " + modelText, rightPart, juce::Justification::centredRight, 1);
    }

    const auto cx = (float) local.getCentreX();
    // The animated icon is centred 76 px below the panel's top.
    const auto cy = (float) local.getY() + 76.0f;
    g.setColour (juce::Colour (0xfff8c04d));
    g.fillEllipse (cx - 16.8f, cy - 16.8f, 33.6f, 33.6f);
    g.setColour (juce::Colour (0x99ff6b6b));
    for (int i = 0; i < 7; ++i)
    {
        const float y = cy - 12.6f + 4.032f * (float) i;
        // Each of the seven stripes is shifted sideways by a sine of the phase and its index, so a
        // wave runs down the icon.
        const float s = 10.0f * std::sin (0.55f * (float) i + animationPhase);
        g.drawLine (cx - 14.28f + s, y, cx + 14.28f + s, y, i % 2 == 0 ? 2.0f : 3.0f);
    }
    g.setColour (juce::Colour (0x55ffd36b));
    g.drawEllipse (cx - 16.8f, cy - 16.8f, 33.6f, 33.6f, 2.0f);
}

//==============================================================================
// Banner

MainComponent::ValidationOverlayComponent::ValidationOverlayComponent()
{
    setOpaque (false);
    // As with the request panel, clicks pass through the banner itself while the close button
    // still takes them.
    setInterceptsMouseClicks (false, true);
    closeButtonColour (closeButton);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
}

MainComponent::ValidationOverlayComponent::~ValidationOverlayComponent()
{
    onClose = nullptr;
}

void MainComponent::ValidationOverlayComponent::resized()
{
    closeButton.setBounds (closeButtonBounds (*this));
}

void MainComponent::ValidationOverlayComponent::paint (juce::Graphics& g)
{
    const auto local = getLocalBounds();
    const auto panel = local.toFloat().reduced (2.0f);
    // Green when isSuccess is set, red otherwise, for fill, border and title alike.
    g.setColour (juce::Colour (isSuccess ? 0xcc102010 : 0xcc1a1010));
    g.fillRoundedRectangle (panel, 18.0f);
    g.setColour (juce::Colour (isSuccess ? 0xff43a047 : 0xffe53935));
    g.drawRoundedRectangle (panel, 18.0f, 3.0f);

    g.setColour (juce::Colour (isSuccess ? 0xff81c784 : 0xffff6b6b));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawFittedText (isSuccess ? "Success" : "Validation error", local.withHeight (juce::jmin (70, local.getHeight())).reduced (20),
                      juce::Justification::centred, 1);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (15.0f));
    const auto lines = getShownLines();
    const auto area = messageArea (*this);
    // The block is only as tall as its lines need and is centred vertically in the message area.
    auto block = area.withSizeKeepingCentre (area.getWidth(), juce::jmin (area.getHeight(), messageLineHeight * lines.size()));

    for (const auto& line : lines)
        g.drawText (line, block.removeFromTop (messageLineHeight), juce::Justification::centred, false);
}

juce::StringArray MainComponent::ValidationOverlayComponent::getShownLines() const
{
    // The framework's fitting cuts a text that is too long at its end, where a refusal gives its
    // reason; this one keeps the reason.
    const auto area = messageArea (*this);
    // The line count is the area's height over 18, clamped to 1..4; the 78-px area of a 180-px
    // banner gives 4.
    const auto maxLines = juce::jlimit (1, 4, area.getHeight() / messageLineHeight);
    const juce::Font font (15.0f);

    // Its own line breaks are kept where the lines hold it whole (which no text of more than a
    // few hundred characters is: a longer one is not wrapped whole at every paint).
    if (message.length() <= 100 * maxLines)
    {
        juce::StringArray wrapped;

        // Each paragraph of the message's own line breaks is wrapped on its own, so a break the
        // text carries always starts a new line.
        for (const auto& paragraph : juce::StringArray::fromLines (message))
            wrapped.addArray (tovrin::ui::TextFitting::wrapToWidth (paragraph, font, (float) area.getWidth()));

        // If the wrapped paragraphs exceed maxLines, the message falls through to fitLines.
        if (wrapped.size() <= maxLines)
            return wrapped;
    }

    // Line breaks become spaces, and fitLines packs the text into at most maxLines lines of the
    // area's width.
    return tovrin::ui::TextFitting::fitLines (LineEnds::withLineEndsAsSpaces (message), font, (float) area.getWidth(), maxLines);
}
