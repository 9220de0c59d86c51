// The settings window from the editor's button to the next Generate: the real editor on a real
// processor, the real settings store and AI front end, and a fake provider on 127.0.0.1.

#include <gtest/gtest.h>

#include <functional>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "editor/MainComponentHelpPanel.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/SecretCipher.h"
#include "ui/LinkOpener.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "settings/ApiKeyPopupComponent.h"
#include "settings/ApiKeysTab.h"
#include "settings/DownloadsTab.h"
#include "settings/GeneralTab.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/LocalConfig.h"
#include "support/FileChecks.h"
#include "support/FakeProviderServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessagePump.h"
#include "support/SecondInstance.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"

using nuvel::test::FakeProviderServer;

namespace
{
const juce::String goodAnswer (R"({"midi":{"title":"Dusk","notes":[)"
                               R"({"note":62,"startBeat":0,"durationBeats":1,"velocity":100},)"
                               R"({"note":65,"startBeat":1,"durationBeats":0.5,"velocity":90}]}})");

struct MainComponentSettingsTest : public ::testing::Test
{
    FakeProviderServer server;
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override
    {
        nuvel::test::prepareBareXServer();
        ASSERT_TRUE (nuvel::test::writeToneSound());
        ASSERT_TRUE (server.start());

        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));

        server.setAnswerText (goodAnswer);
        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        nuvel::test::pumpMessages (20);
        AiProviderRegistry::clearAddressOverrides();
    }

    void openEditor()
    {
        editor = std::make_unique<MainComponent> (*processor);
        nuvel::test::pumpMessages (30);
    }

    void click (const char* id)
    {
        auto* button = dynamic_cast<juce::Button*> (editor->findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
    }

    /** Presses "settings" and waits for the window. */
    SettingsDialog& openSettings()
    {
        click ("settingsButton");
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible(); }));
        return editor->getSettingsDialog();
    }

    /** Opens a provider row's key call-out, types the key and presses its Save, as a user
        would; the call-out as it stands then (null when it did not open).
    */
    tovrin::ui::ApiKeyPopupComponent* typeKey (SettingsDialog& dialog, const juce::String& providerId, const juce::String& key)
    {
        auto& panel = dialog.getApiKeysTab().panel;
        tovrin::ui::ProviderRowComponent* row = nullptr;
        for (int i = 0; i < panel.getNumRows(); ++i)
            if (panel.getRow (i)->providerId == providerId)
                row = panel.getRow (i);
        EXPECT_NE (row, nullptr) << providerId;

        if (row == nullptr)
            return nullptr;

        row->keyButton.triggerClick();
        tovrin::ui::ApiKeyPopupComponent* popup = nullptr;
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] {
            if (auto* box = panel.getActiveCallOut())
                for (auto* c : box->getChildren())
                    if ((popup = dynamic_cast<tovrin::ui::ApiKeyPopupComponent*> (c)) != nullptr)
                        return true;
            return false;
        }));

        if (popup != nullptr)
        {
            popup->keyField.setText (key);
            popup->saveButton.triggerClick();
        }

        return popup;
    }

    /** Types a key into a provider row's call-out and saves it, as a user would. */
    void enterKey (SettingsDialog& dialog, const juce::String& providerId, const juce::String& key)
    {
        ASSERT_NE (typeKey (dialog, providerId, key), nullptr);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return dialog.getApiKeysTab().panel.getActiveCallOut() == nullptr; }));
    }

    void chooseProvider (SettingsDialog& dialog, const juce::String& providerId)
    {
        auto& panel = dialog.getApiKeysTab().panel;
        const int index = panel.getProviderIds().indexOf (providerId);
        ASSERT_GE (index, 0) << providerId;
        panel.providerBox.setSelectedItemIndex (index, juce::sendNotificationSync);
    }

    bool generateAndWait()
    {
        const auto before = server.getRequestCount();
        click ("generateButton");
        return nuvel::test::pumpUntil ([&] { return server.getRequestCount() > before && ! editor->isRequestInFlight(); }, 20000);
    }
};

/** Starts the standalone program as the user's next start would (this process's HOME), with
    an option that makes it quit by itself once it is up, and waits for it to end.
*/
bool startAndQuitTheProgram()
{
    const auto keyFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("printed-key.txt");
    juce::ChildProcess program;

    if (! program.start (juce::StringArray { NUVEL_STANDALONE_BINARY, "--print-saved-provider-key-to=openai=" + keyFile.getFullPathName() }))
        return false;

    const auto output = program.readAllProcessOutput();
    const bool ended = program.waitForProcessToFinish (60000);
    EXPECT_TRUE (ended && program.getExitCode() == 0) << output;
    return ended;
}

/** The folder the last start of any deliverable resolved and handed on through the registry. */
juce::String folderOfTheLastStart()
{
    juce::String value ("<none>");
    readRegistryString (ProductPaths::getRegistryKeyPath ("Nuvel"), ProductPaths::registryValueName, value);
    return value;
}

/** The override as the next start reads it: from the paths file on disk. */
juce::File overrideOnDisk()
{
    ProductPaths::flushAll();
    return ProductPaths::getInstance().getDataDirectoryOverride();
}

/** What the next start's provider box and key rows show: the settings file of that folder, read
    from disk.
*/
SettingsStore settingsIn (const juce::File& folder)
{
    return { "Nuvel", SecretCipher::getKey(), SecretCipher::getPrefix(), "Tovrin/Nuvel", folder };
}

juce::String allTextUnder (const juce::File& folder)
{
    juce::String text;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        text << f.loadFileAsString();
    return text;
}
} // namespace

//==============================================================================
TEST_F (MainComponentSettingsTest, AFirstUserStoresAKeyInSettingsAndTheNextEditorGeneratesWithIt)
{
    const juce::String key ("sk-ant-e2e-9f8e7d6c5b4a");
    ASSERT_TRUE (AiProviderSettings::getApiKey ("anthropic").isEmpty());

    auto& dialog = openSettings();
    enterKey (dialog, "anthropic", key);
    chooseProvider (dialog, "anthropic");
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_TRUE (editor->getStatusText().contains ("API key saved (Anthropic)")) << editor->getStatusText();

    // Close the editor, open a new one, press Generate.
    editor.reset();
    openEditor();
    ASSERT_TRUE (generateAndWait());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getCurrentResult().notes.isEmpty(); }));
    nuvel::test::pumpMessages (100);

    ASSERT_EQ (server.getRequestCount(), 1u);
    const auto request = server.getRequest (0);
    EXPECT_EQ (FakeProviderServer::dialectOf (request), "messages");
    EXPECT_TRUE (request.target.startsWith ("/anthropic/v1/"));
    EXPECT_EQ (request.header ("x-api-key"), key);
    EXPECT_EQ (editor->getCurrentResult().notes[0].note, 62);

    // A second provider chosen in the panel is the one the next Generate uses.
    auto& again = openSettings();
    enterKey (again, "openai", "sk-openai-second-1234");
    chooseProvider (again, "openai");
    again.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    ASSERT_TRUE (generateAndWait());
    ASSERT_EQ (server.getRequestCount(), 2u);
    const auto second = server.getLastRequest();
    EXPECT_TRUE (second.target.startsWith ("/openai/v1/")) << second.target;
    EXPECT_EQ (second.header ("authorization"), "Bearer sk-openai-second-1234");

    // The keys appear in clear nowhere: not in the status line, not in any file of the home.
    EXPECT_FALSE (editor->getStatusText().contains (key));
    const auto everything = allTextUnder (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_FALSE (everything.contains (key));
    EXPECT_FALSE (everything.contains ("sk-openai-second-1234"));
}

TEST_F (MainComponentSettingsTest, OpeningTwiceShowsOneWindowFilledWithTheCurrentOptions)
{
    auto& dialog = openSettings();
    auto* window = editor->getSettingsWindow();
    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_EQ (dialog.getWidth(), 720);
    EXPECT_EQ (dialog.getHeight(), 655);

    // A change without Save is replaced by the editor's value at the next opening.
    dialog.getGeneralTab().varietySlider.setValue (77.0, juce::dontSendNotification);
    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! window->isVisible(); }));
    openSettings();
    EXPECT_EQ (editor->getSettingsWindow(), window);
    EXPECT_EQ (dialog.getGeneralTab().varietySlider.getValue(), (double) processor->soundVariety);

    // Save applies: the variety reaches the processor and survives into the next dialog.
    dialog.getGeneralTab().varietySlider.setValue (77.0, juce::dontSendNotification);
    dialog.getGeneralTab().refreshRateSlider.setValue (7.0, juce::dontSendNotification);
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! window->isVisible(); }));
    EXPECT_EQ (processor->soundVariety, 77);
    EXPECT_EQ (editor->getTimerRateHz(), 7);
    openSettings();
    EXPECT_EQ (dialog.getGeneralTab().varietySlider.getValue(), 77.0);
}

TEST_F (MainComponentSettingsTest, AThemeChosenInTheDialogRecoloursTheEditorAtOnce)
{
    auto& dialog = openSettings();
    dialog.getGeneralTab().themeBox.setSelectedItemIndex (9, juce::sendNotificationSync);
    EXPECT_EQ (editor->getThemeIndex(), 9);
    EXPECT_EQ (dialog.getTheme(), tovrin::ui::getThemeByIndex (9));
    EXPECT_EQ (editor->getSettingsWindow()->getBackgroundColour(), tovrin::ui::getThemeByIndex (9).panelBackground);

    // Closing keeps the previewed theme; the next opening shows it as the current one.
    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_EQ (editor->getThemeIndex(), 9);
    openSettings();
    EXPECT_EQ (dialog.getGeneralTab().themeBox.getSelectedItemIndex(), 9);
}

TEST_F (MainComponentSettingsTest, ClosingTheEditorWithTheSettingsWindowOpenTakesTheWindowAlong)
{
    openSettings();
    juce::Component::SafePointer<juce::Component> window (editor->getSettingsWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (MainComponentSettingsTest, TheHelpButtonOpensTheHelpAndEscapeClosesIt)
{
    click ("helpButton");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getHelpWindow() != nullptr && editor->getHelpWindow()->isShowing(); }));
    auto* window = editor->getHelpWindow();
    EXPECT_EQ (window->getName(), "Nuvel Help");
    EXPECT_TRUE (window->isCurrentlyModal (false));
    ASSERT_NE (window->getContentComponent(), nullptr);
    EXPECT_EQ (window->getContentComponent()->getWidth(), 900);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 560);

    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getHelpWindow() == nullptr; }));

    // Its Close button closes it the same way.
    click ("helpButton");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getHelpWindow() != nullptr; }));
    auto* panel = editor->getHelpWindow()->getContentComponent();
    auto* close = dynamic_cast<juce::Button*> (panel->getChildComponent (panel->getNumChildComponents() - 1));
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "Close");
    close->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getHelpWindow() == nullptr; }));
}

//==============================================================================
TEST (MainComponentHelpLinksTest, AHelpLinkWithoutAnOpenerOnTheSystemIsReportedInTheStatusLine)
{
    nuvel::test::prepareBareXServer();
    ASSERT_TRUE (nuvel::test::writeToneSound());
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("YOUTUBE_LINK=https://video.example/nuvel\n"));
    const auto emptyFolder = juce::File::createTempFile ("nopath");
    ASSERT_TRUE (emptyFolder.createDirectory());
    ::setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    NuvelAudioProcessor processor;
    auto editor = std::make_unique<MainComponent> (processor);
    dynamic_cast<juce::Button*> (editor->findChildWithID ("helpButton"))->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getHelpWindow() != nullptr; }));

    auto* panel = dynamic_cast<MainComponentHelpPanel*> (editor->getHelpWindow()->getContentComponent());
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->links[1]->isVisible());
    panel->links[1]->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getStatusText() == tovrin::ui::LinkOpener::openerMissingMessage; }))
        << editor->getStatusText();

    // Closing the editor takes the help window along.
    juce::Component::SafePointer<juce::Component> window (editor->getHelpWindow());
    editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (MainComponentSettingsTest, AKeyQuotedBackByARefusingProviderIsShownAndStoredNowhere)
{
    const juce::String key ("sk-refused-5566778899");
    auto& dialog = openSettings();
    enterKey (dialog, "openai", key);
    chooseProvider (dialog, "openai");
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));

    server.enqueueJson (401, FakeProviderServer::errorBody ("Incorrect API key provided: " + key + ". Check it."));
    ASSERT_TRUE (generateAndWait());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getValidationOverlay()->isVisible(); }));

    EXPECT_FALSE (editor->getValidationOverlay()->message.contains (key)) << editor->getValidationOverlay()->message;
    EXPECT_FALSE (editor->getStatusText().contains (key));

    for (const auto& f : juce::File::getSpecialLocation (juce::File::userHomeDirectory).findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (f.loadFileAsString().contains (key)) << f.getFullPathName();
}

TEST_F (MainComponentSettingsTest, TheDataFolderChosenOrResetInSettingsIsTheOneTheNextStartUses)
{
    const auto defaultFolder = ProductPaths::getInstance().getDefaultDataDirectory();
    const auto chosen = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music Data");

    const auto saveWithFolder = [this] (const juce::String& folder) {
        auto& dialog = openSettings();
        if (folder.isEmpty())
            dialog.getGeneralTab().resetButton.triggerClick();
        else
            dialog.getGeneralTab().setDataFolder (folder); // what the folder chooser hands back
        dialog.getSaveButton().triggerClick();
        return nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); });
    };

    ASSERT_TRUE (saveWithFolder (chosen.getFullPathName()));
    EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;
    ASSERT_TRUE (startAndQuitTheProgram());
    EXPECT_EQ (folderOfTheLastStart(), chosen.getFullPathName());
    EXPECT_EQ (overrideOnDisk(), chosen);

    // Reset, Save, and the start after that is back on the default folder, and stays there.
    ASSERT_TRUE (saveWithFolder ({}));
    EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        ASSERT_TRUE (startAndQuitTheProgram());
        EXPECT_EQ (folderOfTheLastStart(), defaultFolder.getFullPathName());
        EXPECT_EQ (overrideOnDisk(), juce::File());
    }

    auto& dialog = openSettings();
    EXPECT_EQ (dialog.getGeneralTab().folderField.getText(), "(default) " + defaultFolder.getFullPathName());
}

TEST_F (MainComponentSettingsTest, MovingToAFolderWithoutSettingsTakesTheKeysAlongToTheNextStart)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto defaultFolder = ProductPaths::getInstance().getDefaultDataDirectory();
    const auto empty = home.getChildFile ("Music Data");
    const auto ownSettings = home.getChildFile ("Old Data");

    // A folder used before keeps the settings it has (the user may be going back to it).
    const auto theirs = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)") + "\n<PROPERTIES>\n  <VALUE name=\"provider\" val=\"groq\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (ownSettings.createDirectory());
    ASSERT_TRUE (ownSettings.getChildFile ("Nuvel.settings").replaceWithText (theirs, false, false, "\n"));

    {
        auto& dialog = openSettings();
        enterKey (dialog, "openai", "sk-moving-4711");
        enterKey (dialog, "groq", "gsk-moving-0815");
        chooseProvider (dialog, "groq");
        dialog.getGeneralTab().setDataFolder (empty.getFullPathName());
        dialog.getSaveButton().triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
        EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;
    }

    const auto moved = empty.getChildFile ("Nuvel.settings");
    ASSERT_TRUE (moved.existsAsFile());
    EXPECT_EQ (nuvel::test::fileMode (moved), 0600);
    EXPECT_FALSE (moved.loadFileAsString().contains ("sk-moving-4711"));
    EXPECT_TRUE (defaultFolder.getChildFile ("Nuvel.settings").existsAsFile()) << "the old folder's file stays";

    const auto carried = settingsIn (empty);
    EXPECT_EQ (carried.getValue ("provider"), "groq");
    EXPECT_EQ (carried.getSecureValue ("groqApiKey"), "gsk-moving-0815");

    // The next start of the program uses the new folder and finds the key there.
    ProductPaths::flushAll();
    SettingsStore::flushAll();
    ASSERT_TRUE (startAndQuitTheProgram());
    EXPECT_EQ (folderOfTheLastStart(), empty.getFullPathName());
    EXPECT_EQ (home.getChildFile ("printed-key.txt").loadFileAsString(), "sk-moving-4711");

    {
        auto& dialog = openSettings();
        dialog.getGeneralTab().setDataFolder (ownSettings.getFullPathName());
        dialog.getSaveButton().triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    }

    EXPECT_EQ (ProductPaths::getInstance().getDataDirectory(), ownSettings);
    EXPECT_EQ (ownSettings.getChildFile ("Nuvel.settings").loadFileAsString(), theirs);
}

TEST_F (MainComponentSettingsTest, KeysChangedAfterAMoveReachTheNextStartWhateverTheNewFolderHeld)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto empty = home.getChildFile ("Music Data");
    const auto ownSettings = home.getChildFile ("Old Data");

    // A folder used before, with a provider and a token limit of its own.
    const auto theirs = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)")
                        + "\n<PROPERTIES>\n  <VALUE name=\"provider\" val=\"groq\"/>\n  <VALUE name=\"maxTokens\" val=\"2345\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (ownSettings.createDirectory());
    ASSERT_TRUE (ownSettings.getChildFile ("Nuvel.settings").replaceWithText (theirs, false, false, "\n"));

    const auto saveSettings = [this] (std::function<void (SettingsDialog&)> change) {
        auto& dialog = openSettings();
        change (dialog);
        dialog.getSaveButton().triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
        EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;
    };
    const auto moveTo = [&saveSettings] (const juce::String& folderText) {
        saveSettings ([&folderText] (SettingsDialog& dialog) { dialog.getGeneralTab().setDataFolder (folderText); });
    };

    struct Case
    {
        juce::File folder;
        juce::String key, provider;
    };

    for (const auto& c : { Case { empty, "sk-after-move-1111", "groq" }, Case { ownSettings, "sk-after-move-2222", "openai" } })
    {
        SCOPED_TRACE (c.folder.getFileName());
        moveTo (c.folder.getFullPathName());

        // Changed in the same session, after the move.
        saveSettings ([this, &c] (SettingsDialog& dialog) {
            enterKey (dialog, "openai", c.key);
            enterKey (dialog, "groq", "gsk-after-move-0001");
            chooseProvider (dialog, c.provider);
        });

        const auto moved = c.folder.getChildFile ("Nuvel.settings");
        EXPECT_EQ (nuvel::test::fileMode (moved), 0600);
        EXPECT_FALSE (moved.loadFileAsString().contains (c.key));

        ASSERT_TRUE (startAndQuitTheProgram());
        EXPECT_EQ (folderOfTheLastStart(), c.folder.getFullPathName());
        EXPECT_EQ (home.getChildFile ("printed-key.txt").loadFileAsString(), c.key);
        EXPECT_EQ (settingsIn (c.folder).getValue ("provider"), c.provider);

        // Back to where this instance started: the folder left behind gets no more changes.
        moveTo ("(default)");
        saveSettings ([this] (SettingsDialog& dialog) { enterKey (dialog, "openai", "sk-back-home-3333"); });
        SettingsStore::flushAll();
        EXPECT_EQ (settingsIn (c.folder).getSecureValue ("apiKey"), c.key);
        EXPECT_EQ (settingsIn (ProductPaths::getInstance().getDefaultDataDirectory()).getSecureValue ("apiKey"), "sk-back-home-3333");
    }

    // What the user did not change after the move stays as that folder had it.
    EXPECT_EQ (settingsIn (ownSettings).getValue ("maxTokens"), "2345");
}

TEST_F (MainComponentSettingsTest, ASaveThatKeepsTheFolderLeavesAnotherInstancesMoveAlone)
{
    const auto chosen = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music Data");
    const auto pathsFile = ProductPaths::getInstance().getPathsFile()->getFile();

    // This instance started on the default folder; another then moved to a folder of its own,
    // as its Save left the paths file and the registry value.
    ASSERT_TRUE (chosen.createDirectory());
    ASSERT_TRUE (writeRegistryString (ProductPaths::getRegistryKeyPath ("Nuvel"), ProductPaths::registryValueName, chosen.getFullPathName()));
    {
        OwnerOnlyPropertiesFile otherInstance (pathsFile, OwnerOnlyPropertiesFile::makeOptions ("Nuvel", "paths", "Tovrin/Nuvel"));
        otherInstance.setValue (ProductPaths::overrideKey, chosen.getFullPathName());
        ASSERT_TRUE (otherInstance.saveAtomicallyIfNeeded());
    }
    const auto pathsText = pathsFile.loadFileAsString();

    // This instance saves a theme, with the folder field as it was.
    auto& dialog = openSettings();
    dialog.getGeneralTab().themeBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    ProductPaths::flushAll();

    EXPECT_EQ (folderOfTheLastStart(), chosen.getFullPathName());
    EXPECT_EQ (pathsFile.loadFileAsString(), pathsText);
}

TEST_F (MainComponentSettingsTest, AFolderThatCannotBeWrittenIsRefusedAndTheNextStartKeepsThePreviousOne)
{
    // A folder of the kernel's process file system exists, yet refuses every new file, even
    // to root.
    const juce::File unwritable ("/proc");
    ASSERT_TRUE (unwritable.isDirectory());
    ASSERT_FALSE (OwnerOnlyFile::writeText (unwritable.getChildFile ("probe.txt"), "x"));

    const auto chosen = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music Data");
    const auto banner = [this] { return editor->getValidationOverlay(); };

    for (const auto& folder : { chosen, unwritable })
    {
        auto& dialog = openSettings();
        dialog.getGeneralTab().setDataFolder (folder.getFullPathName());
        dialog.getSaveButton().triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    }

    EXPECT_TRUE (banner()->isVisible());
    EXPECT_FALSE (banner()->isSuccess);
    EXPECT_EQ (banner()->message, "Could not use that folder - check it's writable, and try again.");
    EXPECT_EQ (ProductPaths::getInstance().getDataDirectory(), chosen);
    EXPECT_EQ (editor->getMidiFolder(), chosen.getChildFile ("Midi"));

    ASSERT_TRUE (startAndQuitTheProgram());
    EXPECT_EQ (folderOfTheLastStart(), chosen.getFullPathName());
    EXPECT_EQ (overrideOnDisk(), chosen);

    auto& dialog = openSettings();
    EXPECT_EQ (dialog.getGeneralTab().folderField.getText(), chosen.getFullPathName());
}

TEST_F (MainComponentSettingsTest, AKeyTypedAfterAnotherInstanceMovedTheFolderReachesTheNextStart)
{
    const auto moved = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Moved Data");
    const juce::String key ("sk-second-instance-5150");

    // This editor is up on the default folder; the standalone program (or a plug-in in a host)
    // beside it moves the data folder.
    juce::ChildProcess other;
    ASSERT_TRUE (nuvel::test::SecondInstance::startMovingTheDataFolder (other, "Nuvel", moved));
    const auto output = other.readAllProcessOutput();
    ASSERT_TRUE (other.waitForProcessToFinish (60000));
    ASSERT_EQ (other.getExitCode(), 0u) << output;

    auto& dialog = openSettings();
    EXPECT_EQ (dialog.getGeneralTab().folderField.getText(), moved.getFullPathName()) << "the folder in use";
    enterKey (dialog, "openai", key);
    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_TRUE (editor->getStatusText().startsWith ("API key saved (OpenAI)")) << editor->getStatusText();

    ASSERT_TRUE (startAndQuitTheProgram());
    EXPECT_EQ (folderOfTheLastStart(), moved.getFullPathName());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("printed-key.txt").loadFileAsString(), key);
}

TEST_F (MainComponentSettingsTest, ASaveInAWindowOpenedBeforeAnotherInstanceMovedTheFolderKeepsTheMove)
{
    const auto moved = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Moved Data");
    const juce::String key ("sk-window-open-6174");

    // This editor's settings window shows the default folder; the standalone program (or a
    // plug-in in a host) beside it then moves the data folder.
    auto& dialog = openSettings();
    EXPECT_TRUE (dialog.getGeneralTab().folderField.getText().startsWith ("(default)")) << dialog.getGeneralTab().folderField.getText();

    juce::ChildProcess other;
    ASSERT_TRUE (nuvel::test::SecondInstance::startMovingTheDataFolder (other, "Nuvel", moved));
    const auto output = other.readAllProcessOutput();
    ASSERT_TRUE (other.waitForProcessToFinish (60000));
    ASSERT_EQ (other.getExitCode(), 0u) << output;

    // A key, then Save with the folder field as the window showed it.
    dialog.getTabs().setCurrentTabIndex (1);
    enterKey (dialog, "openai", key);
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));

    ASSERT_TRUE (startAndQuitTheProgram());
    EXPECT_EQ (folderOfTheLastStart(), moved.getFullPathName());
    EXPECT_EQ (overrideOnDisk(), moved);
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("printed-key.txt").loadFileAsString(), key);
}

//==============================================================================
/** The editor starts with a folder where its settings file belongs: nothing can be stored. */
struct MainComponentUnwritableSettingsTest : public MainComponentSettingsTest
{
    juce::File settingsFile;

    void SetUp() override
    {
        settingsFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel.settings");
        ASSERT_TRUE (settingsFile.createDirectory());
        MainComponentSettingsTest::SetUp();
    }
};

TEST_F (MainComponentUnwritableSettingsTest, EveryPlaceThatWouldSaySavedSaysWhereAndWhyItWasNot)
{
    const auto path = settingsFile.getFullPathName();
    const auto notWritten = "cannot write " + path + " (Is a directory)";
    auto* banner = editor->getValidationOverlay();

    // At start: the banner, the status line (until it is next refreshed) and standard error.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return banner->isVisible(); }));
    EXPECT_EQ (banner->message, "Settings: cannot read " + path + " (Is a directory).");
    EXPECT_FALSE (banner->isSuccess);

    // A key typed: the call-out stays open and says what failed.
    auto& dialog = openSettings();
    dialog.getTabs().setCurrentTabIndex (1);
    const juce::String key ("sk-kept-in-memory-2718");
    // Held safely: a call-out that closes instead of saying what failed fails the test here.
    juce::Component::SafePointer<tovrin::ui::ApiKeyPopupComponent> popup (typeKey (dialog, "openai", key));
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return popup == nullptr || popup->statusLabel.getText().isNotEmpty(); }));
    ASSERT_NE (popup, nullptr) << "the call-out closed";
    EXPECT_EQ (popup->statusLabel.getText(), "Key not saved: " + notWritten + ". It is used until the program closes.");
    EXPECT_GE (popup->statusLabel.getHeight(), 3 * (int) popup->statusLabel.getFont().getHeight()) << "the whole message shows";
    ASSERT_NE (dialog.getApiKeysTab().panel.getActiveCallOut(), nullptr);
    dialog.getApiKeysTab().panel.getActiveCallOut()->dismiss();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return dialog.getApiKeysTab().panel.getActiveCallOut() == nullptr; }));

    // A token limit chosen: the dialog's status line says it at once; Save says it again.
    const auto unsaved = "Settings not saved: " + notWritten + ". They stay in use until the program closes.";
    dialog.getApiKeysTab().panel.maxTokensBox.setSelectedId (48000, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getStatusLabel().getText(), unsaved);
    EXPECT_TRUE (dialog.getStatusLabel().isVisible());

    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_TRUE (banner->isVisible());
    EXPECT_EQ (banner->message, unsaved);
    EXPECT_TRUE (editor->getStatusText().startsWith ("API key not saved (OpenAI)")) << editor->getStatusText();

    // The program goes on with what it holds: Generate sends the key and the token limit.
    EXPECT_EQ (AiProviderSettings::getMaxTokens(), 48000);
    ASSERT_TRUE (generateAndWait());
    ASSERT_EQ (server.getRequestCount(), 1u);
    EXPECT_EQ (server.getRequest (0).header ("authorization"), "Bearer " + key);
    EXPECT_TRUE (settingsFile.isDirectory());

    // Pictures for review: the call-out and the dialog's status line, and the banner.
    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        SCOPED_TRACE (themeName);
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        auto& shown = openSettings();
        shown.getTabs().setCurrentTabIndex (1);
        shown.getApiKeysTab().panel.maxTokensBox.setSelectedId (32000, juce::sendNotificationSync);
        juce::Component::SafePointer<tovrin::ui::ApiKeyPopupComponent> failed (typeKey (shown, "openai", key));
        ASSERT_NE (failed, nullptr);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return failed == nullptr || failed->statusLabel.getText().isNotEmpty(); }));
        ASSERT_NE (failed, nullptr) << "the call-out closed";
        nuvel::test::pumpMessages (5);
        auto& window = *editor->getSettingsWindow();
        EXPECT_TRUE (nuvel::test::saveTestPicture (window.createComponentSnapshot (window.getLocalBounds()),
                                                   "settings-not-saved-" + nuvel::test::pictureSlug (themeName) + ".png")
                         .existsAsFile());
        ASSERT_NE (shown.getApiKeysTab().panel.getActiveCallOut(), nullptr);
        shown.getApiKeysTab().panel.getActiveCallOut()->dismiss();
        shown.getSaveButton().triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! window.isVisible() && banner->isVisible(); }));
        EXPECT_TRUE (nuvel::test::saveTestPicture (editor->createComponentSnapshot (editor->getLocalBounds()),
                                                   "settings-not-saved-banner-" + nuvel::test::pictureSlug (themeName) + ".png")
                         .existsAsFile());
    }
}

//==============================================================================
/** The editor starts on a settings file cut short inside its third value: the key and the
    provider before the cut are whole.
*/
struct MainComponentDamagedSettingsTest : public MainComponentSettingsTest
{
    juce::File settingsFile;
    juce::String damaged;

    void SetUp() override
    {
        const auto folder = ProductPaths::getInstance().getDataDirectory();
        settingsFile = folder.getChildFile ("Nuvel.settings");

        {
            SettingsStore earlier { "Nuvel", SecretCipher::getKey(), SecretCipher::getPrefix(), "Tovrin/Nuvel", folder };
            ASSERT_TRUE (earlier.setSecureValue (AiProviderSettings::apiKeyName ("groq"), "gsk-before-the-cut-1234"));
            ASSERT_TRUE (earlier.setValue ("provider", "groq"));
            ASSERT_TRUE (earlier.setValue ("maxTokens", "24000"));
            ASSERT_TRUE (earlier.setValue ("model_anthropic", "claude"));
            SettingsStore::flushAll();
        }

        const auto whole = settingsFile.loadFileAsString();
        const auto third = whole.indexOf (whole.indexOf (whole.indexOf ("<VALUE") + 1, "<VALUE") + 1, "<VALUE");
        ASSERT_GT (third, 0);
        damaged = whole.substring (0, third + 20);
        ASSERT_TRUE (settingsFile.replaceWithText (damaged, false, false, "\n"));

        MainComponentSettingsTest::SetUp();
    }
};

TEST_F (MainComponentDamagedSettingsTest, TheIntactKeyIsInUseAtOnceAndTheUserIsToldWhereTheDamagedFileIs)
{
    const auto aside = settingsFile.getSiblingFile ("Nuvel.settings.damaged");
    auto* banner = editor->getValidationOverlay();

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return banner->isVisible(); }));
    EXPECT_EQ (banner->message, "Settings: " + settingsFile.getFullPathName()
                                    + " was damaged; what could still be read from it is in use, and the damaged file is kept as "
                                    + aside.getFullPathName() + ".");
    EXPECT_EQ (aside.loadFileAsString(), damaged);

    // The API Keys tab shows the key and the provider box offers it, with nothing changed yet.
    auto& dialog = openSettings();
    dialog.getTabs().setCurrentTabIndex (1);
    auto& panel = dialog.getApiKeysTab().panel;
    EXPECT_EQ (panel.getSelectedProviderId(), "groq");
    EXPECT_TRUE (panel.getProviderIds().contains ("groq"));
    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_TRUE (editor->getStatusText().startsWith ("API key saved (Groq)")) << editor->getStatusText();

    // Generate works with it; a second editor says nothing more.
    ASSERT_TRUE (generateAndWait());
    ASSERT_EQ (server.getRequestCount(), 1u);
    EXPECT_EQ (server.getRequest (0).header ("authorization"), "Bearer gsk-before-the-cut-1234");

    editor.reset();
    openEditor();
    nuvel::test::pumpMessages (30);
    EXPECT_FALSE (editor->getValidationOverlay()->isVisible()) << editor->getValidationOverlay()->message;
}

//==============================================================================
TEST (MainComponentDownloadsTest, ClosingTheEditorDuringADownloadCutsItOffAndTheNextEditorIsIdle)
{
    nuvel::test::prepareBareXServer();
    ASSERT_TRUE (nuvel::test::writeToneSound());

    // The preset library comes from a server that, once it has begun, never ends.
    nuvel::test::LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    auto endless = nuvel::test::LoopbackHttpServer::Response::text (juce::String::repeatedString ("presets ", 40000));
    endless.endless = true;
    server.setScript ({ endless });
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("DL_PRESETS=" + server.getBaseUrl() + "/presets.zip\n"));

    NuvelAudioProcessor processor;
    auto editor = std::make_unique<MainComponent> (processor);
    dynamic_cast<juce::Button*> (editor->findChildWithID ("settingsButton"))->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible(); }));

    auto& dialog = editor->getSettingsDialog();
    dialog.getTabs().getTabbedButtonBar().getTabButton (2)->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return dialog.getTabs().getCurrentTabName() == "Downloads"; }));

    auto& tab = dialog.getDownloadsTab();
    ASSERT_TRUE (tab.isShowing());
    tab.presetsButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return tab.statusLabel.getText().contains (" / "); }, 30000)) << tab.statusLabel.getText();

    // Closing the window only hides it: the download goes on.
    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor->getSettingsWindow()->isVisible(); }));
    EXPECT_TRUE (tab.isBusy());
    EXPECT_EQ (server.getHangUpCount(), 0u);

    // Closing the editor ends it: the connection closes and no partial file stays.
    editor.reset();
    EXPECT_TRUE (server.waitForHangUps (1, 60000));
    const auto downloads = ProductPaths::getInstance().getDataDirectory().getChildFile ("download");
    EXPECT_FALSE (downloads.getChildFile ("presets.zip.part").exists());
    EXPECT_FALSE (downloads.getChildFile ("presets.zip").exists());
    nuvel::test::pumpMessages (50);

    // The next editor's Downloads tab is idle and ready.
    editor = std::make_unique<MainComponent> (processor);
    dynamic_cast<juce::Button*> (editor->findChildWithID ("settingsButton"))->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible(); }));
    EXPECT_FALSE (editor->getSettingsDialog().getDownloadsTab().isBusy());
    EXPECT_TRUE (editor->getSettingsDialog().getDownloadsTab().presetsButton.isEnabled());
    editor.reset();
}
