#include "AiHttpExchange.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"
#include "engine/system/AsciiText.h"
#include "engine/system/ThreadPoolEnd.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace tovrin::network
{
namespace
{
    std::atomic<juce::uint32> requestGeneration { 1 };

    /** The exchanges currently waiting on the network, so that they can be cancelled. */
    struct InFlightExchanges
    {
        std::mutex lock;
        std::set<std::atomic<bool>*> cancelFlags;
    };

    InFlightExchanges& getInFlightExchanges()
    {
        static InFlightExchanges exchanges;
        return exchanges;
    }

    /** A pool that abandons what is still in flight before it waits for its threads. */
    struct WorkerPoolHolder
    {
        explicit WorkerPoolHolder (int numThreads = 4)
            : pool (numThreads)
        {
            // Constructed first, so destroyed after the pool is gone.
            (void) getInFlightExchanges();

            // The TLS library that curl starts registers its clean-up to run at exit. Started
            // here, before this holder is complete, that clean-up runs only after the pool's
            // threads have stopped; started by the first transfer, it would free what an
            // exchange still in flight at exit is using.
            initialiseCurlOnce();
        }

        ~WorkerPoolHolder()
        {
            abandonInFlightRequests();
            pool.removeAllJobs (true, 5000);
            ThreadPoolEnd::stopThreads (pool);
        }

        juce::ThreadPool pool;
    };

    bool registerExchange (juce::uint32 generation, std::atomic<bool>* cancelFlag)
    {
        auto& exchanges = getInFlightExchanges();
        const std::lock_guard<std::mutex> guard (exchanges.lock);

        if (requestGeneration.load() != generation)
            return false;

        exchanges.cancelFlags.insert (cancelFlag);
        return true;
    }

    void unregisterExchange (std::atomic<bool>* cancelFlag)
    {
        auto& exchanges = getInFlightExchanges();
        const std::lock_guard<std::mutex> guard (exchanges.lock);
        exchanges.cancelFlags.erase (cancelFlag);
    }


    struct TransferState
    {
        std::string body;
        juce::StringPairArray headers;
        size_t headerBytes = 0;
        bool tooLarge = false;
        std::atomic<bool>* cancelled = nullptr;
    };

    // A server answers whatever it likes; past these sizes the transfer is aborted rather
    // than held in memory (answers and model lists are a few hundred kilobytes at most).
    constexpr size_t maxHeaderBytes = 1024 * 1024;

    size_t writeBody (char* data, size_t size, size_t count, void* user)
    {
        auto& state = *static_cast<TransferState*> (user);
        const auto numBytes = size * count;

        if (state.body.size() + numBytes > maxAnswerBytes)
        {
            state.tooLarge = true;
            return 0; // tells curl to abort the transfer
        }

        state.body.append (data, numBytes);
        return numBytes;
    }

    size_t writeHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& state = *static_cast<TransferState*> (user);
        state.headerBytes += size * count;

        if (state.headerBytes > maxHeaderBytes)
        {
            state.tooLarge = true;
            return 0;
        }

        const auto line = Utf8Text::fromBytes (data, size * count).trim();

        if (AsciiText::startsWithIgnoreCase (line, "HTTP/"))
        {
            // A new answer (after a 100 Continue or a redirect) starts a new header set; its
            // status line is kept as a header name, as the framework does on other systems.
            state.headers.clear();
            state.headers.set (line, {});
        }
        else if (line.containsChar (':'))
        {
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            const auto previous = state.headers.getValue (name, {});
            state.headers.set (name, previous.isEmpty() ? value : previous + "," + value);
        }

        return size * count;
    }

    int reportProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<TransferState*> (user)->cancelled->load() ? 1 : 0;
    }
} // namespace

//==============================================================================
juce::String describeHttpError (const juce::String& responseBody, const juce::StringPairArray& responseHeaders, int statusCode)
{
    const auto parsed = BoundedJson::parse (responseBody);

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
        if (AsciiText::startsWithIgnoreCase (name, "HTTP/"))
            return name;

    return "HTTP " + juce::String (statusCode);
}

juce::String getNoConnectionErrorText()
{
    return "Request failed (no connection or timeout).";
}

juce::String getInterruptedAnswerErrorText()
{
    return "The connection was interrupted while the answer was arriving.";
}

juce::String describeFailedTransfer (int statusCode)
{
    return statusCode != 0 ? getInterruptedAnswerErrorText() : getNoConnectionErrorText();
}

//==============================================================================
void initialiseCurlOnce()
{
    // libcurl directly rather than the framework's stream: the stream's first step sleeps
    // 100 ms on Linux before anything is sent, which would dominate every request.
    static const auto ready = curl_global_init (CURL_GLOBAL_DEFAULT);
    juce::ignoreUnused (ready);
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

juce::ThreadPool& getCatalogueWorkerPool()
{
    static WorkerPoolHolder holder (1);
    return holder.pool;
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
    initialiseCurlOnce();
    HttpExchangeResponse response;

    std::atomic<bool> cancelled { false };
    TransferState state;
    state.cancelled = &cancelled;

    auto* curl = curl_easy_init();

    if (curl == nullptr)
        return response;

    curl_slist* headerList = nullptr;

    for (const auto& line : juce::StringArray::fromLines (headerLines))
        if (line.trim().isNotEmpty())
            headerList = curl_slist_append (headerList, line.trim().toRawUTF8());

    const std::string url = address.toStdString();
    const std::string body = postBody.toStdString();
    const long timeoutSeconds = (static_cast<long> (juce::jmax (1, timeoutMs)) + 999) / 1000;

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (juce::jmax (1, timeoutMs)));
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, carriesKey ? 0L : 1L);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &state);

    if (isPost)
    {
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.size()));
    }

    if (registerExchange (generation, &cancelled))
    {
        const auto outcome = curl_easy_perform (curl);
        unregisterExchange (&cancelled);

        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = state.tooLarge ? 0 : static_cast<int> (juce::jmax (0L, status));
        response.headers = state.headers;

        if (outcome == CURLE_OK && ! state.tooLarge)
        {
            response.streamOpened = true;
            // Bodies are outside input: invalid UTF-8 is repaired here, before any reader
            // (which would step past the end of the text) sees it.
            response.body = Utf8Text::fromBytes (state.body.data(), state.body.size());
        }
    }

    curl_easy_cleanup (curl);
    curl_slist_free_all (headerList);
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

    for (auto* flag : exchanges.cancelFlags)
        flag->store (true);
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
