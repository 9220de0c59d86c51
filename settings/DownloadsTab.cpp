/*
 * The Downloads tab of the settings dialog. Each button starts one job on the tab's thread pool:
 * downloading a package, the documentation or an app update, or checking the version info. Each
 * job talks back to the message thread through callAsync and a SafePointer, so a result for a
 * closed tab is dropped. The busy flag, set before a job starts and cleared when it ends, together
 * with disabled buttons, lets only one download or check run at a time. Every job's stop check
 * reads the shared cancelled flag, which the destructor sets before draining the pool.
 */
#include "settings/DownloadsTab.h"

#include "engine/system/AppConfig.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/ThreadPoolEnd.h"
#include "settings/ContentDownload.h"
#include "settings/VersionCheck.h"
#include "ui/ColourContrast.h"
#include "ui/LinkOpener.h"

#include <tuple>
#include <utility>

namespace
{
const juce::Colour okColour { 0xff90ee90 };
const juce::Colour failColour { 0xffff4500 };
// Tooltip for buttons whose address is empty; such buttons stay disabled.
const juce::String notConfiguredTip { "Not configured on this build's server." };

// An address made only of spaces counts as unset, the same test the click handlers make after
// trimming.
bool isConfigured (const juce::String& address) { return address.trim().isNotEmpty(); }

const AppConfig& config() { return AppConfig::getInstance(); }

/** The framework's progress bar, whose text colour it mixes from the bar's two colours and
    which can come out too faint on either: the text keeps that colour where it reads and is
    moved just far enough where it does not, on the empty and on the filled part alike. */
struct ReadableProgressLook final : public juce::LookAndFeel_V4
{
    // The base class draws the bar with no text; the text is then drawn once per part of the bar,
    // each time in a colour made readable on the colour under that part.
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress, const juce::String& text) override
    {
        LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});

        if (text.isEmpty() || width <= 0 || height <= 0)
            return;

        const auto empty = bar.findColour (juce::ProgressBar::backgroundColourId);
        const auto filled = bar.findColour (juce::ProgressBar::foregroundColourId);
        const auto mixed = juce::Colour::contrasting (empty, filled);
        // A progress outside 0..1, such as the -1 used for an unknown length, counts as no fill,
        // so all the text sits on the empty colour. With width 200 and progress 0.25, filledWidth
        // is 50: the empty part spans x 50..200 and the filled part x 0..50.
        const auto filledWidth = progress >= 0.0 && progress <= 1.0 ? juce::roundToInt (width * progress) : 0;
        g.setFont ((float) height * 0.6f);

        for (const auto& [part, under] : { std::pair (juce::Rectangle<int> (filledWidth, 0, width - filledWidth, height), empty),
                                           std::pair (juce::Rectangle<int> (0, 0, filledWidth, height), filled) })
        {
            // At zero or full progress one part has no width and is skipped.
            if (part.isEmpty())
                continue;

            // Restoring the state after each pass undoes the clip, so the second part is not cut
            // down to the intersection with the first.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (part);
            g.setColour (tovrin::ui::ColourContrast::readableInThinStrokesOn (under, mixed, tovrin::ui::ColourContrast::smallTextStrokeCoverage));
            // The text is laid out over the whole bar each time and only the clip changes, so a
            // letter that crosses the fill edge is split between the two colours instead of
            // shifting.
            g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
        }
    }
};
} // namespace

SettingsDialog::DownloadsTab::DownloadsTab()
    : progressLook (std::make_unique<ReadableProgressLook>())
{
    // Shared setup for every label; the title then overrides the top-left justification.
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
    // Also creates the folder, so the path shown exists.
    updateDownloadFolderLabel();

    // Each button is paired with whether its address is set; unset ones start disabled with a
    // tooltip.
    const std::pair<tovrin::ui::TovrinIconTextButton*, bool> buttons[] {
        { &oggButton, isConfigured (config().getOggSoundsDownloadUrl()) },
        { &wavButton, isConfigured (config().getWavSoundsDownloadUrl()) },
        { &presetsButton, isConfigured (config().getPresetsDownloadUrl()) },
        { &updateButton, isUpdateConfigured() },
        { &docButton, isConfigured (config().getDocumentationUrl()) },
        { &versionsButton, isConfigured (config().getVersionInfoUrl()) },
    };

    for (const auto& [button, configured] : buttons)
    {
        button->setEnabled (configured);
        if (! configured)
            button->setTooltip (notConfiguredTip);
        addAndMakeVisible (button);
    }

    // The fallback names are used when the address's last path segment cannot serve as a file
    // name.
    oggButton.onClick = [this] { startPackageDownload (config().getOggSoundsDownloadUrl(), "sound package (OGG)", "sounds_ogg.zip"); };
    wavButton.onClick = [this] { startPackageDownload (config().getWavSoundsDownloadUrl(), "sound package (WAV)", "sounds_wav.zip"); };
    presetsButton.onClick = [this] { startPackageDownload (config().getPresetsDownloadUrl(), "preset library", "presets.zip"); };
    updateButton.onClick = [this] { checkForUpdates(); };
    versionsButton.onClick = [this] { checkNewVersions(); };
    docButton.onClick = [this] { downloadDocumentation(); };

    label (versionLabel, "Installed version: " + config().getVersion(), juce::Font (12.0f), juce::Colours::white);
    label (statusLabel, {}, juce::Font (12.0f, juce::Font::italic), juce::Colours::white);
    progressBar.setLookAndFeel (progressLook.get());
    addAndMakeVisible (progressBar);
}

SettingsDialog::DownloadsTab::~DownloadsTab()
{
    // Every job gives up within moments of this, whatever the server does; so the wait has no
    // limit, as a thread stopped by force in the middle of its work would be far worse.
    cancelled->store (true);
    // The flag is set first so that running jobs see their stop check hold; true interrupts
    // running jobs and -1 waits for them however long it takes.
    pool.removeAllJobs (true, -1);
    ThreadPoolEnd::stopThreads (pool);
}

void SettingsDialog::DownloadsTab::updateDownloadFolderLabel()
{
    // The same "download" child of the data folder that getDownloadTarget stores into.
    const auto folder = ProductPaths::getInstance().getDataDirectory().getChildFile ("download");
    folder.createDirectory();
    downloadFolderLabel.setText ("Download folder: " + folder.getFullPathName(), juce::dontSendNotification);
}

void SettingsDialog::DownloadsTab::applyTheme (const tovrin::ui::ColourTheme& newTheme)
{
    theme = newTheme;

    for (auto* button : { &oggButton, &wavButton, &presetsButton, &updateButton, &docButton, &versionsButton })
        button->applyTheme (theme);

    // The labels keep their fixed light colours where the panel lets them stand out; on a
    // light panel they take the theme's own text colours.
    const std::tuple<juce::Label*, juce::Colour, juce::Colour> labels[] {
        { &titleLabel, juce::Colours::white, theme.titleText },
        { &infoLabel, juce::Colours::white, theme.bodyText },
        { &downloadFolderLabel, juce::Colour (0xffd3d3d3), theme.labelText },
        { &versionLabel, juce::Colours::white, theme.bodyText },
    };

    for (const auto& [label, fixed, themed] : labels)
        label->setColour (juce::Label::textColourId, tovrin::ui::ColourContrast::readableOn (theme.panelBackground, fixed, themed));

    // statusColour keeps the intended colour, not the adjusted one, so reapplying it makes the
    // current status readable on the new panel.
    setStatus (statusColour, statusLabel.getText());
}

bool SettingsDialog::DownloadsTab::isUpdateConfigured()
{
    // An update check needs both addresses: the version info to compare and the build to download.
    return isConfigured (config().getVersionInfoUrl()) && isConfigured (config().getAppDownloadUrl());
}

// Enabling never turns on a button whose address is unset, so those keep their tooltip and stay
// off.
void SettingsDialog::DownloadsTab::setButtonsEnabled (bool enable)
{
    oggButton.setEnabled (enable && isConfigured (config().getOggSoundsDownloadUrl()));
    wavButton.setEnabled (enable && isConfigured (config().getWavSoundsDownloadUrl()));
    presetsButton.setEnabled (enable && isConfigured (config().getPresetsDownloadUrl()));
    updateButton.setEnabled (enable && isUpdateConfigured());
    docButton.setEnabled (enable && isConfigured (config().getDocumentationUrl()));
    versionsButton.setEnabled (enable && isConfigured (config().getVersionInfoUrl()));
}

void SettingsDialog::DownloadsTab::setStatus (juce::Colour colour, const juce::String& text)
{
    statusColour = colour;
    statusLabel.setColour (juce::Label::textColourId, tovrin::ui::ColourContrast::readableOn (theme.panelBackground, colour));
    statusLabel.setText (text, juce::dontSendNotification);
}

void SettingsDialog::DownloadsTab::beginDownloadJob (const juce::String& description)
{
    // busy is what makes later clicks return early; it is cleared only by finishDownloadJob.
    busy = true;
    setButtonsEnabled (false);
    progress = 0.0;
    progressBar.setVisible (true);
    setStatus (juce::Colours::white, "Downloading " + description + "...");
}

void SettingsDialog::DownloadsTab::finishDownloadJob (bool ok, const juce::String& text)
{
    busy = false;
    setButtonsEnabled (true);
    progressBar.setVisible (false);
    setStatus (ok ? okColour : failColour, text);
}

// Checks end the same way as downloads: busy cleared, buttons back, bar hidden even if it was
// never shown.
void SettingsDialog::DownloadsTab::endCheck (bool ok, const juce::String& text)
{
    finishDownloadJob (ok, text);
}

void SettingsDialog::DownloadsTab::showDownloadProgress (juce::int64 downloaded, juce::int64 total)
{
    const auto mb = [] (juce::int64 bytes) { return (double) bytes / 1048576.0; };

    // Without a usable total the bar gets -1 and only the received size is shown. With 3145728 of
    // 10485760 bytes, progress is 0.3 and the text reads "3.0 / 10.0 MB".
    if (total <= 0)
    {
        progress = -1.0;
        statusLabel.setText ("Downloading... " + juce::String (mb (downloaded), 1) + " MB", juce::dontSendNotification);
    }
    else
    {
        progress = (double) downloaded / (double) total;
        statusLabel.setText ("Downloading... " + juce::String (mb (downloaded), 1) + " / " + juce::String (mb (total), 1) + " MB",
                             juce::dontSendNotification);
    }
}

void SettingsDialog::DownloadsTab::runJob (std::function<void()> job)
{
    // Jobs queued here are the ones the destructor interrupts and waits for.
    pool.addJob (std::move (job));
}

std::function<bool()> SettingsDialog::DownloadsTab::makeStopCheck() const
{
    // Captures cancelled by value rather than this, so a worker can ask it without touching the
    // tab.
    return [flag = cancelled] { return flag->load(); };
}

std::function<void (juce::int64, juce::int64)> SettingsDialog::DownloadsTab::makeProgressPoster()
{
    // Called on the worker thread; each report becomes a message-thread call that is dropped once
    // the tab is gone.
    return [safe = juce::Component::SafePointer<DownloadsTab> (this)] (juce::int64 downloaded, juce::int64 total) {
        juce::MessageManager::callAsync ([safe, downloaded, total] {
            if (safe != nullptr)
                safe->showDownloadProgress (downloaded, total);
        });
    };
}

void SettingsDialog::DownloadsTab::startPackageDownload (const juce::String& address, const juce::String& description,
                                                         const juce::String& fallbackName)
{
    const auto trimmed = address.trim();

    // Clicks while another job runs are ignored.
    if (trimmed.isEmpty() || busy)
        return;

    // The target path is worked out on the message thread before the job starts.
    const auto target = getDownloadTarget (trimmed, fallbackName);
    beginDownloadJob (description);

    // The job holds copies of everything it needs and reaches the tab only through the SafePointer
    // on the message thread.
    runJob ([safe = juce::Component::SafePointer<DownloadsTab> (this), trimmed, target, description, progressPoster = makeProgressPoster(),
             shouldStop = makeStopCheck()] {
        juce::String error;
        const auto ok = downloadUrlToFile (trimmed, target, progressPoster, error, 15000, shouldStop);

        juce::MessageManager::callAsync ([safe, ok, error, target, description] {
            if (safe == nullptr)
                return;

            // The status is set before the dialog opens, so it already shows the outcome behind
            // the box.
            safe->finishDownloadJob (ok, ok ? "Downloaded " + description + " to " + target.getFullPathName() + "." : error);

            if (ok)
                safe->showDownloadComplete (target.getFullPathName(), description, [safe, target, description] {
                    if (safe != nullptr)
                        safe->installPackage (target.getFullPathName(), description);
                });
        });
    });
}

void SettingsDialog::DownloadsTab::showDownloadComplete (const juce::String& filePath, const juce::String& description,
                                                         std::function<void()> install)
{
    // Both are kept on the tab as well as passed to the box.
    lastCompleteMessage = description + " downloaded to:\n" + filePath;
    lastInstallAction = install;

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle ("Download complete")
                       .withMessage (lastCompleteMessage)
                       .withAssociatedComponent (this);

    // Only packages get an Install button; the application update and the documentation offer just
    // the folder.
    if (install)
        options = options.withButton ("Install").withButton ("Open Folder").withButton ("Cancel");
    else
        options = options.withButton ("Open Folder").withButton ("Cancel");

    const auto file = juce::File (filePath);
    // Kept as a flag because the button numbering depends on whether Install is present.
    const bool hasInstall = static_cast<bool> (install);

    messageBoxes.showMessageBox (options, [safe = juce::Component::SafePointer<DownloadsTab> (this), folder = file.getParentDirectory(), install,
                                           hasInstall] (int result) {
        // Buttons are numbered 1, 2, ... in order, with the last one (Cancel) as 0.
        if (hasInstall && result == 1)
        {
            install();
        }
        else if ((hasInstall && result == 2) || (! hasInstall && result == 1))
        {
            const auto problem = tovrin::ui::LinkOpener::openFolder (folder);

            // A non-empty result means opening the folder failed; it is shown only while the tab
            // exists.
            if (problem.isNotEmpty() && safe != nullptr)
                safe->setStatus (failColour, problem);
        }
    });
}

// Installs with overwrite into the data folder. busy is left unset, and the buttons stay disabled
// until the job answers.
void SettingsDialog::DownloadsTab::installPackage (const juce::String& zipPath, const juce::String& description)
{
    setStatus (juce::Colours::white, "Installing " + description + "...");
    setButtonsEnabled (false);

    runJob ([safe = juce::Component::SafePointer<DownloadsTab> (this), zipPath, description, shouldStop = makeStopCheck()] {
        const auto result = installZipArchive (juce::File (zipPath), ProductPaths::getInstance().getDataDirectory(), true, shouldStop);
        const auto text = result.ok ? "Installed " + description + " (" + juce::String (result.fileCount) + " files)." : result.message;

        juce::MessageManager::callAsync ([safe, ok = result.ok, text] {
            if (safe == nullptr)
                return;

            // Buttons come back only if no download or check has set busy in the meantime.
            safe->setButtonsEnabled (! safe->busy);
            safe->setStatus (ok ? okColour : failColour, text);
        });
    });
}

// Two steps in one job: read the remote version info, then download the build only if APP is newer
// than the installed version.
void SettingsDialog::DownloadsTab::checkForUpdates()
{
    const auto versionAddress = config().getVersionInfoUrl().trim();
    const auto appAddress = config().getAppDownloadUrl().trim();

    if (versionAddress.isEmpty() || appAddress.isEmpty() || busy)
        return;

    // Set here rather than by beginDownloadJob, which runs later and only if a download follows.
    busy = true;
    setButtonsEnabled (false);
    setStatus (juce::Colours::white, "Checking for updates...");

    const auto target = getDownloadTarget (appAddress, "Nuvel_Update.zip");
    const auto localVersion = config().getVersion();

    runJob ([safe = juce::Component::SafePointer<DownloadsTab> (this), versionAddress, appAddress, target, localVersion,
             progressPoster = makeProgressPoster(), shouldStop = makeStopCheck()] {
        // Every early exit goes through this so busy is cleared and the buttons return on the
        // message thread.
        const auto end = [safe] (bool ok, const juce::String& text) {
            juce::MessageManager::callAsync ([safe, ok, text] {
                if (safe != nullptr)
                    safe->endCheck (ok, text);
            });
        };

        // Keys are compared ignoring case, so the APP lookup below does not depend on the key's
        // case.
        juce::StringPairArray remote (true);
        juce::String error;

        if (! fetchVersionInfo (versionAddress, remote, error, 10000, shouldStop))
            return end (false, "Could not check for updates - " + error);

        const auto appVersion = remote.getValue ("APP", {}).trim();

        if (appVersion.isEmpty())
            return end (false, "Could not check for updates - version info was missing an APP= line.");

        // An equal or older remote version ends the check as a success.
        if (compareVersions (appVersion, localVersion) <= 0)
            return end (true, "You already have the latest version (" + localVersion + ").");

        // Shows the bar and the download status; busy stays set from before.
        juce::MessageManager::callAsync ([safe, appVersion] {
            if (safe != nullptr)
                safe->beginDownloadJob ("application update (" + appVersion + ")");
        });

        // The build is only downloaded: it is never run or unpacked by the program.
        juce::String error2;
        const auto ok = downloadUrlToFile (appAddress, target, progressPoster, error2, 15000, shouldStop);

        juce::MessageManager::callAsync ([safe, ok, error2, target, appVersion] {
            if (safe == nullptr)
                return;

            safe->finishDownloadJob (ok, ok ? "Downloaded version " + appVersion + " to " + target.getFullPathName() + "." : error2);

            if (ok)
                safe->showDownloadComplete (target.getFullPathName(), "Application update", {});
        });
    });
}

void SettingsDialog::DownloadsTab::checkNewVersions()
{
    const auto versionAddress = config().getVersionInfoUrl().trim();

    if (versionAddress.isEmpty() || busy)
        return;

    busy = true;
    setButtonsEnabled (false);
    setStatus (juce::Colours::white, "Checking for new versions...");

    juce::StringPairArray local;
    juce::MemoryBlock localData;
    const auto localFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("version.txt");

    // The local file is read only if under 1 MiB; a missing or unreadable file leaves local empty.
    if (localFile.getSize() < (1 << 20) && localFile.loadFileAsData (localData))
        local = parseVersionText (localData.getData(), localData.getSize());

    // local is parsed on the message thread and copied into the job.
    runJob ([safe = juce::Component::SafePointer<DownloadsTab> (this), versionAddress, local, shouldStop = makeStopCheck()] {
        juce::StringPairArray remote (true);
        juce::String error;
        bool ok = fetchVersionInfo (versionAddress, remote, error, 10000, shouldStop);
        juce::String text;

        if (ok)
        {
            // Remote entries that are newer than their local counterparts, joined into one line.
            const auto lines = listNewerEntries (remote, local);
            text = lines.isEmpty() ? juce::String ("Everything is up to date.") : "Newer available: " + lines.joinIntoString (", ");
        }
        else
        {
            text = "Could not check for new versions - " + error;
        }

        juce::MessageManager::callAsync ([safe, ok, text] {
            if (safe != nullptr)
                safe->endCheck (ok, text);
        });
    });
}

void SettingsDialog::DownloadsTab::downloadDocumentation()
{
    const auto docAddress = config().getDocumentationUrl().trim();

    if (docAddress.isEmpty() || busy)
        return;

    // Stored under the address's file name, or the fallback when that name cannot be used.
    const auto target = getDownloadTarget (docAddress, "Nuvel-Help.pdf");
    beginDownloadJob ("documentation");

    runJob ([safe = juce::Component::SafePointer<DownloadsTab> (this), docAddress, target, progressPoster = makeProgressPoster(),
             shouldStop = makeStopCheck()] {
        juce::String error;
        const auto ok = downloadUrlToFile (docAddress, target, progressPoster, error, 15000, shouldStop);

        juce::MessageManager::callAsync ([safe, ok, error, target] {
            if (safe == nullptr)
                return;

            safe->finishDownloadJob (ok, ok ? "Documentation saved to " + target.getFullPathName() + "." : error);

            if (ok)
                safe->showDownloadComplete (target.getFullPathName(), "Documentation", {});
        });
    });
}

void SettingsDialog::DownloadsTab::resized()
{
    auto area = getLocalBounds().reduced (14);
    // Each row is clamped to the height left, so a short tab gives later rows zero height instead
    // of a negative one.
    const auto take = [&area] (int h) { return area.removeFromTop (juce::jmin (h, area.getHeight())); };
    // Three equal button widths with two 10-pixel gaps. With 400 pixels left, b is 126 and the
    // third button gets the remaining 128.
    const auto b = (area.getWidth() - 20) / 3;

    const auto row = [b] (juce::Rectangle<int> r, juce::Component& first, juce::Component& second, juce::Component& third) {
        first.setBounds (r.removeFromLeft (juce::jmin (b, r.getWidth())));
        r.removeFromLeft (juce::jmin (10, r.getWidth()));
        second.setBounds (r.removeFromLeft (juce::jmin (b, r.getWidth())));
        r.removeFromLeft (juce::jmin (10, r.getWidth()));
        // The third button takes what remains, absorbing the rounding.
        third.setBounds (r);
    };

    titleLabel.setBounds (take (22));
    take (6);
    infoLabel.setBounds (take (54));
    take (8);
    downloadFolderLabel.setBounds (take (18));
    take (10);
    row (take (34), oggButton, wavButton, presetsButton);
    take (18);
    versionLabel.setBounds (take (18));
    take (6);
    row (take (34), updateButton, versionsButton, docButton);
    take (14);
    progressBar.setBounds (take (18));
    take (6);
    // The status label is the tallest row, leaving room for a long error or path to wrap.
    statusLabel.setBounds (take (40));
}
