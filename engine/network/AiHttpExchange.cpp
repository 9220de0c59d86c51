#include "AiHttpExchange.h"

#include <atomic>
#include <mutex>
#include <set>

namespace tovrin::network
{
namespace
{
    std::atomic<juce::uint32> requestGeneration { 1 };

    /** The exchanges currently waiting on the network, so that they can be cancelled. */
    struct InFlightExchanges
    {
        std::mutex lock;
        std::set<juce::WebInputStream*> streams;
    };

    InFlightExchanges& getInFlightExchanges()
    {
        static InFlightExchanges exchanges;
        return exchanges;
    }

    /** A pool that abandons what is still in flight before it waits for its threads. */
    struct WorkerPoolHolder
    {
        WorkerPoolHolder()
        {
            // Constructed first, so destroyed after the pool is gone.
            (void) getInFlightExchanges();
        }

        ~WorkerPoolHolder()
        {
            abandonInFlightRequests();
        }

        juce::ThreadPool pool { 4 };
    };

    bool registerStream (juce::uint32 generation, juce::WebInputStream* stream)
    {
        auto& exchanges = getInFlightExchanges();
        const std::lock_guard<std::mutex> guard (exchanges.lock);

        if (requestGeneration.load() != generation)
            return false;

        exchanges.streams.insert (stream);
        return true;
    }

    void unregisterStream (juce::WebInputStream* stream)
    {
        auto& exchanges = getInFlightExchanges();
        const std::lock_guard<std::mutex> guard (exchanges.lock);
        exchanges.streams.erase (stream);
    }
} // namespace

//==============================================================================
juce::String describeHttpError (const juce::String& responseBody, const juce::StringPairArray& responseHeaders, int statusCode)
{
    const auto parsed = juce::JSON::parse (responseBody);

    if (auto* object = parsed.getDynamicObject())
    {
        const auto error = object->getProperty ("error");

        if (error.getDynamicObject() != nullptr)
        {
            const auto message = error.getProperty ("message", {}).toString().trim();

            if (message.isNotEmpty())
                return message;
        }

        const auto message = object->getProperty ("message").toString().trim();

        if (message.isNotEmpty())
            return message;
    }

    for (const auto& name : responseHeaders.getAllKeys())
        if (name.startsWithIgnoreCase ("HTTP/"))
            return name;

    return "HTTP " + juce::String (statusCode);
}

juce::String getNoConnectionErrorText()
{
    return "Request failed (no connection or timeout).";
}

//==============================================================================
juce::ThreadPool& getWorkerPool (AiWorkerPool pool)
{
    switch (pool)
    {
        case AiWorkerPool::chat:
        {
            static WorkerPoolHolder holder;
            return holder.pool;
        }
        case AiWorkerPool::generateContent:
        {
            static WorkerPoolHolder holder;
            return holder.pool;
        }
        case AiWorkerPool::modelList:
        {
            static WorkerPoolHolder holder;
            return holder.pool;
        }
        case AiWorkerPool::responses:
        default:
        {
            static WorkerPoolHolder holder;
            return holder.pool;
        }
    }
}

//==============================================================================
AiWorkJob::AiWorkJob (const juce::String& nameOfJob, std::function<void()> workToRun)
    : juce::ThreadPoolJob (nameOfJob)
    , work (std::move (workToRun))
{
}

AiWorkJob::~AiWorkJob() = default;

juce::ThreadPoolJob::JobStatus AiWorkJob::runJob()
{
    try
    {
        if (work)
            work();
    }
    catch (...)
    {
        // The work functions report their own failures; this only keeps an unexpected
        // exception from ending the worker thread (and with it the process).
        jassertfalse;
    }

    return jobHasFinished;
}

//==============================================================================
HttpExchangeResponse performHttpExchange (juce::uint32 generation,
                                          const juce::String& address,
                                          bool isPost,
                                          const juce::String& postBody,
                                          const juce::String& headerLines,
                                          int timeoutMs,
                                          bool carriesKey)
{
    HttpExchangeResponse response;

    auto url = juce::URL::createWithoutParsing (address);

    if (isPost)
        url = url.withPOSTData (postBody);

    juce::WebInputStream stream (url, isPost);

    if (headerLines.isNotEmpty())
        stream.withExtraHeaders (headerLines);

    stream.withConnectionTimeout (timeoutMs);
    stream.withNumRedirectsToFollow (carriesKey ? 0 : 5);

    if (! registerStream (generation, &stream))
        return response;

    const auto connected = stream.connect (nullptr);
    response.statusCode = juce::jmax (0, stream.getStatusCode());
    response.headers = stream.getResponseHeaders();

    if (connected && ! stream.isError())
    {
        response.streamOpened = true;
        response.body = stream.readEntireStreamAsString();
    }

    unregisterStream (&stream);
    return response;
}

//==============================================================================
juce::uint32 getRequestGeneration()
{
    return requestGeneration.load();
}

bool isRequestGenerationCurrent (juce::uint32 generation)
{
    return requestGeneration.load() == generation;
}

void abandonInFlightRequests()
{
    auto& exchanges = getInFlightExchanges();
    const std::lock_guard<std::mutex> guard (exchanges.lock);

    ++requestGeneration;

    for (auto* stream : exchanges.streams)
        stream->cancel();
}

void deliverToCaller (juce::uint32 generation, std::function<void()> callback)
{
    if (! callback || ! isRequestGenerationCurrent (generation))
        return;

    auto guarded = [generation, callback = std::move (callback)] {
        if (! isRequestGenerationCurrent (generation))
            return;

        try
        {
            callback();
        }
        catch (...)
        {
            jassertfalse; // a caller's callback must not throw into the message loop or a worker
        }
    };

    try
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            juce::MessageManager::callAsync (std::move (guarded));
            return;
        }
    }
    catch (...)
    {
        return; // could not post: the result is lost, but nothing escapes the worker
    }

    guarded();
}

} // namespace tovrin::network
