#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace tovrin::network
{
//==============================================================================
/** The short error text of a failed HTTP exchange: the provider's own error message when the
    body carries one, else the status line, else "HTTP " and the code.
*/
[[nodiscard]] juce::String describeHttpError (const juce::String& responseBody,
                                              const juce::StringPairArray& responseHeaders,
                                              int statusCode);

/** True for a JSON object (the framework also calls an array an object). */
[[nodiscard]] inline bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

/** The error text of an exchange that got no answer at all. */
[[nodiscard]] juce::String getNoConnectionErrorText();

/** The error text of an exchange whose answer began (status and headers arrived) but whose
    transfer then failed: the status line says nothing about what went wrong.
*/
[[nodiscard]] juce::String getInterruptedAnswerErrorText();

/** The error text of an exchange that produced no readable answer: interrupted when a status
    had arrived, else no connection.
*/
[[nodiscard]] juce::String describeFailedTransfer (int statusCode);

//==============================================================================
/** The four process-wide worker pools of AI traffic (4 threads each). */
enum class AiWorkerPool
{
    responses,
    chat,
    generateContent,
    modelList
};

/** The pool of one kind of exchange, created on first use. Before a pool is destroyed at
    process exit (or plug-in unload) every exchange still in flight is abandoned, so the
    destruction never waits for a provider's time-out.
*/
[[nodiscard]] juce::ThreadPool& getWorkerPool (AiWorkerPool pool);

/** The one-thread pool of model-catalogue downloads (so they never overlap), abandoned at
    process exit like the AI pools.
*/
[[nodiscard]] juce::ThreadPool& getCatalogueWorkerPool();

//==============================================================================
/** A pool job that runs one work function once; the pool deletes it when it has finished.
    Nothing the work function throws leaves the worker.
*/
class AiWorkJob : public juce::ThreadPoolJob
{
public:
    AiWorkJob (const juce::String& nameOfJob, std::function<void()> workToRun);
    ~AiWorkJob() override;

    JobStatus runJob() override;

private:
    std::function<void()> work;

    JUCE_DECLARE_NON_COPYABLE (AiWorkJob)
};

/** Queues a callable on the Responses pool; it runs later on a worker. */
template <typename Callable>
void runBackgroundJob (const juce::String& jobName, Callable&& callable)
{
    struct Job final : public AiWorkJob
    {
        Job (const juce::String& n, std::function<void()> w)
            : AiWorkJob (n, std::move (w))
        {
        }
    };

    getWorkerPool (AiWorkerPool::responses).addJob (new Job (jobName, std::function<void()> (std::forward<Callable> (callable))), true);
}

//==============================================================================
/** What came back from one HTTP exchange. */
struct HttpExchangeResponse
{
    bool streamOpened = false; ///< the framework gave a readable answer stream
    int statusCode = 0;        ///< 0 when nothing arrived
    juce::StringPairArray headers;
    juce::String body;
};

/** The largest answer body an exchange accepts. */
constexpr size_t maxAnswerBytes = 16 * 1024 * 1024;

/** Runs one blocking HTTP exchange on the calling (worker) thread. Nothing is sent when the
    request generation is no longer current; an exchange in flight ends early when
    abandonInFlightRequests cancels it. An answer larger than maxAnswerBytes (or with more
    than a megabyte of headers) is dropped unread and counts as no answer (status 0).
    @param generation     the request generation the job was queued in
    @param address        the request address, used exactly as given (no re-encoding)
    @param postBody       the body; a POST when isPost is true, else a GET
    @param headerLines    extra header lines, each ending in CR LF
    @param timeoutMs      the connection time-out
    @param carriesKey     a request carrying credentials follows no redirects, so they never
                          reach another host
*/
[[nodiscard]] HttpExchangeResponse performHttpExchange (juce::uint32 generation,
                                                        const juce::String& address,
                                                        bool isPost,
                                                        const juce::String& postBody,
                                                        const juce::String& headerLines,
                                                        int timeoutMs,
                                                        bool carriesKey);

//==============================================================================
/** Starts libcurl for the whole program, once; every user of libcurl calls it before its
    first transfer.
*/
void initialiseCurlOnce();

//==============================================================================
/** The generation of requests that are still wanted; abandonInFlightRequests moves it on.
    A job takes the current value when it is queued and delivers nothing once it has moved.
*/
[[nodiscard]] juce::uint32 getRequestGeneration();
[[nodiscard]] bool isRequestGenerationCurrent (juce::uint32 generation);

/** Cancels every exchange in flight and drops every result and notice of requests queued so
    far, including those already posted to the message thread. Runs by itself when the pools
    are destroyed; a program may also call it when it closes.
*/
void abandonInFlightRequests();

/** Hands a callback to the message thread when a message manager exists, else runs it at once
    on this thread. It is dropped when its request generation is no longer current, and
    nothing it throws leaves it.
*/
void deliverToCaller (juce::uint32 generation, std::function<void()> callback);

//==============================================================================
/** The callbacks of one exchange: the completion gets the client's result record, the status
    callback a busy flag and a text. Either may be empty.
*/
using StatusCallback = std::function<void (bool busy, const juce::String& text)>;

/** How one kind of AI exchange differs from the others when it has no answer stream. */
struct AiExchangeRules
{
    bool summariseFailureInBody = false;  ///< write an "ERROR: request failed" summary into the body
    bool keepHeadersWithoutStream = true; ///< keep the headers the framework reported
};

/** One AI exchange as a worker runs it: status notice, request, result record, status notice,
    delivery. readAnswer fills in the output text (and may judge the answer) whenever a stream
    was opened. Every failure, an exception included, ends in a result record.
*/
template <typename Result>
void runAiExchange (juce::uint32 generation,
                    const juce::String& address,
                    const juce::String& body,
                    const juce::String& headerLines,
                    int timeoutMs,
                    bool carriesKey,
                    AiExchangeRules rules,
                    const std::function<void (Result&)>& readAnswer,
                    const std::function<void (const Result&)>& onComplete,
                    const StatusCallback& onStatus)
{
    if (! isRequestGenerationCurrent (generation))
        return;

    if (onStatus)
        deliverToCaller (generation, [onStatus] { onStatus (true, "Web communication in progress"); });

    Result result;

    try
    {
        result.requestBody = body;
        result.requestHeaders = headerLines;

        auto response = performHttpExchange (generation, address, true, body, headerLines, timeoutMs, carriesKey);

        if (! isRequestGenerationCurrent (generation))
            return;

        result.statusCode = response.statusCode;

        if (response.streamOpened)
        {
            result.responseHeaders = response.headers;
            result.responseBody = response.body;
            result.success = response.statusCode >= 200 && response.statusCode <= 299;

            if (! result.success)
                result.errorMessage = describeHttpError (result.responseBody, result.responseHeaders, result.statusCode);

            if (readAnswer)
                readAnswer (result);
        }
        else
        {
            result.success = false;

            if (rules.keepHeadersWithoutStream)
                result.responseHeaders = response.headers;

            result.errorMessage = describeFailedTransfer (result.statusCode);

            if (rules.summariseFailureInBody)
                result.responseBody = "ERROR: request failed\nstatusCode=" + juce::String (result.statusCode) + "\nheaders=\n" + response.headers.getDescription();
        }
    }
    catch (const std::exception& e)
    {
        result.success = false;
        result.errorMessage = "Request failed (" + juce::String (e.what()) + ").";
    }
    catch (...)
    {
        result.success = false;
        result.errorMessage = "Request failed (internal error).";
    }

    if (onStatus)
    {
        const juce::String text = result.success ? "Web communication finished" : "Web communication failed";
        deliverToCaller (generation, [onStatus, text] { onStatus (false, text); });
    }

    if (onComplete)
        deliverToCaller (generation, [onComplete, r = std::move (result)] { onComplete (r); });
}

} // namespace tovrin::network
