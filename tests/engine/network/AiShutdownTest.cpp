#include "engine/network/AiModelCatalog.h"
#include "engine/network/OpenAIChatCompletionsClient.h"

#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace tovrin::network;
using nuvel::test::FakeProviderServer;
using nuvel::test::LoopbackHttpServer;

namespace
{
const char* const inFlightAddressVariable = "NUVEL_TEST_IN_FLIGHT_ADDRESS";
const char* const arrivalMarkVariable = "NUVEL_TEST_IN_FLIGHT_MARK";
constexpr int lateResultExitCode = 3;

/** The child's side: returns once the server has the request (it writes the mark file then),
    so the process ends with the request in flight however slowly it was sent.
*/
void waitUntilTheRequestArrived()
{
    const juce::File mark (juce::SystemStats::getEnvironmentVariable (arrivalMarkVariable, {}));

    for (const auto end = juce::Time::getMillisecondCounter() + 60000; ! mark.existsAsFile() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (5);
}
} // namespace

namespace
{
/** Starts this test runner again on one test, which leaves a request in flight against a server
    that does not answer and then ends; expects that process to end at once (not after the
    request's time-out), cleanly, and without running the gone owner's callback.
*/
void expectChildEndsWithARequestInFlight (const char* testName, const char* path)
{
    LoopbackHttpServer server;
    std::atomic<bool> release { false };
    std::atomic<juce::uint32> arrivedAt { 0 };
    const juce::TemporaryFile arrivalMark;
    server.setHandler ([&] (const LoopbackHttpServer::Request&) {
        arrivedAt = juce::Time::getMillisecondCounter();
        arrivalMark.getFile().create();

        for (int i = 0; i < 6000 && ! release; ++i)
            juce::Thread::sleep (5);

        return LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("late")); });
    ASSERT_TRUE (server.start());

    setenv (inFlightAddressVariable, (server.getBaseUrl() + path).toRawUTF8(), 1);
    setenv (arrivalMarkVariable, arrivalMark.getFile().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          juce::String ("--gtest_filter=AiShutdownTest.") + testName });
    unsetenv (inFlightAddressVariable);
    unsetenv (arrivalMarkVariable);
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    const auto finished = child.waitForProcessToFinish (20000);
    const auto endedAfterRequestMs = static_cast<int> (juce::Time::getMillisecondCounter() - arrivedAt.load());
    const auto exitCode = child.getExitCode();
    const auto requests = server.getRequestCount();
    release = true;

    if (! finished)
        child.kill();

    EXPECT_TRUE (finished) << output;
    EXPECT_EQ (exitCode, 0u) << output;
    EXPECT_EQ (requests, 1u) << output;

    // Not a speed limit: the pools' own stop gives up on a job only after 5 s, so a process
    // that waited for the exchange instead of abandoning it ends later than this.
    EXPECT_LT (endedAfterRequestMs, 4000) << output;
}
} // namespace

TEST (AiShutdownTest, EndingTheProcessWithARequestInFlightNeitherHangsNorDeliversLate)
{
    const auto childAddress = juce::SystemStats::getEnvironmentVariable (inFlightAddressVariable, {});

    if (childAddress.isNotEmpty())
    {
        OpenAIChatCompletionsClient client;
        client.endpoint = childAddress;
        client.timeoutMs = 180000;
        client.send ("key", "m", "p", [] (const ChatRequestResult&) { std::_Exit (lateResultExitCode); }, {});
        waitUntilTheRequestArrived();
        return;
    }

    expectChildEndsWithARequestInFlight ("EndingTheProcessWithARequestInFlightNeitherHangsNorDeliversLate", "/v1/chat/completions");
}

TEST (AiShutdownTest, EndingTheProcessWithACatalogueDownloadInFlightNeitherHangsNorDeliversLate)
{
    const auto childAddress = juce::SystemStats::getEnvironmentVariable (inFlightAddressVariable, {});

    if (childAddress.isNotEmpty())
    {
        AiModelCatalog::fetchCatalog (childAddress, "user", "password", 60000, [] (const AiModelCatalog::FetchResult&) { std::_Exit (lateResultExitCode); });
        waitUntilTheRequestArrived();
        return;
    }

    expectChildEndsWithARequestInFlight ("EndingTheProcessWithACatalogueDownloadInFlightNeitherHangsNorDeliversLate", "");
}
