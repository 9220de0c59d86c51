#include "engine/network/GeminiClient.h"

#include "NetworkTestSupport.h"
#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

using namespace tovrin::network;
using nuvel::test::Captured;
using nuvel::test::FakeProviderServer;
using nuvel::test::memberNames;
using nuvel::test::parseBody;

TEST (GeminiClientTest, BodyCarriesThinkingAndTokenLimitOnlyWhenSet)
{
    const struct
    {
        const char* model;
        const char* effort;
        int maxTokens;
        const char* system;
        const char* members;
        const char* config;
    } cases[] = {
        { "gemini-2.5-pro", "high", 0, "", "contents generationConfig", R"({"thinkingConfig":{"thinkingBudget":24576}})" },
        { "gemini-2.5-pro", "low", 100, "", "contents generationConfig", R"({"maxOutputTokens":100,"thinkingConfig":{"thinkingBudget":1024}})" },
        { "gemini-2.5-flash", "medium", 0, " s ", "contents systemInstruction generationConfig", R"({"thinkingConfig":{"thinkingBudget":8192}})" },
        { "Gemini-3-pro", "high", 0, "", "contents generationConfig", R"({"thinkingConfig":{"thinkingLevel":"high"}})" },
        { "gemini-2.5-flash", "", 0, "   ", "contents", "" },
    };

    for (const auto& c : cases)
    {
        const auto body = parseBody (GeminiClient::buildRequestBody ("the prompt", c.model, c.effort, c.maxTokens, c.system));
        EXPECT_EQ (memberNames (body).joinIntoString (" "), juce::String (c.members)) << c.model << c.effort;

        if (juce::String (c.config).isNotEmpty())
        {
            EXPECT_EQ (juce::JSON::toString (body["generationConfig"], true), juce::JSON::toString (parseBody (c.config), true));
        }

        EXPECT_EQ (body["contents"][0]["parts"][0]["text"].toString(), "the prompt");
        EXPECT_EQ (memberNames (body["contents"][0]), juce::StringArray ("parts"));

        if (body.hasProperty ("systemInstruction"))
        {
            EXPECT_EQ (body["systemInstruction"]["parts"][0]["text"].toString(), "s");
        }
    }
}

TEST (GeminiClientTest, KeyTravelsEncodedInTheAddressAndNotInAHeader)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    server.setAnswerText ("gem");

    GeminiClient client;
    client.baseUrl = server.getBaseUrl() + "/v1beta/";
    Captured<GeminiRequestResult> result;
    client.send ("a+b/c d~", "  ", "hello", result.callback(), {});

    ASSERT_TRUE (result.wait());
    EXPECT_TRUE (result.value->success);
    EXPECT_EQ (result.value->outputText, "gem");
    EXPECT_EQ (result.value->requestHeaders, "Content-Type: application/json\r\n");

    const auto request = server.getRequests().at (0);
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.target, "/v1beta/models/gemini-2.5-flash:generateContent?key=a%2Bb%2Fc%20d%7E");
    EXPECT_TRUE (request.header ("authorization").isEmpty());
    EXPECT_TRUE (request.header ("x-goog-api-key").isEmpty());
}

TEST (GeminiClientTest, CandidateTextsAreJoinedWhateverTheStatus)
{
    const struct
    {
        const char* body;
        const char* text;
    } cases[] = {
        { R"({"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b"}]}},{"content":{"parts":[{"text":"c"}]}}]})", "abc" },
        { R"({"candidates":[1,{"content":"x"},{"content":{"parts":[{"inline":1},{"text":"d"}]}}]})", "d" },
        { R"({"error":{"message":"no"}})", "" },
        { "[]", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GeminiClient::extractCandidateText (c.body), juce::String (c.text)) << c.body;

    EXPECT_EQ (GeminiClient::encodeQueryValue (",$_-.*!'()aZ09"), ",$_-.*!'()aZ09");
    EXPECT_EQ (GeminiClient::encodeQueryValue (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), "%C3%A9");
}
