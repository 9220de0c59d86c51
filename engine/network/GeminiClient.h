#pragma once

#include "AiHttpExchange.h"
#include "OpenAIRequestResult.h"

namespace tovrin::network
{
//==============================================================================
/** Sends one prompt to Google's generateContent API. One client per attempt, held by
    std::shared_ptr; the exchange runs as a GeminiJob. The key travels in the address.
*/
class GeminiClient final
{
public:
    using CompletionCallback = std::function<void (const GeminiRequestResult&)>;

    juce::String baseUrl { "https://generativelanguage.googleapis.com/v1beta" };
    int timeoutMs = 300000;
    juce::String effort;
    int maxTokens = 0;
    juce::String systemInstruction;

    /** Resolves the model, builds the body at once, queues the exchange and returns. */
    void send (const juce::String& apiKey,
               const juce::String& model,
               const juce::String& prompt,
               CompletionCallback onComplete,
               StatusCallback onStatus) const;

    [[nodiscard]] static juce::String buildRequestBody (const juce::String& prompt,
                                                        const juce::String& model,
                                                        const juce::String& effortText,
                                                        int maximumTokens,
                                                        const juce::String& systemText);

    /** base + "/models/" + model + ":generateContent?key=" + the encoded key. */
    [[nodiscard]] static juce::String buildRequestAddress (const juce::String& base,
                                                           const juce::String& model,
                                                           const juce::String& apiKey);

    /** All text parts of all candidates, joined with nothing between. */
    [[nodiscard]] static juce::String extractCandidateText (const juce::String& responseBody);

    /** Percent-encodes a query value: ASCII letters, digits and , $ _ - . * ! ' ( ) stay. */
    [[nodiscard]] static juce::String encodeQueryValue (const juce::String& value);
};

//==============================================================================
/** The pool job of one generateContent exchange. */
class GeminiJob final : public AiWorkJob
{
public:
    explicit GeminiJob (std::function<void()> workToRun)
        : AiWorkJob ("Gemini generateContent request", std::move (workToRun))
    {
    }
};

} // namespace tovrin::network
