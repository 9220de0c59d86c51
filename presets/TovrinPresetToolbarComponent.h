#pragma once

#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
//==============================================================================
/** STAND-IN for the preset toolbar, which the preset library work replaces. It keeps only the
    interface the main editor uses (library locations, layout values, the four callbacks, the
    preset name and the load request) and shows the preset name; it loads, steps and saves
    nothing.
*/
class TovrinPresetToolbarComponent final : public juce::Component
{
public:
    TovrinPresetToolbarComponent() = default;

    void setPresetFolder (const juce::File& folder) { presetFolder = folder; }
    void setPresetFileExtension (const juce::String& ext) { extension = ext.startsWith (".") ? ext : "." + ext; }
    void setDatabaseFile (const juce::File& file) { databaseFile = file; }
    void setNameLabelWidthRange (int minimum, int maximum)
    {
        minimumNameWidth = minimum < 2 ? 1 : minimum;
        maximumNameWidth = juce::jmax (minimumNameWidth, maximum);
    }
    void setButtonSizes (int navigationWidth, int buttonWidth, int height)
    {
        navigationButtonWidth = juce::jmax (1, navigationWidth);
        otherButtonWidth = juce::jmax (1, buttonWidth);
        itemHeight = juce::jmax (1, height);
    }
    void setCurrentPresetName (const juce::String& name)
    {
        currentPresetName = name.isEmpty() ? juce::String ("None") : name;
        repaint();
    }
    void applyTheme (const ColourTheme& newTheme)
    {
        theme = newTheme;
        repaint();
    }
    /** STAND-IN: the real toolbar starts loading an existing preset file here; this one loads
        nothing. */
    void loadPresetFile (const juce::File&) {}

    [[nodiscard]] juce::String getPresetFileExtension() const { return extension; }
    [[nodiscard]] juce::File getPresetFolder() const { return presetFolder; }
    [[nodiscard]] juce::File getDatabaseFile() const { return databaseFile; }
    [[nodiscard]] juce::String getCurrentPresetName() const { return currentPresetName; }
    [[nodiscard]] int getItemHeight() const noexcept { return itemHeight; }

    void paint (juce::Graphics& g) override
    {
        g.setColour (theme.controlBackground);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f);
        g.setColour (theme.controlText);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (currentPresetName, getLocalBounds().reduced (8, 0), juce::Justification::centred, 1);
    }

    std::function<juce::ValueTree()> stateProvider;
    std::function<void (const juce::ValueTree& state, const juce::String& presetName)> onPresetLoaded;
    std::function<bool (const juce::File& presetFile)> hasDefaultMidi;
    std::function<juce::String (const juce::File& presetFile)> getDefaultSoundPath;

private:
    juce::File presetFolder, databaseFile;
    juce::String extension { ".xml" }, currentPresetName { "None" };
    int minimumNameWidth = 60, maximumNameWidth = 130;
    int navigationButtonWidth = 34, otherButtonWidth = 34, itemHeight = 34;
    ColourTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPresetToolbarComponent)
};

} // namespace tovrin::ui
