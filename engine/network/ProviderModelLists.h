#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tovrin::network
{
//==============================================================================
/** The model list of one provider, fetched from its own endpoint with the user's key. */
using ModelListCallback = std::function<void (bool ok, const juce::StringArray& models, const juce::String& error)>;
using UrlBodyCallback = std::function<void (bool ok, const juce::String& body, const juce::String& error)>;

/** Asks a provider for its models. The callback runs once: on the message thread (on the
    worker without a message manager), or at once for a provider id not in the table.
*/
void fetchProviderModels (const juce::String& providerId,
                          const juce::String& apiKey,
                          ModelListCallback onComplete,
                          int timeoutMs);

/** Queues one GET on the model-list pool and returns at once. */
void getUrlAsync (const juce::String& address, const juce::String& headerLines, int timeoutMs, UrlBodyCallback onComplete);

/** The model ids in an answer body, in the answer's order; nothing is filtered. */
[[nodiscard]] juce::StringArray parseProviderModelList (const juce::String& providerId, const juce::String& responseBody);

} // namespace tovrin::network
