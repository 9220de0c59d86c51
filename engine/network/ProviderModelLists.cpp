/*
 * Fetches a provider's model list. fetchProviderModels looks the provider up in the registry, puts
 * the key in a header or in the query, and queues a GET through getUrlAsync on the model-list
 * worker pool. The worker turns the HTTP outcome, or any exception, into an ok flag, a body and an
 * error, and passes them on through deliverToCaller. On success, parseProviderModelList reads the
 * model ids out of the body.
 */
#include "ProviderModelLists.h"
#include "engine/system/BoundedJson.h"

#include "AiHttpExchange.h"
#include "GeminiClient.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/system/AsciiText.h"

namespace tovrin::network
{
void getUrlAsync (const juce::String& address, const juce::String& headerLines, int timeoutMs, UrlBodyCallback onComplete)
{
    // The job only gives the work a name for the pool; the work itself is the lambda.
    struct GetJob final : public AiWorkJob
    {
        explicit GetJob (std::function<void()> w)
            : AiWorkJob ("AI provider models request", std::move (w))
        {
        }
    };

    const auto generation = getRequestGeneration();

    auto work = [generation, address, headerLines, timeoutMs, onComplete = std::move (onComplete)] {
        // Work queued before the request generation moved on ends here without calling onComplete.
        if (! isRequestGenerationCurrent (generation))
            return;

        bool ok = false;
        juce::String body, error;

        try
        {
            // Every model-list request carries a key, in a header or in the address.
            const auto response = performHttpExchange (generation, address, false, {}, headerLines, timeoutMs, true);

            if (response.streamOpened)
            {
                body = response.body;
                // Only a 2xx status counts as success. Any other status is described from the body
                // and headers, and a transfer whose stream never opened is described from its
                // status code alone.
                ok = response.statusCode >= 200 && response.statusCode <= 299;

                if (! ok)
                    error = describeHttpError (body, response.headers, response.statusCode);
            }
            else
            {
                error = describeFailedTransfer (response.statusCode);
            }
        }
        catch (const std::exception& e)
        {
            // An exception becomes a failure with an empty body, so the callback still runs.
            ok = false;
            body = {};
            error = "Request failed (" + juce::String (e.what()) + ").";
        }
        catch (...)
        {
            ok = false;
            body = {};
            error = "Request failed (internal error).";
        }

        if (onComplete)
            deliverToCaller (generation, [onComplete, ok, body, error] { onComplete (ok, body, error); });
    };

    // With true, the pool deletes the job once it has run.
    getWorkerPool (AiWorkerPool::modelList).addJob (new GetJob (std::move (work)), true);
}

void fetchProviderModels (const juce::String& providerId, const juce::String& apiKey, ModelListCallback onComplete, int timeoutMs)
{
    const auto* provider = AiProviderRegistry::findProvider (providerId);

    if (provider == nullptr)
    {
        // An unknown id is answered at once on the calling thread, and no request is made.
        if (onComplete)
            onComplete (false, {}, "Unknown provider: " + providerId);

        return;
    }

    auto address = provider->getModelsUrl();
    juce::String headers;

    // A provider with apiKeyInQuery gets the key percent-encoded into the query. Any other
    // provider gets one header line, for example "Authorization: Bearer " followed by the key and
    // CR LF.
    if (provider->apiKeyInQuery)
        address << "?key=" << GeminiClient::encodeQueryValue (apiKey);
    else
        headers << provider->authHeaderName << ": " << provider->authValuePrefix << apiKey << "\r\n";

    if (provider->extraHeaderName.isNotEmpty())
        headers << provider->extraHeaderName << ": " << provider->extraHeaderValue << "\r\n";

    getUrlAsync (address, headers, timeoutMs, [providerId, onComplete = std::move (onComplete)] (bool ok, const juce::String& body, const juce::String& error) {
        if (! onComplete)
            return;

        if (ok)
            onComplete (true, parseProviderModelList (providerId, body), {});
        else
            onComplete (false, {}, error); });
}

juce::StringArray parseProviderModelList (const juce::String& providerId, const juce::String& responseBody)
{
    juce::StringArray models;
    const auto parsed = BoundedJson::parse (responseBody);

    if (! isJsonObject (parsed))
        return models;

    const auto* provider = AiProviderRegistry::findProvider (providerId);

    if (provider != nullptr && provider->apiKind == AiApiKind::gemini)
    {
        if (const auto* list = parsed.getProperty ("models", {}).getArray())
        {
            for (const auto& element : *list)
            {
                // Gemini names arrive as "models/<id>", and the seven-character prefix is cut:
                // "models/gemini-flash-lite-latest" becomes "gemini-flash-lite-latest". Non-object
                // entries and empty names are skipped.
                auto name = isJsonObject (element) ? element.getProperty ("name", {}).toString() : juce::String();

                if (AsciiText::startsWithIgnoreCase (name, "models/"))
                    name = name.substring (7);

                if (name.isNotEmpty())
                    models.add (name);
            }
        }

        return models;
    }

    // Every other provider, including an id not in the table, is read from the "data" list, taking
    // one "id" per entry.
    if (const auto* list = parsed.getProperty ("data", {}).getArray())
    {
        for (const auto& element : *list)
        {
            const auto id = element.getProperty ("id", {}).toString();

            if (id.isNotEmpty())
                models.add (id);
        }
    }

    return models;
}

} // namespace tovrin::network
