#pragma once

#include "settings/SettingsDialog.h"
#include "ui/TransientWindows.h"

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/** The settings dialog's "Downloads" tab: content packages, the update and version checks
    and the documentation, downloaded from the maker's service into the data folder's
    "download" folder. A button whose address is not configured stays disabled.

    Jobs run one at a time on the tab's own worker thread. Destroying the tab (closing the
    editor) stops the running job where it stands: a transfer is cut off (its ".part" file
    removed), an installation is taken back between entries. The destructor then waits for the
    worker, which takes no longer than that, so nothing outlives the tab (or the plug-in holding
    it) and no result reaches a tab that is gone.
*/
class SettingsDialog::DownloadsTab final : public juce::Component
{
public:
    DownloadsTab();
    ~DownloadsTab() override;

    void resized() override;

    /** "Download folder: " and the data folder's "download" folder (created when missing). */
    void updateDownloadFolderLabel();
    /** Keeps a copy of the theme and re-themes the buttons; the labels keep their fixed colours
        wherever those stand out from the theme's panel. */
    void applyTheme (const tovrin::ui::ColourTheme& newTheme);

    /** false: every button off; true: each button on exactly when its address is configured. */
    void setButtonsEnabled (bool enable);
    [[nodiscard]] static bool isUpdateConfigured();

    void beginDownloadJob (const juce::String& description);
    void finishDownloadJob (bool ok, const juce::String& text);
    void showDownloadProgress (juce::int64 downloaded, juce::int64 total);

    void startPackageDownload (const juce::String& address, const juce::String& description, const juce::String& fallbackName);
    /** The "Download complete" dialog; @p install may be empty (then no "Install" button). */
    void showDownloadComplete (const juce::String& filePath, const juce::String& description, std::function<void()> install);
    void installPackage (const juce::String& zipPath, const juce::String& description);

    void checkForUpdates();
    void checkNewVersions();
    void downloadDocumentation();

    [[nodiscard]] bool isBusy() const noexcept { return busy; }
    /** True while a download, check or installation job is queued or running. */
    [[nodiscard]] bool isWorking() const { return pool.getNumJobs() > 0; }

    tovrin::ui::TovrinIconTextButton oggButton { "Download sounds (OGG)" }, wavButton { "Download sounds (WAV)" },
        presetsButton { "Download presets" }, updateButton { "Check for updates" }, docButton { "Download documentation" },
        versionsButton { "Check new versions" };
    juce::Label titleLabel, infoLabel, downloadFolderLabel, versionLabel, statusLabel;
    double progress = 0.0;
    /** Draws the progress bar with a text that stands out from it (outlives the bar). */
    std::unique_ptr<juce::LookAndFeel_V4> progressLook;
    juce::ProgressBar progressBar { progress };
    tovrin::ui::ColourTheme theme;
    /** The status colour as asked for, before it is made to stand out from the panel. */
    juce::Colour statusColour { juce::Colours::white };

    /** The text of the "Download complete" dialog's message, kept for checks. */
    juce::String lastCompleteMessage;
    /** The install action offered by the last "Download complete" dialog (may be empty). */
    std::function<void()> lastInstallAction;

private:
    void runJob (std::function<void()> job);
    void endCheck (bool ok, const juce::String& text);
    void setStatus (juce::Colour colour, const juce::String& text);
    std::function<void (juce::int64, juce::int64)> makeProgressPoster();
    /** The jobs' question whether to give up: true once the tab is being destroyed. */
    std::function<bool()> makeStopCheck() const;

    bool busy = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    juce::ThreadPool pool { 1 };
    /** The "Download complete" boxes still open; they go with the tab. */
    tovrin::ui::TransientWindows messageBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadsTab)
};
