/*
 * Turns one prompt into a request in either the Responses or the Messages dialect, sends it on a
 * background job, and reads the model's text back out of the answer. The dialect comes from the
 * address in dialectAddress, or endpoint when that is empty. Both buildRequestBody and
 * buildRequestHeaders ask usesMessagesDialect, so body and headers always agree. send builds both
 * on the calling thread and hands them to runAiExchange on a worker, with readAnswer as the
 * reader. readAnswer looks for text in the provider's envelope first and otherwise treats the body
 * as a bare JSON answer, possibly wrapped in string quoting.
 */
#include "OpenAIResponsesClient.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/JsonWriter.h"
#include "engine/system/AsciiText.h"

namespace tovrin::network
{
namespace
{
    // These are matched case-insensitively as substrings of the whole address, not parsed out as
    // hosts.
    const char* const anthropicApiHost = "api.anthropic.com";
    const char* const openAIApiHost = "api.openai.com";

    // The returned var takes reference-counted ownership of the new DynamicObject, so the object
    // is released with its last var. A repeated name overwrites the earlier value.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            object->setProperty (name, value);

        return juce::var (object);
    }

    // The juce::Array converts to a var on return, giving a JSON array with exactly one element.
    juce::var arrayOf (const juce::var& element)
    {
        juce::Array<juce::var> elements;
        elements.add (element);
        return elements;
    }

    /** True for an answer in the provider's own wrapper, as opposed to a bare JSON answer. */
    bool isProviderEnvelope (const juce::var& parsed)
    {
        if (! isJsonObject (parsed))
            return false;

        // Responses shape: an "output" array, or "object" set to "response".
        if (parsed.getProperty ("output", {}).isArray() || parsed.getProperty ("object", {}).toString() == "response")
            return true;

        // Messages shape: a "content" array together with type "message" or a "role" field. A bare
        // answer such as {"title": "x"} matches neither, so it is read as the answer itself.
        return parsed.getProperty ("content", {}).isArray() && (parsed.getProperty ("type", {}).toString() == "message" || parsed.hasProperty ("role"));
    }

    /** The text of the first refusal item of a Responses envelope. */
    juce::String findRefusal (const juce::var& parsed)
    {
        // Walks output items and their content parts in order and stops at the first part whose
        // type is "refusal". Returns empty when there is none.
        if (const auto* output = parsed.getProperty ("output", {}).getArray())
            for (const auto& item : *output)
                if (const auto* content = item.getProperty ("content", {}).getArray())
                    for (const auto& part : *content)
                        if (isJsonObject (part) && part.getProperty ("type", {}).toString() == "refusal")
                            return part.getProperty ("refusal", {}).toString().trim();

        return {};
    }

    /** An answer cut at the token limit is reported by the dispatcher with its own text. */
    bool isCutAtTokenLimit (const juce::var& parsed)
    {
        // "max_tokens" is the Messages stop reason and "incomplete" is the Responses status for a
        // cut answer.
        return parsed.getProperty ("stop_reason", {}).toString() == "max_tokens" || parsed.getProperty ("status", {}).toString() == "incomplete";
    }
} // namespace

//==============================================================================
bool OpenAIResponsesClient::usesMessagesDialect() const
{
    const auto& hostAddress = dialectAddress.isNotEmpty() ? dialectAddress : endpoint;
    return AsciiText::containsIgnoreCase (hostAddress, anthropicApiHost);
}

juce::var OpenAIResponsesClient::buildInputMessage (const juce::String& prompt)
{
    return makeObject ({ { "role", "user" },
                         { "content", arrayOf (makeObject ({ { "type", "input_text" }, { "text", prompt } })) } });
}

juce::var OpenAIResponsesClient::buildTextFormat (const juce::String& schemaName, const juce::var& schema, const juce::String& defaultName)
{
    return makeObject ({ { "format", makeObject ({ { "type", "json_schema" },
                                                   { "name", schemaName.isNotEmpty() ? schemaName : defaultName },
                                                   { "schema", schema },
                                                   { "strict", true } }) } });
}

juce::String OpenAIResponsesClient::buildRequestBody (const juce::String& model,
                                                      const juce::String& prompt,
                                                      const juce::String& schemaName,
                                                      const juce::var& schema,
                                                      const juce::String& systemPrompt) const
{
    auto modelToSend = model.trim();

    if (modelToSend.isEmpty())
        modelToSend = defaultModel;

    const auto system = systemPrompt.trim();
    auto* body = new juce::DynamicObject();
    juce::var bodyVar (body);
    body->setProperty ("model", modelToSend);

    // Messages branch: no schema or text format is sent. max_tokens is always written, and it
    // falls back to 16000 when maxTokens is zero or negative.
    if (usesMessagesDialect())
    {
        if (effort.isNotEmpty())
            body->setProperty ("output_config", makeObject ({ { "effort", effort } }));

        body->setProperty ("max_tokens", maxTokens < 1 ? 16000 : maxTokens);
        // content is the plain prompt string here, not the typed parts that buildInputMessage
        // makes.
        body->setProperty ("messages", arrayOf (makeObject ({ { "role", "user" }, { "content", prompt } })));

        if (system.isNotEmpty())
        {
            auto block = makeObject ({ { "type", "text" }, { "text", system } });

            // In this dialect only the presence of promptCacheKey matters: the system block is
            // marked ephemeral and the key itself is not sent.
            if (promptCacheKey.isNotEmpty())
                block.getDynamicObject()->setProperty ("cache_control", makeObject ({ { "type", "ephemeral" } }));

            body->setProperty ("system", arrayOf (block));
        }
    }
    else
    {
        const auto& hostAddress = dialectAddress.isNotEmpty() ? dialectAddress : endpoint;

        if (effort.isNotEmpty())
            body->setProperty ("reasoning", makeObject ({ { "effort", effort } }));

        body->setProperty ("input", arrayOf (buildInputMessage (prompt)));

        // Left out when maxTokens is 0 or below, so the provider's own limit applies.
        if (maxTokens > 0)
            body->setProperty ("max_output_tokens", maxTokens);

        if (system.isNotEmpty())
            body->setProperty ("instructions", system);

        // The cache key is sent only when the address names the OpenAI API host; other
        // Responses-dialect hosts get the body without it.
        if (promptCacheKey.isNotEmpty() && AsciiText::containsIgnoreCase (hostAddress, openAIApiHost))
            body->setProperty ("prompt_cache_key", promptCacheKey);

        // Structured output needs both a name and a schema. With either missing, the request asks
        // for free text.
        if (schemaName.isNotEmpty() && ! schema.isVoid())
            body->setProperty ("text", buildTextFormat (schemaName, schema, defaultSchemaName));
    }

    return JsonWriter::toString (bodyVar, false, 15);
}

juce::String OpenAIResponsesClient::buildRequestHeaders (const juce::String& apiKey) const
{
    // Every header line ends in CR LF, the form that requestHeaders records.
    if (usesMessagesDialect())
        return "x-api-key: " + apiKey + "\r\nanthropic-version: 2023-06-01\r\nContent-Type: application/json\r\n";

    return "Authorization: Bearer " + apiKey + "\r\nContent-Type: application/json\r\n";
}

//==============================================================================
juce::String OpenAIResponsesClient::extractOutputText (const juce::String& responseBody)
{
    const auto parsed = BoundedJson::parse (responseBody);

    if (! isJsonObject (parsed))
        return {};

    // The Responses shape is tried first: the first "output_text" part of any output item wins.
    // The top-level "content" of the Messages shape is searched only when no such part is found.
    if (const auto* output = parsed.getProperty ("output", {}).getArray())
        for (const auto& item : *output)
            if (isJsonObject (item))
                if (const auto* content = item.getProperty ("content", {}).getArray())
                    for (const auto& part : *content)
                        if (isJsonObject (part) && part.getProperty ("type", {}).toString() == "output_text")
                            return part.getProperty ("text", {}).toString();

    if (const auto* content = parsed.getProperty ("content", {}).getArray())
        for (const auto& block : *content)
            if (isJsonObject (block) && block.getProperty ("type", {}).toString() == "text")
                return block.getProperty ("text", {}).toString();

    return {};
}

juce::String OpenAIResponsesClient::extractJsonObject (const juce::String& text, int depth)
{
    // Caps the unwrapping at five layers of quoting, so a deeply nested string cannot recurse
    // without end.
    if (depth >= 5)
        return {};

    auto candidate = text.trim();

    if (candidate.isEmpty())
        return {};

    // Takes the span from the first '{' to the last '}', which drops prose or fences around the
    // object. Without such a pair, the whole trimmed text is parsed as it is.
    const auto open = candidate.indexOfChar ('{');
    const auto close = candidate.lastIndexOfChar ('}');

    if (open >= 0 && close > open)
        candidate = candidate.substring (open, close + 1);

    const auto parsed = BoundedJson::fromString (candidate);

    // Returns the object re-serialized compactly rather than the cut text.
    if (isJsonObject (parsed))
        return juce::JSON::toString (parsed, false, 15);

    // The text was a JSON string literal, so its decoded contents are searched again one layer
    // deeper.
    if (parsed.isString())
        return extractJsonObject (parsed.toString(), depth + 1);

    return {};
}

void OpenAIResponsesClient::readAnswer (OpenAIRequestResult& result)
{
    result.outputText = extractOutputText (result.responseBody);

    if (result.outputText.isNotEmpty())
        return;

    const auto parsed = BoundedJson::parse (result.responseBody);

    if (isProviderEnvelope (parsed))
    {
        // A successful envelope with no text becomes a failure, with the refusal text as its
        // message when there is one. An answer cut at the token limit keeps its status for the
        // dispatcher, and a failed status keeps its existing error.
        if (result.success && ! isCutAtTokenLimit (parsed))
        {
            const auto refusal = findRefusal (parsed);
            result.success = false;
            result.errorMessage = refusal.isNotEmpty() ? refusal : juce::String ("The response contained no text content.");
        }

        return;
    }

    // Bare answer: each of up to four passes first searches for an object and, finding none,
    // decodes the body once more as a JSON string. A body that is neither leaves outputText empty
    // and success unchanged.
    auto candidate = result.responseBody;

    for (int pass = 0; pass < 4; ++pass)
    {
        const auto found = extractJsonObject (candidate, 0);

        if (found.isNotEmpty())
        {
            result.outputText = found;
            return;
        }

        const auto value = BoundedJson::fromString (candidate);

        if (! value.isString())
            return;

        candidate = value.toString();
    }
}

//==============================================================================
void OpenAIResponsesClient::send (const juce::String& apiKey,
                                  const juce::String& model,
                                  const juce::String& prompt,
                                  CompletionCallback onComplete,
                                  StatusCallback onStatus,
                                  const juce::String& schemaName,
                                  const juce::var& schema,
                                  const juce::String& systemPrompt) const
{
    // Body and headers are built on the calling thread from the client's current members, so later
    // changes to those members do not reach this exchange.
    auto body = buildRequestBody (model, prompt, schemaName, schema, systemPrompt);
    auto headers = buildRequestHeaders (apiKey);
    // The request generation at the time of the call travels with the job into runAiExchange.
    const auto generation = getRequestGeneration();

    // The lambda captures only copies and moved values, never this, so the job holds no reference
    // to the client. carriesKey records only whether a key was given.
    runBackgroundJob ("OpenAI responses request",
                      [generation,
                       address = endpoint,
                       carriesKey = apiKey.isNotEmpty(),
                       body = std::move (body),
                       headers = std::move (headers),
                       timeout = timeoutMs,
                       onComplete = std::move (onComplete),
                       onStatus = std::move (onStatus)] {
                          runAiExchange<OpenAIRequestResult> (generation, address, body, headers, timeout, carriesKey, AiExchangeRules { true, true }, &OpenAIResponsesClient::readAnswer, onComplete, onStatus);
                      });
}

} // namespace tovrin::network
