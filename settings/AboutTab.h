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

/** A compiler date ("Mar  7 2025") and time ("09:30:12") as YYYY-MM-DD hh:mm; an unknown
    month reads as 00.
*/
[[nodiscard]] juce::String formatBuildDate (const juce::String& compilerDate, const juce::String& compilerTime);
