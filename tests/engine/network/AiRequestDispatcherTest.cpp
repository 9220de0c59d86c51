/*
 * Drives sendAiRequest against one FakeProviderServer and checks, request by request, what each
 * provider receives and what result it returns. The fixture starts the server with a fixed answer
 * text. It points every registered provider at its own path under the server's base URL, so a
 * request's target shows which provider sent it, and TearDown removes those overrides again. send
 * blocks until the callback fires and requires exactly one call. bodyOf reads the Nth recorded
 * request, so each test indexes requests in the order it sent them. The tests cover dialects,
 * effort and schema placement, feature dropping on client errors, remembered capabilities,
 * unretried failures, chat fallback and answers cut at the token limit.
 */
#include "engine/network/AiRequestDispatcher.h"

#include "NetworkTestSupport.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeProviderServer.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

using namespace tovrin::network;
using nuvel::test::Captured;
using nuvel::test::FakeProviderServer;
using nuvel::test::parseBody;

namespace
{
/** Every provider of the table pointed at one fake server, each under a path of its own. */
struct DispatcherFixture : public ::testing::Test
{
    // Responses a test enqueues are served before the default answer text set in SetUp, which the
    // retry and fallback tests rely on to fail chosen attempts.
    FakeProviderServer server;

    void SetUp() override
    {
        // A fatal assertion in SetUp stops the test before any provider is pointed at a server
        // that is not listening.
        ASSERT_TRUE (server.start());
        server.setAnswerText ("answer");

        // Each override is the base URL, the provider id and /v1; the first test checks this as a
        // prefix of every target, and pathOf compares against it in the fallback test.
        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));
    }

    void TearDown() override
    {
        // Overrides live in the registry, not in the fixture, so without this the next test or
        // suite would still reach this test's server.
        AiProviderRegistry::clearAddressOverrides();
    }

    // A fixed key is passed so tests can look for it in a header or the query string; a callback
    // that never arrives leaves the result default-constructed, so the checks that follow fail
    // instead of reading an empty optional.
    OpenAIRequestResult send (const juce::String& provider, const juce::String& model, const juce::String& prompt, const AiRequestOptions& options)
    {
        Captured<OpenAIRequestResult> result;
        sendAiRequest (provider, "sk-test", model, prompt, options, result.callback(), {});
        EXPECT_TRUE (result.wait());
        EXPECT_EQ (result.calls, 1);
        return result.value.value_or (OpenAIRequestResult {});
    }

    // at throws when fewer requests arrived than the index asks for, so a missing request becomes
    // a test error rather than an out-of-range read.
    juce::var bodyOf (size_t index) const
    {
        return parseBody (server.getRequests().at (index).body);
    }

    // Sets the cache key, effort and system prompt, which the dispatcher drops one by one on
    // client errors in that order; timeoutMs is never dropped.
    static AiRequestOptions allFeatures()
    {
        AiRequestOptions options;
        options.promptCacheKey = "cache-1";
        options.effort = "medium";
        options.systemPrompt = "You write music.";
        options.timeoutMs = 5000;
        return options;
    }
};

// Strips the query string so targets compare by path alone.
juce::String pathOf (const FakeProviderServer::Request& r)
{
    return r.target.upToFirstOccurrenceOf ("?", false, false);
}
} // namespace

//==============================================================================
TEST_F (DispatcherFixture, EveryProviderIsAskedInItsOwnDialectWithItsDefaultModel)
{
    // One row per registered provider, giving the dialect FakeProviderServer must detect and the
    // header that must carry the key; a null header means the key travels in the URL query
    // instead.
    const struct
    {
        const char* id;
        const char* dialect;
        const char* auth;
    } cases[] = {
        { "openai", "responses", "authorization" },
        { "anthropic", "messages", "x-api-key" },
        { "openrouter", "responses", "authorization" },
        { "groq", "responses", "authorization" },
        { "grok", "responses", "authorization" },
        { "gemini", "gemini", nullptr },
        { "deepseek", "chat", "authorization" },
        { "together", "chat", "authorization" },
        { "fireworks", "responses", "authorization" },
        { "cerebras", "chat", "authorization" },
        { "huggingface", "chat", "authorization" },
    };

    // Stops the test as soon as the registry and this table differ in size, so an added or removed
    // provider cannot be skipped silently.
    ASSERT_EQ (AiProviderRegistry::getProviders().size(), (int) std::size (cases));

    for (const auto& c : cases)
    {
        const auto* provider = AiProviderRegistry::findProvider (c.id);
        ASSERT_NE (provider, nullptr);
        const auto index = server.getRequestCount();
        // A model of spaces only must make the dispatcher use the provider's default model, which
        // the body or URL check below compares against.
        const auto result = send (c.id, "  ", "hello", {});

        EXPECT_TRUE (result.success) << c.id << ": " << result.errorMessage;
        EXPECT_EQ (result.outputText, "answer") << c.id;
        EXPECT_FALSE (result.usedChatFallback);
        ASSERT_EQ (server.getRequestCount(), index + 1) << c.id;

        const auto request = server.getRequest (index);
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (FakeProviderServer::dialectOf (request), c.dialect) << c.id;
        EXPECT_TRUE (request.target.startsWith ("/" + juce::String (c.id) + "/v1/")) << request.target;

        if (c.auth != nullptr)
        {
            EXPECT_TRUE (request.header (c.auth).contains ("sk-test")) << c.id;
            EXPECT_EQ (parseBody (request.body)["model"].toString(), provider->defaultModel) << c.id;
        }
        else
        {
            // For the query-key dialect the model and key sit in the target itself, so the full
            // target is compared.
            EXPECT_EQ (request.target, "/gemini/v1/models/" + provider->defaultModel + ":generateContent?key=sk-test");
        }
    }
}

TEST_F (DispatcherFixture, SchemaGoesOnlyToResponsesProvidersAndEffortIsNormalised)
{
    // The same options go to a responses, a messages and a chat provider, and then to a responses
    // provider again with another effort word.
    AiRequestOptions options;
    options.schemaName = "nuvel_midi_response";
    options.schema = parseBody (R"({"type":"object"})");
    options.effort = "  HIGH ";

    send ("groq", "m", "p", options);
    send ("anthropic", "m", "p", options);
    send ("deepseek", "m", "p", options);
    // An effort outside the three known words normalises to empty, so request 3 carries no
    // reasoning member at all.
    options.effort = "extreme";
    send ("groq", "m2", "p", options);

    // Only the responses body carries the schema, under text.format; each dialect puts the
    // trimmed, lowercased effort under its own field name.
    EXPECT_EQ (bodyOf (0)["text"]["format"]["name"].toString(), "nuvel_midi_response");
    EXPECT_EQ (bodyOf (0)["reasoning"]["effort"].toString(), "high");
    EXPECT_FALSE (bodyOf (1).hasProperty ("text"));
    EXPECT_EQ (bodyOf (1)["output_config"]["effort"].toString(), "high");
    EXPECT_FALSE (bodyOf (2).hasProperty ("response_format"));
    EXPECT_EQ (bodyOf (2)["reasoning_effort"].toString(), "high");
    EXPECT_FALSE (bodyOf (3).hasProperty ("reasoning"));
}

TEST_F (DispatcherFixture, OpenAIPointedAtLoopbackKeepsItsHostOnlyMembers)
{
    // Both providers speak the responses dialect, get the same options and reach the same loopback
    // server, yet only the first keeps prompt_cache_key, so that member depends on the provider id
    // and not on the address.
    auto options = allFeatures();
    send ("openai", "gpt-x", "p", options);
    send ("grok", "grok-x", "p", options);

    EXPECT_EQ (bodyOf (0)["prompt_cache_key"].toString(), "cache-1");
    EXPECT_FALSE (bodyOf (1).hasProperty ("prompt_cache_key"));
}

TEST_F (DispatcherFixture, ClientErrorsDropOneFeatureAtATimeUpToFourAttempts)
{
    // Four 400 answers in a row make each attempt drop one more feature, and the fourth failure is
    // returned as it came.
    for (int i = 0; i < 4; ++i)
        server.enqueueJson (400, FakeProviderServer::errorBody ("Unsupported parameter " + juce::String (i)));

    const auto result = send ("openai", "gpt-retry", "the prompt", allFeatures());

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.statusCode, 400);
    EXPECT_EQ (result.errorMessage, "Unsupported parameter 3");
    // Four requests mean the original plus three drops; no fifth attempt is made, although the
    // last one still failed.
    ASSERT_EQ (server.getRequestCount(), 4u);

    EXPECT_TRUE (bodyOf (0).hasProperty ("prompt_cache_key"));
    EXPECT_TRUE (bodyOf (0).hasProperty ("reasoning"));
    EXPECT_FALSE (bodyOf (1).hasProperty ("prompt_cache_key"));
    EXPECT_TRUE (bodyOf (1).hasProperty ("reasoning"));
    EXPECT_FALSE (bodyOf (2).hasProperty ("reasoning"));
    EXPECT_EQ (bodyOf (2)["instructions"].toString(), "You write music.");
    EXPECT_FALSE (bodyOf (3).hasProperty ("instructions"));
    // Once instructions are dropped, the system prompt is joined to the prompt with a blank line
    // inside the first input message, so its text still reaches the model.
    EXPECT_EQ (bodyOf (3)["input"][0]["content"][0]["text"].toString(), "You write music.\n\nthe prompt");
    // A run that never succeeded leaves nothing remembered under its capability key.
    EXPECT_EQ (getRememberedRejectedFeatures ("openai|gpt-retry"), 0);
}

TEST_F (DispatcherFixture, WhatWorkedAfterDropsIsRememberedForTheNextRequest)
{
    // Two rejections drop the cache key and then effort; the third attempt gets the default answer
    // and succeeds.
    server.enqueueJson (400, FakeProviderServer::errorBody ("bad"));
    server.enqueueJson (400, FakeProviderServer::errorBody ("bad"));

    EXPECT_TRUE (send ("openai", " GPT-Mem ", "p", allFeatures()).success);
    EXPECT_EQ (server.getRequestCount(), 3u);
    // The model is trimmed and lowercased into the key, and the two drop flags that led to success
    // are stored ORed together.
    EXPECT_EQ (getRememberedRejectedFeatures ("openai|gpt-mem"), dropPromptCacheKey | dropEffort);

    // The next request, given the already normalised model name, applies the remembered mask up
    // front and succeeds with one request, keeping the instructions that were never dropped.
    EXPECT_TRUE (send ("openai", "gpt-mem", "p", allFeatures()).success);
    ASSERT_EQ (server.getRequestCount(), 4u);
    EXPECT_FALSE (bodyOf (3).hasProperty ("prompt_cache_key"));
    EXPECT_FALSE (bodyOf (3).hasProperty ("reasoning"));
    EXPECT_EQ (bodyOf (3)["instructions"].toString(), "You write music.");

    // Key building must give the same result under each host locale set by NUVEL_UNDER_LOCALE; a
    // model of spaces only leaves nothing after the bar.
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);
        EXPECT_EQ (makeCapabilityKey ("OpenAI", "  GPT-Mem "), "openai|gpt-mem") << locale;
        EXPECT_EQ (makeCapabilityKey ("openai", "   "), "openai|");
        EXPECT_EQ (makeCapabilityKey ("OPENAI", "GPT-MINI"), "openai|gpt-mini") << locale;
    }
}

TEST_F (DispatcherFixture, AuthRateLimitServerErrorsAndRefusedConnectionsAreNotRetried)
{
    // Each status uses its own model name, so every capability key starts with nothing remembered;
    // one request per status shows there is no retry even though droppable features are present.
    for (const int status : { 401, 403, 408, 429, 500 })
    {
        const auto before = server.getRequestCount();
        server.enqueueJson (status, FakeProviderServer::errorBody ("no " + juce::String (status)));
        const auto result = send ("deepseek", "m-" + juce::String (status), "p", allFeatures());
        EXPECT_EQ (result.statusCode, status);
        EXPECT_EQ (result.errorMessage, "no " + juce::String (status));
        EXPECT_EQ (server.getRequestCount(), before + 1) << status;
    }

    // a request without any droppable feature is never retried either
    server.enqueueJson (400, FakeProviderServer::errorBody ("bad"));
    const auto before = server.getRequestCount();
    // Empty options leave nothing to drop, so the 400 comes back after a single request.
    EXPECT_EQ (send ("deepseek", "m-plain", "p", {}).statusCode, 400);
    EXPECT_EQ (server.getRequestCount(), before + 1);

    // A closed loopback port refuses the connection: status 0 and a fixed message stand for a
    // request that got no HTTP answer at all.
    const nuvel::test::ClosedLoopbackPort closed;
    ASSERT_TRUE (closed.isValid());
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("deepseek", closed.getBaseUrl() + "/deepseek/v1"));
    const auto refused = send ("deepseek", "m-refused", "p", allFeatures());
    EXPECT_EQ (refused.statusCode, 0);
    EXPECT_EQ (refused.errorMessage, "Request failed (no connection or timeout).");
}

TEST_F (DispatcherFixture, MissingResponsesEndpointFallsBackToChatCompletions)
{
    // Fallback is expected only for responses-dialect providers whose error says the endpoint is
    // missing; a parameter error on that dialect and a 404 from a messages provider come back
    // after one request.
    const struct
    {
        const char* provider;
        int status;
        const char* message;
        bool fallsBack;
    } cases[] = {
        { "grok", 404, "Not found", true },
        { "fireworks", 400, "Unrecognized request URL (POST /v1/responses)", true },
        { "openrouter", 501, "The Responses API is not supported here", true },
        { "groq", 400, "Invalid value for parameter temperature", false },
        { "anthropic", 404, "Not found", false },
    };

    for (const auto& c : cases)
    {
        const auto before = server.getRequestCount();
        server.enqueueJson (c.status, FakeProviderServer::errorBody (c.message));

        // Plain options give nothing to drop, so any second request can only be the fallback.
        AiRequestOptions plain;
        const auto result = send (c.provider, "m-fallback", "p", plain);

        if (c.fallsBack)
        {
            ASSERT_EQ (server.getRequestCount(), before + 2) << c.provider;
            // The fallback goes to chat/completions under the same provider path.
            EXPECT_EQ (pathOf (server.getRequest (before + 1)), "/" + juce::String (c.provider) + "/v1/chat/completions");
            EXPECT_TRUE (result.success) << c.provider;
            EXPECT_TRUE (result.usedChatFallback);
            EXPECT_EQ (result.outputText, "answer");
        }
        else
        {
            EXPECT_EQ (server.getRequestCount(), before + 1) << c.provider;
            EXPECT_FALSE (result.success);
            EXPECT_FALSE (result.usedChatFallback);
        }
    }
}

TEST_F (DispatcherFixture, FailedFallbackReportsTheResponsesError)
{
    // The chat call then fails with 500; the result keeps that status and the fallback flag, but
    // its message is the one from the first, responses, error.
    server.enqueueJson (404, FakeProviderServer::errorBody ("No such endpoint"));
    server.enqueueJson (500, FakeProviderServer::errorBody ("chat broke"));

    const auto result = send ("grok", "m", "p", {});
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.usedChatFallback);
    EXPECT_EQ (result.statusCode, 500);
    EXPECT_EQ (result.errorMessage, "No such endpoint");
}

TEST_F (DispatcherFixture, AnswersCutAtTheTokenLimitFailWithTheirStatus)
{
    // Each body is a 200 answer in one dialect's shape; only those stopped by the token limit
    // count as truncated, while a content_filter status and a STOP finish pass.
    const struct
    {
        const char* provider;
        const char* body;
        bool truncated;
    } cases[] = {
        { "openai", R"({"object":"response","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},"output":[]})", true },
        { "openai", R"({"object":"response","status":"incomplete","incomplete_details":{"reason":"content_filter"},"output":[{"type":"message","content":[{"type":"output_text","text":"part"}]}]})", false },
        { "anthropic", R"({"type":"message","role":"assistant","content":[{"type":"text","text":"half"}],"stop_reason":"max_tokens"})", true },
        { "deepseek", R"({"choices":[{"message":{"content":"half"},"finish_reason":"length"}]})", true },
        { "gemini", R"({"candidates":[{"content":{"parts":[{"text":"half"}]},"finishReason":"MAX_TOKENS"}]})", true },
        { "gemini", R"({"candidates":[{"content":{"parts":[{"text":"whole"}]},"finishReason":"STOP"}]})", false },
    };

    for (const auto& c : cases)
    {
        server.enqueueJson (200, c.body);
        const auto result = send (c.provider, "m-cut", "p", {});
        EXPECT_EQ (result.statusCode, 200);
        EXPECT_EQ (! result.success, c.truncated) << c.provider << " " << c.body;

        // A cut answer fails with the shared truncation text and returns no output, but keeps the
        // raw body in responseBody.
        if (c.truncated)
        {
            EXPECT_EQ (result.errorMessage, getTruncatedAnswerErrorText());
            EXPECT_TRUE (result.outputText.isEmpty());
            EXPECT_EQ (result.responseBody, c.body);
        }
    }

    // a chat answer cut by length is judged by the Responses rules when it came as a fallback
    server.enqueueJson (404, FakeProviderServer::errorBody ("none"));
    server.enqueueJson (200, R"({"choices":[{"message":{"content":"half"},"finish_reason":"length"}]})");
    // The same length-cut chat body that fails for a chat provider succeeds here, because it
    // arrived through the fallback.
    const auto viaFallback = send ("grok", "m-cut", "p", {});
    EXPECT_TRUE (viaFallback.success);
    EXPECT_TRUE (viaFallback.usedChatFallback);
}

TEST (AiRequestDispatcherTest, UnknownProviderIsReportedAtOnceAndNothingIsSent)
{
    // No fixture or server is involved: an unknown id is answered synchronously, so calls is
    // already 1 when sendAiRequest returns.
    int calls = 0;
    OpenAIRequestResult seen;
    sendAiRequest ("nope", "k", "m", "p", {}, [&] (const OpenAIRequestResult& r) {
        ++calls;
        seen = r; },
                   {});

    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (seen.success);
    EXPECT_EQ (seen.statusCode, 0);
    EXPECT_EQ (seen.errorMessage, "Unknown AI provider: nope");
}

TEST (AiRequestDispatcherTest, EffortIsNormalisedToTheThreeWords)
{
    // Matching trims and ignores case; any other word, and empty input, gives empty.
    EXPECT_EQ (normaliseEffort ("  HIGH "), "high");
    EXPECT_EQ (normaliseEffort ("Low"), "low");
    EXPECT_EQ (normaliseEffort ("medium"), "medium");
    EXPECT_EQ (normaliseEffort ("extreme"), "");
    EXPECT_EQ (normaliseEffort (""), "");
}
