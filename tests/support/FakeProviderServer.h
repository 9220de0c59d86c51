#pragma once

#include "LoopbackHttpServer.h"

namespace nuvel::test
{
//==============================================================================
/** A stand-in for every AI provider on 127.0.0.1. It answers each request in the dialect its
    address asks for (".../responses", ".../messages", ".../models/<m>:generateContent",
    ".../chat/completions", and every GET as a model list), or from a script of canned answers
    that take precedence, and records every request.
*/
class FakeProviderServer final
{
public:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;

    FakeProviderServer();

    bool start() { return server.start(); }
    void stop() { server.stop(); }

    /** "http://127.0.0.1:<port>". */
    [[nodiscard]] juce::String getBaseUrl() const { return server.getBaseUrl(); }

    /** The text every dialect answer carries when no script entry is waiting. */
    void setAnswerText (const juce::String& text);

    /** The model ids the list endpoints report. */
    void setModels (const juce::StringArray& ids);

    /** Answers the next request with this response instead of the dialect answer. */
    void enqueue (Response response);
    void enqueueJson (int status, const juce::String& body);

    [[nodiscard]] std::vector<Request> getRequests() const { return server.getRequests(); }
    [[nodiscard]] size_t getRequestCount() const { return server.getRequestCount(); }
    /** See LoopbackHttpServer::getRequest: a missing request fails the test, never crashes it. */
    [[nodiscard]] Request getRequest (size_t index) const { return server.getRequest (index); }
    [[nodiscard]] Request getLastRequest() const { return server.getLastRequest(); }
    bool waitForRequests (size_t n, int timeoutMs) const { return server.waitForRequests (n, timeoutMs); }

    //==============================================================================
    /** Answer bodies in each dialect's own shape. */
    static juce::String responsesAnswer (const juce::String& text);
    static juce::String messagesAnswer (const juce::String& text);
    static juce::String chatAnswer (const juce::String& text);
    static juce::String geminiAnswer (const juce::String& text);
    static juce::String errorBody (const juce::String& message);

    /** The dialect a request was sent in: "responses", "messages", "gemini", "chat", "models". */
    static juce::String dialectOf (const Request& request);

private:
    Response answer (const Request& request);

    LoopbackHttpServer server;
    mutable std::mutex lock;
    std::deque<Response> script;
    juce::String answerText { "{\"ok\":true}" };
    juce::StringArray models { "model-a", "model-b" };
};

} // namespace nuvel::test
