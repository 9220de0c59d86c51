#include "settings/DownloadsTab.h"

#include "engine/system/AppConfig.h"
#include "engine/system/ProductPaths.h"

SettingsDialog::DownloadsTab::DownloadsTab()
{
    auto label = [this] (juce::Label& l, const juce::String& text, juce::Font font, juce::Colour colour) {
        l.setText (text, juce::dontSendNotification);
        l.setFont (font);
        l.setColour (juce::Label::textColourId, colour);
        l.setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (l);
    };

    label (titleLabel, "Download bundled content", juce::Font (13.0f, juce::Font::bold), juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    label (infoLabel,
           "Downloads land in your Data folder's \"download\" subfolder first (see the General tab for the Data folder itself). When a "
           "download finishes you choose what to do with it: sound/preset packages can be installed straight into the Data folder; the app "
           "build and documentation are just revealed in Explorer instead.",
           juce::Font (12.0f), juce::Colours::white);
    label (downloadFolderLabel, {}, juce::Font (12.0f, juce::Font::italic), juce::Colour (0xffd3d3d3));
    label (versionLabel, "Installed version: " + AppConfig::getInstance().getVersion(), juce::Font (12.0f), juce::Colours::white);

    updateDownloadFolderLabel();
}

SettingsDialog::DownloadsTab::~DownloadsTab() = default;

void SettingsDialog::DownloadsTab::updateDownloadFolderLabel()
{
    const auto folder = ProductPaths::getInstance().getDataDirectory().getChildFile ("download");
    folder.createDirectory();
    downloadFolderLabel.setText ("Download folder: " + folder.getFullPathName(), juce::dontSendNotification);
}

void SettingsDialog::DownloadsTab::applyTheme (const tovrin::ui::ColourTheme& newTheme)
{
    theme = newTheme;
}

void SettingsDialog::DownloadsTab::resized()
{
    auto area = getLocalBounds().reduced (14);
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    titleLabel.setBounds (take (20));
    take (6);
    infoLabel.setBounds (take (64));
    take (6);
    downloadFolderLabel.setBounds (take (34));
    take (6);
    versionLabel.setBounds (take (20));
}
