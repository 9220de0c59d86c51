#pragma once

#include "settings/SettingsDialog.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinTextInput.h"

#include <array>
#include <memory>

//==============================================================================
/** The settings dialog's first tab: theme, background animation, refresh rate, self-check
    rounds, sound variety, the display and sound switches, and the data folder. It stores
    nothing: the dialog reads its controls when Save is pressed.
*/
class SettingsDialog::GeneralTab final : public juce::Component
{
public:
    GeneralTab();
    ~GeneralTab() override;

    void resized() override;

    /** Recolours every label, slider, switch, the box, the folder row and picks the logo. */
    void applyTheme (const tovrin::ui::ColourTheme& theme);
    /** The folder Save will hand on; empty shows "(default) " and the default folder. */
    void setDataFolder (const juce::String& path);
    /** Opens the folder chooser; a chosen folder replaces the shown one, a cancel changes
        nothing. Nothing is created on disk. */
    void browseDataFolder();
    /** Where the chooser starts: the chosen (else the current) data folder when it exists,
        else its nearest existing parent, else the documents folder. Creates nothing. */
    [[nodiscard]] juce::File getBrowseStartFolder() const;

    [[nodiscard]] const juce::String& getChosenDataFolder() const noexcept { return chosenDataFolder; }
    [[nodiscard]] juce::FileChooser* getFolderChooser() const noexcept { return folderChooser.get(); }
    /** True when the light-background logo is shown. */
    [[nodiscard]] bool isShowingLightLogo() const noexcept { return showingLightLogo; }

    /** The nine switches in the order the control style reaches them. */
    [[nodiscard]] std::array<tovrin::ui::TovrinPillSwitch*, 9> getSwitches();
    /** All sixteen labels. */
    [[nodiscard]] std::array<juce::Label*, 16> getLabels();

    //==============================================================================
    juce::Label themeLabel;
    tovrin::ui::TovrinComboBox themeBox;
    tovrin::ui::TovrinPillSwitch textColourSwitch;
    juce::Label textColourLabel;
    juce::Label themeNoteLabel;
    tovrin::ui::TovrinPillSwitch animatedBackgroundSwitch;
    juce::Label animatedBackgroundLabel;
    juce::Label refreshRateLabel;
    juce::Slider refreshRateSlider;
    juce::Label selfCheckLabel;
    juce::Slider selfCheckSlider;
    juce::Label varietyLabel;
    juce::Slider varietySlider;
    tovrin::ui::TovrinPillSwitch autoAccuracySwitch;
    juce::Label autoAccuracyLabel;
    tovrin::ui::TovrinPillSwitch compactPreviewSwitch;
    juce::Label compactPreviewLabel;
    tovrin::ui::TovrinPillSwitch autoLoadMidiSwitch;
    juce::Label autoLoadMidiLabel;
    tovrin::ui::TovrinPillSwitch autoLoadSoundSwitch;
    juce::Label autoLoadSoundLabel;
    tovrin::ui::TovrinPillSwitch showHintsSwitch;
    juce::Label showHintsLabel;
    tovrin::ui::TovrinPillSwitch naturalPitchSwitch;
    juce::Label naturalPitchLabel;
    tovrin::ui::TovrinPillSwitch sustainSwitch;
    juce::Label sustainLabel;
    juce::Label dataFolderLabel;
    tovrin::ui::TovrinTextInput folderField;
    tovrin::ui::TovrinIconTextButton browseButton { "Browse..." };
    tovrin::ui::TovrinIconTextButton resetButton { "Reset" };
    juce::Label folderNoteLabel;

private:
    juce::String chosenDataFolder;
    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::Image darkLogo, lightLogo;
    juce::ImageComponent logoView;
    bool showingLightLogo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralTab)
};
