/*
 * Fills the About tab with four labels for product, maker, version and build date, colours them
 * from a theme, and stacks them from the top. Also turns the compiler's date and time strings into
 * a year-month-day hour:minute stamp.
 */
#include "settings/AboutTab.h"

#include "engine/system/AppConfig.h"

// Reads the month name from the first three characters; a name that matches nothing leaves month
// at 0, shown as "00".
juce::String formatBuildDate (const juce::String& compilerDate, const juce::String& compilerTime)
{
    static const char* const months[] { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (compilerDate.startsWith (months[i]))
            month = i + 1;

    // The day is space-padded in the compiler string, so characters 4 and 5 are trimmed before
    // they are read as a number.
    const auto day = compilerDate.substring (4, 6).trim().getIntValue();
    const auto year = compilerDate.substring (7).trim().getIntValue();

    // The time keeps its first five characters, hh:mm, and drops the seconds.
    return juce::String (year) + "-" + juce::String (month).paddedLeft ('0', 2) + "-" + juce::String (day).paddedLeft ('0', 2) + " "
         + compilerTime.substring (0, 5);
}

juce::String formatBuildDate()
{
    // Uses the date and time at which this source file was compiled.
    return formatBuildDate (__DATE__, __TIME__);
}

SettingsDialog::AboutTab::AboutTab()
{
    // Text and font for each label, set up in the single loop below.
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

    // Starts with the default theme until the dialog applies its own.
    applyTheme (tovrin::ui::ColourTheme());
}

SettingsDialog::AboutTab::~AboutTab() = default;

void SettingsDialog::AboutTab::applyTheme (const tovrin::ui::ColourTheme& colours)
{
    productLabel.setColour (juce::Label::textColourId, colours.titleText);
    makerLabel.setColour (juce::Label::textColourId, colours.labelText);
    versionLabel.setColour (juce::Label::textColourId, colours.bodyText);
    buildDateLabel.setColour (juce::Label::textColourId, colours.bodyText);
}

void SettingsDialog::AboutTab::resized()
{
    auto area = getLocalBounds().reduced (24, 20);
    // Each slice is capped at the height left, so a short tab shrinks the lower labels to zero
    // height.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };

    productLabel.setBounds (take (36));
    makerLabel.setBounds (take (28));
    // A 14-pixel gap between the maker and the version lines.
    take (14);
    versionLabel.setBounds (take (24));
    buildDateLabel.setBounds (take (24));
}
