#pragma once

#include "settings/SettingsDialog.h"

//==============================================================================
/** The settings dialog's "About" tab: product name, maker, version and build date. */
class SettingsDialog::AboutTab final : public juce::Component
{
public:
    AboutTab();
    ~AboutTab() override;

    void resized() override;

    /** Product name in titleText, maker in labelText, version and build date in bodyText. */
    void applyTheme (const tovrin::ui::ColourTheme& theme);

    juce::Label productLabel, makerLabel, versionLabel, buildDateLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTab)
};

/** The program's build date and time as YYYY-MM-DD hh:mm. */
[[nodiscard]] juce::String formatBuildDate();
