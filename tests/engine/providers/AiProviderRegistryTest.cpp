/*
 * Tests AiProviderRegistry: its fixed provider table, id lookup, address building per dialect, and
 * address overrides that accept only loopback addresses, set by calls or by environment variables.
 * Each test that sets the environment calls clearAddressOverrides afterwards, and the new values
 * show only after that call. The fixture's destructor therefore unsets every variable the tests
 * set before clearing, so later tests see the table's own addresses. Descriptors are looked at
 * through pointers taken before a change, which still show the change.
 */
#include <gtest/gtest.h>

#include "engine/providers/AiProviderRegistry.h"
#include "support/ProcessLocale.h"

#include <cstdlib>

namespace
{
/** Leaves the process table as the table itself says, whatever a test pointed elsewhere. */
struct AiProviderRegistryTest : ::testing::Test
{
    // The unset comes before clearAddressOverrides, so the addresses are restored without any
    // environment value.
    ~AiProviderRegistryTest() override
    {
        ::unsetenv ("NUVEL_PROVIDER_BASE_GEMINI");
        ::unsetenv ("NUVEL_PROVIDER_MODELS_GEMINI");
        ::unsetenv ("NUVEL_PROVIDER_BASE_DEEPSEEK");

        for (const auto* name : { "NUVEL_PROVIDER_BASE_OPENAI", "NUVEL_PROVIDER_MODELS_OPENAI", "NUVEL_PROVIDER_BASE_FIREWORKS",
                                  "NUVEL_PROVIDER_BASE_HUGGINGFACE" })
            ::unsetenv (name);

        AiProviderRegistry::clearAddressOverrides();
    }
};
} // namespace

// Rows follow the table's order. Only the gemini row takes the key in the query, and it sends no
// auth header at all. anthropic uses x-api-key with no prefix plus one extra header, and every
// other provider uses Authorization with a "Bearer " prefix.
TEST_F (AiProviderRegistryTest, TheTableHoldsElevenProvidersInOrder)
{
    struct Row
    {
        const char* id;
        AiApiKind kind;
        const char* defaultModel;
        const char* models; // the model-list address
    };

    const Row rows[] = {
        { "openai", AiApiKind::openAIResponses, "gpt-5.4-nano", "https://api.openai.com/v1/models" },
        { "anthropic", AiApiKind::anthropicMessages, "claude-sonnet-4-5", "https://api.anthropic.com/v1/models" },
        { "openrouter", AiApiKind::openAIResponses, "openrouter/free", "https://openrouter.ai/api/v1/models" },
        { "groq", AiApiKind::openAIResponses, "openai/gpt-oss-120b", "https://api.groq.com/openai/v1/models" },
        { "grok", AiApiKind::openAIResponses, "grok-4", "https://api.x.ai/v1/models" },
        { "gemini", AiApiKind::gemini, "gemini-flash-lite-latest", "https://generativelanguage.googleapis.com/v1beta/models" },
        { "deepseek", AiApiKind::chatCompletions, "deepseek-chat", "https://api.deepseek.com/v1/models" },
        { "together", AiApiKind::chatCompletions, "meta-llama/Llama-3.3-70B-Instruct-Turbo", "https://api.together.xyz/v1/models" },
        { "fireworks", AiApiKind::openAIResponses, "accounts/fireworks/models/llama-v3p1-70b-instruct", "https://api.fireworks.ai/inference/v1/models" },
        { "cerebras", AiApiKind::chatCompletions, "llama-3.3-70b", "https://api.cerebras.ai/v1/models" },
        { "huggingface", AiApiKind::chatCompletions, "meta-llama/Llama-3.3-70B-Instruct", "https://router.huggingface.co/v1/models" },
    };

    const auto& providers = AiProviderRegistry::getProviders();
    // ASSERT stops the test before the loop would index past a shorter table.
    ASSERT_EQ (providers.size(), 11);
    // Comparing addresses shows getProviders returns the same table object each time, not a fresh
    // copy.
    EXPECT_EQ (&providers, &AiProviderRegistry::getProviders());

    for (int i = 0; i < 11; ++i)
    {
        const auto& d = providers.getReference (i);
        EXPECT_EQ (d.id, rows[i].id);
        EXPECT_EQ (d.apiKind, rows[i].kind) << d.id;
        EXPECT_EQ (d.defaultModel, rows[i].defaultModel) << d.id;
        EXPECT_EQ (d.getModelsUrl(), rows[i].models) << d.id;
        EXPECT_TRUE (d.baseUrl.startsWith ("https://")) << d.id;
        EXPECT_TRUE (d.websiteUrl.startsWith ("https://")) << d.id;
        EXPECT_FALSE (d.displayName.isEmpty()) << d.id;
        EXPECT_EQ (d.apiKeyInQuery, d.id == "gemini") << d.id;

        if (d.id == "anthropic")
            EXPECT_TRUE (d.authHeaderName == "x-api-key" && d.authValuePrefix.isEmpty() && d.extraHeaderName == "anthropic-version" && d.extraHeaderValue == "2023-06-01");
        else if (d.id == "gemini")
            EXPECT_TRUE (d.authHeaderName.isEmpty() && d.extraHeaderName.isEmpty());
        else
            EXPECT_TRUE (d.authHeaderName == "Authorization" && d.authValuePrefix == "Bearer " && d.extraHeaderName.isEmpty()) << d.id;
    }

    EXPECT_EQ (providers[4].displayName, "Grok (xAI)");
    EXPECT_EQ (providers[10].displayName, "Hugging Face");
}

// The id is trimmed of spaces and tabs but compared with its case, so "Gemini", blank ids and
// longer ids find nothing; index 5 is gemini.
TEST_F (AiProviderRegistryTest, LookupsTrimTheIdButKeepItsCase)
{
    const auto* gemini = AiProviderRegistry::findProvider ("  gemini\t");
    ASSERT_NE (gemini, nullptr);
    EXPECT_EQ (gemini, &AiProviderRegistry::getProviders().getReference (5));

    for (const auto* id : { "Gemini", "GEMINI", "", "   ", "gemini-pro" })
        EXPECT_EQ (AiProviderRegistry::findProvider (id), nullptr) << id;
}

TEST_F (AiProviderRegistryTest, EndpointsFollowTheDialectWithExactlyOneSlash)
{
    struct Case
    {
        AiApiKind kind;
        const char* base;
        const char* endpoint;
        const char* models;
    };

    const Case cases[] = {
        { AiApiKind::openAIResponses, "https://h/v1", "https://h/v1/responses", "https://h/v1/models" },
        { AiApiKind::anthropicMessages, " https://h/v1/ ", "https://h/v1/messages", "https://h/v1/models" },
        { AiApiKind::gemini, "https://h/v1beta/", "https://h/v1beta", "https://h/v1beta/models" },
        { AiApiKind::chatCompletions, "https://h/v1/", "https://h/v1/chat/completions", "https://h/v1/models" },
        { AiApiKind::chatCompletions, "https://h/v1//", "https://h/v1//chat/completions", "https://h/v1//models" },
    };

    for (const auto& c : cases)
    {
        AiProviderDescriptor d;
        d.apiKind = c.kind;
        d.baseUrl = c.base;
        EXPECT_EQ (d.getEndpointUrl(), c.endpoint) << c.base;
        EXPECT_EQ (d.getModelsUrl(), c.models) << c.base;
    }

    // A written-out modelsUrl is used as given, trailing slash and all, whatever the base.
    AiProviderDescriptor written;
    written.baseUrl = "https://h/v1";
    written.modelsUrl = "https://other/list/";
    EXPECT_EQ (written.getModelsUrl(), "https://other/list/") << "a written-out address is used unchanged";
}

// An override replaces only the addresses: the dialect stays, and a bracketed IPv6 loopback host
// is accepted. The optional third argument sets the models address.
TEST_F (AiProviderRegistryTest, ALoopbackOverrideKeepsTheDialect)
{
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("anthropic", "http://127.0.0.1:8123/v1/"));
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("openai", "http://localhost:8123/v1"));
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("gemini", "http://[::1]:8123/v1beta", "http://127.0.0.1:9/list"));

    const auto* anthropic = AiProviderRegistry::findProvider ("anthropic");
    EXPECT_EQ (anthropic->apiKind, AiApiKind::anthropicMessages);
    EXPECT_EQ (anthropic->getEndpointUrl(), "http://127.0.0.1:8123/v1/messages");
    EXPECT_EQ (anthropic->getModelsUrl(), "http://127.0.0.1:8123/v1/models");
    EXPECT_EQ (AiProviderRegistry::findProvider ("openai")->getModelsUrl(), "http://localhost:8123/v1/models");
    EXPECT_EQ (AiProviderRegistry::findProvider ("gemini")->getEndpointUrl(), "http://[::1]:8123/v1beta");
    EXPECT_EQ (AiProviderRegistry::findProvider ("gemini")->getModelsUrl(), "http://127.0.0.1:9/list");

    // The descriptor is changed in place: the anthropic pointer taken under the override shows the
    // table's addresses again after clearing.
    AiProviderRegistry::clearAddressOverrides();
    EXPECT_EQ (anthropic->getEndpointUrl(), "https://api.anthropic.com/v1/messages");
    EXPECT_EQ (anthropic->getModelsUrl(), "https://api.anthropic.com/v1/models");
}

TEST_F (AiProviderRegistryTest, OnlyLoopbackAddressesAreAccepted)
{
    struct Case
    {
        const char* url;
        bool loopback;
    };

    const Case cases[] = {
        { "http://127.0.0.1:8080/v1", true },
        { "https://127.0.0.1/v1", true },
        { "http://LOCALHOST:1/", true },
        { "http://[::1]:443/v1", true },
        { "http://127.0.0.1", true },
        { "https://api.openai.com/v1", false },
        { "http://127.0.0.1.example.com/v1", false },
        { "http://127.0.0.1@example.com/v1", false },
        { "http://example.com/127.0.0.1", false },
        { "http://127.0.0.1:80x/v1", false },
        { "ftp://127.0.0.1/v1", false },
        { "127.0.0.1:8080", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AiProviderRegistry::isLoopbackAddress (c.url), c.loopback) << c.url;

    // setAddressOverride refuses a non-loopback base, a non-loopback models address, or an unknown
    // id, and leaves the table's base unchanged.
    EXPECT_FALSE (AiProviderRegistry::setAddressOverride ("openai", "https://proxy.example.com/v1"));
    EXPECT_FALSE (AiProviderRegistry::setAddressOverride ("openai", "http://127.0.0.1:1/v1", "https://example.com/models"));
    EXPECT_FALSE (AiProviderRegistry::setAddressOverride ("nobody", "http://127.0.0.1:1/v1"));
    EXPECT_EQ (AiProviderRegistry::findProvider ("openai")->baseUrl, "https://api.openai.com/v1");
}

// NUVEL_PROVIDER_BASE_<ID> replaces the base only when it is a loopback address, and the deepseek
// value is ignored. The dialect and the derived models address follow the new base.
TEST_F (AiProviderRegistryTest, TheEnvironmentPointsProvidersAtALoopbackServer)
{
    ::setenv ("NUVEL_PROVIDER_BASE_GEMINI", "http://127.0.0.1:5555/v1beta", 1);
    ::setenv ("NUVEL_PROVIDER_BASE_DEEPSEEK", "https://evil.example.com/v1", 1);
    AiProviderRegistry::clearAddressOverrides();

    const auto* gemini = AiProviderRegistry::findProvider ("gemini");
    EXPECT_EQ (gemini->getEndpointUrl(), "http://127.0.0.1:5555/v1beta");
    EXPECT_EQ (gemini->getModelsUrl(), "http://127.0.0.1:5555/v1beta/models");
    EXPECT_EQ (gemini->apiKind, AiApiKind::gemini);
    EXPECT_EQ (AiProviderRegistry::findProvider ("deepseek")->baseUrl, "https://api.deepseek.com/v1") << "not loopback: ignored";

    ::setenv ("NUVEL_PROVIDER_MODELS_GEMINI", "http://127.0.0.1:6666/m", 1);
    AiProviderRegistry::clearAddressOverrides();
    EXPECT_EQ (gemini->getModelsUrl(), "http://127.0.0.1:6666/m");
}

// Every id here contains an "i", so a variable name built by a case mapping that follows the
// Turkish locale would not match the names set below. The rows show all four are still found, and
// isLoopbackAddress still folds scheme and host case under this locale.
TEST_F (AiProviderRegistryTest, TheEnvironmentIsReadUnderTheNamesItHasInEveryLocale)
{
    // A Qt or GTK host has set the user's locale before the plug-in reads its environment.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    struct Case
    {
        const char* id;
        const char* variable;
        const char* address;
    };

    const Case cases[] = {
        { "openai", "NUVEL_PROVIDER_BASE_OPENAI", "http://127.0.0.1:5001/v1" },
        { "gemini", "NUVEL_PROVIDER_BASE_GEMINI", "http://127.0.0.1:5002/v1beta" },
        { "fireworks", "NUVEL_PROVIDER_BASE_FIREWORKS", "http://127.0.0.1:5003/v1" },
        { "huggingface", "NUVEL_PROVIDER_BASE_HUGGINGFACE", "http://127.0.0.1:5004/v1" },
    };

    for (const auto& c : cases)
        ::setenv (c.variable, c.address, 1);

    ::setenv ("NUVEL_PROVIDER_MODELS_OPENAI", "http://127.0.0.1:5005/m", 1);
    AiProviderRegistry::clearAddressOverrides();

    for (const auto& c : cases)
        EXPECT_EQ (AiProviderRegistry::findProvider (c.id)->baseUrl, c.address) << c.variable;

    EXPECT_EQ (AiProviderRegistry::findProvider ("openai")->getModelsUrl(), "http://127.0.0.1:5005/m");
    EXPECT_TRUE (AiProviderRegistry::isLoopbackAddress ("HTTP://LOCALHOST:1/"));
    EXPECT_FALSE (AiProviderRegistry::isLoopbackAddress (juce::String (juce::CharPointer_UTF8 ("http://localho\xc5\xbft:1/"))))
        << "a long s is no s, whatever a locale folds it to";
}
