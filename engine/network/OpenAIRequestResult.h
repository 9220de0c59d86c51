#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::network
{
//==============================================================================
/** The outcome of one AI request as the front end, the dispatcher and the network log see it.
    A plain value: moved into the message that carries it to the message thread and handed to
    callbacks by const reference.
*/
struct OpenAIRequestResult
{
    bool success = false;        ///< the HTTP status was 2xx (the dispatcher may clear it)
    int statusCode = 0;          ///< 0 when no answer arrived
    juce::String requestBody;    ///< the JSON text that was sent
    juce::String requestHeaders; ///< extra header lines sent, each ending in CR LF (may hold the key)
    juce::String responseBody;   ///< the whole answer body
    juce::String errorMessage;   ///< empty on success, else a short text for the user
    juce::String outputText;     ///< the model's answer text
    juce::StringPairArray responseHeaders;
    bool usedChatFallback = false; ///< came through the chat-completions fallback
};

//==============================================================================
/** The outcome of one chat-completions exchange (the first eight fields of OpenAIRequestResult). */
struct ChatRequestResult
{
    bool success = false;
    int statusCode = 0;
    juce::String requestBody;
    juce::String requestHeaders;
    juce::String responseBody;
    juce::String errorMessage;
    juce::String outputText;
    juce::StringPairArray responseHeaders;
};

//==============================================================================
/** The outcome of one generateContent exchange (the first eight fields of OpenAIRequestResult). */
struct GeminiRequestResult
{
    bool success = false;
    int statusCode = 0;
    juce::String requestBody;
    juce::String requestHeaders;
    juce::String responseBody;
    juce::String errorMessage;
    juce::String outputText;
    juce::StringPairArray responseHeaders;
};

} // namespace tovrin::network
