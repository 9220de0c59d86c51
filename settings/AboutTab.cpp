#include "settings/AboutTab.h"

#include "engine/system/AppConfig.h"

juce::String formatBuildDate()
{
    return juce::Time::getCompilationDate().formatted ("%Y-%m-%d %H:%M");
}

SettingsDialog::AboutTab::AboutTab()
{
    const std::tuple<juce::Label*, juce::String, juce::Font> labels[] {
        { &productLabel, "Nuvel - Lilt Warden", juce::Font (26.0f, juce::Font::bold) },
        { &makerLabel, "Tovrin", juce::Font (18.0f) },
        { &versionLabel, "Version: " + AppConfig::getInstance().getVersion(), juce::Font (15.0f) },
        { &buildDateLabel, "Build date: " + formatBuildDate(), juce::Font (15.0f) },
    };

    for (const auto& [label, text, font] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (font);
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    }

    applyTheme (tovrin::ui::ColourTheme());
}

SettingsDialog::AboutTab::~AboutTab() = default;

void SettingsDialog::AboutTab::applyTheme (const tovrin::ui::ColourTheme& theme)
{
    productLabel.setColour (juce::Label::textColourId, theme.titleText);
    makerLabel.setColour (juce::Label::textColourId, theme.labelText);
    versionLabel.setColour (juce::Label::textColourId, theme.bodyText);
    buildDateLabel.setColour (juce::Label::textColourId, theme.bodyText);
}

void SettingsDialog::AboutTab::resized()
{
    auto area = getLocalBounds().reduced (24);
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    productLabel.setBounds (take (40));
    take (6);
    makerLabel.setBounds (take (28));
    take (14);
    versionLabel.setBounds (take (24));
    take (4);
    buildDateLabel.setBounds (take (24));
}
