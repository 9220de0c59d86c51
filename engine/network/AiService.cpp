/*
 * Builds the AI generation requests and turns their results into what the user sees. generate
 * clears the last error, fills AiRequestOptions with a timeout, the token limit and the schema of
 * the chosen answer format, and sends through sendAiRequest. Its completion masks the API key,
 * logs the result, and then either hands the wrapped answer to onText or records a plain-language
 * error in a lock-guarded process-wide store before calling onText with empty text. getLastError
 * and getLastErrorDetail read that store from any thread, and listModels fetches a provider's
 * model names and filters them.
 */
#include "AiService.h"

#include "NetworkLog.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/AsciiText.h"

namespace tovrin::network
{
namespace
{
    // Written by generate's completion, cleared at the start of each generate, and read by
    // getLastError and getLastErrorDetail; every access holds lock.
    struct LastError
    {
        juce::CriticalSection lock;
        juce::String text;
        juce::String detail;
    };

    LastError& getLastErrorStore()
    {
        // A function-local static, so it is built on first use and its construction is
        // thread-safe.
        static LastError store;
        return store;
    }

    juce::var makeArraySchema (const juce::var& items)
    {
        // Builds on a type node, giving {"type": "array", "items": items}.
        auto node = makeTypeSchema ("array");
        node.getDynamicObject()->setProperty ("items", items);
        return node;
    }

    juce::String wrapAnswer (const juce::String& outputText)
    {
        // The var takes ownership of the reference-counted object, so no delete is needed.
        auto* object = new juce::DynamicObject();
        object->setProperty ("text", outputText);
        return juce::JSON::toString (juce::var (object), false, 15);
    }

    /** What came instead of an answer, said so that a musician can act on it. The answer
        itself is no help on the main line; it goes to the log and the details.
    */
    juce::String describeUnreadableAnswer (const OpenAIRequestResult& result)
    {
        // Trimmed so that leading whitespace does not hide a '<', '{' or '[' at the start.
        const auto body = result.responseBody.trim();
        // Appended to every message below, for example " (HTTP 502)".
        const auto status = " (HTTP " + juce::String (result.statusCode) + ")";

        if (body.isEmpty())
            return "the provider sent an empty answer" + status + "; try again in a moment.";

        const bool looksLikeJson = body.startsWithChar ('{') || body.startsWithChar ('[');

        // A text/html Content-Type counts only when the body does not look like JSON, so a
        // mislabelled JSON body still reaches the JSON checks below.
        if (body.startsWithChar ('<') || (! looksLikeJson && AsciiText::containsIgnoreCase (result.responseHeaders.getValue ("Content-Type", {}), "text/html")))
            return "the provider sent a web page instead of an answer" + status + "; try again in a moment.";

        if (looksLikeJson)
        {
            // A body that starts like JSON but fails to parse is reported as cut off.
            if (BoundedJson::parse (body).isVoid())
                return "the answer was cut off before it was complete" + status + "; try again.";

            // The JSON parsed but yielded no output text.
            return "the model sent back no text" + status + ".";
        }

        return "the provider sent something other than an answer" + status + ".";
    }

    /** Seconds from a Retry-After header given in seconds; 0 when there is none or it is a date. */
    int readRetryAfterSeconds (const juce::StringPairArray& headers)
    {
        const auto value = headers.getValue ("Retry-After", {}).trim();

        // Only plain digit strings are accepted, so the HTTP-date form is rejected. The nine-digit
        // cap keeps the value within int range, and "0" yields 0, which callers treat as no wait.
        if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 9)
            return 0;

        return value.getIntValue();
    }

    juce::String describeWait (int seconds)
    {
        // Below two minutes the wait is given in seconds, in the singular for exactly 1.
        if (seconds < 120)
            return juce::String (seconds) + (seconds == 1 ? " second" : " seconds");

        // Rounds up to whole minutes: 120 gives 2 minutes, 121 gives (121 + 59) / 60 = 3.
        const auto minutes = (seconds + 59) / 60;
        return juce::String (minutes) + " minutes";
    }

    juce::String endSentence (const juce::String& text)
    {
        const auto trimmed = text.trimEnd();
        // Adds a full stop unless the text already ends in '.', '!' or '?', so "Invalid key"
        // becomes "Invalid key." before the hint is appended.
        return trimmed.endsWithChar ('.') || trimmed.endsWithChar ('!') || trimmed.endsWithChar ('?') ? trimmed : trimmed + ".";
    }
} // namespace

//==============================================================================
juce::var makeObjectSchema (const SchemaProperties& properties, const juce::StringArray& required)
{
    auto* props = new juce::DynamicObject();

    // Properties keep the given order; a repeated name overwrites the earlier schema.
    for (const auto& [name, schema] : properties)
        props->setProperty (name, schema);

    juce::Array<juce::var> requiredNames;

    for (const auto& name : required)
        requiredNames.add (name);

    auto* node = new juce::DynamicObject();
    node->setProperty ("type", "object");
    node->setProperty ("properties", juce::var (props));
    node->setProperty ("required", requiredNames);
    // Every object node rejects members beyond its listed properties.
    node->setProperty ("additionalProperties", false);
    return juce::var (node);
}

juce::var makeTypeSchema (const juce::String& typeName)
{
    auto* node = new juce::DynamicObject();
    node->setProperty ("type", typeName);
    return juce::var (node);
}

//==============================================================================
const juce::var& AiService::getMidiAnswerSchema()
{
    // Built once by the lambda on the first call; later calls return the same shared var.
    static const juce::var schema = [] {
        // Each note must carry all four fields: note and velocity as integers, the beats as
        // numbers.
        const auto note = makeObjectSchema ({ { "note", makeTypeSchema ("integer") },
                                              { "startBeat", makeTypeSchema ("number") },
                                              { "durationBeats", makeTypeSchema ("number") },
                                              { "velocity", makeTypeSchema ("integer") } },
                                            { "note", "startBeat", "durationBeats", "velocity" });

        const auto midi = makeObjectSchema ({ { "title", makeTypeSchema ("string") },
                                              { "midi_name", makeTypeSchema ("string") },
                                              { "notes", makeArraySchema (note) } },
                                            { "title", "midi_name", "notes" });

        return makeObjectSchema ({ { "needsCorrection", makeTypeSchema ("boolean") },
                                   { "correctionApplied", makeTypeSchema ("boolean") },
                                   { "issues", makeArraySchema (makeTypeSchema ("string")) },
                                   { "summary", makeTypeSchema ("string") },
                                   { "midi", midi } },
                                 { "needsCorrection", "correctionApplied", "issues", "summary", "midi" });
    }();

    return schema;
}

const juce::var& AiService::getPromptAnswerSchema()
{
    static const juce::var schema = makeObjectSchema ({ { "prompt", makeTypeSchema ("string") },
                                                        { "needsCorrection", makeTypeSchema ("boolean") },
                                                        { "correctionApplied", makeTypeSchema ("boolean") },
                                                        { "issues", makeArraySchema (makeTypeSchema ("string")) },
                                                        { "summary", makeTypeSchema ("string") } },
                                                      { "prompt", "needsCorrection", "correctionApplied", "issues", "summary" });
    return schema;
}

//==============================================================================
void AiService::generate (const juce::String& providerId,
                          const juce::String& apiKey,
                          const juce::String& model,
                          const juce::String& prompt,
                          int answerFormat,
                          TextCallback onText,
                          bool forceDiagnostics,
                          const juce::String& effort,
                          const juce::String& systemPrompt,
                          const juce::String& promptCacheKey)
{
    // Removes the previous request's error file and clears the stored error, so nothing from an
    // earlier failure stays recorded once a new request starts.
    getLogsFolder().getChildFile ("ai_last_error.txt").deleteFile();

    {
        auto& lastError = getLastErrorStore();
        const juce::ScopedLock sl (lastError.lock);
        lastError.text = {};
        lastError.detail = {};
    }

    AiRequestOptions options;
    // Three minutes, in place of the options' default of 300000 ms.
    options.timeoutMs = 180000;
    options.effort = effort;
    // A value of 0 or less leaves the limit out of the request.
    options.maxTokens = AiProviderSettings::getMaxTokens();
    options.systemPrompt = systemPrompt;
    options.promptCacheKey = promptCacheKey;

    // freeAnswer, and any other value, leaves schemaName and schema empty, so no answer schema is
    // sent.
    if (answerFormat == midiAnswer)
    {
        options.schemaName = "nuvel_midi_response";
        options.schema = getMidiAnswerSchema();
    }
    else if (answerFormat == promptAnswer)
    {
        options.schemaName = "nuvel_prompt_response";
        options.schema = getPromptAnswerSchema();
    }

    // The lambda captures the trimmed key for masking; no status callback is passed.
    sendAiRequest (providerId, apiKey, model, prompt, options, [onText = std::move (onText), forceDiagnostics, key = apiKey.trim()] (const OpenAIRequestResult& received) {
        // A refusing service may quote the key it was given: what is logged and shown carries
        // it masked.
        auto result = received;

        if (key.isNotEmpty())
        {
            result.responseBody = result.responseBody.replace (key, "***");
            result.errorMessage = result.errorMessage.replace (key, "***");
        }

        // Success needs both the flag and some text. A successful result with empty text takes the
        // failure path, where describeUnreadableAnswer may report that the model sent back no
        // text.
        if (result.success && result.outputText.isNotEmpty())
        {
            getNetworkLog().dumpResult (result, forceDiagnostics, {});

            if (onText)
                onText (wrapAnswer (result.outputText));

            return;
        }

        // The user reads what went wrong; what the provider sent goes to the log (and to the
        // details a caller may show), never into that message.
        const auto errorText = describeFailure (result);
        // At most 300 characters with line feeds turned into two blanks, so the excerpt fits on
        // one log line.
        const auto answerStart = result.responseBody.trim().substring (0, 300).replace ("\n", "  ");
        // A copy is reported, so the log shows the user's text as the error message while result
        // keeps the masked error as received.
        auto reported = result;
        reported.errorMessage = errorText;
        getNetworkLog().dumpResult (reported, forceDiagnostics, errorText);

        // Logged only when the provider sent a body.
        if (answerStart.isNotEmpty())
            getNetworkLog().logEvent ("failed_answer", "status=" + juce::String (result.statusCode) + " | answer=" + answerStart);

        {
            auto& lastError = getLastErrorStore();
            const juce::ScopedLock sl (lastError.lock);
            lastError.text = errorText;
            lastError.detail = answerStart;
        }

        // Called after the lock is released: a callback that waits for another thread which
        // asks getLastError must not deadlock. This thread still sees the new text.
        if (onText)
            onText ({}); },
                   {});
}

// Passes 60000 to fetchProviderModels along with providerId, apiKey and the wrapped callback.
void AiService::listModels (const juce::String& providerId, const juce::String& apiKey, ModelListCallback onList, bool forceDiagnostics)
{
    fetchProviderModels (
        providerId, apiKey, [providerId, apiKey, onList = std::move (onList), forceDiagnostics] (bool ok, const juce::StringArray& models, const juce::String& rawError) {
        // Some services quote the key they refused in their error text: it must reach neither
        // the log nor the user's screen.
        const auto error = apiKey.trim().isNotEmpty() ? rawError.replace (apiKey.trim(), "***") : rawError;

        // Failures go to the network log with the key already masked in the error.
        if (! ok)
            getNetworkLog().writeFailure ({}, {}, "Native model list request for " + providerId + " failed: " + error, 0, {}, forceDiagnostics);

        // Only a successful list is filtered; on failure the models are passed through unchanged.
        if (onList)
            onList (ok, ok ? filterModelList (providerId, models) : models, error); },
        60000);
}

juce::String AiService::getLastError()
{
    {
        auto& lastError = getLastErrorStore();
        const juce::ScopedLock sl (lastError.lock);

        if (lastError.text.isNotEmpty())
            return lastError.text;
    }

    return getNetworkLog().readLastErrorReason();
}

juce::String AiService::getLastErrorDetail()
{
    auto& lastError = getLastErrorStore();
    const juce::ScopedLock sl (lastError.lock);
    return lastError.detail;
}

juce::String AiService::describeFailure (const OpenAIRequestResult& result)
{
    // With no client error message, the text comes from what was sent instead of an answer.
    if (result.errorMessage.isEmpty())
        return describeUnreadableAnswer (result);

    // A refused key (401) gets a pointer to the key settings.
    if (result.statusCode == 401)
        return endSentence (result.errorMessage) + " Check the key in Settings > API Keys.";

    // With a 429 and a Retry-After of, say, 30 seconds, "Rate limit" becomes "Rate limit. The
    // provider asks to wait 30 seconds before trying again." Without a usable header, the plain
    // message is returned below.
    if (result.statusCode == 429)
        if (const auto seconds = readRetryAfterSeconds (result.responseHeaders); seconds > 0)
            return endSentence (result.errorMessage) + " The provider asks to wait " + describeWait (seconds) + " before trying again.";

    return result.errorMessage;
}

juce::File AiService::getLogsFolder()
{
    return getNetworkLog().getFolder();
}

::NetworkLog& AiService::getNetworkLog()
{
    return NetworkLog::getInstance();
}

//==============================================================================
juce::StringArray AiService::filterModelList (const juce::String& providerId, const juce::StringArray& models)
{
    // Matched as substrings of the lower-cased name, so "text-embedding-3-small" is dropped for
    // "embed".
    static const char* const excludedWords[] = { "embed", "tts", "image", "video", "transcribe", "whisper", "omni",
                                                 "robotics", "computer", "search", "codex", "allam", "coder" };

    const auto provider = AsciiText::toLowerCase (providerId);
    juce::StringArray kept;

    for (const auto& name : models)
    {
        const auto trimmed = name.trim();

        if (trimmed.isEmpty())
            continue;

        // OpenAI names must be "gpt-" followed by a digit: "gpt-4o" passes the check, while
        // "gpt-image-1" and "gpt-oss" are dropped.
        if (provider == "openai" && ! (AsciiText::startsWithIgnoreCase (trimmed, "gpt-") && trimmed.length() > 4 && juce::CharacterFunctions::isDigit (trimmed[4])))
            continue;

        if (provider == "gemini" && ! AsciiText::startsWithIgnoreCase (trimmed, "gemini-"))
            continue;

        const auto lower = AsciiText::toLowerCase (trimmed);

        // Drops gpt-3.5 names, the exact "gpt-4", names starting "gpt-4-" and instruct variants;
        // "gpt-4o" and "gpt-4.1" remain.
        if (provider == "openai" && (lower.startsWith ("gpt-3.5") || lower == "gpt-4" || lower.startsWith ("gpt-4-") || lower.contains ("-instruct")))
            continue;

        if (provider == "groq" && (lower.startsWith ("canopylabs/") || lower.contains ("prompt-guard")))
            continue;

        if (provider == "openrouter" && lower.endsWith (":batch"))
            continue;

        // Only these exact Gemini names are dropped; longer names that begin the same way are
        // kept.
        if (provider == "gemini" && (lower == "gemini-2.5-flash" || lower == "gemini-2.5-pro" || lower == "gemini-2.5-flash-lite"))
            continue;

        bool excluded = false;

        for (const auto* word : excludedWords)
            excluded = excluded || lower.contains (word);

        // The untrimmed input name is kept, in input order.
        if (! excluded)
            kept.add (name);
    }

    return kept;
}

} // namespace tovrin::network
