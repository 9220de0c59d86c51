#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::network
{
//==============================================================================
/** The options of one AI request; a plain value copied at every step. */
struct AiRequestOptions
{
    juce::String schemaName;     ///< name of the answer schema; only the Responses dialect sends it
    juce::var schema;            ///< the answer's JSON schema object
    juce::String systemPrompt;   ///< sent apart from the user prompt
    int timeoutMs = 300000;      ///< connection time-out; the clients use at least 1000
    juce::String effort;         ///< "low", "medium", "high" or empty (not sent)
    int maxTokens = 0;           ///< output token limit; 0 or less = not sent
    juce::String promptCacheKey; ///< empty = not sent
};

} // namespace tovrin::network
