/*
 * Tests OpenAIResponsesClient in both request dialects: the responses dialect and the messages
 * dialect used for the anthropic address. The body tests call buildRequestBody directly and read
 * the JSON back with parseBody, comparing member names in order and then their values. The server
 * test runs send against a FakeProviderServer and checks the method, target and headers, and that
 * the body received equals the one the result records. readAnswer and extractJsonObject are
 * static, so they are fed hand-written bodies with no network at all.
 */
#include "engine/network/OpenAIResponsesClient.h"

#include "NetworkTestSupport.h"
#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

using namespace tovrin::network;
using nuvel::test::Captured;
using nuvel::test::FakeProviderServer;
using nuvel::test::memberNames;
using nuvel::test::parseBody;

namespace
{
// Builds the smallest schema, {"type":"object"}; the var holds the DynamicObject through its
// reference count, so the raw new is released with the last var.
juce::var sampleSchema()
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", "object");
    return juce::var (o);
}

// Among these cases, only the openAI address gets prompt_cache_key for a set cache key; other
// shares the responses path on another host, and anthropic selects the messages dialect.
const juce::String anthropic ("https://api.anthropic.com/v1/messages");
const juce::String openAI ("https://api.openai.com/v1/responses");
const juce::String other ("https://api.groq.com/openai/v1/responses");
} // namespace

//==============================================================================
TEST (OpenAIResponsesClientTest, BodyMembersFollowTheDialectAndTheOptions)
{
    // Each row sets the client options and lists the expected members in the body's own order,
    // joined with spaces. Row three has a schema but no name, and row four a name but no schema,
    // and neither gets text. The blank system "   " in row two adds no instructions. The anthropic
    // rows get max_tokens even at maxTokens 0, and never prompt_cache_key.
    const struct
    {
        juce::String address;
        juce::String effort;
        int maxTokens;
        juce::String cacheKey;
        juce::String schemaName;
        bool withSchema;
        juce::String system;
        const char* members;
    } cases[] = {
        { openAI, "high", 900, "ck", "nuvel_midi_response", true, " sys ", "model reasoning input max_output_tokens instructions prompt_cache_key text" },
        { other, {}, 0, "ck", "nuvel_midi_response", true, "   ", "model input text" },
        { other, {}, 0, {}, {}, true, {}, "model input" },
        { other, {}, 0, {}, "name", false, {}, "model input" },
        { anthropic, "low", 0, "ck", "nuvel_midi_response", true, " sys ", "model output_config max_tokens messages system" },
        { anthropic, {}, 0, "ck", {}, false, {}, "model max_tokens messages" },
    };

    for (const auto& c : cases)
    {
        OpenAIResponsesClient client;
        client.endpoint = c.address;
        client.effort = c.effort;
        client.maxTokens = c.maxTokens;
        client.promptCacheKey = c.cacheKey;
        // The model is passed blank, and the next check expects the default model name in its
        // place.
        const auto body = parseBody (client.buildRequestBody (" ", "the prompt", c.schemaName, c.withSchema ? sampleSchema() : juce::var(), c.system));
        EXPECT_EQ (memberNames (body).joinIntoString (" "), juce::String (c.members)) << c.address << " " << c.members;
        EXPECT_EQ (body["model"].toString(), "gpt-5.4-nano");
    }
}

TEST (OpenAIResponsesClientTest, ResponsesBodyCarriesPromptSchemaAndInstructions)
{
    OpenAIResponsesClient client;
    client.endpoint = openAI;
    client.effort = "medium";
    client.maxTokens = 8000;
    // A schema without a name leaves out the whole text member, not just its name.
    const auto body = parseBody (client.buildRequestBody (" gpt-x ", "the prompt", {}, sampleSchema(), " be brief "));
    EXPECT_TRUE (body["text"].isVoid()); // no name, no schema

    const auto withSchema = parseBody (client.buildRequestBody ("gpt-x", "the prompt", "nuvel_midi_response", sampleSchema(), " be brief "));
    EXPECT_EQ (withSchema["model"].toString(), "gpt-x");
    EXPECT_EQ (withSchema["reasoning"]["effort"].toString(), "medium");
    // The first input item has only role and content, with content as a list of typed parts rather
    // than a plain string.
    EXPECT_EQ (memberNames (withSchema["input"][0]), juce::StringArray ("role", "content"));
    EXPECT_EQ (withSchema["input"][0]["content"][0]["type"].toString(), "input_text");
    EXPECT_EQ (withSchema["input"][0]["content"][0]["text"].toString(), "the prompt");
    EXPECT_EQ ((int) withSchema["max_output_tokens"], 8000);
    // Both padded model and padded instructions come out trimmed: " be brief " is sent as "be
    // brief".
    EXPECT_EQ (withSchema["instructions"].toString(), "be brief");
    const auto format = withSchema["text"]["format"];
    EXPECT_EQ (memberNames (format), juce::StringArray ("type", "name", "schema", "strict"));
    EXPECT_EQ (format["name"].toString(), "nuvel_midi_response");
    EXPECT_EQ (format["schema"]["type"].toString(), "object");
    EXPECT_TRUE ((bool) format["strict"]);
}

// With maxTokens left at 0, the messages body gets 16000, and its user content is a plain string.
// The system text goes in a list of blocks whose first block is trimmed and marked ephemeral for
// caching, while the cache key set on the client is not sent as a member.
TEST (OpenAIResponsesClientTest, MessagesBodyMarksTheSystemBlockForCaching)
{
    OpenAIResponsesClient client;
    client.endpoint = anthropic;
    client.promptCacheKey = "ck";
    const auto body = parseBody (client.buildRequestBody ("claude", "the prompt", "nuvel_midi_response", sampleSchema(), " sys "));
    EXPECT_EQ ((int) body["max_tokens"], 16000);
    EXPECT_EQ (body["messages"][0]["role"].toString(), "user");
    EXPECT_EQ (body["messages"][0]["content"].toString(), "the prompt");
    EXPECT_EQ (memberNames (body["system"][0]), juce::StringArray ("type", "text", "cache_control"));
    EXPECT_EQ (body["system"][0]["text"].toString(), "sys");
    EXPECT_EQ (body["system"][0]["cache_control"]["type"].toString(), "ephemeral");
    EXPECT_FALSE (body.hasProperty ("prompt_cache_key"));
}

// Both rows send to the same fake server, so the endpoint alone cannot tell the dialects apart;
// dialectAddress holds the address the dialect is taken from, and when it is left empty the client
// uses the responses dialect.
TEST (OpenAIResponsesClientTest, EachDialectReachesTheServerWithItsOwnHeaders)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    server.setAnswerText ("answer");

    const struct
    {
        juce::String path;
        juce::String dialectAddress;
        const char* dialect;
        const char* authHeader;
        const char* authValue;
    } cases[] = {
        { "/v1/responses", {}, "responses", "authorization", "Bearer sk-test" },
        { "/v1/messages", anthropic, "messages", "x-api-key", "sk-test" },
    };

    for (const auto& c : cases)
    {
        // The count taken before the send gives the index of this row's request on the shared
        // server.
        const auto before = server.getRequestCount();
        OpenAIResponsesClient client;
        client.endpoint = server.getBaseUrl() + c.path;
        client.dialectAddress = c.dialectAddress;
        Captured<OpenAIRequestResult> result;
        // Captured turns the callback into a value the test can wait on; the four trailing
        // arguments are left empty.
        client.send ("sk-test", "m", "hello", result.callback(), {}, {}, {}, {});

        ASSERT_TRUE (result.wait());
        EXPECT_TRUE (result.value->success);
        EXPECT_EQ (result.value->outputText, "answer");
        const auto request = server.getRequest (before);
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.target, c.path);
        EXPECT_EQ (FakeProviderServer::dialectOf (request), c.dialect);
        EXPECT_EQ (request.header (c.authHeader), c.authValue);
        EXPECT_EQ (request.header ("content-type"), "application/json");
        // The result records the exact body and header text it sent, and the header text ends with
        // the Content-Type line and its CRLF.
        EXPECT_EQ (request.body, result.value->requestBody);
        EXPECT_TRUE (result.value->requestHeaders.endsWith ("Content-Type: application/json\r\n"));
    }

    // Index 1 is the second request on a fresh server, the messages row: it carries the version
    // header and no authorization at all.
    EXPECT_EQ (server.getRequest (1).header ("anthropic-version"), "2023-06-01");
    EXPECT_TRUE (server.getRequest (1).header ("authorization").isEmpty());
}

// Each row feeds readAnswer a body and gives the expected outputText, success and errorMessage. An
// expected text of the form "key=number" is checked by parsing outputText and reading that member.
// Row three gives a bare object as the answer, and row four a JSON string holding an object, which
// comes out unquoted as the object. Plain words leave the text empty but keep success. A refusal's
// own words become the error, and a cut at the token limit keeps success with no text.
TEST (OpenAIResponsesClientTest, AnswerTextIsReadFromEitherShapeOrABareObject)
{
    const struct
    {
        juce::String body;
        int status;
        juce::String text;
        bool success;
        juce::String error;
    } cases[] = {
        { FakeProviderServer::responsesAnswer ("{\"a\":1}"), 200, "{\"a\":1}", true, {} },
        { FakeProviderServer::messagesAnswer ("hi"), 200, "hi", true, {} },
        { R"({"a":1})", 200, "a=1", true, {} },
        { R"("{\"a\":2}")", 200, "a=2", true, {} },
        { "plain words", 200, {}, true, {} },
        // an envelope without text is not itself the answer
        { R"({"object":"response","status":"completed","output":[{"type":"reasoning","summary":[]}]})", 200, {}, false, "The response contained no text content." },
        { R"({"object":"response","output":[{"type":"message","content":[{"type":"refusal","refusal":"I can't help with that."}]}]})", 200, {}, false, "I can't help with that." },
        { R"({"type":"message","role":"assistant","content":[{"type":"thinking","thinking":"t"}],"stop_reason":"refusal"})", 200, {}, false, "The response contained no text content." },
        // cut at the limit: left for the dispatcher's truncation message
        { R"({"object":"response","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},"output":[]})", 200, {}, true, {} },
    };

    for (const auto& c : cases)
    {
        OpenAIRequestResult result;
        result.statusCode = c.status;
        // success is preset to true, so the rows show exactly which bodies readAnswer turns into a
        // failure.
        result.success = true;
        result.responseBody = c.body;
        OpenAIResponsesClient::readAnswer (result);
        if (c.text.contains ("="))
        {
            // For "a=2", the key "a" is looked up in the parsed outputText and compared with the
            // integer 2.
            EXPECT_EQ (parseBody (result.outputText)[c.text.upToFirstOccurrenceOf ("=", false, false).toRawUTF8()], juce::var (c.text.fromFirstOccurrenceOf ("=", false, false).getIntValue())) << c.body;
        }
        else
        {
            EXPECT_EQ (result.outputText, c.text) << c.body;
        }
        EXPECT_EQ (result.success, c.success) << c.body;
        EXPECT_EQ (result.errorMessage, c.error) << c.body;
    }
}

TEST (OpenAIResponsesClientTest, ExtractJsonObjectUnwrapsQuotingUpToItsDepth)
{
    // The second argument is a depth: at 0 an object is found inside surrounding noise. At 5 even
    // a plain object gives nothing, and a quoted string without braces, blank text or an array
    // also give an empty result.
    EXPECT_EQ (parseBody (OpenAIResponsesClient::extractJsonObject ("noise {\"n\": 5} tail", 0))["n"], juce::var (5));
    EXPECT_TRUE (OpenAIResponsesClient::extractJsonObject (R"("no braces")", 0).isEmpty());
    EXPECT_TRUE (OpenAIResponsesClient::extractJsonObject ("{\"n\":1}", 5).isEmpty());
    EXPECT_TRUE (OpenAIResponsesClient::extractJsonObject ("   ", 0).isEmpty());
    EXPECT_TRUE (OpenAIResponsesClient::extractJsonObject ("[1,2]", 0).isEmpty());
}
