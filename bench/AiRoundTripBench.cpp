#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/network/AiService.h"
#include "engine/network/OpenAIResponsesClient.h"
#include "tests/support/LoopbackHttpServer.h"

namespace juce
{
// The library is built without modal loops, so runDispatchLoopUntil is not in it; this is the
// step it is made of on Linux.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using nuvel::test::LoopbackHttpServer;
using tovrin::network::OpenAIRequestResult;
using tovrin::network::OpenAIResponsesClient;

/** A phrase of 64 notes as a model would answer it, inside a Responses envelope. */
juce::String makeAnswerBody()
{
    juce::String notes;

    for (int i = 0; i < 64; ++i)
        notes << (i > 0 ? "," : "") << "{\"note\":" << (48 + i % 24) << ",\"startBeat\":" << (i * 0.25)
              << ",\"durationBeats\":0.25,\"velocity\":100}";

    const auto phrase = "{\"needsCorrection\":false,\"correctionApplied\":false,\"issues\":[],\"summary\":\"s\","
                        "\"midi\":{\"title\":\"t\",\"midi_name\":\"m\",\"notes\":[" +
                        notes + "]}}";

    auto* part = new juce::DynamicObject();
    part->setProperty ("type", "output_text");
    part->setProperty ("text", phrase);
    auto* message = new juce::DynamicObject();
    message->setProperty ("type", "message");
    message->setProperty ("content", juce::Array<juce::var> { juce::var (part) });
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("object", "response");
    envelope->setProperty ("output", juce::Array<juce::var> { juce::var (message) });
    return juce::JSON::toString (juce::var (envelope), true);
}

juce::String makePrompt()
{
    juce::String prompt;

    for (int i = 0; i < 40; ++i)
        prompt << "Write a four-bar phrase in C major at 120 BPM with a walking bass line. ";

    return prompt;
}

struct BenchServer
{
    LoopbackHttpServer server;

    BenchServer()
    {
        server.setScript ({ LoopbackHttpServer::Response::json (makeAnswerBody()) });
        server.start();
    }
};

BenchServer& getServer()
{
    static BenchServer s;
    return s;
}

void pumpUntil (const bool& done)
{
    while (! done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::yield();
}

/** The same body our client sends, for curl to post. */
juce::String makeRequestBody (const OpenAIResponsesClient& client)
{
    return client.buildRequestBody ("gpt-5.4-nano", makePrompt(), "nuvel_midi_response", tovrin::network::AiService::getMidiAnswerSchema(), "You write MIDI phrases.");
}
} // namespace

//==============================================================================
/** The front end reads settings and writes logs in the data folder: keep the benchmark's own
    under a temporary home instead of the developer's.
*/
void useTemporaryHome()
{
    static juce::TemporaryFile home;
    static const bool done = [&] {
        home.getFile().createDirectory();
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getFile().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (done);
}

// One generate request end to end through the front end: the provider looked up, the body
// built, posted on a worker, the answer read and its text extracted, the result delivered to
// the message thread and wrapped as a JSON text for the caller.
static void BM_GenerateRoundTrip (benchmark::State& state)
{
    useTemporaryHome();
    auto& server = getServer();
    AiProviderRegistry::setAddressOverride ("openai", server.server.getBaseUrl() + "/v1");
    const auto prompt = makePrompt();

    for (auto _ : state)
    {
        bool done = false;
        juce::String wrapped;

        tovrin::network::AiService::generate ("openai", "sk-bench", "gpt-5.4-nano", prompt, 0, [&] (const juce::String& text) {
                                                  wrapped = text;
                                                  done = true; },
                                              false,
                                              {},
                                              "You write MIDI phrases.",
                                              {});

        pumpUntil (done);

        if (wrapped.isEmpty())
        {
            state.SkipWithError ("the request failed");
            break;
        }
    }

    AiProviderRegistry::clearAddressOverrides();
}
BENCHMARK (BM_GenerateRoundTrip)->Unit (benchmark::kMicrosecond)->UseRealTime();

// curl posting the same body to the same server, started as a process per request; the
// "transfer_us" counter is curl's own time from start to end of the transfer.
static void BM_CurlRoundTrip (benchmark::State& state)
{
    auto& server = getServer();
    OpenAIResponsesClient client;
    client.endpoint = server.server.getBaseUrl() + "/v1/responses";
    client.maxTokens = 16000; // the front end's limit when the setting is absent
    juce::TemporaryFile bodyFile (".json");
    bodyFile.getFile().replaceWithText (makeRequestBody (client));
    const auto url = server.server.getBaseUrl() + "/v1/responses";

    double transferSeconds = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        juce::ChildProcess curl;
        curl.start (juce::StringArray { "curl", "-s", "-o", "/dev/null", "-w", "%{time_total}",
                                        "-H", "Authorization: Bearer sk-bench", "-H", "Content-Type: application/json",
                                        "--data-binary", "@" + bodyFile.getFile().getFullPathName(), url });
        const auto output = curl.readAllProcessOutput();
        curl.waitForProcessToFinish (10000);
        transferSeconds += output.getDoubleValue();
        ++runs;
    }

    state.counters["transfer_us"] = runs > 0 ? 1.0e6 * transferSeconds / runs : 0.0;

    // Both sides must have posted the same bytes for the comparison to mean anything.
    const auto requests = server.server.getRequests();

    if (requests.size() >= 2 && requests.front().body != requests.back().body)
        state.SkipWithError ("curl posted a different body than the front end");
}
BENCHMARK (BM_CurlRoundTrip)->Unit (benchmark::kMicrosecond)->UseRealTime();
