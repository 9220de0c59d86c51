/*
 * Checks AiService, the layer above the dispatcher that hands answer text to the caller, keeps the
 * last error and writes reports into its logs folder. The fixture points every provider at a
 * FakeProviderServer whose default answer is a small JSON object. generate runs one request, pumps
 * until onText fires and returns what onText received, while lastBody reads what the server last
 * got. Tests cover the answer schemas, wrapping of answers, the token-limit setting, error
 * messages with their raw details, control characters in each dialect, reading the last error from
 * inside the callback, key-free files on disk and model-list filtering.
 */
#include "engine/network/AiService.h"
#include "engine/network/NetworkLog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/system/SettingsStore.h"

#include "NetworkTestSupport.h"
#include "support/ExternalReaders.h"
#include "support/FakeProviderServer.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <future>

using namespace tovrin::network;
using nuvel::test::FakeProviderServer;
using nuvel::test::parseBody;
using nuvel::test::pumpUntil;

namespace
{
// A key string unlikely to occur by chance, so the disk scan can search every file for it.
const juce::String testKey ("sk-test-SECRET-4711");

struct AiServiceFixture : public ::testing::Test
{
    FakeProviderServer server;

    void SetUp() override
    {
        ASSERT_TRUE (server.start());
        // The default answer is JSON, so midiAnswer runs succeed without queuing a response.
        server.setAnswerText ("{\"midi\":{}}");

        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));
    }

    void TearDown() override { AiProviderRegistry::clearAddressOverrides(); }

    /** Runs one generate and gives what onText received. */
    juce::String generate (const juce::String& provider, int format, const juce::String& effort = {}, const juce::String& system = {})
    {
        // done and text are captured by reference, so the callback must run before this function
        // returns, which pumpUntil waits for; a run that never answers fails the expectation and
        // returns empty text.
        bool done = false;
        juce::String text;
        AiService::generate (provider, testKey, "", "the prompt", format, [&] (const juce::String& t) {
            text = t;
            done = true; },
                             false,
                             effort,
                             system,
                             {});
        EXPECT_TRUE (pumpUntil ([&] { return done; }));
        return text;
    }

    // Always the most recent request, so each check must follow its own generate call.
    juce::var lastBody() const { return parseBody (server.getLastRequest().body); }
};

/** Every object node has type, properties, required (all names, in order) and
    additionalProperties false; every other node has type first.
*/
void expectStrictSchema (const juce::var& node, const juce::String& path)
{
    const auto type = node["type"].toString();

    if (type == "object")
    {
        // Member names are compared in order, so an extra keyword or a reordered one fails the
        // check.
        const auto names = nuvel::test::memberNames (node);
        EXPECT_EQ (names, juce::StringArray ("type", "properties", "required", "additionalProperties")) << path;
        EXPECT_FALSE ((bool) node["additionalProperties"]) << path;
        const auto properties = nuvel::test::memberNames (node["properties"]);
        juce::StringArray required;

        // required and properties must list the same names in the same order, because StringArray
        // equality compares element by element.
        for (const auto& r : *node["required"].getArray())
            required.add (r.toString());

        EXPECT_EQ (required, properties) << path;

        // Recursion carries a dotted path, with [] for array items, so a failure names the exact
        // node.
        for (const auto& p : properties)
            expectStrictSchema (node["properties"][p.toRawUTF8()], path + "." + p);
    }
    else if (type == "array")
    {
        // Arrays may carry only type and items, and leaves only type, so no bounds or descriptions
        // can appear anywhere.
        EXPECT_EQ (nuvel::test::memberNames (node), juce::StringArray ("type", "items")) << path;
        expectStrictSchema (node["items"], path + "[]");
    }
    else
    {
        EXPECT_EQ (nuvel::test::memberNames (node), juce::StringArray ("type")) << path;
    }
}
} // namespace

//==============================================================================
TEST (AiServiceTest, AnswerSchemasAreStrictAndComplete)
{
    // Both getters return references; the last check compares addresses, so repeated calls must
    // hand back the same object.
    const auto& midi = AiService::getMidiAnswerSchema();
    const auto& prompt = AiService::getPromptAnswerSchema();
    expectStrictSchema (midi, "midi");
    expectStrictSchema (prompt, "prompt");

    EXPECT_EQ (nuvel::test::memberNames (midi["properties"]), juce::StringArray ("needsCorrection", "correctionApplied", "issues", "summary", "midi"));
    EXPECT_EQ (nuvel::test::memberNames (midi["properties"]["midi"]["properties"]), juce::StringArray ("title", "midi_name", "notes"));
    const auto note = midi["properties"]["midi"]["properties"]["notes"]["items"];
    EXPECT_EQ (nuvel::test::memberNames (note["properties"]), juce::StringArray ("note", "startBeat", "durationBeats", "velocity"));
    // Note pitch must be an integer while start beat may be fractional.
    EXPECT_EQ (note["properties"]["note"]["type"].toString(), "integer");
    EXPECT_EQ (note["properties"]["startBeat"]["type"].toString(), "number");
    EXPECT_EQ (nuvel::test::memberNames (prompt["properties"]), juce::StringArray ("prompt", "needsCorrection", "correctionApplied", "issues", "summary"));
    EXPECT_EQ (&midi, &AiService::getMidiAnswerSchema());
}

TEST_F (AiServiceFixture, AnswerIsWrappedAsJsonTextWithTheFormatsSchema)
{
    // onText receives an object whose single text member holds the model's answer as a string, not
    // as parsed JSON.
    const auto wrapped = generate ("openai", AiService::midiAnswer);
    EXPECT_EQ (parseBody (wrapped)["text"].toString(), "{\"midi\":{}}");
    EXPECT_EQ (nuvel::test::memberNames (parseBody (wrapped)), juce::StringArray ("text"));

    const auto format = lastBody()["text"]["format"];
    EXPECT_EQ (format["name"].toString(), "nuvel_midi_response");
    // Comparing serialised forms shows the request carries exactly the schema the getter returns.
    EXPECT_EQ (juce::JSON::toString (format["schema"], true), juce::JSON::toString (AiService::getMidiAnswerSchema(), true));

    generate ("openai", AiService::promptAnswer);
    EXPECT_EQ (lastBody()["text"]["format"]["name"].toString(), "nuvel_prompt_response");

    generate ("openai", AiService::freeAnswer);
    // freeAnswer sends no format, so the body has no text member.
    EXPECT_FALSE (lastBody().hasProperty ("text"));
}

TEST_F (AiServiceFixture, TokenLimitComesFromTheSettingClamped)
{
    const struct
    {
        const char* stored;
        int sent;
    } cases[] = { { "", 16000 }, { "0", 16000 }, { "5000", 8000 }, { "12000", 12000 }, { "100000", 64000 }, { "4294967297", 64000 } };

    for (const auto& c : cases)
    {
        // The setting is stored as text in the shared SettingsStore and is read again by each
        // generate.
        SettingsStore::getInstance().setValue ("maxTokens", c.stored);
        generate ("openai", AiService::midiAnswer);
        EXPECT_EQ ((int) lastBody()["max_output_tokens"], c.sent) << c.stored;
    }
}

TEST_F (AiServiceFixture, AnAnswerWithoutTextSaysWhatCameAndKeepsTheRawAnswerOutOfTheMessage)
{
    // cutOff keeps this complete chat answer only up to the first startBeat, leaving unbalanced
    // JSON.
    const auto chat = FakeProviderServer::chatAnswer ("{\"midi\":{\"notes\":[{\"note\":60,\"startBeat\":0,\"durationBeats\":1,\"velocity\":90}]}}");
    const juce::String page ("<html><head><title>502 Bad Gateway</title></head>\n<body><center>nginx</center></body></html>");
    // A chat answer with empty content and newlines in its raw body, which the detail shows as two
    // spaces each.
    const juce::String noText ("{\"choices\":[{\"message\":{\"content\":\"\"}}],\n\"note\":\"line\nbreak\"}");

    auto html = FakeProviderServer::Response::text (page);
    html.headers.set ("Content-Type", "text/html");
    // Some gateways label everything they send as a web page: JSON so labelled is still read
    // as JSON, and only text that is no JSON counts as a page by its label.
    const auto cutOff = chat.substring (0, chat.indexOf ("startBeat"));
    const auto labelledPage = [] (const juce::String& body) {
        auto response = FakeProviderServer::Response::text (body);
        response.headers.set ("Content-Type", "text/html; charset=utf-8");
        return response;
    };
    auto rateLimited = FakeProviderServer::Response::json (FakeProviderServer::errorBody ("Rate limit reached"), 429);
    // Retry-After seconds are put into words: 20 stays in seconds and 600 is reported as 10
    // minutes.
    rateLimited.headers.set ("Retry-After", "20");
    auto slowDown = rateLimited;
    slowDown.headers.set ("Retry-After", "600");

    // Each case pairs one server response with the message getLastError must give and the raw
    // detail getLastErrorDetail must give; the detail replaces newlines with two spaces, a cut-off
    // body is trimmed, and an empty body has no detail.
    const struct
    {
        const char* name;
        FakeProviderServer::Response response;
        juce::String error;
        juce::String detail;
    } cases[] = {
        { "web page", html, "the provider sent a web page instead of an answer (HTTP 200); try again in a moment.",
          page.replace ("\n", "  ") },
        { "cut-off answer", FakeProviderServer::Response::json (chat.substring (0, chat.indexOf ("startBeat"))),
          "the answer was cut off before it was complete (HTTP 200); try again.", chat.substring (0, chat.indexOf ("startBeat")).trim() },
        { "cut-off answer labelled as a web page", labelledPage (cutOff), "the answer was cut off before it was complete (HTTP 200); try again.", cutOff.trim() },
        { "answer without text labelled as a web page", labelledPage (noText), "the model sent back no text (HTTP 200).", noText.replace ("\n", "  ") },
        { "web page without markup at its start", labelledPage ("502 Bad Gateway"),
          "the provider sent a web page instead of an answer (HTTP 200); try again in a moment.", "502 Bad Gateway" },
        { "text that is no answer", FakeProviderServer::Response::text ("502 Bad Gateway"), "the provider sent something other than an answer (HTTP 200).",
          "502 Bad Gateway" },
        { "empty body", FakeProviderServer::Response::json ({}), "the provider sent an empty answer (HTTP 200); try again in a moment.", {} },
        { "no text", FakeProviderServer::Response::json (noText), "the model sent back no text (HTTP 200).", noText.replace ("\n", "  ") },
        { "refused key", FakeProviderServer::Response::json (FakeProviderServer::errorBody ("Incorrect API key provided"), 401),
          "Incorrect API key provided. Check the key in Settings > API Keys.", FakeProviderServer::errorBody ("Incorrect API key provided") },
        { "rate limit", rateLimited, "Rate limit reached. The provider asks to wait 20 seconds before trying again.",
          FakeProviderServer::errorBody ("Rate limit reached") },
        { "long rate limit", slowDown, "Rate limit reached. The provider asks to wait 10 minutes before trying again.",
          FakeProviderServer::errorBody ("Rate limit reached") },
    };

    for (const auto& c : cases)
    {
        server.enqueue (c.response);
        // Every failure hands onText an empty string.
        EXPECT_TRUE (generate ("deepseek", AiService::midiAnswer).isEmpty()) << c.name;
        EXPECT_EQ (AiService::getLastError(), c.error) << c.name;
        EXPECT_EQ (AiService::getLastErrorDetail(), c.detail) << c.name;
        // The report file holds the short message after reason=.
        EXPECT_TRUE (AiService::getLogsFolder().getChildFile ("ai_last_error.txt").loadFileAsString().contains ("reason=" + c.error)) << c.name;

        if (c.detail.isNotEmpty())
        {
            const auto events = AiService::getLogsFolder().getChildFile ("ai_connection.log").loadFileAsString();
            // Only the detail's first 60 characters are searched for, and only after the log's
            // last failed_answer event, so an earlier case's entry cannot satisfy the check.
            EXPECT_TRUE (events.fromLastOccurrenceOf ("event=failed_answer", false, false).contains (c.detail.substring (0, 60)))
                << c.name << ": the raw answer stays in the log";
        }
    }
}

TEST_F (AiServiceFixture, EveryControlCharacterReachesEachDialectAsStrictJson)
{
    // Pasted text can hold any of them; BEL is the one the framework's writer escapes wrongly.
    juce::String instructions ("Play it softly:");

    // Every control character from 1 to 31 is appended, then 127; 0 is left out.
    for (juce::juce_wchar c = 1; c < 32; ++c)
        instructions += c;

    instructions += (juce::juce_wchar) 127;
    instructions += " then stop.";

    // One provider per dialect; the instructions must be found as a JSON string in each raw body,
    // so every dialect's writer has to escape all of these characters.
    for (const auto* provider : { "openai", "anthropic", "gemini", "deepseek" })
    {
        generate (provider, AiService::midiAnswer, {}, instructions);
        const auto sent = server.getLastRequest().body;
        EXPECT_EQ (nuvel::test::findJsonStringIndependently (sent, instructions), "found") << provider << ": " << sent;
    }
}

TEST_F (AiServiceFixture, CallbackMaySeeAndWaitForTheLastErrorWithoutDeadlock)
{
    server.enqueueJson (429, FakeProviderServer::errorBody ("Rate limit reached"));

    bool done = false;
    juce::String seenHere, seenElsewhere;
    AiService::generate ("deepseek", testKey, "m", "p", 2, [&] (const juce::String& text) {
        EXPECT_TRUE (text.isEmpty());
        seenHere = AiService::getLastError();
        // The last error is read both on the callback's thread and from a second thread while the
        // callback is still running, and both must see the 429 message.
        auto other = std::async (std::launch::async, [] { return AiService::getLastError(); });

        if (other.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
            seenElsewhere = other.get();

        done = true; },
                         false,
                         {},
                         {},
                         {});

    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ (seenHere, "Rate limit reached");
    EXPECT_EQ (seenElsewhere, "Rate limit reached");

    // a new request clears it (and the report on disk) before anything is sent
    server.enqueue (FakeProviderServer::Response::json (FakeProviderServer::chatAnswer ("x")));
    bool second = false;
    AiService::generate ("deepseek", testKey, "m", "p", 2, [&] (const juce::String&) { second = true; }, false, {}, {}, {});
    // These checks run right after generate returns and before any pumping, so the clearing
    // happens synchronously inside generate.
    EXPECT_TRUE (AiService::getLastError().isEmpty());
    EXPECT_FALSE (AiService::getLogsFolder().getChildFile ("ai_last_error.txt").exists());
    EXPECT_TRUE (pumpUntil ([&] { return second; }));
}

TEST_F (AiServiceFixture, UnknownProviderAnswersAtOnce)
{
    int calls = 0;
    // No pumping is needed: an unknown provider calls onText with empty text before generate
    // returns and sets the last error.
    AiService::generate ("nobody", testKey, "m", "p", 0, [&] (const juce::String& t) {
        EXPECT_TRUE (t.isEmpty());
        ++calls; },
                         false,
                         {},
                         {},
                         {});
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (AiService::getLastError(), "Unknown AI provider: nobody");
}

TEST_F (AiServiceFixture, FailedRunsLeaveReportsButNeverTheKeyOnDisk)
{
    // Failures across three dialects, one with effort and a system text, plus a failed model list,
    // leave reports on disk.
    server.enqueueJson (401, FakeProviderServer::errorBody ("Incorrect API key provided"));
    generate ("openai", AiService::midiAnswer, "high", "system text");
    server.enqueueJson (403, FakeProviderServer::errorBody ("Forbidden"));
    generate ("anthropic", AiService::midiAnswer, "high", "system text");
    server.enqueueJson (400, FakeProviderServer::errorBody ("API key not valid"));
    generate ("gemini", AiService::midiAnswer);

    bool listed = false;
    server.enqueueJson (401, FakeProviderServer::errorBody ("Invalid API Key"));
    AiService::listModels (
        "groq", testKey, [&] (bool ok, const juce::StringArray&, const juce::String& error) {
        EXPECT_FALSE (ok);
        EXPECT_EQ (error, "Invalid API Key");
        listed = true; },
        false);
    ASSERT_TRUE (pumpUntil ([&] { return listed; }));

    const auto report = AiService::getLogsFolder().getChildFile ("ai_last_error.txt");
    EXPECT_TRUE (report.existsAsFile());
    EXPECT_TRUE (AiService::getLastError().isNotEmpty());

    const auto dataFolder = AiService::getLogsFolder().getParentDirectory();
    int files = 0;

    // The scan walks the whole parent of the logs folder recursively and reads each file as raw
    // bytes; requiring at least one file keeps an empty folder from passing.
    for (const auto& entry : juce::RangedDirectoryIterator (dataFolder, true, "*", juce::File::findFiles))
    {
        ++files;
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        EXPECT_FALSE (bytes.toString().contains (testKey)) << entry.getFile().getFullPathName();
    }

    EXPECT_GT (files, 0);
}

TEST_F (AiServiceFixture, ModelListsAreFilteredAndFailuresReported)
{
    // Only models the filter keeps come back, in server order and untrimmed.
    server.setModels ({ "gpt-5.4-nano", "gpt-image-1", "gpt-4", "o3", " gpt-5-mini " });

    bool done = false;
    juce::StringArray received;
    AiService::listModels (
        "openai", testKey, [&] (bool ok, const juce::StringArray& models, const juce::String&) {
        EXPECT_TRUE (ok);
        received = models;
        done = true; },
        false);
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ (received, juce::StringArray ("gpt-5.4-nano", " gpt-5-mini "));

    done = false;
    server.enqueueJson (500, FakeProviderServer::errorBody ("down"));
    AiService::listModels (
        "openai", testKey, [&] (bool, const juce::StringArray&, const juce::String&) { done = true; }, false);
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    // A failed list call writes a reason to the network log that names the provider and ends with
    // the server's message.
    EXPECT_TRUE (AiService::getNetworkLog().readLastErrorReason().startsWith ("Native model list request for openai failed: down"));
}

TEST (AiServiceTest, ModelFilterKeepsTextModelsInOrder)
{
    const struct
    {
        const char* provider;
        juce::StringArray input;
        juce::StringArray kept;
    } cases[] = {
        { "openai", { "gpt-5.4-nano", "gpt-image-1", "gpt-4", "gpt-4-turbo", "gpt-3.5-turbo", "gpt-4o-mini-tts", "o3", "text-embedding-3-small", "gpt-4.1", "gpt-5-instruct" }, { "gpt-5.4-nano", "gpt-4.1" } },
        { "OpenAI", { "GPT-5" }, { "GPT-5" } },
        { "gemini", { "models/gemini-2.5-flash", "gemini-2.5-pro", "gemini-flash-lite-latest", "gemini-2.5-flash-lite", "gemini-embedding-001", "gemma-3" }, { "gemini-flash-lite-latest" } },
        { "groq", { "canopylabs/orpheus", "meta-llama/llama-prompt-guard-2", "llama-3.3-70b", "whisper-large-v3" }, { "llama-3.3-70b" } },
        { "openrouter", { "a/b:batch", "a/b", "x/omni-model" }, { "a/b" } },
        { "deepseek", { "deepseek-coder", "deepseek-chat", "", "   ", " padded " }, { "deepseek-chat", " padded " } },
        { "OPENAI", { "GPT-5-IMAGE", "GPT-5-MINI" }, { "GPT-5-MINI" } },
    };

    // Provider ids and model words read alike under the locales a host may have set.
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
            EXPECT_EQ (AiService::filterModelList (c.provider, c.input), c.kept) << locale << ": " << c.provider;
    }
}
