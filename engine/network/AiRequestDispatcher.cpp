/*
 * Routes one AI request to the client for the provider's API kind, and retries it without optional
 * features the provider rejects. sendAiRequest normalises the effort and applies the drops
 * remembered for this provider and model. It then calls sendWithFeatureRetry, which wraps
 * dispatchAiRequest so that every attempt's result reaches handleAttemptResult. dispatchAiRequest
 * looks up the provider, builds a chat, Gemini or Responses client, and wraps the caller's
 * completion in a check that turns an answer cut off at the token limit into a failure. An OpenAI
 * Responses exchange that fails as if the endpoint lacked that API is sent again as a chat
 * completion. The rejected-feature memory is shared by all requests in the process, behind a
 * mutex.
 */
#include "AiRequestDispatcher.h"
#include "engine/system/BoundedJson.h"

#include "GeminiClient.h"
#include "OpenAIChatCompletionsClient.h"
#include "OpenAIResponsesClient.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AsciiText.h"

#include <map>
#include <memory>
#include <mutex>

namespace tovrin::network
{
namespace
{
    //==============================================================================
    /** What each provider and model refused before; only grows, never written to disk. */
    struct RejectedFeatureMemory
    {
        std::mutex lock;
        // Maps a capability key to a bit set of features that were dropped in an attempt that then
        // succeeded. Bits are only ever OR-ed in.
        std::map<juce::String, int> entries;
    };

    RejectedFeatureMemory& getMemory()
    {
        // A function-local static: it is created on first use, and the language makes that
        // construction thread-safe.
        static RejectedFeatureMemory memory;
        return memory;
    }

    // Returns 0, meaning no drops, for a key that has never been recorded.
    int lookUpRejected (const juce::String& key)
    {
        try
        {
            auto& memory = getMemory();
            const std::lock_guard<std::mutex> guard (memory.lock);
            const auto found = memory.entries.find (key);
            return found != memory.entries.end() ? found->second : 0;
        }
        catch (...)
        {
            return 0; // a memory that cannot be read costs at most a retry
        }
    }

    void rememberRejected (const juce::String& key, int features)
    {
        try
        {
            auto& memory = getMemory();
            const std::lock_guard<std::mutex> guard (memory.lock);
            // operator[] inserts 0 for a new key, so the first OR stores exactly features.
            memory.entries[key] |= features;
        }
        catch (...)
        {
        }
    }

    // features is a bit set, and each set bit removes one option. Folding moves the system prompt
    // into the prompt: system "Be brief" with prompt "Hi" becomes the prompt "Be brief\n\nHi" with
    // no system prompt.
    void applyFeatureDrops (int features, AiRequestOptions& options, juce::String& prompt)
    {
        if ((features & dropPromptCacheKey) != 0)
            options.promptCacheKey = {};

        if ((features & dropEffort) != 0)
            options.effort = {};

        // A fold bit has no effect when there is no system prompt.
        if ((features & foldSystemPrompt) != 0 && options.systemPrompt.isNotEmpty())
        {
            prompt = options.systemPrompt + "\n\n" + prompt;
            options.systemPrompt = {};
        }
    }

    // The order is fixed: prompt cache key first, then effort, then system prompt. Each drop
    // empties its field, so one request is retried at most three times before 0 ends the chain.
    int nextFeatureToDrop (const AiRequestOptions& options)
    {
        if (options.promptCacheKey.isNotEmpty())
            return dropPromptCacheKey;

        if (options.effort.isNotEmpty())
            return dropEffort;

        if (options.systemPrompt.isNotEmpty())
            return foldSystemPrompt;

        return 0;
    }

    // Only client errors that an unsupported parameter could cause qualify. 400 or 422 leads to a
    // retry; 401, 403, 408 and 429 do not, and no 5xx status does either.
    bool isRetryableStatus (int status)
    {
        return status >= 400 && status <= 499 && status != 401 && status != 403 && status != 408 && status != 429;
    }

    //==============================================================================
    /** Everything one attempt needs to decide on a retry. */
    struct AttemptRecord
    {
        // Features dropped by retries of this request. Drops applied from memory before the first
        // attempt are not included.
        int droppedFeatures = 0;
        juce::String capabilityKey;
        AiCompletionCallback onComplete;
        AiRequestOptions options;
        juce::String prompt;
        juce::String providerId;
        juce::String apiKey;
        juce::String model;
        AiStatusCallback onStatus;
    };

    // Runs as the completion of each attempt, so any retry starts from the thread on which the
    // client delivered that result.
    void handleAttemptResult (const AttemptRecord& attempt, const OpenAIRequestResult& result)
    {
        if (result.success)
        {
            // Only a success after drops is recorded, so later requests to this provider and model
            // start without those features. Drops that still ended in failure are not recorded.
            if (attempt.droppedFeatures != 0)
                rememberRejected (attempt.capabilityKey, attempt.droppedFeatures);

            if (attempt.onComplete)
                attempt.onComplete (result);

            return;
        }

        const auto feature = nextFeatureToDrop (attempt.options);

        // Example: a 400 while a prompt cache key is set clears the key and sends the request
        // again, with dropPromptCacheKey added to droppedFeatures.
        if (isRetryableStatus (result.statusCode) && feature != 0)
        {
            auto options = attempt.options;
            auto prompt = attempt.prompt;
            applyFeatureDrops (feature, options, prompt);
            // The caller's completion travels with each retry, so only the final attempt reports
            // to the caller.
            sendWithFeatureRetry (attempt.providerId, attempt.apiKey, attempt.model, options, prompt, attempt.capabilityKey, attempt.droppedFeatures | feature, attempt.onComplete, attempt.onStatus);
            return;
        }

        // Either the failure is not retryable or nothing is left to drop, so the caller gets the
        // failure unchanged.
        if (attempt.onComplete)
            attempt.onComplete (result);
    }

    //==============================================================================
    template <typename ClientResult>
    OpenAIRequestResult toRequestResult (const ClientResult& r, bool usedChatFallback)
    {
        // Copies the fields that chat, Gemini and Responses results share into the common record.
        // usedChatFallback marks an answer that came from the chat fallback.
        OpenAIRequestResult result;
        result.success = r.success;
        result.statusCode = r.statusCode;
        result.requestBody = r.requestBody;
        result.requestHeaders = r.requestHeaders;
        result.responseBody = r.responseBody;
        result.errorMessage = r.errorMessage;
        result.outputText = r.outputText;
        result.responseHeaders = r.responseHeaders;
        result.usedChatFallback = usedChatFallback;
        return result;
    }

    AiCompletionCallback wrapInTruncationCheck (AiApiKind kind, AiCompletionCallback wrapped)
    {
        return [kind, wrapped = std::move (wrapped)] (const OpenAIRequestResult& result) {
            if (! wrapped)
                return;

            // Only a successful answer is inspected; a failure passes through as it is.
            if (! result.success || ! isOutputTruncated (kind, result.responseBody))
            {
                wrapped (result);
                return;
            }

            // Status, headers and body are kept for diagnostics. Only the success flag, the output
            // text and the error message change.
            auto cut = result;
            cut.success = false;
            cut.outputText = {};
            cut.errorMessage = getTruncatedAnswerErrorText();
            wrapped (cut);
        };
    }

    /** "/responses" at the end becomes "/chat/completions"; empty when there is none. */
    juce::String makeFallbackAddress (const juce::String& address)
    {
        if (! AsciiText::endsWithIgnoreCase (address, "/responses"))
            return {};

        return address.dropLastCharacters (10) + "/chat/completions";
    }

    bool qualifiesForChatFallback (const OpenAIRequestResult& result)
    {
        // A 404 is enough on its own. A 400 or 501 also needs one of the phrases below in the
        // lower-cased error text or body. No other status qualifies.
        if (result.statusCode == 404)
            return true;

        if (result.statusCode != 400 && result.statusCode != 501)
            return false;

        const auto text = AsciiText::toLowerCase (result.errorMessage + " " + result.responseBody);

        for (const auto* phrase : { "responses api", "unknown request url", "unrecognized request url", "not supported", "does not exist" })
            if (text.contains (phrase))
                return true;

        return false;
    }

    /** What the fallback of one Responses exchange needs. */
    struct ResponsesRecord
    {
        // Holding the client keeps the Responses client alive until its callback has run.
        std::shared_ptr<OpenAIResponsesClient> client;
        AiApiKind kind;
        juce::String apiKey;
        juce::String model;
        juce::String prompt;
        juce::String endpoint;
        juce::String dialectAddress;
        int timeoutMs = 0;
        juce::String effort;
        int maxTokens = 0;
        juce::String systemPrompt;
        juce::String promptCacheKey;
        AiCompletionCallback onComplete;
        AiStatusCallback onStatus;
    };

    void fallBackToChatCompletions (const ResponsesRecord& record, const OpenAIRequestResult& result)
    {
        const auto fallbackAddress = makeFallbackAddress (record.endpoint);

        // A fallback needs all of these: a failure, the OpenAI Responses kind, a qualifying error
        // and a "/responses" address. In every other case the result goes to the caller unchanged.
        if (result.success || record.kind != AiApiKind::openAIResponses || ! qualifiesForChatFallback (result) || fallbackAddress.isEmpty())
        {
            if (record.onComplete)
                record.onComplete (result);

            return;
        }

        auto chat = std::make_shared<OpenAIChatCompletionsClient>();
        chat->endpoint = fallbackAddress;
        // The dialect address is rewritten the same way; it becomes empty if it does not end in
        // "/responses".
        chat->dialectAddress = makeFallbackAddress (record.dialectAddress);
        // record.timeoutMs holds the raw option value, so the 1000 ms floor is applied again here.
        chat->timeoutMs = juce::jmax (record.timeoutMs, 1000);
        chat->effort = record.effort;
        chat->maxTokens = record.maxTokens;
        chat->systemPrompt = record.systemPrompt;
        chat->promptCacheKey = record.promptCacheKey;

        chat->send (
            record.apiKey, record.model, record.prompt, [chat, wrapped = record.onComplete, responsesError = result.errorMessage] (const ChatRequestResult& chatResult) {
                        auto converted = toRequestResult (chatResult, true);

                        // If the fallback also fails, the caller gets the original Responses error
                        // message, while the status and body come from the chat attempt.
                        if (! converted.success && responsesError.isNotEmpty())
                            converted.errorMessage = responsesError;

                        if (wrapped)
                            wrapped (converted); },
            record.onStatus);
    }

    /** The built-in address of the provider's kind, whose host decides dialect details even
        when the provider's address is pointed elsewhere (for tests or a local relay).
    */
    juce::String getDialectAddress (const AiProviderDescriptor& provider)
    {
        // Built once, on the first call. A provider id that is not in the built-in list uses its
        // own endpoint.
        static const auto builtIn = AiProviderRegistry::createDefaultProviders();

        for (const auto& row : builtIn)
            if (row.id == provider.id)
                return row.getEndpointUrl();

        return provider.getEndpointUrl();
    }
} // namespace

//==============================================================================
juce::String getTruncatedAnswerErrorText()
{
    return "The AI's response is incomplete (it hit the output token limit). Increase \"Max tokens\" in Settings > AI Provider (or lower the effort).";
}

juce::String makeCapabilityKey (const juce::String& providerId, const juce::String& model)
{
    // "MyProv" and " Model-A " give "myprov|model-a", so case and surrounding spaces do not split
    // the memory into separate entries.
    return AsciiText::toLowerCase (providerId) + "|" + AsciiText::toLowerCase (model.trim());
}

juce::String normaliseEffort (const juce::String& effort)
{
    return AiProviderSettings::normaliseEffort (effort);
}

int getRememberedRejectedFeatures (const juce::String& capabilityKey)
{
    return lookUpRejected (capabilityKey);
}

bool isOutputTruncated (AiApiKind kind, const juce::String& responseBody)
{
    const auto parsed = BoundedJson::parse (responseBody);

    if (! isJsonObject (parsed))
        return false;

    // A stop_reason of "max_tokens" counts for every API kind.
    if (parsed.getProperty ("stop_reason", {}).toString() == "max_tokens")
        return true;

    // An "incomplete" status decides the result on its own: it is true only when the reason is
    // max_output_tokens, and the kind-specific checks below are not reached.
    if (parsed.getProperty ("status", {}).toString() == "incomplete")
        return parsed.getProperty ("incomplete_details", {}).getProperty ("reason", {}).toString() == "max_output_tokens";

    if (kind == AiApiKind::chatCompletions)
    {
        const auto choices = parsed.getProperty ("choices", {});
        // Only the first choice is checked; an empty or missing list counts as not truncated.
        return choices.isArray() && choices.size() > 0 && choices[0].getProperty ("finish_reason", {}).toString() == "length";
    }

    if (kind == AiApiKind::gemini)
    {
        const auto candidates = parsed.getProperty ("candidates", {});
        return candidates.isArray() && candidates.size() > 0 && candidates[0].getProperty ("finishReason", {}).toString() == "MAX_TOKENS";
    }

    return false;
}

//==============================================================================
void sendAiRequest (const juce::String& providerId,
                    const juce::String& apiKey,
                    const juce::String& model,
                    const juce::String& prompt,
                    const AiRequestOptions& options,
                    AiCompletionCallback onComplete,
                    AiStatusCallback onStatus)
{
    const auto key = makeCapabilityKey (providerId, model);

    auto adjusted = options;
    // The effort is normalised once, so every retry sends the same value.
    adjusted.effort = normaliseEffort (options.effort);
    auto adjustedPrompt = prompt;
    // Remembered drops are applied before the first attempt, and droppedFeatures starts at 0, so
    // these drops are not recorded a second time.
    applyFeatureDrops (lookUpRejected (key), adjusted, adjustedPrompt);

    sendWithFeatureRetry (providerId, apiKey, model, adjusted, adjustedPrompt, key, 0, std::move (onComplete), std::move (onStatus));
}

void sendWithFeatureRetry (const juce::String& providerId,
                           const juce::String& apiKey,
                           const juce::String& model,
                           const AiRequestOptions& options,
                           const juce::String& prompt,
                           const juce::String& capabilityKey,
                           int droppedFeatures,
                           AiCompletionCallback onComplete,
                           AiStatusCallback onStatus)
{
    // Shared so that the record outlives this call inside the completion lambda held by the
    // client.
    auto attempt = std::make_shared<AttemptRecord>();
    attempt->droppedFeatures = droppedFeatures;
    attempt->capabilityKey = capabilityKey;
    attempt->onComplete = std::move (onComplete);
    attempt->options = options;
    attempt->prompt = prompt;
    attempt->providerId = providerId;
    attempt->apiKey = apiKey;
    attempt->model = model;
    attempt->onStatus = onStatus;

    dispatchAiRequest (
        providerId, apiKey, model, prompt, options, [attempt] (const OpenAIRequestResult& result) { handleAttemptResult (*attempt, result); },
        std::move (onStatus));
}

void dispatchAiRequest (const juce::String& providerId,
                        const juce::String& apiKey,
                        const juce::String& model,
                        const juce::String& prompt,
                        const AiRequestOptions& options,
                        AiCompletionCallback onComplete,
                        AiStatusCallback onStatus)
{
    const auto* provider = AiProviderRegistry::findProvider (providerId);

    // For an unknown provider, the completion runs at once on this thread with a failed record
    // (success false, status 0), without the truncation check.
    if (provider == nullptr)
    {
        OpenAIRequestResult result;
        result.errorMessage = "Unknown AI provider: " + providerId;

        if (onComplete)
            onComplete (result);

        return;
    }

    const auto kind = provider->apiKind;
    // Built once and also given to the Responses fallback, so an answer from the fallback passes
    // through the same truncation check.
    auto wrapped = wrapInTruncationCheck (kind, std::move (onComplete));
    const auto endpoint = provider->getEndpointUrl();
    const auto dialectAddress = getDialectAddress (*provider);
    auto modelToSend = model.trim();

    // An empty or blank model falls back to the provider's default model.
    if (modelToSend.isEmpty())
        modelToSend = provider->defaultModel;

    // The time-out has a floor of 1000 ms, so 0 or a negative option becomes 1000.
    const auto timeout = juce::jmax (options.timeoutMs, 1000);

    switch (kind)
    {
        case AiApiKind::chatCompletions:
        {
            // Each client is captured by its own completion lambda so that it lives until the
            // answer arrives.
            auto client = std::make_shared<OpenAIChatCompletionsClient>();
            client->endpoint = endpoint;
            client->dialectAddress = dialectAddress;
            client->timeoutMs = timeout;
            client->effort = options.effort;
            client->maxTokens = options.maxTokens;
            client->systemPrompt = options.systemPrompt;
            client->promptCacheKey = options.promptCacheKey;
            client->send (
                apiKey, modelToSend, prompt, [client, wrapped] (const ChatRequestResult& r) {
                              if (wrapped)
                                  wrapped (toRequestResult (r, false)); },
                std::move (onStatus));
            return;
        }

        case AiApiKind::gemini:
        {
            auto client = std::make_shared<GeminiClient>();
            client->baseUrl = endpoint;
            client->timeoutMs = timeout;
            client->effort = options.effort;
            client->maxTokens = options.maxTokens;
            // Gemini takes the system prompt as its system instruction and is given no prompt
            // cache key.
            client->systemInstruction = options.systemPrompt;
            client->send (
                apiKey, modelToSend, prompt, [client, wrapped] (const GeminiRequestResult& r) {
                              if (wrapped)
                                  wrapped (toRequestResult (r, false)); },
                std::move (onStatus));
            return;
        }

        case AiApiKind::openAIResponses:
        case AiApiKind::anthropicMessages:
        // Anthropic messages and any other kind not listed go through the Responses client; the
        // chat fallback is used only for the OpenAI Responses kind.
        default:
        {
            auto client = std::make_shared<OpenAIResponsesClient>();
            client->endpoint = endpoint;
            client->dialectAddress = dialectAddress;
            client->timeoutMs = timeout;
            client->effort = options.effort;
            client->maxTokens = options.maxTokens;
            client->promptCacheKey = options.promptCacheKey;

            // A schema is sent only for the OpenAI Responses kind, and only when both its name and
            // its value are set; otherwise an empty name and a void var are passed.
            const auto withSchema = kind == AiApiKind::openAIResponses && options.schemaName.isNotEmpty() && ! options.schema.isVoid();

            ResponsesRecord record;
            record.client = client;
            record.kind = kind;
            record.apiKey = apiKey;
            record.model = modelToSend;
            record.prompt = prompt;
            record.endpoint = endpoint;
            record.dialectAddress = dialectAddress;
            // The raw option is stored, and fallBackToChatCompletions applies the 1000 ms floor
            // itself.
            record.timeoutMs = options.timeoutMs;
            record.effort = options.effort;
            record.maxTokens = options.maxTokens;
            record.systemPrompt = options.systemPrompt;
            record.promptCacheKey = options.promptCacheKey;
            record.onComplete = wrapped;
            record.onStatus = onStatus;

            // Every failure goes through fallBackToChatCompletions, which either retries as a chat
            // completion or passes the result to the wrapped completion. The system prompt is
            // passed as the last argument.
            client->send (
                apiKey, modelToSend, prompt, [record] (const OpenAIRequestResult& r) { fallBackToChatCompletions (record, r); },
                std::move (onStatus),
                withSchema ? options.schemaName : juce::String(),
                withSchema ? options.schema : juce::var(),
                options.systemPrompt);
            return;
        }
    }
}

} // namespace tovrin::network
