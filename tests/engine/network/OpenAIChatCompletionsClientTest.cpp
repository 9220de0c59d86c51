#include "engine/network/OpenAIChatCompletionsClient.h"

#include "NetworkTestSupport.h"
#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

using namespace tovrin::network;
using nuvel::test::Captured;
using nuvel::test::FakeProviderServer;
using nuvel::test::memberNames;
using nuvel::test::parseBody;

TEST (OpenAIChatCompletionsClientTest, BodyMembersDependOnOptionsAndHost)
{
    const struct
    {
        juce::String endpoint;
        juce::String effort;
        int maxTokens;
        juce::String system;
        juce::String cacheKey;
        const char* members;
        int messages;
    } cases[] = {
        { "https://api.openai.com/v1/chat/completions", "medium", 500, " sys ", "ck", "model messages prompt_cache_key stream max_tokens reasoning_effort", 2 },
        { "https://api.deepseek.com/v1/chat/completions", "medium", 0, "  ", "ck", "model messages stream reasoning_effort", 1 },
        { "https://openrouter.ai/api/v1/chat/completions", "medium", 0, {}, {}, "model messages stream reasoning", 1 },
        { "https://api.cerebras.ai/v1/chat/completions", {}, 0, {}, {}, "model messages stream", 1 },
    };

    for (const auto& c : cases)
    {
        OpenAIChatCompletionsClient client;
        client.endpoint = c.endpoint;
        const auto body = parseBody (client.buildRequestBody ("m1", "the prompt", c.effort, c.maxTokens, c.system, c.cacheKey));
        EXPECT_EQ (memberNames (body).joinIntoString (" "), juce::String (c.members)) << c.endpoint;
        EXPECT_EQ (body["messages"].size(), c.messages);
        EXPECT_FALSE ((bool) body["stream"]);
        const auto last = body["messages"][c.messages - 1];
        EXPECT_EQ (last["role"].toString(), "user");
        EXPECT_EQ (last["content"].toString(), "the prompt");

        if (c.messages == 2)
        {
            EXPECT_EQ (body["messages"][0]["content"].toString(), "sys");
        }

        if (body.hasProperty ("reasoning"))
        {
            EXPECT_EQ (body["reasoning"]["effort"].toString(), "medium");
        }
    }
}

TEST (OpenAIChatCompletionsClientTest, RequestCarriesBearerKeyAndReadsTheFirstChoice)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    server.setAnswerText ("the answer");

    OpenAIChatCompletionsClient client;
    client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> result;
    client.send ("sk-chat", "m1", "hello", result.callback(), {});

    ASSERT_TRUE (result.wait());
    EXPECT_TRUE (result.value->success);
    EXPECT_EQ (result.value->outputText, "the answer");
    EXPECT_EQ (result.value->requestHeaders, "Authorization: Bearer sk-chat\r\nContent-Type: application/json\r\n");

    const auto request = server.getRequests().at (0);
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.target, "/v1/chat/completions");
    EXPECT_EQ (request.header ("authorization"), "Bearer sk-chat");
    EXPECT_EQ (request.header ("content-type"), "application/json");
    EXPECT_EQ (parseBody (request.body)["model"].toString(), "m1");
}

TEST (OpenAIChatCompletionsClientTest, MessageTextExtraction)
{
    const struct
    {
        const char* body;
        const char* text;
    } cases[] = {
        { R"({"choices":[{"message":{"content":"hi"}}]})", "hi" },
        { R"({"choices":[{"message":{"content":null}}]})", "" },
        { R"({"choices":[{"text":"older shape"}]})", "older shape" },
        { R"({"choices":["not an object"]})", "" },
        { R"({"choices":[]})", "" },
        { R"({"other":1})", "" },
        { "not json", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OpenAIChatCompletionsClient::extractMessageText (c.body), juce::String (c.text)) << c.body;
}
