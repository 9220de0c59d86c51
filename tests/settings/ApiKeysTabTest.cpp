// The API Keys tab against the real settings store, the real catalogue file and the real model
// list requests, with a fake provider on 127.0.0.1.

#include <gtest/gtest.h>

#include "engine/network/AiModelCatalog.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "settings/ApiKeysTab.h"
#include "support/LocalConfig.h"
#include "support/FakeProviderServer.h"
#include "support/MessagePump.h"

using nuvel::test::FakeProviderServer;
using tovrin::network::AiCatalogModel;
using tovrin::network::AiCatalogProvider;
using tovrin::network::AiModelCatalog;

namespace
{
juce::StringArray boxItems (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

AiCatalogProvider catalogueProvider (const juce::String& name, const juce::StringArray& codes)
{
    AiCatalogProvider p;
    p.name = name;
    for (const auto& c : codes)
    {
        AiCatalogModel m;
        m.name = c + " (display)";
        m.code = c;
        p.models.add (m);
    }
    return p;
}

/** The text of every file under the folder (the data folder, the logs). */
juce::String allTextUnder (const juce::File& folder)
{
    juce::String text;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        text << f.loadFileAsString();
    return text;
}

struct ApiKeysTabTest : public ::testing::Test
{
    FakeProviderServer server;

    void TearDown() override { AiProviderRegistry::clearAddressOverrides(); }

    bool pointProvidersAtServer()
    {
        if (! server.start())
            return false;

        for (const auto& p : AiProviderRegistry::getProviders())
            if (! AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"))
                return false;

        return true;
    }
};
} // namespace

//==============================================================================
TEST_F (ApiKeysTabTest, ADisabledProviderIsNeitherARowNorInTheProviderBox)
{
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("AIP_GROQ=0\n"));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("groq", "gsk-disabled"));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("openai", "sk-enabled"));

    SettingsDialog::ApiKeysTab tab;
    juce::StringArray rowIds;
    for (const auto& e : tab.panel.getProviderEntries())
        rowIds.add (e.id);

    EXPECT_FALSE (rowIds.contains ("groq"));
    EXPECT_EQ (rowIds.size(), AiProviderRegistry::getProviders().size() - 1);
    EXPECT_EQ (tab.panel.getProviderIds(), juce::StringArray ("openai"));
}

TEST_F (ApiKeysTabTest, SavingAKeyRefreshesTheModelsOnlyForTheSelectedProvider)
{
    ASSERT_TRUE (AiModelCatalog::save ({ catalogueProvider ("OpenAI", { "gpt-a", "gpt-b" }), catalogueProvider ("Anthropic", { "claude-x" }) }));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("openai", "sk-first"));
    ASSERT_TRUE (AiProviderSettings::setSelectedProvider ("openai"));
    SettingsDialog::ApiKeysTab tab;
    tab.refreshModels ("openai");
    ASSERT_EQ (tab.panel.getSelectedProviderId(), "openai");
    EXPECT_EQ (boxItems (tab.panel.modelBox).size(), 3) << "two from the catalogue and the default model";

    std::optional<bool> result;
    juce::String message;
    const auto done = [&] (bool ok, const juce::String& m) {
        result = ok;
        message = m;
    };

    // Another provider's key only updates the rows.
    tab.panel.setModels ({ "sentinel" }, "sentinel");
    tab.submitApiKey ("anthropic", "  sk-ant-secret  ", done);
    ASSERT_TRUE (result.value_or (false)) << message;
    EXPECT_EQ (AiProviderSettings::getApiKey ("anthropic"), "sk-ant-secret") << "stored trimmed";
    EXPECT_EQ (boxItems (tab.panel.modelBox), juce::StringArray ("sentinel"));
    EXPECT_EQ (boxItems (tab.panel.providerBox), juce::StringArray ({ "OpenAI", "Anthropic" }));

    // The selected provider's key refreshes its model list.
    result.reset();
    tab.submitApiKey ("openai", "sk-second", done);
    ASSERT_TRUE (result.value_or (false));
    EXPECT_TRUE (boxItems (tab.panel.modelBox).contains ("gpt-a"));

    // A blank key is refused and nothing is stored.
    result.reset();
    tab.submitApiKey ("openai", " \t ", done);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (*result);
    EXPECT_EQ (message, "Key cannot be empty");
    EXPECT_EQ (AiProviderSettings::getApiKey ("openai"), "sk-second");
}

TEST_F (ApiKeysTabTest, ModelListsComeFromTheCatalogueTheSavedModelAndTheFastModel)
{
    const auto* openai = AiProviderRegistry::findProvider ("openai");
    ASSERT_NE (openai, nullptr);
    SettingsDialog::ApiKeysTab tab;

    struct Case
    {
        const char* what;
        juce::Array<AiCatalogProvider> catalogue;
        juce::String savedModel, fastModel;
        juce::StringArray expected;
        juce::String selected;
    };
    const Case cases[] {
        { "empty catalogue, nothing saved", {}, {}, {}, { openai->defaultModel }, openai->defaultModel },
        { "saved model not in the catalogue", { catalogueProvider ("OpenAI", { "a", "b" }) }, "mine", {}, { "a", "b", "mine" }, "mine" },
        { "fast model not in the catalogue", { catalogueProvider ("OpenAI", { "a", "b" }) }, "b", "quick", { "a", "b", "quick" }, "b" },
        { "other providers' models stay out", { catalogueProvider ("Groq", { "g" }), catalogueProvider ("OpenAI", { "a" }) }, "a", {}, { "a" }, "a" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (AiModelCatalog::save (c.catalogue));
        AiProviderSettings::setModel ("openai", c.savedModel);
        AiProviderSettings::setFastModel ("openai", c.fastModel);
        tab.refreshModels ("openai");
        EXPECT_EQ (boxItems (tab.panel.modelBox), c.expected) << c.what;
        EXPECT_EQ (tab.panel.modelBox.getText(), c.selected) << c.what;
        EXPECT_EQ (tab.panel.fastModelBox.getText(), c.fastModel.isEmpty() ? juce::String ("Same as main model") : c.fastModel) << c.what;
    }
}

TEST_F (ApiKeysTabTest, PanelChoicesAreStoredAtOnceEffortsAndModelsPerProviderTokensGlobally)
{
    ASSERT_TRUE (AiModelCatalog::save ({ catalogueProvider ("Anthropic", { "claude-a", "claude-b" }) }));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("openai", "sk-1"));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("anthropic", "sk-2"));
    ASSERT_TRUE (AiProviderSettings::setSelectedProvider ("openai"));
    SettingsDialog::ApiKeysTab tab;
    auto& panel = tab.panel;

    panel.providerBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (AiProviderSettings::getSelectedProvider(), "anthropic");
    juce::StringArray expectedModels { "claude-a", "claude-b" };
    expectedModels.add (AiProviderSettings::getModel ("anthropic"));
    EXPECT_EQ (boxItems (panel.modelBox), expectedModels);

    panel.modelBox.setSelectedId (2, juce::sendNotificationSync);
    panel.effortBox.setSelectedId (4, juce::sendNotificationSync);
    panel.fastEffortBox.setSelectedId (2, juce::sendNotificationSync);
    panel.fastModelBox.setSelectedId (2, juce::sendNotificationSync);
    panel.maxTokensBox.setSelectedId (48000, juce::sendNotificationSync);

    EXPECT_EQ (AiProviderSettings::getModel ("anthropic"), "claude-b");
    EXPECT_EQ (AiProviderSettings::getEffort ("anthropic"), "high");
    EXPECT_EQ (AiProviderSettings::getFastEffort ("anthropic"), "low");
    EXPECT_EQ (AiProviderSettings::getFastModelSetting ("anthropic"), "claude-a");
    EXPECT_EQ (AiProviderSettings::getMaxTokens(), 48000);
    EXPECT_EQ (AiProviderSettings::getEffort ("openai"), "");
    EXPECT_EQ (AiProviderSettings::getFastModelSetting ("openai"), "");
}

TEST_F (ApiKeysTabTest, FullListWithoutKeysSavesTheCatalogueUnchanged)
{
    const juce::Array<AiCatalogProvider> catalogue { catalogueProvider ("OpenAI", { "a" }) };
    ASSERT_TRUE (AiModelCatalog::save (catalogue));
    const auto before = AiModelCatalog::getSavedFile().loadFileAsString();

    SettingsDialog::ApiKeysTab tab;
    tab.panel.setFullList (true, false);
    tab.panel.refreshButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return tab.panel.statusLabel.getText() == "Models refreshed"; }));
    EXPECT_EQ (AiModelCatalog::getSavedFile().loadFileAsString(), before);
    EXPECT_TRUE (tab.panel.refreshButton.isEnabled());
}

TEST_F (ApiKeysTabTest, FullListMergesTheProvidersThatAnswerAndNamesThoseThatFailedWithoutTheirKeys)
{
    ASSERT_TRUE (pointProvidersAtServer());
    const juce::String openaiKey ("sk-live-0123456789abcdef");
    ASSERT_TRUE (AiProviderSettings::setApiKey ("openai", openaiKey));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("anthropic", "sk-ant-abcdef"));
    ASSERT_TRUE (AiProviderSettings::setSelectedProvider ("anthropic"));
    ASSERT_TRUE (AiModelCatalog::save ({ catalogueProvider ("OpenAI", { "old-openai" }), catalogueProvider ("Anthropic", { "old-claude" }) }));

    // OpenAI is asked first and refuses, echoing the key as some services do.
    server.enqueueJson (401, FakeProviderServer::errorBody ("Incorrect API key provided: " + openaiKey));
    server.setModels ({ "claude-new-1", "claude-new-2" });

    SettingsDialog::ApiKeysTab tab;
    tab.refreshModels ("anthropic");
    tab.panel.setFullList (true, false);
    tab.panel.refreshButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return tab.panel.statusLabel.getText().startsWith ("Models refreshed"); }, 20000));

    const auto status = tab.panel.statusLabel.getText();
    EXPECT_TRUE (status.contains ("OpenAI")) << status;
    EXPECT_FALSE (status.contains ("Anthropic")) << status;
    EXPECT_FALSE (status.contains (openaiKey)) << "the key never shows";
    EXPECT_EQ (server.getRequestCount(), 2u);

    const auto saved = AiModelCatalog::loadFromFile (AiModelCatalog::getSavedFile());
    ASSERT_EQ (saved.size(), 2);
    EXPECT_EQ (saved[0].models[0].code, "old-openai") << "the failed provider keeps its entry";
    ASSERT_EQ (saved[1].models.size(), 2);
    EXPECT_EQ (saved[1].models[0].code, "claude-new-1");
    EXPECT_TRUE (boxItems (tab.panel.modelBox).contains ("claude-new-2"));

    // Neither the log folder nor anything else in the data folder holds a key in clear.
    for (const auto& f : juce::File::getSpecialLocation (juce::File::userHomeDirectory).findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (f.loadFileAsString().contains (openaiKey)) << f.getFullPathName();
    const auto everything = allTextUnder (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_FALSE (everything.contains ("sk-ant-abcdef"));
}

TEST_F (ApiKeysTabTest, AnUnconfiguredCatalogueServiceSaysSoInTheStatusLine)
{
    SettingsDialog::ApiKeysTab tab;
    tab.panel.setFullList (false, false);
    tab.panel.refreshButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] {
        const auto text = tab.panel.statusLabel.getText();
        return text.isNotEmpty() && text != "Refreshing...";
    }));
    EXPECT_EQ (tab.panel.statusLabel.getText(), AiModelCatalog::notConfiguredError);
    EXPECT_TRUE (tab.panel.refreshButton.isEnabled());
}

TEST_F (ApiKeysTabTest, TheCatalogueComesFromTheConfiguredServiceWithItsCredentials)
{
    nuvel::test::LoopbackHttpServer catalogue;
    ASSERT_TRUE (catalogue.start());
    catalogue.setScript ({ nuvel::test::LoopbackHttpServer::Response::json (
        R"({"providers":[{"provider":"OpenAI","url":"","models":[{"name":"Served","code":"served-model"}]}]})") });
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("CATALOGUE_SERVER=" + catalogue.getBaseUrl() + "\nCATALOGUE_USER=u\nCATALOGUE_PASSWORD=p\n"));
    ASSERT_TRUE (AiProviderSettings::setApiKey ("openai", "sk-x"));
    ASSERT_TRUE (AiProviderSettings::setSelectedProvider ("openai"));

    SettingsDialog::ApiKeysTab tab;
    tab.panel.setFullList (false, false);
    tab.panel.refreshButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return tab.panel.statusLabel.getText() == "Models refreshed"; }, 20000))
        << tab.panel.statusLabel.getText();
    ASSERT_EQ (catalogue.getRequestCount(), 1u);
    EXPECT_EQ (catalogue.getRequest (0).target, "/api/ai/catalog");
    EXPECT_TRUE (catalogue.getRequest (0).header ("authorization").startsWith ("Basic "));
    EXPECT_TRUE (boxItems (tab.panel.modelBox).contains ("served-model"));
}
