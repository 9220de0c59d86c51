#pragma once

#include "AiRequestOptions.h"
#include "OpenAIRequestResult.h"
#include "engine/providers/AiProviderRegistry.h"

#include <functional>

namespace tovrin::network
{
//==============================================================================
/** The road from the front end to the three HTTP clients: a memory of the request features a
    provider and model refused, a retry that drops one such feature at a time after a client
    error, the fallback from the Responses API to chat completions, and the recognition of an
    answer cut at the output token limit.
*/
using AiCompletionCallback = std::function<void (const OpenAIRequestResult&)>;
using AiStatusCallback = std::function<void (bool busy, const juce::String& text)>;

/** The features a provider and model may refuse (bits of the feature memory). */
enum AiRejectedFeature : int
{
    dropPromptCacheKey = 1,
    dropEffort = 2,
    foldSystemPrompt = 4
};

/** The error text of an answer cut at the output token limit. */
[[nodiscard]] juce::String getTruncatedAnswerErrorText();

/** Sends one request; onComplete is called exactly once: at once for an unknown provider,
    otherwise later on the message thread (on a worker when there is no message manager).
*/
void sendAiRequest (const juce::String& providerId,
                    const juce::String& apiKey,
                    const juce::String& model,
                    const juce::String& prompt,
                    const AiRequestOptions& options,
                    AiCompletionCallback onComplete,
                    AiStatusCallback onStatus);

/** One attempt, with the retry handler in place of onComplete. */
void sendWithFeatureRetry (const juce::String& providerId,
                           const juce::String& apiKey,
                           const juce::String& model,
                           const AiRequestOptions& options,
                           const juce::String& prompt,
                           const juce::String& capabilityKey,
                           int droppedFeatures,
                           AiCompletionCallback onComplete,
                           AiStatusCallback onStatus);

/** One exchange with the client of the provider's API kind, with the truncation check and,
    on the Responses path, the fallback to chat completions.
*/
void dispatchAiRequest (const juce::String& providerId,
                        const juce::String& apiKey,
                        const juce::String& model,
                        const juce::String& prompt,
                        const AiRequestOptions& options,
                        AiCompletionCallback onComplete,
                        AiStatusCallback onStatus);

//==============================================================================
/** Lower-cased provider id, "|", trimmed and lower-cased model. */
[[nodiscard]] juce::String makeCapabilityKey (const juce::String& providerId, const juce::String& model);

/** "low", "medium" or "high" (trimmed, lower-cased), else empty. */
[[nodiscard]] juce::String normaliseEffort (const juce::String& effort);

/** The features remembered as refused for a capability key (0 when none). */
[[nodiscard]] int getRememberedRejectedFeatures (const juce::String& capabilityKey);

/** Whether an answer body says it was cut at the output token limit. */
[[nodiscard]] bool isOutputTruncated (AiApiKind kind, const juce::String& responseBody);

} // namespace tovrin::network
