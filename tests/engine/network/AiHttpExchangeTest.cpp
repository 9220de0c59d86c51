/*
 * Drives the shared AI HTTP exchange through the chat-completions, responses and Gemini clients
 * against loopback servers. It checks how failures become results: provider error text, status
 * codes, missing connections, redirects, and oversized, deeply nested or cut-off answers, plus
 * exceptions thrown while parsing. Each test sends through a client with a Captured callback and
 * waits on it, since results arrive asynchronously. Other tests watch the machinery itself: busy
 * and idle notices on the message thread, four concurrent chat exchanges at most, and
 * abandonInFlightRequests dropping work so that neither result nor notice is delivered.
 * GatedServer holds answers back so open requests can be counted.
 */
#include "engine/network/AiHttpExchange.h"
#include "engine/network/GeminiClient.h"
#include "engine/network/OpenAIChatCompletionsClient.h"
#include "engine/network/OpenAIResponsesClient.h"

#include "NetworkTestSupport.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeProviderServer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tovrin::network;
using nuvel::test::Captured;
using nuvel::test::ClosedLoopbackPort;
using nuvel::test::FakeProviderServer;
using nuvel::test::LoopbackHttpServer;
using nuvel::test::pumpUntil;

namespace
{
/** A loopback server whose answers wait until the test opens the gate. */
struct GatedServer
{
    LoopbackHttpServer server;
    // Read on the server's handler threads and written from the test thread, hence atomic. Setting
    // it releases every waiting handler at once.
    std::atomic<bool> open { false };

    GatedServer()
    {
        server.setHandler ([this] (const LoopbackHttpServer::Request&) {
            // Each held request polls every 5 ms for at most 3000 rounds, about 15 seconds, then
            // answers anyway so a failing test cannot hang forever.
            for (int i = 0; i < 3000 && ! open; ++i)
                juce::Thread::sleep (5);

            return LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("x")); });
        server.start();
    }

    ~GatedServer()
    {
        // Opening the gate before stopping lets handlers that are still waiting return at once,
        // instead of the stop waiting out their polling loop.
        open = true;
        server.stop();
    }
};
} // namespace

//==============================================================================
TEST (AiHttpExchangeTest, DescribeHttpErrorPrefersTheProvidersOwnMessage)
{
    // A header set whose first key is a bare status line with an empty value. describeHttpError
    // uses that key when the body gives no usable message.
    juce::StringPairArray statusLine;
    statusLine.set ("HTTP/1.1 502 Bad Gateway", {});
    statusLine.set ("Content-Type", "text/html");

    // Order of preference traced by the rows: a trimmed error.message; else a top-level message,
    // also when error.message is blank; else the status-line header; else "HTTP " and the status.
    // A string-valued error or an HTML body falls through to the last.
    const struct
    {
        const char* body;
        juce::StringPairArray headers;
        int status;
        const char* expected;
    } cases[] = {
        { R"({"error":{"message":"  Invalid API key  "}})", {}, 401, "Invalid API key" },
        { R"({"message":"top level text"})", {}, 400, "top level text" },
        { R"({"error":{"message":"   "},"message":"outer"})", {}, 400, "outer" },
        { R"({"error":"just a string"})", {}, 400, "HTTP 400" },
        { "", statusLine, 502, "HTTP/1.1 502 Bad Gateway" },
        { "", {}, 502, "HTTP 502" },
        { "<html>oops</html>", {}, 500, "HTTP 500" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeHttpError (c.body, c.headers, c.status), juce::String (c.expected)) << c.body;
}

TEST (AiHttpExchangeTest, ServerErrorKeepsBodyStatusAndProviderMessage)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    // The body is kept verbatim in responseBody, while errorMessage holds only the extracted
    // message and no output text is set.
    const auto errorBody = FakeProviderServer::errorBody ("The server had an error");
    server.enqueueJson (500, errorBody);

    OpenAIChatCompletionsClient client;
    client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> result;
    client.send ("key", "m", "p", result.callback(), {});

    ASSERT_TRUE (result.wait());
    EXPECT_FALSE (result.value->success);
    EXPECT_EQ (result.value->statusCode, 500);
    EXPECT_EQ (result.value->errorMessage, "The server had an error");
    EXPECT_EQ (result.value->responseBody, errorBody);
    EXPECT_TRUE (result.value->outputText.isEmpty());
}

TEST (AiHttpExchangeTest, NoConnectionGivesStatusZeroAndOnlyTheResponsesClientSummarises)
{
    // A loopback port that the test expects to give no connection, so each client fails before any
    // HTTP status exists.
    const ClosedLoopbackPort closed;
    ASSERT_TRUE (closed.isValid());
    const auto base = closed.getBaseUrl();
    const juce::String noConnection ("Request failed (no connection or timeout).");

    OpenAIResponsesClient responses;
    responses.endpoint = base + "/v1/responses";
    Captured<OpenAIRequestResult> r1;
    responses.send ("key", "m", "p", r1.callback(), {}, {}, {}, {});

    OpenAIChatCompletionsClient chat;
    chat.endpoint = base + "/v1/chat/completions";
    Captured<ChatRequestResult> r2;
    chat.send ("key", "m", "p", r2.callback(), {});

    GeminiClient gemini;
    gemini.baseUrl = base + "/v1beta";
    Captured<GeminiRequestResult> r3;
    gemini.send ("key", "m", "p", r3.callback(), {});

    ASSERT_TRUE (r1.wait (60000) && r2.wait (60000) && r3.wait (60000));

    EXPECT_FALSE (r1.value->success);
    EXPECT_EQ (r1.value->statusCode, 0);
    EXPECT_EQ (r1.value->errorMessage, noConnection);
    // Only the responses client writes a diagnostic summary into responseBody. The chat and Gemini
    // clients leave it empty, and Gemini also keeps no headers.
    EXPECT_TRUE (r1.value->responseBody.startsWith ("ERROR: request failed\nstatusCode=0\nheaders=\n"));

    EXPECT_EQ (r2.value->errorMessage, noConnection);
    EXPECT_TRUE (r2.value->responseBody.isEmpty());
    EXPECT_EQ (r3.value->errorMessage, noConnection);
    EXPECT_TRUE (r3.value->responseBody.isEmpty());
    EXPECT_EQ (r3.value->responseHeaders.size(), 0);
}

TEST (AiHttpExchangeTest, StatusNoticesFrameEveryExchangeOnTheMessageThread)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    // Answers are served in queue order, so the first loop pass gets the 200 and the second the
    // 400.
    server.enqueueJson (200, FakeProviderServer::chatAnswer ("fine"));
    server.enqueueJson (400, FakeProviderServer::errorBody ("bad"));

    for (const auto* expectedEnd : { "Web communication finished", "Web communication failed" })
    {
        juce::StringArray notices;
        bool onMessageThread = true;
        OpenAIChatCompletionsClient client;
        client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
        Captured<ChatRequestResult> result;
        // The status callback records, for every call, whether it ran on the message thread, and
        // it logs the busy flag with the text.
        client.send ("key", "m", "p", result.callback(), [&] (bool busy, const juce::String& text) {
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            notices.add ((busy ? "busy: " : "idle: ") + text); });

        ASSERT_TRUE (result.wait());
        // Exactly one busy notice and then one idle notice per exchange, with the idle text
        // telling success from failure.
        EXPECT_EQ (notices, juce::StringArray ("busy: Web communication in progress", juce::String ("idle: ") + expectedEnd));
        EXPECT_TRUE (onMessageThread);
    }
}

TEST (AiHttpExchangeTest, FourExchangesOfOneKindRunAtOnceAndTheFifthWaits)
{
    GatedServer gated;
    // Five chat exchanges against a server that holds every answer until the gate opens.
    Captured<ChatRequestResult> results[5];

    for (auto& r : results)
    {
        OpenAIChatCompletionsClient client;
        client.endpoint = gated.server.getBaseUrl() + "/v1/chat/completions";
        client.send ("key", "m", "p", r.callback(), {});
    }

    // Once four requests have arrived, pumping another 200 ms gives a fifth the chance to arrive
    // too. The count staying at 4 shows the fifth is held back in the chat pool.
    ASSERT_TRUE (gated.server.waitForRequests (4, 10000));
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (gated.server.getRequestCount(), 4u);

    // Opening the gate lets the four finish, after which the fifth is sent, so all five results
    // arrive and the server sees five requests.
    gated.open = true;
    for (auto& r : results)
        ASSERT_TRUE (r.wait());

    EXPECT_EQ (gated.server.getRequestCount(), 5u);
}

TEST (AiHttpExchangeTest, KeyedRequestsFollowNoRedirect)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    auto redirect = LoopbackHttpServer::Response::text ("moved", 302);
    redirect.headers.set ("Location", server.getBaseUrl() + "/elsewhere");
    // The second scripted answer would be served only if the client followed the redirect back to
    // the same server.
    server.setScript ({ redirect, LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("leaked")) });

    OpenAIChatCompletionsClient client;
    client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> result;
    client.send ("secret-key", "m", "p", result.callback(), {});

    ASSERT_TRUE (result.wait());
    EXPECT_FALSE (result.value->success);
    EXPECT_EQ (result.value->statusCode, 302);
    // A single request in total shows the 302 comes back as a failed result and the key is never
    // sent to the Location address.
    EXPECT_EQ (server.getRequestCount(), 1u);
}

TEST (AiHttpExchangeTest, AbandonedExchangeEndsAtOnceAndDeliversNothing)
{
    GatedServer gated;
    OpenAIChatCompletionsClient client;
    client.endpoint = gated.server.getBaseUrl() + "/v1/chat/completions";
    // A three-minute timeout means only abandonment can end this exchange within the test's waits.
    client.timeoutMs = 180000;
    Captured<ChatRequestResult> result;
    int notices = 0;
    client.send ("key", "m", "p", result.callback(), [&] (bool, const juce::String&) { ++notices; });

    ASSERT_TRUE (gated.server.waitForRequests (1, 10000));
    // Abandoning while the server still holds the request must end the worker job. Pumping
    // afterwards flushes any message-thread callbacks that could still be pending.
    abandonInFlightRequests();

    auto& pool = getWorkerPool (AiWorkerPool::chat);
    EXPECT_TRUE (pumpUntil ([&] { return pool.getNumJobs() == 0; }, 10000));
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (result.calls, 0);
    EXPECT_EQ (notices, 0); // the busy notice was posted before, but dropped unread
}

TEST (AiHttpExchangeTest, AnExceptionOnTheWorkerBecomesAFailedResult)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());

    Captured<ChatRequestResult> result;
    // Calls the exchange directly with a parser that throws. The throw must not escape; it ends as
    // a failed result whose message starts with "Request failed (".
    runAiExchange<ChatRequestResult> (getRequestGeneration(), server.getBaseUrl() + "/v1/chat/completions", "{}", "Content-Type: application/json\r\n", 5000, true, {}, [] (ChatRequestResult&) { throw std::bad_alloc(); },
                                      result.callback(),
                                      {});

    ASSERT_TRUE (result.wait());
    EXPECT_FALSE (result.value->success);
    EXPECT_TRUE (result.value->errorMessage.startsWith ("Request failed ("));
}

TEST (AiHttpExchangeTest, ErrorWithoutJsonIsDescribedByItsStatusLine)
{
    FakeProviderServer server;
    ASSERT_TRUE (server.start());
    // An HTML body supplies no message, so the status line from the real response headers is used.
    // Header names are looked up in lowercase.
    server.enqueue (LoopbackHttpServer::Response::text ("<html>bad gateway</html>", 502));

    OpenAIChatCompletionsClient client;
    client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> result;
    client.send ("key", "m", "p", result.callback(), {});

    ASSERT_TRUE (result.wait());
    EXPECT_EQ (result.value->statusCode, 502);
    EXPECT_EQ (result.value->errorMessage, "HTTP/1.1 502 Bad Gateway");
    EXPECT_EQ (result.value->responseHeaders["content-type"], "text/plain; charset=utf-8");
}

TEST (AiHttpExchangeTest, AnAnswerPastTheSizeLimitIsDroppedNotHeld)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    // The first answer is one character over maxAnswerBytes and the second fits. The two loop
    // passes consume them in that order.
    server.setScript ({ LoopbackHttpServer::Response::text (juce::String::repeatedString ("x", (int) maxAnswerBytes + 1)),
                        LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("fits")) });

    for (const auto* expected : { "", "fits" })
    {
        OpenAIChatCompletionsClient client;
        client.endpoint = server.getBaseUrl() + "/v1/chat/completions";
        Captured<ChatRequestResult> result;
        client.send ("key", "m", "p", result.callback(), {});

        ASSERT_TRUE (result.wait (30000));
        EXPECT_EQ (result.value->outputText, expected);
        // The oversized answer yields failure and no output. In both passes responseBody stays at
        // most 1000 characters, so the large text is not kept in the result.
        EXPECT_EQ (result.value->success, juce::String (expected).isNotEmpty());
        EXPECT_LE (result.value->responseBody.length(), 1000);
    }
}

TEST (AiHttpExchangeTest, DeeplyNestedAnswersFailWithoutExhaustingTheStack)
{
    // The framework's JSON reader recurses once per bracket.
    const auto nested = juce::String::repeatedString ("[", 4000000);
    // The same brackets wrapped as an error message check that the error path also survives the
    // parse and falls back to the status line.
    const auto wrappedNested = "{\"error\":{\"message\":" + nested + "}}";

    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    server.setScript ({ LoopbackHttpServer::Response::json (nested), LoopbackHttpServer::Response::json (wrappedNested, 500) });

    OpenAIChatCompletionsClient chat;
    chat.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> r1, r2;
    chat.send ("key", "m", "p", r1.callback(), {});
    ASSERT_TRUE (r1.wait (30000));
    chat.send ("key", "m", "p", r2.callback(), {});
    ASSERT_TRUE (r2.wait (30000));

    EXPECT_TRUE (r1.value->outputText.isEmpty());
    EXPECT_FALSE (r2.value->success);
    EXPECT_EQ (r2.value->errorMessage, "HTTP/1.1 500 Internal Server Error");
}

TEST (AiHttpExchangeTest, AnAnswerCutOffAfterItsHeadersSaysTheConnectionWasInterrupted)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    auto cut = LoopbackHttpServer::Response::json (FakeProviderServer::chatAnswer ("never complete"));
    // cutBody makes the server send headers with status 200 and then close the connection before
    // the body is complete.
    cut.cutBody = true;
    server.setScript ({ cut });

    const juce::String interrupted ("The connection was interrupted while the answer was arriving.");

    OpenAIChatCompletionsClient chat;
    chat.endpoint = server.getBaseUrl() + "/v1/chat/completions";
    Captured<ChatRequestResult> r1;
    chat.send ("key", "m", "p", r1.callback(), {});

    OpenAIResponsesClient responses;
    responses.endpoint = server.getBaseUrl() + "/v1/responses";
    Captured<OpenAIRequestResult> r2;
    responses.send ("key", "m", "p", r2.callback(), {}, {}, {}, {});

    ASSERT_TRUE (r1.wait (60000) && r2.wait (60000));

    EXPECT_FALSE (r1.value->success);
    // The 200 status is kept even though the exchange failed, which tells the caller the headers
    // did arrive.
    EXPECT_EQ (r1.value->statusCode, 200);
    EXPECT_EQ (r1.value->errorMessage, interrupted);
    EXPECT_TRUE (r1.value->outputText.isEmpty());
    EXPECT_FALSE (r2.value->success);
    EXPECT_EQ (r2.value->errorMessage, interrupted);
}
