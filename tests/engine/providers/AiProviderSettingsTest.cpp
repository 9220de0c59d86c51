#include <gtest/gtest.h>

#include "engine/providers/AiProviderSettings.h"
#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/ProcessLocale.h"

namespace
{
struct AiProviderSettingsTest : ::testing::Test
{
    SettingsStore& store = SettingsStore::getInstance();

    AiProviderSettingsTest() { store.getSettingsFile()->clear(); }
};
} // namespace

TEST_F (AiProviderSettingsTest, NothingStoredGivesTheDefaults)
{
    const auto provider = AiProviderSettings::getSelectedProvider();

    EXPECT_EQ (provider, "openai");
    EXPECT_EQ (AiProviderSettings::getModel (provider), "gpt-5.4-nano");
    EXPECT_EQ (AiProviderSettings::getFastModel (provider), "gpt-5.4-nano");
    EXPECT_EQ (AiProviderSettings::getFastModelSetting (provider), "");
    EXPECT_EQ (AiProviderSettings::getEffort (provider), "");
    EXPECT_EQ (AiProviderSettings::getFastEffort (provider), "");
    EXPECT_EQ (AiProviderSettings::getMaxTokens(), 16000);
    EXPECT_EQ (AiProviderSettings::getApiKey (provider), "");
    EXPECT_EQ (AiProviderSettings::getModel ("nobody"), "");
}

TEST_F (AiProviderSettingsTest, TheSelectedProviderIsAlwaysOneOfTheTable)
{
    struct Case
    {
        const char* stored;
        const char* selected;
    };

    for (const auto& c : { Case { "  Gemini ", "gemini" }, Case { "mistral", "openai" }, Case { "", "openai" } })
    {
        store.setValue ("provider", c.stored);
        EXPECT_EQ (AiProviderSettings::getSelectedProvider(), c.selected) << c.stored;
    }

    for (const auto& c : { Case { " DeepSeek ", "deepseek" }, Case { "mistral", "openai" } })
    {
        AiProviderSettings::setSelectedProvider (c.stored);
        EXPECT_EQ (store.getValue ("provider"), c.selected) << c.stored;
    }
}

TEST_F (AiProviderSettingsTest, KeysAndModelsUseTheirHistoricKeyNames)
{
    struct Case
    {
        const char* id;
        const char* keyName;
        const char* modelName;
    };

    const Case cases[] = { { "openai", "apiKey", "model" },
                           { " Groq", "groqApiKey", "groqModel" },
                           { "openrouter", "openRouterApiKey", "openRouterModel" },
                           { "anthropic", "apiKey_anthropic", "model_anthropic" },
                           { "HuggingFace ", "apiKey_huggingface", "model_huggingface" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (AiProviderSettings::apiKeyName (c.id), c.keyName);
        EXPECT_EQ (AiProviderSettings::modelKeyName (c.id), c.modelName);

        AiProviderSettings::setApiKey (c.id, "  sk-for-" + juce::String (c.keyName) + " ");
        EXPECT_TRUE (store.getValue (c.keyName).startsWith ("NUVEL-KEY2:")) << c.id;
        EXPECT_EQ (AiProviderSettings::getApiKey (c.id), "sk-for-" + juce::String (c.keyName));

        AiProviderSettings::setModel (c.id, " some-model ");
        EXPECT_EQ (store.getValue (c.modelName), "some-model");
    }

    AiProviderSettings::setApiKey ("anthropic", "");
    EXPECT_EQ (store.getValue ("apiKey_anthropic", "<absent>"), "");
    EXPECT_EQ (AiProviderSettings::getApiKey ("anthropic"), "");
}

TEST_F (AiProviderSettingsTest, FastModelsFallBackToTheModelThenTheTable)
{
    EXPECT_EQ (AiProviderSettings::getFastModel ("anthropic"), "claude-sonnet-4-5");

    AiProviderSettings::setModel ("anthropic", "claude-opus-4-1");
    EXPECT_EQ (AiProviderSettings::getFastModel ("anthropic"), "claude-opus-4-1");
    EXPECT_EQ (AiProviderSettings::getFastModelSetting ("anthropic"), "");

    AiProviderSettings::setFastModel (" Anthropic ", " claude-haiku-4-5 ");
    EXPECT_EQ (store.getValue ("fastModel_anthropic"), "claude-haiku-4-5");
    EXPECT_EQ (AiProviderSettings::getFastModel ("anthropic"), "claude-haiku-4-5");
    EXPECT_EQ (AiProviderSettings::getModel ("anthropic"), "claude-opus-4-1");
}

TEST_F (AiProviderSettingsTest, EffortsAreNormalisedOnTheWayInAndOut)
{
    struct Case
    {
        const char* text;
        const char* effort;
    };

    const Case cases[] = { { "High ", "high" }, { " LOW", "low" }, { "medium", "medium" }, { "max", "" }, { "extreme", "" }, { "", "" },
                           { "HIGH", "high" } };

    // The same words under the locales a host may have set (Turkish lowers "I" to a dotless i).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (locale);
            EXPECT_EQ (AiProviderSettings::normaliseEffort (c.text), c.effort) << c.text;

            store.setValue ("effort_gemini", c.text);
            store.setValue ("fastEffort_gemini", c.text);
            EXPECT_EQ (AiProviderSettings::getEffort ("gemini"), c.effort) << c.text;
            EXPECT_EQ (AiProviderSettings::getFastEffort ("gemini"), c.effort) << c.text;

            AiProviderSettings::setEffort ("grok", c.text);
            AiProviderSettings::setFastEffort ("grok", c.text);
            EXPECT_EQ (store.getValue ("effort_grok"), c.effort) << c.text;
            EXPECT_EQ (store.getValue ("fastEffort_grok"), c.effort) << c.text;
        }
    }
}

TEST_F (AiProviderSettingsTest, TheTokenLimitIsClampedOnTheWayInAndOut)
{
    struct ReadCase
    {
        const char* stored;
        int limit;
    };

    const ReadCase reads[] = { { "0", 16000 }, { "-5", 16000 }, { "lots", 16000 }, { "5000", 8000 }, { "70000", 64000 }, { "32000", 32000 }, { "99999999999999", 64000 } };

    for (const auto& c : reads)
    {
        store.setValue ("maxTokens", c.stored);
        EXPECT_EQ (AiProviderSettings::getMaxTokens(), c.limit) << c.stored;
    }

    struct WriteCase
    {
        int value;
        const char* stored;
    };

    for (const auto& c : { WriteCase { 100000, "64000" }, WriteCase { 0, "8000" }, WriteCase { -1, "8000" }, WriteCase { 20000, "20000" } })
    {
        AiProviderSettings::setMaxTokens (c.value);
        EXPECT_EQ (store.getValue ("maxTokens"), c.stored) << c.value;
    }
}

TEST_F (AiProviderSettingsTest, SavedKeysSurviveARestartAndNeverAppearInClearText)
{
    const juce::String secret ("sk-ant-api03-ONLY-FOR-THIS-TEST");
    AiProviderSettings::setApiKey ("anthropic", secret);
    AiProviderSettings::setSelectedProvider ("anthropic");

    SettingsStore::flushAll();
    ProductPaths::flushAll();

    const auto appData = ProductPaths::getApplicationDataFolder();
    EXPECT_TRUE (nuvel::test::filesContaining (appData, secret).isEmpty());
    EXPECT_TRUE (nuvel::test::filesContaining (ProductPaths::getInstance().getDataDirectory(), secret).isEmpty());

    EXPECT_EQ (AiProviderSettings::getApiKey ("anthropic"), secret);
    EXPECT_EQ (AiProviderSettings::getSelectedProvider(), "anthropic");
    EXPECT_EQ (nuvel::test::fileMode (store.getSettingsFileLocation()), 0600);
}
