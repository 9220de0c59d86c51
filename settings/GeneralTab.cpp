/*
 * Builds the settings dialog's general tab: a theme box, nine labelled pill switches, three linear
 * sliders, a read-only data-folder field with Browse and Reset buttons, two explanatory notes and
 * a logo in the bottom-right corner. The constructor fills every control from two local row tables
 * without sending notifications. resized stacks the rows top to bottom at fixed heights, each
 * clipped to the space that is left. applyTheme recolours everything and picks the logo by the
 * panel's brightness. The chosen data folder lives only in chosenDataFolder; setDataFolder is its
 * only writer, Browse and Reset both go through it, and an empty value stands for the default
 * folder.
 */
#include "settings/GeneralTab.h"

#include "BinaryData.h"
#include "engine/system/ProductPaths.h"
#include "ui/LinearSliderTheme.h"

#include <cmath>

namespace
{
// Fixed grey for the two explanatory notes until the first applyTheme, which gives them the
// theme's label colour like every other label.
const juce::Colour noteColour { 0xffaab4c0 };

// The amount is clamped to 0..remaining height, so a short area yields a shorter or empty slice
// and never reaches past it; e.g. with 10 px left, asking for 18 returns 10 px and leaves 0.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
}

/** A part of a row from x (relative to the row's left edge), w wide (-1: to the right edge),
    clamped to the row. */
juce::Rectangle<int> rowPart (const juce::Rectangle<int>& row, int x, int w)
{
    // Worked example for a row at x 14 that is 500 wide: x 48, w 172 gives left 62, right min(514,
    // 234) = 234, width 172; x 546, w -1 gives left 514, right 514, width 0, so a narrow row
    // collapses the part instead of spilling past the edge.
    const int left = row.getX() + juce::jlimit (0, row.getWidth(), x);
    const int right = w < 0 ? row.getRight() : juce::jmin (row.getRight(), left + w);
    return { left, row.getY(), juce::jmax (0, right - left), row.getHeight() };
}

/** A switch, 40 x 22 at most, centred in its slot. */
juce::Rectangle<int> switchIn (const juce::Rectangle<int>& slot)
{
    // E.g. a 40 x 32 slot gives a 40 x 22 switch with 5 px above and below; a smaller slot shrinks
    // the switch to fit.
    return slot.withSizeKeepingCentre (juce::jmin (40, slot.getWidth()), juce::jmin (22, slot.getHeight()));
}

// Feeds both the folder note's "Default:" text and the "(default) " text of an empty folder field.
juce::String defaultFolderPath()
{
    return ProductPaths::getInstance().getDefaultDataDirectory().getFullPathName();
}
} // namespace

//==============================================================================
SettingsDialog::GeneralTab::GeneralTab()
{
    // Every label on the tab is set up through this helper: text, font, colour and justification,
    // then added as a visible child.
    auto label = [this] (juce::Label& l, const juce::String& text, float height, bool bold, juce::Colour colour,
                         juce::Justification justification) {
        l.setText (text, juce::dontSendNotification);
        l.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        l.setColour (juce::Label::textColourId, colour);
        l.setJustificationType (justification);
        addAndMakeVisible (l);
    };
    const auto white = juce::Colours::white;
    const auto left = juce::Justification::centredLeft;

    label (themeLabel, "Interface theme", 13.0f, true, white, left);
    // Item ids start at 1 because a ComboBox id of 0 means no selection, so the theme at list
    // position i gets id i + 1.
    for (const auto& t : tovrin::ui::getThemeList())
        themeBox.addItem (t.name, themeBox.getNumItems() + 1);
    themeBox.setComponentID ("settingsThemeBox");
    themeBox.setTooltip ("Choose the colour theme used across the plugin interface");
    addAndMakeVisible (themeBox);

    // One row per switch. A null componentId leaves the id unset, and initial is the state shown
    // before the dialog loads any stored value.
    struct SwitchRow
    {
        tovrin::ui::TovrinPillSwitch* control;
        juce::Label* label;
        const char* text;
        const char* componentId;
        bool initial;
        const char* tooltip;
    };
    // Only the accuracy-check and hints switches start on; all the others start off.
    const SwitchRow switches[] {
        { &textColourSwitch, &textColourLabel, "Text colour", nullptr, false,
          "When on, plain text (labels, title, status bar) also follows the selected theme's colours instead of its fixed built-in palette." },
        { &animatedBackgroundSwitch, &animatedBackgroundLabel, "Animated background", "settingsAnimatedBackgroundToggle", false,
          "When off, the main window's moving header/background accents freeze to a single still frame - other live UI keeps updating "
          "regardless." },
        { &autoAccuracySwitch, &autoAccuracyLabel, "Automatic accuracy check", nullptr, true,
          "Automatically run the MIDI Accuracy AI check once a generation or self-check finishes. When off, it can still be run manually." },
        { &compactPreviewSwitch, &compactPreviewLabel, "MIDI preview: compact view", "settingsCompactMidiPreviewToggle", false,
          "Show the MIDI preview in a smaller, compact layout." },
        { &autoLoadMidiSwitch, &autoLoadMidiLabel, "Auto load MIDI", nullptr, false,
          "When a preset has its own default MIDI file saved (see the check-mark button under the MIDI preview's right-side controls), "
          "switching to that preset automatically loads it." },
        { &autoLoadSoundSwitch, &autoLoadSoundLabel, "Auto load default sound", nullptr, false,
          "When a preset has its own default sound saved (see the check-mark button next to the sound player's play/pause controls), "
          "switching to that preset automatically selects it." },
        { &showHintsSwitch, &showHintsLabel, "Show hints", nullptr, true, "Show a short explanatory tooltip when the mouse hovers over a control." },
        { &naturalPitchSwitch, &naturalPitchLabel, "Natural pitch shift (SLOW!)", nullptr, false,
          "Off (Speed): pitching a sample away from its own note just resamples it faster/slower, so it also gets shorter/longer. On "
          "(Natural): every note actually used is pre-shifted once with a real pitch-shift algorithm that keeps the sample's original length "
          "- costs a brief delay whenever the notes change (new/edited MIDI, preset switch)." },
        { &sustainSwitch, &sustainLabel, "Sustain long notes (loop the sound)", nullptr, false,
          "On: when a MIDI note is held longer than the sound sample lasts (most samples are about 2 s), the sample's most even middle part "
          "is played back and forth until the note ends, so long notes keep sounding. Percussion sounds always play once. Off: every note "
          "plays the sample once, then falls silent." },
    };

    // dontSendNotification keeps these initial states from firing any change callbacks while the
    // tab is built.
    for (const auto& s : switches)
    {
        s.control->setToggleState (s.initial, juce::dontSendNotification);
        s.control->setTooltip (s.tooltip);
        if (s.componentId != nullptr)
            s.control->setComponentID (s.componentId);
        addAndMakeVisible (*s.control);
        label (*s.label, s.text, 13.0f, false, white, left);
    }

    label (themeNoteLabel,
           "Choose the colour theme used across the plugin interface, and whether plain text (labels, title, status bar) follows it too - "
           "the Tovrin controls (knobs, dropdowns, buttons) are always themed either way. Both preview immediately and are stored once you "
           "press Save.",
           12.0f, false, noteColour, juce::Justification::topLeft);

    struct SliderRow
    {
        juce::Slider* slider;
        juce::Label* label;
        const char* text;
        const char* componentId;
        double minimum, maximum, initial;
        const char* suffix;
        const char* tooltip;
    };
    // All three sliders step by 1.0, so they hold whole numbers: refresh rate 1-30 starting at 30,
    // self-check rounds 0-10 starting at 0, variety 0-100 starting at 10.
    const SliderRow sliders[] {
        { &refreshRateSlider, &refreshRateLabel, "GUI refresh rate", nullptr, 1.0, 30.0, 30.0, " Hz",
          "How many times per second the main window's GUI timer updates transport buttons, cooldown labels, and (if enabled) the background "
          "animation." },
        { &selfCheckSlider, &selfCheckLabel, "AI self-check rounds (0 = off) - every check counts as a new AI request", nullptr, 0.0, 10.0, 0.0,
          "", "How many extra AI passes automatically re-check and refine a generation before it's finished. 0 disables self-checking." },
        { &varietySlider, &varietyLabel, "Sound generation variety", "settingsVarietyRotary", 0.0, 100.0, 10.0, "",
          "How much each generated sound (Gen pack) deviates from the others in filter cutoff, detune, modulation timing, decay/release and "
          "pitch. 10 is the tuned default amount; 0 makes generations more consistent/similar; 100 allows very large, more experimental "
          "deviations." },
    };

    for (const auto& s : sliders)
    {
        label (*s.label, s.text, 13.0f, false, white, left);
        s.slider->setSliderStyle (juce::Slider::LinearHorizontal);
        s.slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 22);
        s.slider->setRange (s.minimum, s.maximum, 1.0);
        s.slider->setTextValueSuffix (s.suffix);
        s.slider->setValue (s.initial, juce::dontSendNotification);
        s.slider->setTooltip (s.tooltip);
        if (s.componentId != nullptr)
            s.slider->setComponentID (s.componentId);
        addAndMakeVisible (*s.slider);
    }

    label (dataFolderLabel, "Data folder", 13.0f, false, white, left);
    // The field cannot be typed into; its text changes only through setDataFolder.
    folderField.setReadOnly (true);
    folderField.setCaretVisible (false);
    folderField.setTooltip ("The folder Nuvel currently reads/writes all of its files in");
    addAndMakeVisible (folderField);
    browseButton.setTooltip ("Choose a folder for Nuvel to read/write all of its files in");
    resetButton.setTooltip ("Use the default folder instead");
    browseButton.onClick = [this] { browseDataFolder(); };
    // An empty path is the "use the default folder" value, the same one the constructor starts
    // with.
    resetButton.onClick = [this] { setDataFolder ({}); };
    addAndMakeVisible (browseButton);
    addAndMakeVisible (resetButton);
    label (folderNoteLabel,
           "Where generated MIDI files, logs, wav preview sounds, and the preset database are read from and written to. Default: "
               + defaultFolderPath(),
           11.5f, false, noteColour, juce::Justification::topLeft);

    // Gives the field its "(default) ..." text before anything else sets a folder.
    setDataFolder ({});

    // Both logo variants are decoded from embedded data once. The dark one is shown until
    // applyTheme finds a light panel.
    darkLogo = juce::ImageCache::getFromMemory (BinaryData::LogoDarkBackground_png, BinaryData::LogoDarkBackground_pngSize);
    lightLogo = juce::ImageCache::getFromMemory (BinaryData::LogoLightBackground_png, BinaryData::LogoLightBackground_pngSize);
    logoView.setImage (darkLogo, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yBottom);
    // The logo overlaps controls in the bottom-right corner, so it neither takes clicks nor draws
    // above them (toBack).
    logoView.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (logoView);
    logoView.toBack();
}

SettingsDialog::GeneralTab::~GeneralTab()
{
    // A chooser still open goes with the tab; its result is never delivered.
    folderChooser.reset();
}

// The order differs from the constructor's table, with the compact-preview switch ahead of the
// accuracy-check switch.
std::array<tovrin::ui::TovrinPillSwitch*, 9> SettingsDialog::GeneralTab::getSwitches()
{
    return { &textColourSwitch, &animatedBackgroundSwitch, &compactPreviewSwitch, &autoAccuracySwitch, &autoLoadMidiSwitch,
             &autoLoadSoundSwitch, &showHintsSwitch, &naturalPitchSwitch, &sustainSwitch };
}

// The two note labels are included, so applyTheme replaces their fixed noteColour with the theme's
// label colour too.
std::array<juce::Label*, 16> SettingsDialog::GeneralTab::getLabels()
{
    return { &themeLabel, &textColourLabel, &animatedBackgroundLabel, &refreshRateLabel, &selfCheckLabel, &varietyLabel,
             &autoAccuracyLabel, &compactPreviewLabel, &autoLoadMidiLabel, &autoLoadSoundLabel, &showHintsLabel, &naturalPitchLabel,
             &sustainLabel, &themeNoteLabel, &dataFolderLabel, &folderNoteLabel };
}

void SettingsDialog::GeneralTab::applyTheme (const tovrin::ui::ColourTheme& colours)
{
    for (auto* l : getLabels())
        l->setColour (juce::Label::textColourId, colours.labelText);

    // Each slider is themed against the panel background it sits on.
    for (auto* s : { &refreshRateSlider, &selfCheckSlider, &varietySlider })
        tovrin::ui::applyThemeToLinearSlider (*s, colours, colours.panelBackground);

    themeBox.applyTheme (colours);

    for (auto* s : getSwitches())
    {
        s->applyTheme (colours);
        // Set after the switch's own applyTheme, so the track ends up in controlBackground
        // whatever that call chose.
        s->setTrackColour (colours.controlBackground);
    }

    folderField.applyTheme (colours);
    browseButton.applyTheme (colours);
    resetButton.applyTheme (colours);

    // Perceived brightness decides which of the two logos stays readable on the panel.
    const auto bg = colours.panelBackground;
    const auto r = bg.getFloatRed(), g = bg.getFloatGreen(), b = bg.getFloatBlue();
    // The weights add up to 1.0, so pure white scores sqrt(1.0) = 1.0 > 0.52 and gets the light
    // logo, while a mid grey at 0.5 per channel scores 0.5 and keeps the dark one. If the light
    // image failed to load, the dark one is used.
    const bool light = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.52f && lightLogo.isValid();
    const auto& chosen = light ? lightLogo : darkLogo;

    // If the chosen image failed to load, both the shown logo and showingLightLogo stay as they
    // were.
    if (chosen.isValid())
    {
        // Reuses the placement set in the constructor (anchored right and bottom).
        logoView.setImage (chosen, logoView.getImagePlacement());
        showingLightLogo = light;
    }

    repaint();
}

void SettingsDialog::GeneralTab::setDataFolder (const juce::String& path)
{
    chosenDataFolder = path;
    // The field shows the default path after a "(default) " prefix, but chosenDataFolder stays
    // empty, so callers still see "no custom folder".
    folderField.setText (path.isNotEmpty() ? path : "(default) " + defaultFolderPath(), juce::dontSendNotification);
}

juce::File SettingsDialog::GeneralTab::getBrowseStartFolder() const
{
    // An empty or relative choice falls back to the product's current data directory.
    auto start = juce::File::isAbsolutePath (chosenDataFolder) ? juce::File (chosenDataFolder)
                                                               : ProductPaths::getInstance().getDataDirectory();

    // Opening a chooser must not leave folders behind: start in the nearest folder that exists.
    while (! start.isDirectory() && start.getParentDirectory() != start)
        start = start.getParentDirectory();

    // The climb stops at the filesystem root, whose parent is itself. If even that is not a
    // directory, the user's documents folder is used.
    return start.isDirectory() ? start : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void SettingsDialog::GeneralTab::browseDataFolder()
{
    // The chooser is kept in a member because launchAsync returns at once and the dialog must
    // outlive this call; a new Browse replaces any earlier chooser. The final argument asks for
    // the native dialog.
    folderChooser = std::make_unique<juce::FileChooser> ("Choose Nuvel's data folder", getBrowseStartFolder(), juce::String(), true);

    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis = juce::Component::SafePointer<GeneralTab> (this)] (const juce::FileChooser& chooser) {
                                    // The callback may run after the tab is gone; the SafePointer
                                    // is then null and the result is dropped.
                                    if (safeThis == nullptr)
                                        return;

                                    const auto result = chooser.getResult();

                                    // A cancelled chooser returns an empty File, which leaves the
                                    // current folder unchanged.
                                    if (result != juce::File())
                                        safeThis->setDataFolder (result.getFullPathName());
                                });
}

void SettingsDialog::GeneralTab::resized()
{
    // Everything sits inside a 14 px margin, and every slice goes through takeTop, so a short tab
    // squeezes the lower rows to zero height rather than placing them outside.
    auto area = getLocalBounds().reduced (14);
    const auto full = [] (juce::Component& c, juce::Rectangle<int> row) { c.setBounds (row); };

    full (dataFolderLabel, takeTop (area, 18));
    takeTop (area, 4);
    {
        auto row = takeTop (area, 28);
        // Built from the right: Reset 80, gap 8, Browse 90, gap 8, and the field takes the rest.
        // In a 572 px row that leaves 386 for the field; each jmin keeps a narrow row from going
        // negative.
        resetButton.setBounds (row.removeFromRight (juce::jmin (80, row.getWidth())));
        row.removeFromRight (juce::jmin (8, row.getWidth()));
        browseButton.setBounds (row.removeFromRight (juce::jmin (90, row.getWidth())));
        row.removeFromRight (juce::jmin (8, row.getWidth()));
        folderField.setBounds (row);
    }
    takeTop (area, 4);
    full (folderNoteLabel, takeTop (area, 34));
    takeTop (area, 12);
    {
        const auto row = takeTop (area, 32);
        // Fixed x offsets put the animated-background switch and label, the theme label and box,
        // and the text-colour switch side by side. Only the last label stretches to the right
        // edge.
        animatedBackgroundSwitch.setBounds (switchIn (rowPart (row, 0, 40)));
        animatedBackgroundLabel.setBounds (rowPart (row, 48, 172));
        themeLabel.setBounds (rowPart (row, 232, 105));
        themeBox.setBounds (rowPart (row, 343, 145));
        textColourSwitch.setBounds (switchIn (rowPart (row, 498, 40)));
        textColourLabel.setBounds (rowPart (row, 546, -1));
    }
    takeTop (area, 8);
    full (themeNoteLabel, takeTop (area, 42));
    takeTop (area, 10);

    // Each group is an 18 px caption, a 4 px gap, then a 28 px row: a 260 px slider, a switch at x
    // 276 and its label from x 324 to the edge.
    const auto sliderRow = [&area] (juce::Label& label, juce::Slider& slider, tovrin::ui::TovrinPillSwitch& sw, juce::Label& swLabel, int gapAfter) {
        label.setBounds (takeTop (area, 18));
        takeTop (area, 4);
        const auto row = takeTop (area, 28);
        slider.setBounds (rowPart (row, 0, 260));
        sw.setBounds (switchIn (rowPart (row, 276, 40)));
        swLabel.setBounds (rowPart (row, 324, -1));
        takeTop (area, gapAfter);
    };
    sliderRow (refreshRateLabel, refreshRateSlider, compactPreviewSwitch, compactPreviewLabel, 10);
    sliderRow (selfCheckLabel, selfCheckSlider, autoAccuracySwitch, autoAccuracyLabel, 10);
    sliderRow (varietyLabel, varietySlider, showHintsSwitch, showHintsLabel, 10);

    const std::pair<tovrin::ui::TovrinPillSwitch*, juce::Label*> plainRows[] {
        { &autoLoadMidiSwitch, &autoLoadMidiLabel },
        { &autoLoadSoundSwitch, &autoLoadSoundLabel },
        { &naturalPitchSwitch, &naturalPitchLabel },
        { &sustainSwitch, &sustainLabel },
    };
    // Rows are 30 px with 10 px between them but none before the first, since the last slider
    // group already ends with a 10 px gap.
    for (size_t i = 0; i < std::size (plainRows); ++i)
    {
        if (i > 0)
            takeTop (area, 10);

        const auto row = takeTop (area, 30);
        plainRows[i].first->setBounds (switchIn (rowPart (row, 0, 40)));
        plainRows[i].second->setBounds (rowPart (row, 48, -1));
    }

    const auto bounds = getLocalBounds();
    // The logo box is at most 320 x 200 and is anchored to the full bounds, ignoring the 14 px
    // margin, so it overlaps the controls in that corner.
    const int w = juce::jmin (320, bounds.getWidth()), h = juce::jmin (200, bounds.getHeight());
    logoView.setBounds (bounds.getRight() - w, bounds.getBottom() - h, w, h);
}
