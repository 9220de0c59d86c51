#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/network/AiRequestDispatcher.h"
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

juce::var makeSchema()
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", "object");
    o->setProperty ("additionalProperties", false);
    return juce::var (o);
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
    return client.buildRequestBody ("gpt-5.4-nano", makePrompt(), "nuvel_midi_response", makeSchema(), "You write MIDI phrases.");
}
} // namespace

//==============================================================================
// One generate request end to end through the dispatcher: provider looked up, body built,
// posted on a worker, answer read and its text extracted, the result delivered to the message
// thread and wrapped as the front end does.
static void BM_GenerateRoundTrip (benchmark::State& state)
{
    auto& server = getServer();
    AiProviderRegistry::setAddressOverride ("openai", server.server.getBaseUrl() + "/v1");

    tovrin::network::AiRequestOptions options;
    options.schemaName = "nuvel_midi_response";
    options.schema = makeSchema();
    options.systemPrompt = "You write MIDI phrases.";
    options.maxTokens = 16000;
    options.timeoutMs = 180000;
    const auto prompt = makePrompt();

    for (auto _ : state)
    {
        bool done = false;
        juce::String wrapped;

        tovrin::network::sendAiRequest ("openai", "sk-bench", "gpt-5.4-nano", prompt, options, [&] (const OpenAIRequestResult& r) {
                                            auto* o = new juce::DynamicObject();
                                            o->setProperty ("text", r.outputText);
                                            wrapped = juce::JSON::toString (juce::var (o), false, 15);
                                            done = true; },
                                        {});

        pumpUntil (done);
        benchmark::DoNotOptimize (wrapped);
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
    client.maxTokens = 16000;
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
}
BENCHMARK (BM_CurlRoundTrip)->Unit (benchmark::kMicrosecond)->UseRealTime();
