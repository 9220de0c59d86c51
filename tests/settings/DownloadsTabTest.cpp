/*
 * Tests the settings dialog's downloads tab against local HTTP servers. Each button stays disabled
 * with a fixed tooltip until a local config names an address for it. A configured preset package
 * is fetched into the data folder's download directory and unpacked by a separate install step,
 * and the version list and the update build are fetched the same way. Jobs finish asynchronously,
 * so each check first pumps messages until the tab stops reporting busy. Later tests drive the
 * progress text under every host locale and destroy the dialog mid-transfer to show the connection
 * is dropped and no file is left behind.
 */
#include <gtest/gtest.h>

#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/ProductPaths.h"
#include "settings/DownloadsTab.h"
#include "settings/SettingsDialog.h"
#include "support/LocalConfig.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"
#include "support/ProcessLocale.h"
#include "support/RawReplyServer.h"

#include <chrono>

using nuvel::test::LoopbackHttpServer;
using nuvel::test::RawReplyServer;

namespace
{
// Builds a whole HTTP/1.1 reply for RawReplyServer: Content-Length is the body's byte count (11
// for "a new build") and Connection: close ends the exchange after this one reply.
std::string okReply (const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Writes two preset files into a folder under the user's home directory, because the zip builder
// adds entries from disk. It then zips them uncompressed (level 0) under Presets/Shop/ and returns
// the archive's raw bytes so they can serve as a reply body.
std::string presetPackageBytes()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("packsource");
    folder.createDirectory();
    folder.getChildFile ("one.xml").replaceWithText ("<preset name=\"one\"/>");
    folder.getChildFile ("two.xml").replaceWithText ("<preset name=\"two\"/>");

    juce::ZipFile::Builder builder;
    builder.addFile (folder.getChildFile ("one.xml"), 0, "Presets/Shop/one.xml");
    builder.addFile (folder.getChildFile ("two.xml"), 0, "Presets/Shop/two.xml");
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string ((const char*) out.getData(), out.getDataSize());
}

// Used both in assertions and as the failure text when a wait times out, so a stuck job shows its
// last status.
juce::String statusOf (const SettingsDialog::DownloadsTab& tab) { return tab.statusLabel.getText(); }

// Cancels any modal alerts the tab opened, then pumps messages so their dismissal is processed
// before the dialog is destroyed.
void closeAlerts()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    nuvel::test::pumpMessages (50);
}
} // namespace

// No local config is written here, so every button starts disabled. setButtonsEnabled(true) must
// still leave an unconfigured button off, and an empty address must be refused without the tab
// turning busy.
TEST (DownloadsTabTest, UnconfiguredButtonsAreDisabledWithTheNotConfiguredTooltip)
{
    SettingsDialog dialog;
    auto& tab = dialog.getDownloadsTab();

    for (auto* button : { &tab.oggButton, &tab.wavButton, &tab.presetsButton, &tab.updateButton, &tab.docButton, &tab.versionsButton })
    {
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
        EXPECT_EQ (button->getTooltip(), "Not configured on this build's server.") << button->getButtonText();
    }

    tab.setButtonsEnabled (true);
    EXPECT_FALSE (tab.presetsButton.isEnabled());

    tab.startPackageDownload ("", "preset library", "presets.zip");
    EXPECT_FALSE (tab.isBusy());
}

TEST (DownloadsTabTest, ConfiguredButtonsDownloadInstallAndCheckVersionsFromTheServer)
{
    RawReplyServer presets (okReply (presetPackageBytes()));
    RawReplyServer versions (okReply ("# service versions\r\nAPP=9.0.0\r\nPresets=2.1\r\n"));
    RawReplyServer app (okReply ("a new build"));

    // The preset address carries a query string, yet the file is still saved as
    // download/presets.zip. OGG and documentation keys are absent, so those buttons stay disabled.
    const auto configText = "DL_PRESETS=" + presets.url ("/files/presets.zip?sig=1") + "\nDL_VERSION=" + versions.url ("/version.txt")
                          + "\nDL_APP=" + app.url ("/Nuvel_Update.zip") + "\nVERSION=1.0.1\n";
    ASSERT_TRUE (nuvel::test::writeLocalConfig (configText));

    SettingsDialog dialog;
    auto& tab = dialog.getDownloadsTab();

    EXPECT_TRUE (tab.presetsButton.isEnabled());
    EXPECT_TRUE (tab.presetsButton.getTooltip().isEmpty());
    EXPECT_TRUE (tab.updateButton.isEnabled());
    EXPECT_TRUE (tab.versionsButton.isEnabled());
    EXPECT_FALSE (tab.oggButton.isEnabled());
    EXPECT_FALSE (tab.docButton.isEnabled());

    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    const auto zip = dataFolder.getChildFile ("download").getChildFile ("presets.zip");

    // A click turns the tab busy at once and disables the button for the whole job.
    tab.presetsButton.onClick();
    EXPECT_TRUE (tab.isBusy());
    EXPECT_FALSE (tab.presetsButton.isEnabled());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! tab.isBusy(); }, 30000)) << statusOf (tab);
    EXPECT_EQ (statusOf (tab), "Downloaded preset library to " + zip.getFullPathName() + ".");
    EXPECT_EQ (tab.lastCompleteMessage, "preset library downloaded to:\n" + zip.getFullPathName());
    // A finished package download leaves an install action. Calling it unpacks both archive
    // entries relative to the data folder, reports the file count and re-enables the button.
    ASSERT_TRUE (tab.lastInstallAction != nullptr);

    tab.lastInstallAction();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return statusOf (tab).startsWith ("Installed"); }, 30000)) << statusOf (tab);
    EXPECT_EQ (statusOf (tab), "Installed preset library (2 files).");
    EXPECT_EQ (dataFolder.getChildFile ("Presets/Shop/two.xml").loadFileAsString(), "<preset name=\"two\"/>");
    EXPECT_TRUE (tab.presetsButton.isEnabled());

    // The version list's leading "#" line is skipped, and each KEY=value pair is reported in file
    // order as "not installed -> value".
    tab.versionsButton.onClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! tab.isBusy(); }, 30000));
    EXPECT_EQ (statusOf (tab), "Newer available: APP (not installed -> 9.0.0), Presets (not installed -> 2.1)");

    tab.updateButton.onClick();
    // The update job is only done when both isBusy and isWorking are false. The saved file takes
    // its name from the last path segment of DL_APP, and the status names the version from the
    // list.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! tab.isBusy() && ! tab.isWorking(); }, 30000));
    const auto build = dataFolder.getChildFile ("download").getChildFile ("Nuvel_Update.zip");
    EXPECT_EQ (statusOf (tab), "Downloaded version 9.0.0 to " + build.getFullPathName() + ".");
    EXPECT_EQ (build.loadFileAsString(), "a new build");
    EXPECT_EQ (tab.lastCompleteMessage, "Application update downloaded to:\n" + build.getFullPathName());
    // An application update gets no install action, unlike a package.
    EXPECT_TRUE (tab.lastInstallAction == nullptr);

    // Closes the alerts that completed jobs may have left open, before the dialog goes out of
    // scope.
    closeAlerts();
}

TEST (DownloadsTabTest, ProgressTextsShowOneOrTwoNumbers)
{
    SettingsDialog dialog;
    auto& tab = dialog.getDownloadsTab();

    // One decimal mark in every locale, as every other number the program shows (a host may
    // have set a decimal comma).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        // Runs this pass under the host locale, so any number formatted through the locale would
        // show a decimal comma and fail the exact text checks.
        NUVEL_UNDER_LOCALE (locale);

        // 1572864 is 1.5 × 1048576, giving "1.5 MB". A total of -1 means unknown, so only one
        // number is shown and progress goes negative.
        tab.showDownloadProgress (1572864, -1);
        EXPECT_EQ (statusOf (tab), "Downloading... 1.5 MB") << locale;
        EXPECT_LT (tab.progress, 0.0);

        // With a known total, both sizes are shown and progress is 1048576 / 4194304 = 0.25.
        tab.showDownloadProgress (1048576, 4194304);
        EXPECT_EQ (statusOf (tab), "Downloading... 1.0 / 4.0 MB") << locale;
        EXPECT_DOUBLE_EQ (tab.progress, 0.25);
    }
}

// Covers three ways a job can hang: a body that never ends, and a server that never answers, once
// for a download and once for a version check. In each, destroying the dialog must return
// promptly, drop the connection and leave neither the .part file nor the finished file.
TEST (DownloadsTabTest, DestroyingTheTabCutsOffItsRunningJobAndLeavesNoPartFile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("DL_PRESETS=" + server.getBaseUrl() + "/presets.zip\nDL_VERSION=" + server.getBaseUrl() + "/version.txt\n"));

    LoopbackHttpServer::Response silent;
    silent.delayMs = 600000; // answers only after ten minutes
    auto endless = LoopbackHttpServer::Response::text (juce::String::repeatedString ("presets ", 40000));
    endless.endless = true; // and then never ends

    struct Case
    {
        const char* name;
        LoopbackHttpServer::Response response;
        bool versionCheck;
    };

    const Case cases[] {
        { "package download in an endless body", endless, false },
        { "package download waiting for the answer", silent, false },
        { "version check waiting for the answer", silent, true },
    };

    const auto downloads = ProductPaths::getInstance().getDataDirectory().getChildFile ("download");
    // Counts hang-ups across all cases, because one server serves every case and waitForHangUps
    // expects a running total.
    size_t hangUps = 0;

    for (const auto& c : cases)
    {
        server.setScript ({ c.response });
        // Taking the count before the click lets the wait below match exactly this case's request.
        const auto requestsBefore = server.getRequestCount();
        auto dialog = std::make_unique<SettingsDialog>();
        auto& tab = dialog->getDownloadsTab();

        (c.versionCheck ? tab.versionsButton : tab.presetsButton).onClick();
        ASSERT_TRUE (tab.isBusy()) << c.name;
        ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, 30000)) << c.name;

        if (c.response.endless)
        {
            // Waits until the status shows two numbers, so the endless body is actually
            // mid-transfer when the tab is destroyed.
            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return statusOf (tab).contains (" / "); }, 30000)) << statusOf (tab);
        }

        // The server would go on for ever: only the tab's going away can end the transfer. A
        // silent server is also cut off by curl itself once the transfer has moved under 100
        // bytes a second for the job's whole time-out (10 s for the version check, 15 s for a
        // download), so only a stop well before that shows that the tab stopped the job.
        const auto destroyStarted = std::chrono::steady_clock::now();
        // Destroying the dialog destroys the tab, which must cut off the running job rather than
        // wait for it.
        dialog.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - destroyStarted, std::chrono::seconds (5)) << c.name;
        EXPECT_TRUE (server.waitForHangUps (++hangUps, 60000)) << c.name;
        // A cut-off download must remove its partial file and never rename it to the final name.
        EXPECT_FALSE (downloads.getChildFile ("presets.zip.part").exists()) << c.name;
        EXPECT_FALSE (downloads.getChildFile ("presets.zip").exists()) << c.name;

        // What the job posted on its way out finds no tab and does nothing.
        nuvel::test::dispatchQueuedMessages();
    }
}
