#pragma once

#include "AiHttpExchange.h"
#include "OpenAIRequestResult.h"

namespace tovrin::network
{
//==============================================================================
/** Sends one prompt in the Responses dialect or, for Anthropic's API host, in the Messages
    dialect. One client per attempt, held by std::shared_ptr; the exchange runs on the
    Responses pool through runBackgroundJob.
*/
class OpenAIResponsesClient final
{
public:
    using CompletionCallback = std::function<void (const OpenAIRequestResult&)>;

    juce::String endpoint { "https://api.openai.com/v1/responses" };
    int timeoutMs = 300000;
    juce::String effort;
    int maxTokens = 0;
    juce::String promptCacheKey;
    juce::String defaultModel { "gpt-5.4-nano" };
    juce::String defaultSchemaName { "tovrin_schema" };

    /** The address whose host decides the dialect and the host-dependent members; empty means
        endpoint. Lets a provider keep its own dialect when its address is pointed elsewhere.
    */
    juce::String dialectAddress;

    /** Queues the exchange and returns at once. */
    void send (const juce::String& apiKey,
               const juce::String& model,
               const juce::String& prompt,
               CompletionCallback onComplete,
               StatusCallback onStatus,
               const juce::String& schemaName,
               const juce::var& schema,
               const juce::String& systemPrompt) const;

    [[nodiscard]] bool usesMessagesDialect() const;

    [[nodiscard]] juce::String buildRequestBody (const juce::String& model,
                                                 const juce::String& prompt,
                                                 const juce::String& schemaName,
                                                 const juce::var& schema,
                                                 const juce::String& systemPrompt) const;

    [[nodiscard]] juce::String buildRequestHeaders (const juce::String& apiKey) const;

    [[nodiscard]] static juce::var buildTextFormat (const juce::String& schemaName,
                                                    const juce::var& schema,
                                                    const juce::String& defaultName);

    [[nodiscard]] static juce::var buildInputMessage (const juce::String& prompt);

    /** The first "output_text" of the Responses shape, else the first "text" block of the
        Messages shape, else empty.
    */
    [[nodiscard]] static juce::String extractOutputText (const juce::String& responseBody);

    /** The first JSON object in a text, unwrapping layers of JSON string quoting. */
    [[nodiscard]] static juce::String extractJsonObject (const juce::String& text, int depth);

    /** Fills outputText of a result whose stream was opened. A successful answer in the
        provider's own envelope that holds no text (only a refusal or reasoning) becomes a
        failure instead of handing the envelope on as the answer.
    */
    static void readAnswer (OpenAIRequestResult& result);
};

} // namespace tovrin::network
