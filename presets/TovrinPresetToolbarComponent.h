#pragma once

#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"
#include "presets/PresetListJob.h"
#include "presets/PresetLoadJob.h"
#include "presets/PresetSaveDialog.h"
#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tovrin::ui
{
class TovrinPresetBrowserComponent;

//==============================================================================
/** The editor's preset strip: previous and next step through the preset files of the preset
    folder (wrapping at both ends), the name button opens the preset browser window, and the save
    button saves the editor's settings as a preset. Lists and loads files on owned workers; the
    save writes on an owned worker that is joined before the next save and by the destructor.
*/
class TovrinPresetToolbarComponent final : public juce::Component
{
public:
    TovrinPresetToolbarComponent();
    ~TovrinPresetToolbarComponent() override;

    void setPresetFolder (const juce::File& folder);
    void setPresetFileExtension (const juce::String& ext);
    void setDatabaseFile (const juce::File& file);
    void setNameLabelWidthRange (int minimum, int maximum);
    void setButtonSizes (int navigationWidth, int buttonWidth, int height);
    void setCurrentPresetName (const juce::String& name);
    void applyTheme (const ColourTheme& newTheme);
    /** Loads an existing preset file; anything else is ignored. */
    void loadPresetFile (const juce::File& file);
    void openPresetBrowser();
    void closePresetBrowser();
    void stepPreset (int delta);
    void refreshPresetList();

    /** The save dialog; does nothing while one is open. */
    void showSaveDialog();
    /** The values of the save dialog. */
    using SaveRequest = presets::PresetSaveDialog::Values;
    /** The Save click of the dialog with its values (the dialog calls it; tests too). False
        when nothing was started (the reason is reported through onError). A refusal, then or
        when the write fails, opens the dialog again with the values and the reason when
        reopenDialogOnRefusal is set (as the dialog's own Save sets it), so nothing typed is
        lost.
    */
    bool savePreset (const SaveRequest& request, bool reopenDialogOnRefusal = false);

    [[nodiscard]] juce::String getPresetFileExtension() const { return extension; }
    [[nodiscard]] juce::File getPresetFolder() const { return presetFolder; }
    [[nodiscard]] juce::File getDatabaseFile() const { return databaseFile; }
    [[nodiscard]] juce::String getCurrentPresetName() const { return currentPresetName; }
    [[nodiscard]] juce::File getCurrentPresetFile() const { return currentPresetFile; }
    void setCurrentPresetFile (const juce::File& file) { currentPresetFile = file; }
    [[nodiscard]] int getItemHeight() const noexcept { return buttonHeight; }
    [[nodiscard]] const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }
    [[nodiscard]] bool isListBusy() const noexcept { return listBusy.load(); }
    [[nodiscard]] bool isSaveDialogOpen() const noexcept { return saveDialog != nullptr; }
    [[nodiscard]] juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    [[nodiscard]] juce::String getLastDescription() const { return lastDescription; }
    [[nodiscard]] bool isSaving() const noexcept { return ! saveButton.isEnabled(); }
    /** The browser of the preset window, null until the window was opened once. */
    [[nodiscard]] TovrinPresetBrowserComponent* getBrowser() const noexcept { return browser; }
    [[nodiscard]] juce::DocumentWindow* getBrowserWindow() const noexcept { return window.get(); }
    [[nodiscard]] juce::TextButton& getButton (int index) noexcept { return *buttons[(size_t) index]; }

    /** The index stepPreset moves to from index (-1: no current file) in a list of count. */
    [[nodiscard]] static int steppedIndex (int index, int delta, int count);

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    std::function<juce::ValueTree()> stateProvider;
    std::function<void (const juce::ValueTree& state, const juce::String& presetName)> onPresetLoaded;
    std::function<void (const juce::String& presetName)> onPresetSaved;
    std::function<bool (const juce::File& presetFile)> hasDefaultMidi;
    std::function<juce::String (const juce::File& presetFile)> getDefaultSoundPath;
    /** A save that failed, with the message for the user. */
    std::function<void (const juce::String& message)> onError;

private:
    juce::TextButton previousButton, nextButton, browseButton, saveButton;
    std::array<juce::TextButton*, 4> buttons { &previousButton, &nextButton, &browseButton, &saveButton };
    std::unique_ptr<juce::LookAndFeel_V4> lookAndFeel;
    juce::File presetFolder, databaseFile, currentPresetFile;
    juce::String extension { ".xml" }, currentPresetName { "None" }, lastDescription;
    std::vector<int> layoutItems { 0, 1, 2, 3 };
    int gap = 4, minimumNameWidth = 60, maximumNameWidth = 284, navigationWidth = 24, buttonWidth = 32, buttonHeight = 28;
    ColourTheme theme;
    juce::Array<juce::File> presetFiles;
    std::atomic<bool> listBusy { false };
    /** A rebuild was asked for while one ran (a save, a new folder): run again once it ends. */
    bool listAgain = false;
    presets::PresetListJob listJob;
    presets::PresetLoadJob loadJob;
    std::thread saveThread;
    std::unique_ptr<juce::DocumentWindow> window;
    TovrinPresetBrowserComponent* browser = nullptr;
    presets::PresetDatabase database;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    void startLoad (const juce::File& file);
    void createPresetBrowserWindow();
    void updateLookAndFeelColours();
    void openSaveDialog (const SaveRequest* refill, const juce::String& reason);
    void finishPresetSave (const juce::Result& written, const juce::File& file, const presets::PresetFiles::SaveFields& fields,
                           const SaveRequest& request, bool reopenDialogOnRefusal);
    void reportError (const juce::String& message);
    void refuseSave (const juce::String& message, const SaveRequest& request, bool reopenDialog);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPresetToolbarComponent)
};

} // namespace tovrin::ui
