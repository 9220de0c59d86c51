/*
 * Tests fetchProviderModels and parseProviderModelList. The fixture starts a FakeProviderServer
 * and clears the registry's address overrides after each test, so a loopback override set in one
 * test does not reach the next. fetch wraps the asynchronous call: it copies the callback's
 * arguments and pumps until the callback has run. The parsing test needs no server and feeds
 * answer bodies straight to the parser.
 */
#include "engine/network/ProviderModelLists.h"
#include "engine/providers/AiProviderRegistry.h"

#include "NetworkTestSupport.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

using namespace tovrin::network;
using nuvel::test::FakeProviderServer;
using nuvel::test::pumpUntil;

namespace
{
// done becomes true only once the callback has run; the other fields copy its three arguments.
struct ListOutcome
{
    bool done = false;
    bool ok = false;
    juce::StringArray models;
    juce::String error;
};

// The lambda captures outcome by reference, so fetch must pump until done before returning. EXPECT
// is used instead of ASSERT because gtest's ASSERT needs a void function.
ListOutcome fetch (const juce::String& provider, const juce::String& key)
{
    ListOutcome outcome;
    fetchProviderModels (
        provider, key, [&] (bool ok, const juce::StringArray& models, const juce::String& error) {
        outcome.done = true;
        outcome.ok = ok;
        outcome.models = models;
        outcome.error = error; },
        5000);
    EXPECT_TRUE (pumpUntil ([&] { return outcome.done; }));
    return outcome;
}

struct ModelListFixture : public ::testing::Test
{
    FakeProviderServer server;

    // ASSERT in SetUp ends the test when the server cannot start.
    void SetUp() override { ASSERT_TRUE (server.start()); }
    void TearDown() override { AiProviderRegistry::clearAddressOverrides(); }
};
} // namespace

// Each row points a provider at its own path prefix on the fake server. The key "k+/1" holds
// characters a query must escape, so the gemini row expects it percent-encoded in the query as
// "k%2B%2F1", with no authorization header. The together row gives a models address of its own,
// used in place of base plus "/models".
TEST_F (ModelListFixture, EachProviderIsAskedWithItsOwnKeyHeaders)
{
    const struct
    {
        const char* id;
        const char* explicitModels; // a models address of its own, or null
        const char* target;
        const char* header;
        const char* value;
    } cases[] = {
        { "openai", nullptr, "/openai/v1/models", "authorization", "Bearer k+/1" },
        { "anthropic", nullptr, "/anthropic/v1/models", "x-api-key", "k+/1" },
        { "gemini", nullptr, "/gemini/v1/models?key=k%2B%2F1", nullptr, nullptr },
        { "together", "/elsewhere/list", "/elsewhere/list", "authorization", "Bearer k+/1" },
    };

    for (const auto& c : cases)
    {
        // An empty string means no models address of its own, so the provider derives it from the
        // base.
        const auto models = c.explicitModels != nullptr ? server.getBaseUrl() + c.explicitModels : juce::String();
        // The base ends in "/v1/" and the target is ".../v1/models", so the joined address has
        // only one slash there.
        ASSERT_TRUE (AiProviderRegistry::setAddressOverride (c.id, server.getBaseUrl() + "/" + c.id + "/v1/", models));
        const auto before = server.getRequestCount();
        const auto outcome = fetch (c.id, "k+/1");

        EXPECT_TRUE (outcome.ok) << c.id << outcome.error;
        EXPECT_EQ (outcome.models, juce::StringArray ("model-a", "model-b")) << c.id;
        const auto request = server.getRequests().at (before);
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.target, juce::String (c.target));

        if (c.header != nullptr)
        {
            EXPECT_EQ (request.header (c.header), juce::String (c.value));
        }
        else
        {
            EXPECT_TRUE (request.header ("authorization").isEmpty());
        }
    }

    // Request 1 is the second row's request on a fresh server, the anthropic one.
    EXPECT_EQ (server.getRequest (1).header ("anthropic-version"), "2023-06-01");
}

TEST_F (ModelListFixture, FailuresCarryTheProvidersMessageOrTheConnectionText)
{
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("groq", server.getBaseUrl() + "/openai/v1"));
    // The next answer is a 401 whose error body carries the message, and that message comes back
    // unchanged as the error.
    server.enqueueJson (401, FakeProviderServer::errorBody ("Invalid API Key"));

    const auto denied = fetch ("groq", "bad");
    EXPECT_FALSE (denied.ok);
    EXPECT_TRUE (denied.models.isEmpty());
    EXPECT_EQ (denied.error, "Invalid API Key");

    // ClosedLoopbackPort gives a loopback address nothing listens on, so the fetch fails with the
    // fixed connection text.
    const nuvel::test::ClosedLoopbackPort closed;
    ASSERT_TRUE (closed.isValid());
    ASSERT_TRUE (AiProviderRegistry::setAddressOverride ("groq", closed.getBaseUrl() + "/openai/v1"));
    const auto refused = fetch ("groq", "k");
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.error, "Request failed (no connection or timeout).");

    int calls = 0;
    juce::String unknownError;
    // An unknown id is rejected before any request, and the callback runs once during the call
    // itself, so no pumping is needed.
    fetchProviderModels (
        "nope", "k", [&] (bool, const juce::StringArray&, const juce::String& e) {
        ++calls;
        unknownError = e; },
        5000);
    EXPECT_EQ (calls, 1); // at once, nothing sent
    EXPECT_EQ (unknownError, "Unknown provider: nope");
}

// gemini names lose a "models/" prefix in any case, so "MODELS/upper" becomes "upper". Non-objects
// and empty names are dropped. The data lists keep answer order and duplicates, skip entries
// without an id, and keep the id's spaces, even for an unknown provider. Anything other than the
// expected object shape gives an empty list.
TEST (ProviderModelListsTest, ListsAreReadInTheAnswersOrderPerDialect)
{
    const struct
    {
        const char* provider;
        const char* body;
        const char* expected;
    } cases[] = {
        { "gemini", R"({"models":[{"name":"models/gemini-2.5-flash"},{"name":"gemini-x"},3,{"name":"MODELS/upper"},{"name":""}]})", "gemini-2.5-flash gemini-x upper" },
        { "openai", R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"name":"no id"}]})", "b a b" },
        { "unknown-id", R"({"data":[{"id":" spaced "}]})", " spaced " },
        { "openai", R"({"data":[{"object":"model"}]})", "" },
        { "openai", R"([{"id":"x"}])", "" },
        { "gemini", "not json", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseProviderModelList (c.provider, c.body).joinIntoString (" "), juce::String (c.expected)) << c.body;
}
