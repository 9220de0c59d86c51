#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvel::test
{
//==============================================================================
/** A small HTTP/1.1 server on 127.0.0.1 for tests. It listens on a port the system picks,
    records every request and answers from a script of canned responses, one per request
    (the last one repeats once the script runs out), or from a handler function.
*/
class LoopbackHttpServer final
{
public:
    struct Request
    {
        juce::String method;
        juce::String target;           ///< path with query, exactly as sent
        juce::StringPairArray headers; ///< header names in lower case
        juce::String body;

        [[nodiscard]] juce::String header (const juce::String& lowerCaseName) const
        {
            return headers.getValue (lowerCaseName, {});
        }
    };

    struct Response
    {
        int status = 200;
        juce::StringPairArray headers;
        juce::String body;
        int delayMs = 0;             ///< wait before answering
        /** When set, the answer waits until this is signalled (or the server stops): the
            request stays in flight for as long as a test needs, however slow the machine. */
        std::shared_ptr<juce::WaitableEvent> heldUntil;
        bool dropConnection = false; ///< close the socket without answering
        bool cutBody = false;        ///< announce the whole body, send only its first half, close
        /** After the body, keep sending a few bytes at a time, well above any stall limit but
            never reaching the length announced, until the client hangs up or the server stops.
        */
        bool endless = false;

        static Response json (const juce::String& body, int status = 200);
        static Response text (const juce::String& body, int status = 200);
    };

    using Handler = std::function<Response (const Request&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    /** Binds and starts serving; false if no socket could be opened. */
    bool start();
    void stop();

    [[nodiscard]] int getPort() const { return port; }
    /** "http://127.0.0.1:<port>" with no trailing slash. */
    [[nodiscard]] juce::String getBaseUrl() const;

    void setScript (std::vector<Response> script);
    void enqueue (Response response);
    void setHandler (Handler handler);

    [[nodiscard]] std::vector<Request> getRequests() const;
    [[nodiscard]] size_t getRequestCount() const;

    /** Request number @p index (from 0) as it arrived. When fewer arrived, the running test
        fails saying so, and an empty request comes back instead of a crash. (Defined in
        LoopbackHttpServerChecks.cpp; tests only.)
    */
    [[nodiscard]] Request getRequest (size_t index) const;

    /** The latest request; as getRequest when none arrived. */
    [[nodiscard]] Request getLastRequest() const;
    /** Blocks until at least n requests arrived or the time runs out. */
    bool waitForRequests (size_t n, int timeoutMs) const;

    /** Connections the client closed while the server was still waiting to answer (delayMs)
        or still sending an endless body.
    */
    [[nodiscard]] size_t getHangUpCount() const;
    /** Blocks until at least n hang-ups were seen or the time runs out. */
    bool waitForHangUps (size_t n, int timeoutMs) const;

private:
    void serve();
    void handleConnection (int clientFd);
    Response nextResponse (const Request& request);
    /** Watches the client for up to timeoutMs; true (and counted) when it has hung up. */
    bool clientHungUp (int fd, int timeoutMs);

    int listenFd = -1;
    int port = 0;
    std::atomic<bool> running { false };
    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;

    mutable std::mutex lock;
    mutable std::condition_variable requestArrived;
    std::deque<Response> script;
    Response lastResponse;
    bool haveLastResponse = false;
    Handler handler;
    std::vector<Request> requests;
    size_t hangUps = 0;
    mutable std::condition_variable hungUp;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};

} // namespace nuvel::test
