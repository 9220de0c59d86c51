#pragma once

#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
//==============================================================================
/** STAND-IN for the preset and sound browser, which the preset library work replaces. It keeps
    only the interface the main editor uses (database, mode, folders, callbacks, the generate
    button's text, the audition marker); it lists, scans and queries nothing.
*/
class TovrinPresetBrowserComponent final : public juce::Component
{
public:
    enum Mode
    {
        presetMode = 0,
        soundMode = 1
    };

    TovrinPresetBrowserComponent() = default;

    void setMode (int newMode) { mode = newMode; }
    /** The stand-in opens nothing; it only remembers the file. */
    bool openDatabase (const juce::File& file)
    {
        databaseFile = file;
        return true;
    }
    void setPresetsFolder (const juce::File& folder) { presetsFolder = folder; }
    void setSoundsFolder (const juce::File& folder) { soundsFolder = folder; }
    void setGenerateButtonText (const juce::String& text, const juce::String& tooltip)
    {
        generateButtonText = text;
        if (tooltip.isNotEmpty())
            generateButtonTooltip = tooltip;
    }
    void setSelectionText (const juce::String& text) { selectionText = text; }
    void clearAuditionMarker() { auditionPath.clear(); }
    void applyTheme (const ColourTheme&) { repaint(); }

    [[nodiscard]] int getMode() const noexcept { return mode; }
    [[nodiscard]] juce::File getDatabaseFile() const { return databaseFile; }
    [[nodiscard]] juce::File getSoundsFolder() const { return soundsFolder; }
    [[nodiscard]] juce::String getGenerateButtonText() const { return generateButtonText; }
    [[nodiscard]] juce::String getGenerateButtonTooltip() const { return generateButtonTooltip; }

    std::function<void (const juce::String& path)> onSelectionChanged;
    std::function<void (const juce::String& path)> onAudition;
    std::function<void()> onStopAudition;
    std::function<void()> onGenerate;
    std::function<void()> onScanFinished;
    std::function<void (const juce::String& path)> onPathSelected;

private:
    int mode = presetMode;
    juce::File databaseFile, presetsFolder, soundsFolder;
    juce::String generateButtonText { "Gen pack" }, generateButtonTooltip, selectionText, auditionPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPresetBrowserComponent)
};

} // namespace tovrin::ui
