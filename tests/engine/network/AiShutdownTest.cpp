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
constexpr int lateResultExitCode = 3;
} // namespace

// Run twice: the outer run starts this same test in a child process, which leaves a request
// in flight against a server that does not answer and then ends. The child must end at once
// (not after the 180 s time-out), cleanly, and without running the gone owner's callback.
TEST (AiShutdownTest, EndingTheProcessWithARequestInFlightNeitherHangsNorDeliversLate)
{
    const auto childAddress = juce::SystemStats::getEnvironmentVariable (inFlightAddressVariable, {});

    if (childAddress.isNotEmpty())
    {
        OpenAIChatCompletionsClient client;
        client.endpoint = childAddress;
        client.timeoutMs = 180000;
        client.send ("key", "m", "p", [] (const ChatRequestResult&) { std::_Exit (lateResultExitCode); }, {});
        juce::Thread::sleep (300);
        return;
    }

    LoopbackHttpServer server;
    std::atomic<bool> release { false };
    std::atomic<juce::uint32> arrivedAt { 0 };
    server.setHandler ([&] (const LoopbackHttpServer::Request&) {
        arrivedAt = juce::Time::getMillisecondCounter();

        for (int i = 0; i < 6000 && ! release; ++i)
            juce::Thread::sleep (5);

        return LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("late")); });
    ASSERT_TRUE (server.start());

    setenv (inFlightAddressVariable, (server.getBaseUrl() + "/v1/chat/completions").toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                          "--gtest_filter=AiShutdownTest.*" });
    unsetenv (inFlightAddressVariable);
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
