/*
 * Builds generateContent requests, parses their replies and queues each exchange on a worker pool.
 * send() resolves the model name once, builds the JSON body from the client's effort, token and
 * system-instruction fields, and builds the address with the percent-encoded key in its query. It
 * moves these values and the callbacks into a lambda, so the queued work reads no client member
 * after send() returns. The lambda runs runAiExchange, whose result hook fills outputText by
 * joining every candidate's text parts.
 */
#include "GeminiClient.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/JsonWriter.h"
#include "engine/system/AsciiText.h"

namespace tovrin::network
{
namespace
{
    // Produces {"parts":[{"text": text}]}, the shape used both for the single user content entry
    // and for systemInstruction.
    juce::var makeTextParts (const juce::String& text)
    {
        auto* part = new juce::DynamicObject();
        part->setProperty ("text", text);

        juce::Array<juce::var> parts;
        parts.add (juce::var (part));

        auto* holder = new juce::DynamicObject();
        holder->setProperty ("parts", parts);
        return juce::var (holder);
    }

    // A blank or whitespace-only name falls back to the fixed default; " x " becomes "x".
    juce::String resolveModel (const juce::String& model)
    {
        const auto trimmed = model.trim();
        return trimmed.isNotEmpty() ? trimmed : juce::String ("gemini-2.5-flash");
    }
} // namespace

//==============================================================================
juce::String GeminiClient::encodeQueryValue (const juce::String& value)
{
    juce::String encoded;

    // Works on UTF-8 bytes, so a non-ASCII character becomes several escapes ("é" gives "%C3%A9").
    // Hex is padded to two digits, so a line feed gives "%0A" rather than "%A", and a space gives
    // "%20".
    for (const auto* p = value.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || juce::String (",$_-.*!'()").containsChar (static_cast<juce::juce_wchar> (c)))
            encoded << static_cast<char> (c);
        else
            encoded << "%" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}

juce::String GeminiClient::buildRequestBody (const juce::String& prompt,
                                             const juce::String& model,
                                             const juce::String& effortText,
                                             int maximumTokens,
                                             const juce::String& systemText)
{
    auto* body = new juce::DynamicObject();
    // The var holds a reference to the object, which keeps the raw body pointer valid while
    // properties are added below.
    juce::var bodyVar (body);

    juce::Array<juce::var> contents;
    contents.add (makeTextParts (prompt));
    body->setProperty ("contents", contents);

    const auto system = systemText.trim();

    // A system text that is blank after trimming leaves out systemInstruction entirely.
    if (system.isNotEmpty())
        body->setProperty ("systemInstruction", makeTextParts (system));

    auto* config = new juce::DynamicObject();
    // config is attached below only if it gained a property; until then configVar alone keeps it
    // alive.
    juce::var configVar (config);

    // A zero or negative limit sends no maxOutputTokens, leaving the service's own limit.
    if (maximumTokens > 0)
        config->setProperty ("maxOutputTokens", maximumTokens);

    if (effortText.isNotEmpty())
    {
        auto* thinking = new juce::DynamicObject();

        // Model names containing "gemini-3" get the effort text as thinkingLevel. Every other
        // model gets a numeric thinkingBudget: "low" 1024, "medium" 8192, and any other text,
        // "high" included, 24576.
        if (AsciiText::containsIgnoreCase (model, "gemini-3"))
            thinking->setProperty ("thinkingLevel", effortText);
        else
            thinking->setProperty ("thinkingBudget", effortText == "low" ? 1024 : (effortText == "medium" ? 8192 : 24576));

        config->setProperty ("thinkingConfig", juce::var (thinking));
    }

    // With neither a token limit nor an effort, the body has no generationConfig at all.
    if (! config->getProperties().isEmpty())
        body->setProperty ("generationConfig", configVar);

    return JsonWriter::toString (bodyVar, false, 15);
}

juce::String GeminiClient::buildRequestAddress (const juce::String& base, const juce::String& model, const juce::String& apiKey)
{
    auto address = base;

    // Only one trailing slash is dropped, so ".../v1beta/" and ".../v1beta" give the same address.
    if (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    // The model name is inserted as it stands; only the key is percent-encoded.
    return address + "/models/" + model + ":generateContent?key=" + encodeQueryValue (apiKey);
}

juce::String GeminiClient::extractCandidateText (const juce::String& responseBody)
{
    const auto parsed = BoundedJson::parse (responseBody);

    // A body that does not parse to a JSON object, an error page for example, yields empty text.
    if (! isJsonObject (parsed))
        return {};

    juce::String text;

    // Concatenates every candidate's text parts in order, skipping non-object entries and parts
    // without "text". Candidate one with parts "Hel" and "lo" and candidate two with "!" give
    // "Hello!".
    if (const auto* candidates = parsed.getProperty ("candidates", {}).getArray())
    {
        for (const auto& candidate : *candidates)
        {
            if (! isJsonObject (candidate))
                continue;

            const auto content = candidate.getProperty ("content", {});

            if (! isJsonObject (content))
                continue;

            if (const auto* parts = content.getProperty ("parts", {}).getArray())
                for (const auto& part : *parts)
                    if (isJsonObject (part) && part.hasProperty ("text"))
                        text << part.getProperty ("text", {}).toString();
        }
    }

    return text;
}

//==============================================================================
void GeminiClient::send (const juce::String& apiKey,
                         const juce::String& model,
                         const juce::String& prompt,
                         CompletionCallback onComplete,
                         StatusCallback onStatus) const
{
    // Resolved once, so the body's "gemini-3" test and the address use the same name.
    const auto resolvedModel = resolveModel (model);
    auto body = buildRequestBody (prompt, resolvedModel, effort, maxTokens, systemInstruction);
    const auto generation = getRequestGeneration();

    // Every value is captured by copy or move, and baseUrl, timeoutMs and the other fields are
    // read now. A later change to the client does not affect a request already queued.
    auto work = [generation,
                 address = buildRequestAddress (baseUrl, resolvedModel, apiKey),
                 carriesKey = apiKey.isNotEmpty(),
                 body = std::move (body),
                 timeout = timeoutMs,
                 onComplete = std::move (onComplete),
                 onStatus = std::move (onStatus)] {
        // The hook extracts text whether or not the exchange succeeded; a body that is not a JSON
        // object simply gives empty text.
        runAiExchange<GeminiRequestResult> (
            generation, address, body, "Content-Type: application/json\r\n", timeout, carriesKey, AiExchangeRules { false, false }, [] (GeminiRequestResult& result) { result.outputText = extractCandidateText (result.responseBody); },
            onComplete,
            onStatus);
    };

    // The pool deletes the job once it has finished, because the second argument is true.
    getWorkerPool (AiWorkerPool::generateContent).addJob (new GeminiJob (std::move (work)), true);
}

} // namespace tovrin::network
