/*
 * Checks the server end to end through juce::URL: scripted answers come back in order, the method,
 * target, headers and body are recorded as sent, and asking for a request that never arrived fails
 * the test without crashing it.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/LoopbackHttpServer.h"

using nuvel::test::LoopbackHttpServer;

TEST (LoopbackHttpServerTest, RecordsRequestsAndAnswersFromItsScript)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    // The first request gets the JSON answer with 200, the second "nope" with 404.
    server.setScript ({ LoopbackHttpServer::Response::json ("{\"a\":1}"), LoopbackHttpServer::Response::text ("nope", 404) });

    int status = 0;
    // inAddress keeps the query in the URL, so the recorded target matches it exactly.
    auto stream = juce::URL (server.getBaseUrl() + "/v1/thing?x=1")
                      .withPOSTData ("{\"hello\":true}")
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withExtraHeaders ("Content-Type: application/json\r\nx-api-key: k")
                                              .withConnectionTimeoutMs (5000)
                                              .withStatusCode (&status));
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), "{\"a\":1}");
    EXPECT_EQ (status, 200);

    auto second = juce::URL (server.getBaseUrl() + "/missing")
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withStatusCode (&status));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->readEntireStreamAsString(), "nope");
    EXPECT_EQ (status, 404);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/v1/thing?x=1");
    // Header names are recorded in lower case, so the lookup uses "x-api-key".
    EXPECT_EQ (requests[0].header ("x-api-key"), "k");
    EXPECT_EQ (requests[0].body, "{\"hello\":true}");
    // Without POST data, juce::URL sends a GET.
    EXPECT_EQ (requests[1].method, "GET");
}

TEST (LoopbackHttpServerTest, AskingForARequestThatNeverArrivedFailsTheTestInsteadOfCrashingIt)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());

    LoopbackHttpServer::Request last, second;
    // EXPECT_NONFATAL_FAILURE catches the ADD_FAILURE inside, matching the text as a substring, so
    // this test itself passes.
    EXPECT_NONFATAL_FAILURE (last = server.getLastRequest(), "the server has had no request");
    EXPECT_NONFATAL_FAILURE (second = server.getRequest (1), "the server has no request 1: 0 arrived");
    // An empty request comes back in place of a missing one.
    EXPECT_TRUE (last.method.isEmpty() && last.body.isEmpty());
    EXPECT_TRUE (second.target.isEmpty());
}
