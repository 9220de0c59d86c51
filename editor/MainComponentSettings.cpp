// The settings window and the help window of the editor.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponentHelpPanel.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/ControlStyle.h"

#include <iostream>

namespace
{
/** Calls back when the watched window is hidden. */
class HideWatcher final : public juce::ComponentListener
{
public:
    // Holds the window through a safe pointer rather than a reference, so the destructor can tell
    // whether the window was deleted first.
    HideWatcher (juce::Component& watchedWindow, std::function<void()> onHiddenToCall)
        : window (&watchedWindow)
        , onHidden (std::move (onHiddenToCall))
    {
        watchedWindow.addComponentListener (this);
    }

    // When the window is already gone the pointer is null, and no listener removal is tried on a
    // deleted component.
    ~HideWatcher() override
    {
        if (auto* w = window.getComponent())
            w->removeComponentListener (this);
    }

    // Called on every visibility change; only a change to hidden calls back, and an empty callback
    // is skipped.
    void componentVisibilityChanged (juce::Component& component) override
    {
        if (! component.isVisible() && onHidden)
            onHidden();
    }

private:
    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> onHidden;
};
} // namespace

// The dialog is filled from the editor's current fields on every opening, so values edited but not
// saved at an earlier opening are replaced. The window and its hide watcher are built once and
// reused afterwards.
void MainComponent::openSettingsWindow (const juce::String& statusText)
{
    SettingsDialog::SettingsData data;
    data.provider = AiProviderSettings::getSelectedProvider();
    data.themeIndex = themeIndex;
    data.themeTextColour = themeTextColour;
    data.animatedBackground = animatedBackground;
    data.guiRefreshRateHz = guiRefreshRateHz;
    data.aiSelfCheckRounds = aiSelfCheckRounds;
    data.autoAccuracyCheckEnabled = autoAccuracyCheckEnabled;
    data.compactMidiPreview = compactMidiPreview;
    data.autoLoadMidi = autoLoadMidi;
    data.autoLoadDefaultSound = autoLoadDefaultSound;
    data.showHints = showHints;
    data.aiModelListNativeMode = aiModelListNativeMode;
    data.naturalPitchShiftEnabled = naturalPitchShiftEnabled;
    data.sustainLongNotesEnabled = sustainLongNotesEnabled;
    const auto folderOverride = ProductPaths::getInstance().getDataDirectoryOverride();
    // No override comes back as a default File; the dialog then gets an empty path, while
    // dataFolderShownInSettings records the folder exactly as it was handed to the dialog.
    data.dataDirectory = folderOverride == juce::File() ? juce::String() : folderOverride.getFullPathName();
    dataFolderShownInSettings = folderOverride;
    data.soundVariety = processor.soundVariety;

    settingsDialog.setSettings (data);
    settingsDialog.setStatusText (statusText);
    const auto theme = tovrin::ui::ColourContrast::readableTheme (tovrin::ui::getThemeByIndex (themeIndex));
    settingsDialog.applyTheme (theme);

    using SafeEditor = juce::Component::SafePointer<MainComponent>;
    // Every callback captures a SafePointer, so a dialog call arriving after the editor is deleted
    // does nothing.
    settingsDialog.onSave = [safeThis = SafeEditor (this)] (const SettingsDialog::SettingsData& saved) {
        if (safeThis != nullptr)
            safeThis->applySettings (saved);
    };
    settingsDialog.onThemeChanged = [safeThis = SafeEditor (this)] (int index) {
        if (safeThis == nullptr)
            return;

        // The theme is applied first, and the window colour is then read from the index the editor
        // now holds.
        safeThis->applyTheme (index);

        // The window's frame previews the theme together with its content.
        if (auto* window = safeThis->settingsWindow.get())
            window->setBackgroundColour (tovrin::ui::ColourContrast::shownPanel (tovrin::ui::getThemeByIndex (safeThis->themeIndex)));
    };
    settingsDialog.onThemeTextColourChanged = [safeThis = SafeEditor (this)] (bool on) {
        if (safeThis == nullptr)
            return;

        // The flag is stored and the current theme index applied again, so the text colour change
        // shows without choosing another theme.
        safeThis->themeTextColour = on;
        safeThis->applyTheme (safeThis->themeIndex);
    };
    settingsDialog.onControlStyleChanged = [safeThis = SafeEditor (this)] (const tovrin::ui::ControlStyle& style, std::function<void (bool)> done) {
        if (safeThis == nullptr)
            return;

        // Written into the data directory as it is at the time of the save; done receives whether
        // the save succeeded, and is never called once the editor is gone.
        const bool ok = style.saveToFile (ProductPaths::getInstance().getDataDirectory().getChildFile ("ControlsDefault.json"));

        if (done)
            done (ok);
    };

    // Taken from the live knob and toggle on each opening.
    settingsDialog.applyControlStyle (tovrin::ui::ControlStyle::fromControls (spicyKnob, &bassToggle));
    settingsDialog.setSize (SettingsDialog::preferredWidth, SettingsDialog::preferredHeight);

    // Only the first opening creates the window; later openings just recolour it and bring it
    // forward.
    if (settingsWindow == nullptr)
    {
        tovrin::ui::TovrinDialogWindow::Options options;
        options.title = "Settings";
        options.backgroundColour = tovrin::ui::ColourContrast::shownPanel (theme);
        options.centreAround = &settingsButton;
        options.resizable = false;
        settingsWindow = std::make_unique<tovrin::ui::TovrinDialogWindow> (&settingsDialog, options);
        // Every hide of the settings window refreshes the editor's status line.
        settingsWindowWatcher = std::make_unique<HideWatcher> (*settingsWindow, [safeThis = SafeEditor (this)] {
            if (safeThis != nullptr)
                safeThis->refreshStatusLine();
        });

        // Done only with the first opening, so the dialog's children are registered and overlay 3
        // is added once.
        demoTargets.registerChildren (settingsDialog, {});
        settingsDialog.addAndMakeVisible (demoOverlays[3]);
    }

    // A see-through panel colour would show whatever lies behind the window, or white where
    // the desktop cannot blend windows: the window shows it over the theme's window colour.
    settingsWindow->setBackgroundColour (tovrin::ui::ColourContrast::shownPanel (theme));
    // The overlay is resized to the dialog on each opening and raised above the other children
    // without taking focus.
    demoOverlays[3].setBounds (settingsDialog.getLocalBounds());
    demoOverlays[3].toFront (false);
    settingsWindow->setVisible (true);
    settingsWindow->toFront (true);
}

void MainComponent::reportStartProblems()
{
    // A host opens and closes editors many times in one process: each problem is said once.
    // What reading a file met is taken when it is said; a data folder that cannot be used stays
    // so, and is said again only when what stands in the way has changed.
    static juce::String folderProblemSaid;

    auto& paths = ProductPaths::getInstance();
    juce::StringArray problems;

    // Example: one editor meets problem X, says it and stores X; a later editor meets X again and
    // says nothing; once the folder is usable the stored text becomes empty and nothing is added,
    // so a later Y is said.
    if (const auto folderProblem = paths.describeDataFolderProblem(); folderProblem != folderProblemSaid)
    {
        folderProblemSaid = folderProblem;
        problems.add (folderProblem);
    }

    if (const auto loadProblem = paths.getPathsFile()->takeLoadProblem(); loadProblem.isNotEmpty())
        problems.add ("Data folder choice: " + loadProblem + ".");

    if (const auto loadProblem = SettingsStore::getInstance().takeLoadProblem(); loadProblem.isNotEmpty())
        problems.add ("Settings: " + loadProblem + ".");

    // The state this editor's processor refused before the editor was there to say so.
    problems.add (processor.takeUnsaidStateRefusal());
    problems.removeEmptyStrings();

    if (problems.isEmpty())
        return;

    // Each problem goes to standard error on its own line; the status label gets them joined by
    // spaces and the banner joined by newlines.
    for (const auto& problem : problems)
        std::cerr << "Nuvel: " << problem.toStdString() << std::endl;

    statusLabel.setText (problems.joinIntoString (" "), juce::dontSendNotification);
    showValidationMessage (problems.joinIntoString ("\n"), false, false);
}

// A new panel is built on every call; setOwned takes it after release, so the dialog owns and
// deletes it.
void MainComponent::showHelp()
{
    auto panel = std::make_unique<MainComponentHelpPanel>();
    panel->setSize (900, 560);
    const auto theme = tovrin::ui::ColourContrast::readableTheme (tovrin::ui::getThemeByIndex (themeIndex));
    panel->applyTheme (theme);
    // A link that fails to open is reported in the status label, only while the editor still
    // exists.
    panel->setLinkFailureHandler ([safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& message) {
        if (safeThis != nullptr)
            safeThis->statusLabel.setText (message, juce::dontSendNotification);
    });

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Nuvel Help";
    options.dialogBackgroundColour = theme.panelBackground;
    options.content.setOwned (panel.release());
    options.componentToCentreAround = &helpButton;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    // The launched window is kept both in helpWindow and in transientWindows; the null check below
    // guards the look-and-feel call when no window came back.
    helpWindow = transientWindows.add (options.launchAsync());

    if (helpWindow != nullptr)
        helpWindow->setLookAndFeel (&helpTitleBarLookAndFeel);
}
