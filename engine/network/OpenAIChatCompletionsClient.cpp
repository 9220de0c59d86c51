/*
 * Builds chat-completion requests, parses their replies and queues each exchange on the chat pool.
 * send() builds the body and the Bearer header at once from the client's fields. It moves them
 * with the endpoint and the callbacks into a lambda that runs runAiExchange, and the text is
 * extracted only for a successful result. Fields that depend on the host, the prompt cache key and
 * the form of the reasoning effort, follow dialectAddress when it is set and endpoint otherwise.
 */
#include "OpenAIChatCompletionsClient.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/JsonWriter.h"
#include "engine/system/AsciiText.h"

namespace tovrin::network
{
namespace
{
    // Host text whose presence in the address enables prompt_cache_key.
    const char* const openAIApiHost = "api.openai.com";

    juce::var makeMessage (const juce::String& role, const juce::String& content)
    {
        auto* message = new juce::DynamicObject();
        message->setProperty ("role", role);
        message->setProperty ("content", content);
        return juce::var (message);
    }
} // namespace

//==============================================================================
juce::String OpenAIChatCompletionsClient::buildRequestBody (const juce::String& model,
                                                            const juce::String& prompt,
                                                            const juce::String& effortText,
                                                            int maximumTokens,
                                                            const juce::String& systemText,
                                                            const juce::String& cacheKey) const
{
    const auto& hostAddress = dialectAddress.isNotEmpty() ? dialectAddress : endpoint;

    juce::Array<juce::var> messages;
    const auto system = systemText.trim();

    // The system message comes first and only when it is non-blank; the untrimmed user prompt is
    // always the last message.
    if (system.isNotEmpty())
        messages.add (makeMessage ("system", system));

    messages.add (makeMessage ("user", prompt));

    auto* body = new juce::DynamicObject();
    juce::var bodyVar (body);
    body->setProperty ("model", model);
    body->setProperty ("messages", messages);

    // The match ignores case and looks for the host anywhere in the address. A dialectAddress
    // naming this host therefore sends the key even when endpoint points elsewhere.
    if (cacheKey.isNotEmpty() && AsciiText::containsIgnoreCase (hostAddress, openAIApiHost))
        body->setProperty ("prompt_cache_key", cacheKey);

    // Always non-streaming, so the whole answer arrives in the one body that extractMessageText
    // parses.
    body->setProperty ("stream", false);

    // Only a positive limit is sent.
    if (maximumTokens > 0)
        body->setProperty ("max_tokens", maximumTokens);

    if (effortText.isNotEmpty())
    {
        // Hosts containing "openrouter" get the nested form {"reasoning":{"effort":...}}; every
        // other host gets a flat reasoning_effort. The effort text is passed as it stands.
        if (AsciiText::containsIgnoreCase (hostAddress, "openrouter"))
        {
            auto* reasoning = new juce::DynamicObject();
            reasoning->setProperty ("effort", effortText);
            body->setProperty ("reasoning", juce::var (reasoning));
        }
        else
        {
            body->setProperty ("reasoning_effort", effortText);
        }
    }

    return JsonWriter::toString (bodyVar, false, 15);
}

juce::String OpenAIChatCompletionsClient::buildRequestHeaders (const juce::String& apiKey)
{
    // The key is inserted as it stands, so an empty key still sends "Authorization: Bearer ". The
    // header lines are CR LF separated and end with CR LF.
    return "Authorization: Bearer " + apiKey + "\r\nContent-Type: application/json\r\n";
}

juce::String OpenAIChatCompletionsClient::extractMessageText (const juce::String& responseBody)
{
    const auto parsed = BoundedJson::parse (responseBody);

    if (! isJsonObject (parsed))
        return {};

    const auto choices = parsed.getProperty ("choices", {});

    // Only the first choice is read; a missing or empty array gives empty text.
    if (! choices.isArray() || choices.size() == 0)
        return {};

    const auto first = choices[0];

    if (! isJsonObject (first))
        return {};

    const auto message = first.getProperty ("message", {});

    // A choice without a message object falls back to its own "text" field, and a missing field
    // gives empty text.
    if (isJsonObject (message))
        return message.getProperty ("content", {}).toString();

    return first.getProperty ("text", {}).toString();
}

//==============================================================================
void OpenAIChatCompletionsClient::send (const juce::String& apiKey,
                                        const juce::String& model,
                                        const juce::String& prompt,
                                        CompletionCallback onComplete,
                                        StatusCallback onStatus) const
{
    // Built on the calling thread from the members as they are now.
    auto body = buildRequestBody (model, prompt, effort, maxTokens, systemPrompt, promptCacheKey);
    auto headers = buildRequestHeaders (apiKey);
    const auto generation = getRequestGeneration();

    // The request always goes to endpoint; dialectAddress only shapes the body.
    auto work = [generation,
                 address = endpoint,
                 carriesKey = apiKey.isNotEmpty(),
                 body = std::move (body),
                 headers = std::move (headers),
                 timeout = timeoutMs,
                 onComplete = std::move (onComplete),
                 onStatus = std::move (onStatus)] {
        // Text is extracted only for a successful result, so a failure leaves outputText as the
        // exchange left it.
        runAiExchange<ChatRequestResult> (
            generation, address, body, headers, timeout, carriesKey, AiExchangeRules { false, true }, [] (ChatRequestResult& result) {
                                              if (result.success)
                                                  result.outputText = extractMessageText (result.responseBody); },
            onComplete,
            onStatus);
    };

    // The pool deletes the job once it has finished, because the second argument is true.
    getWorkerPool (AiWorkerPool::chat).addJob (new ChatJob (std::move (work)), true);
}

} // namespace tovrin::network
