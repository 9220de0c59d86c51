#pragma once

#include "settings/SettingsDialog.h"

//==============================================================================
/** The settings dialog's "Downloads" tab. For now it tells where downloads land and which
    version is installed; it offers no download buttons yet.
*/
class SettingsDialog::DownloadsTab final : public juce::Component
{
public:
    DownloadsTab();
    ~DownloadsTab() override;

    void resized() override;

    /** "Download folder: " and the data folder's "download" folder (created when missing). */
    void updateDownloadFolderLabel();
    /** Keeps a copy of the theme; the labels keep their fixed colours. */
    void applyTheme (const tovrin::ui::ColourTheme& newTheme);

    juce::Label titleLabel, infoLabel, downloadFolderLabel, versionLabel;
    tovrin::ui::ColourTheme theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadsTab)
};
