#pragma once

#include "AiHttpExchange.h"
#include "OpenAIRequestResult.h"

namespace tovrin::network
{
//==============================================================================
/** Sends one prompt to an OpenAI-compatible chat-completions endpoint. One client per
    attempt, held by std::shared_ptr; the exchange runs as a ChatJob on the chat pool.
*/
class OpenAIChatCompletionsClient final
{
public:
    using CompletionCallback = std::function<void (const ChatRequestResult&)>;

    juce::String endpoint { "https://api.openai.com/v1/chat/completions" };
    int timeoutMs = 300000;
    juce::String effort;
    int maxTokens = 0;
    juce::String systemPrompt;
    juce::String promptCacheKey;

    /** The address whose host decides the host-dependent members ("prompt_cache_key",
        "reasoning"); empty means endpoint. Lets a provider keep its own dialect when its
        address is pointed somewhere else.
    */
    juce::String dialectAddress;

    /** Builds the body at once, queues the exchange and returns. */
    void send (const juce::String& apiKey,
               const juce::String& model,
               const juce::String& prompt,
               CompletionCallback onComplete,
               StatusCallback onStatus) const;

    [[nodiscard]] juce::String buildRequestBody (const juce::String& model,
                                                 const juce::String& prompt,
                                                 const juce::String& effortText,
                                                 int maximumTokens,
                                                 const juce::String& systemText,
                                                 const juce::String& cacheKey) const;

    [[nodiscard]] static juce::String buildRequestHeaders (const juce::String& apiKey);

    /** The first choice's message content (or its "text"), empty when there is none. */
    [[nodiscard]] static juce::String extractMessageText (const juce::String& responseBody);
};

//==============================================================================
/** The pool job of one chat-completions exchange. */
class ChatJob final : public AiWorkJob
{
public:
    explicit ChatJob (std::function<void()> workToRun)
        : AiWorkJob ("AI chat request", std::move (workToRun))
    {
    }
};

} // namespace tovrin::network
