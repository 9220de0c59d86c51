/*
 * Builds a panel of MIDI transform controls: mood, brightness and complexity sliders with hint
 * labels at each end, six combo boxes in two rows of three, a chord-aware switch, and a row with
 * Revert, a live-change switch and Apply. The panel transforms nothing itself. getSettings packs
 * the controls into a Settings value and setSettings writes one back silently, while user edits go
 * through controlChanged to the owner's onSettingsChanged and onApply callbacks. The key and scale
 * boxes start empty and are filled by setKeyNames and setScaleNames. resetControls and Revert
 * restore a default Settings but keep the given key and scale. applyTheme stores the colours paint
 * uses.
 */
#include "settings/MidiTransformPanelComponent.h"

#include "ui/ColourContrast.h"
#include "ui/LinearSliderTheme.h"

namespace tovrin::ui
{
namespace
{
// Labels let clicks pass through to whatever lies under them.
void setUpLabel (juce::Label& label, float height, bool bold, juce::Justification justification)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}

// Step 1.0 keeps the values whole. The value is set silently, and the change callbacks are
// attached only later in the constructor.
void setUpSlider (juce::Slider& slider, double low, double high, double value, const char* componentId)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    slider.setRange (low, high, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setComponentID (componentId);
}

// Box ids are 1-based, so id 3 becomes index 2. No selection (id 0) gives -1, which is clamped to
// 0, the first entry; maxIndex caps ids beyond the list.
int selectedIndex (const juce::ComboBox& box, int maxIndex)
{
    return juce::jlimit (0, maxIndex, box.getSelectedId() - 1);
}
} // namespace

//==============================================================================
MidiTransformPanelComponent::MidiTransformPanelComponent()
{
    for (auto* title : { &moodTitle, &brightnessTitle, &complexityTitle })
        setUpLabel (*title, 12.0f, true, juce::Justification::centredLeft);
    for (auto* hint : { &sadHint, &darkHint, &simpleHint })
        setUpLabel (*hint, 11.0f, false, juce::Justification::centredLeft);
    for (auto* hint : { &happyHint, &brightHint, &complexHint })
        setUpLabel (*hint, 11.0f, false, juce::Justification::centredRight);
    for (auto* title : { &bassTitle, &keyTitle, &scaleTitle, &bassOctaveTitle, &moodAffectsTitle, &newNotesTitle })
        setUpLabel (*title, 12.0f, true, juce::Justification::centredLeft);
    setUpLabel (chordAwareLabel, 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (liveChangeLabel, 11.0f, false, juce::Justification::centred);

    // Mood and brightness are centred on 0 within -100..100; complexity runs 0..100 and starts at
    // 50.
    setUpSlider (moodSlider, -100.0, 100.0, 0.0, "transformMoodSlider");
    setUpSlider (brightnessSlider, -100.0, 100.0, 0.0, "transformBrightnessSlider");
    setUpSlider (complexitySlider, 0.0, 100.0, 50.0, "transformComplexitySlider");

    // Ids start at 1 to match selectedIndex, so "Off" is bass 0 and "Walking" is bass 3.
    bassBox.addItemList ({ "Off", "Root", "Pattern", "Walking" }, 1);
    bassBox.setSelectedId (1, juce::dontSendNotification);
    bassBox.setComponentID ("transformBassBox");
    bassBox.setTooltip ("Chooses how a bass part is generated for the transform");
    keyBox.setComponentID ("transformKeyBox");
    keyBox.setTooltip ("Sets the key/root note the transform quantizes to");
    scaleBox.setComponentID ("transformScaleBox");
    scaleBox.setTooltip ("Sets the scale/mode the transform quantizes to");
    bassOctaveBox.addItemList ({ "0", "1", "2", "3" }, 1);
    bassOctaveBox.setSelectedId (1, juce::dontSendNotification);
    bassOctaveBox.setComponentID ("transformBassOctaveBox");
    bassOctaveBox.setTooltip ("Sets how many octaves down the generated bass part is shifted");
    moodAffectsBox.addItemList ({ "Velocity only", "Pitch only", "Pitch + Velocity" }, 1);
    // Default id 3 is "Pitch + Velocity" (index 2); newNotesBox's id 2 below is "Existing notes
    // only" (index 1).
    moodAffectsBox.setSelectedId (3, juce::dontSendNotification);
    moodAffectsBox.setTooltip ("Chooses whether the Mood slider affects velocity, pitch, or both");
    newNotesBox.addItemList ({ "None", "Existing notes only", "Scale" }, 1);
    newNotesBox.setSelectedId (2, juce::dontSendNotification);
    newNotesBox.setTooltip ("Chooses whether the transform is allowed to add new notes, and where they come from");

    chordAwareSwitch.setToggleState (true, juce::dontSendNotification);
    chordAwareSwitch.setComponentID ("transformChordAwareToggle");
    chordAwareSwitch.setTooltip ("When on, Key/Scale re-quantizes each bar to its own locally-inferred chord root instead of one fixed key "
                                 "for the whole phrase - preserves chord tones that would otherwise be flattened by a single global scale");
    liveChangeSwitch.setToggleState (true, juce::dontSendNotification);
    liveChangeSwitch.setComponentID ("transformLiveChangeToggle");
    liveChangeSwitch.setTooltip ("Apply changes live as you move a control, without pressing Apply");
    revertButton.setComponentID ("transformRevertButton");
    revertButton.setTooltip ("Restore the original MIDI and reset every control below");
    applyButton.setComponentID ("transformApplyButton");
    applyButton.setTooltip ("Apply the current Mood/Brightness/Complexity/Bass/Key/Scale settings");

    // Every slider and box edit, and nothing set with dontSendNotification, reaches
    // controlChanged.
    for (auto* slider : { &moodSlider, &brightnessSlider, &complexitySlider })
        slider->onValueChange = [this] { controlChanged(); };
    for (auto* box : { &bassBox, &keyBox, &scaleBox, &bassOctaveBox, &moodAffectsBox, &newNotesBox })
        box->onChange = [this] { controlChanged(); };
    revertButton.onClick = [this] { revertClicked(); };
    // While onApply is unset, the Apply button does nothing.
    applyButton.onClick = [this] {
        if (onApply)
            onApply();
    };

    for (auto* c : std::initializer_list<juce::Component*> {
             &moodTitle, &brightnessTitle, &complexityTitle, &sadHint, &darkHint, &simpleHint, &happyHint, &brightHint, &complexHint,
             &moodSlider, &brightnessSlider, &complexitySlider, &bassTitle, &keyTitle, &scaleTitle, &bassBox, &keyBox, &scaleBox,
             &bassOctaveTitle, &moodAffectsTitle, &newNotesTitle, &bassOctaveBox, &moodAffectsBox, &newNotesBox, &revertButton,
             &chordAwareSwitch, &chordAwareLabel, &liveChangeSwitch, &liveChangeLabel, &applyButton })
        addAndMakeVisible (c);

    // The layout in resized needs 283 px of height (10 margin, three 35 px slider groups with two
    // 6 px gaps, two 45 px box rows, 8 + 22 for the chord row, 8 + 28 for the buttons, 10 margin),
    // so 295 leaves 12 px spare.
    setSize (480, 295);
}

MidiTransformPanelComponent::~MidiTransformPanelComponent() = default;

//==============================================================================
MidiTransformPanelComponent::Settings MidiTransformPanelComponent::getSettings() const
{
    // Mood and brightness are returned as doubles. Complexity is truncated to int, which loses
    // nothing at step 1. Key and scale come back as the boxes' text, which is empty when nothing
    // is selected.
    Settings s;
    s.mood = moodSlider.getValue();
    s.brightness = brightnessSlider.getValue();
    s.complexity = (int) complexitySlider.getValue();
    // The caps match the item counts: 3 for the four-item boxes, 2 for the three-item ones.
    s.bass = selectedIndex (bassBox, 3);
    s.keyRoot = keyBox.getText();
    s.scaleMode = scaleBox.getText();
    s.bassOctave = selectedIndex (bassOctaveBox, 3);
    s.moodAffects = selectedIndex (moodAffectsBox, 2);
    s.newNotes = selectedIndex (newNotesBox, 2);
    s.chordAware = chordAwareSwitch.getToggleState();
    return s;
}

void MidiTransformPanelComponent::setSettings (const Settings& s)
{
    moodSlider.setValue (s.mood, juce::dontSendNotification);
    brightnessSlider.setValue (s.brightness, juce::dontSendNotification);
    complexitySlider.setValue ((double) s.complexity, juce::dontSendNotification);
    // An id without an item clears the selection, which getSettings reads as the first entry.
    bassBox.setSelectedId (s.bass + 1, juce::dontSendNotification);
    // Key and scale are matched by text, because their item lists come from setKeyNames and
    // setScaleNames. Unknown text leaves the current selection in place.
    selectItemByText (keyBox, s.keyRoot);
    selectItemByText (scaleBox, s.scaleMode);
    // Only the bass octave is clamped before use; the other ids follow the rule in the comment
    // above.
    bassOctaveBox.setSelectedId (juce::jlimit (0, 3, s.bassOctave) + 1, juce::dontSendNotification);
    moodAffectsBox.setSelectedId (s.moodAffects + 1, juce::dontSendNotification);
    newNotesBox.setSelectedId (s.newNotes + 1, juce::dontSendNotification);
    chordAwareSwitch.setToggleState (s.chordAware, juce::dontSendNotification);
}

void MidiTransformPanelComponent::resetControls (const juce::String& keyRoot, const juce::String& scaleMode)
{
    // A default-constructed Settings supplies every value except key and scale.
    Settings defaults;
    defaults.keyRoot = keyRoot;
    defaults.scaleMode = scaleMode;
    setSettings (defaults);
}

void MidiTransformPanelComponent::setKeyNames (const juce::StringArray& names)
{
    // Clearing also drops the selection, so the box shows nothing until a setSettings or
    // selectItemByText picks an entry; ids again start at 1.
    keyBox.clear (juce::dontSendNotification);
    keyBox.addItemList (names, 1);
}

void MidiTransformPanelComponent::setScaleNames (const juce::StringArray& names)
{
    scaleBox.clear (juce::dontSendNotification);
    scaleBox.addItemList (names, 1);
}

void MidiTransformPanelComponent::selectItemByText (juce::ComboBox& box, const juce::String& text)
{
    // The first item whose text matches exactly wins; with no match, the box is left as it was.
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        if (box.getItemText (i) == text)
        {
            box.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }
}

//==============================================================================
void MidiTransformPanelComponent::controlChanged()
{
    // The settings-changed notice always goes first. onApply follows only while the live-change
    // switch is on; the Apply button calls onApply regardless of it.
    if (onSettingsChanged)
        onSettingsChanged();

    if (liveChangeSwitch.getToggleState() && onApply)
        onApply();
}

void MidiTransformPanelComponent::revertClicked()
{
    // Key and scale are read before the reset so they survive it. setSettings is silent, so the
    // reset itself does not trigger controlChanged; the owner hears of it only through onRevert.
    resetControls (keyBox.getText(), scaleBox.getText());

    if (onRevert)
        onRevert();
}

//==============================================================================
void MidiTransformPanelComponent::setPillGlow (bool shouldGlow)
{
    chordAwareSwitch.setNeonGlow (shouldGlow);
    liveChangeSwitch.setNeonGlow (shouldGlow);
}

void MidiTransformPanelComponent::setPillGlowIntensity (float intensity)
{
    chordAwareSwitch.setNeonGlowIntensity (intensity);
    liveChangeSwitch.setNeonGlowIntensity (intensity);
}

void MidiTransformPanelComponent::applyTheme (const ColourTheme& theme)
{
    // Kept for paint, which draws the panel from these two colours rather than from the theme.
    backgroundColour = theme.panelBackground;
    outlineColour = theme.border;

    for (auto* title : { &moodTitle, &brightnessTitle, &complexityTitle, &bassTitle, &keyTitle, &scaleTitle, &bassOctaveTitle,
                         &moodAffectsTitle, &newNotesTitle })
        title->setColour (juce::Label::textColourId, theme.titleText);
    for (auto* label : { &sadHint, &darkHint, &simpleHint, &happyHint, &brightHint, &complexHint, &chordAwareLabel, &liveChangeLabel })
        label->setColour (juce::Label::textColourId, theme.labelText);
    for (auto* slider : { &moodSlider, &brightnessSlider, &complexitySlider })
        applyThemeToLinearSlider (*slider, theme, theme.panelBackground);
    for (auto* box : { &bassBox, &keyBox, &scaleBox, &bassOctaveBox, &moodAffectsBox, &newNotesBox })
        box->applyTheme (theme);
    revertButton.applyTheme (theme);
    chordAwareSwitch.applyTheme (theme);
    liveChangeSwitch.applyTheme (theme);
    applyButton.applyTheme (theme);
    // Apply is filled with the focus-outline colour, a bit brighter on hover and darker when
    // pressed, and its text colour is chosen to stay readable on that fill.
    applyButton.setBackgroundColour (theme.focusOutline);
    applyButton.setHoverColour (theme.focusOutline.brighter (0.15f));
    applyButton.setPressedColour (theme.focusOutline.darker (0.15f));
    applyButton.setTextColour (ColourContrast::readableOn (theme.focusOutline, theme.selectedText));
    repaint();
}

//==============================================================================
void MidiTransformPanelComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (outlineColour);
    // Inset by half a pixel so the 1 px outline falls on pixel centres inside the bounds. jmax
    // keeps the size from going negative on an empty component.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 8.0f, 1.0f);
}

void MidiTransformPanelComponent::resized()
{
    auto area = getLocalBounds().reduced (10);

    // Each group is a 14 px title, a 1 px gap and a 20 px row: 40 px hints at both ends with 6 px
    // gaps, and the slider takes the rest (368 px at the default width of 480).
    const auto sliderGroup = [&area] (juce::Label& title, juce::Label& leftHint, juce::Slider& slider, juce::Label& rightHint) {
        title.setBounds (area.removeFromTop (14));
        area.removeFromTop (1);
        auto row = area.removeFromTop (20);
        leftHint.setBounds (row.removeFromLeft (40));
        row.removeFromLeft (6);
        rightHint.setBounds (row.removeFromRight (40));
        row.removeFromRight (6);
        slider.setBounds (row);
    };

    sliderGroup (moodTitle, sadHint, moodSlider, happyHint);
    area.removeFromTop (6);
    sliderGroup (brightnessTitle, darkHint, brightnessSlider, brightHint);
    area.removeFromTop (6);
    sliderGroup (complexityTitle, simpleHint, complexitySlider, complexHint);

    const auto boxRow = [&area] (std::initializer_list<std::pair<juce::Label*, juce::ComboBox*>> columns) {
        area.removeFromTop (8);
        auto row = area.removeFromTop (37);
        // The 16 px are the two 8 px gaps. The third column takes whatever is left of the row, so
        // it also absorbs the rounding remainder.
        const int columnWidth = (row.getWidth() - 16) / 3;
        int index = 0;

        for (const auto& [label, box] : columns)
        {
            auto column = index < 2 ? row.removeFromLeft (columnWidth) : row;

            if (index < 2)
                row.removeFromLeft (8);

            label->setBounds (column.removeFromTop (12));
            column.removeFromTop (1);
            box->setBounds (column.removeFromTop (24));
            ++index;
        }
    };

    boxRow ({ { &bassTitle, &bassBox }, { &keyTitle, &keyBox }, { &scaleTitle, &scaleBox } });
    boxRow ({ { &bassOctaveTitle, &bassOctaveBox }, { &moodAffectsTitle, &moodAffectsBox }, { &newNotesTitle, &newNotesBox } });

    area.removeFromTop (8);
    auto chordRow = area.removeFromTop (22);
    chordAwareSwitch.setBounds (chordRow.removeFromLeft (40).withHeight (22));
    chordRow.removeFromLeft (6);
    chordAwareLabel.setBounds (chordRow);

    area.removeFromTop (8);
    auto buttonRow = area.removeFromTop (28);
    // 126 = 8 + 110 + 8 for the gaps and the live-change block, so Revert and Apply split the rest
    // roughly evenly: at a width of 460, Revert gets 167, and Apply gets 460 - 167 - 126 = 167.
    revertButton.setBounds (buttonRow.removeFromLeft ((buttonRow.getWidth() - 126) / 2));
    buttonRow.removeFromLeft (8);
    auto block = buttonRow.removeFromLeft (110);
    buttonRow.removeFromLeft (8);
    applyButton.setBounds (buttonRow);
    // The 40 x 22 switch is centred vertically in the 28 px row, with its label filling the rest
    // of the 110 px block.
    liveChangeSwitch.setBounds (block.removeFromLeft (40).withSizeKeepingCentre (40, 22));
    block.removeFromLeft (4);
    liveChangeLabel.setBounds (block);
}

} // namespace tovrin::ui
