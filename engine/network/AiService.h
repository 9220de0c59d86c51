#pragma once

#include "AiRequestDispatcher.h"
#include "ProviderModelLists.h"

#include <utility>
#include <vector>

class NetworkLog;

namespace tovrin::network
{
/** The name and schema pairs of an object schema node, in order. */
using SchemaProperties = std::vector<std::pair<juce::String, juce::var>>;

/** An object node: "type" "object", "properties", "required", "additionalProperties" false. */
[[nodiscard]] juce::var makeObjectSchema (const SchemaProperties& properties, const juce::StringArray& required);

/** A node with the single member "type". */
[[nodiscard]] juce::var makeTypeSchema (const juce::String& typeName);

//==============================================================================
/** The one door to the AI providers: generation requests with their answer schema, model
    lists, and the last error for the user. No instances; all state is process-wide.
*/
class AiService final
{
public:
    /** The answer formats of generate. */
    enum AnswerFormat : int
    {
        midiAnswer = 0,   ///< "nuvel_midi_response"
        promptAnswer = 1, ///< "nuvel_prompt_response"
        freeAnswer = 2    ///< no schema; the prompt gives the format
    };

    using TextCallback = std::function<void (const juce::String&)>;

    /** Sends one request. onText is called once, on the message thread: with the answer wrapped
        as {"text": ...} on success, or with an empty text after the last error was recorded
        (at once, on this thread, for an unknown provider).
    */
    static void generate (const juce::String& providerId,
                          const juce::String& apiKey,
                          const juce::String& model,
                          const juce::String& prompt,
                          int answerFormat,
                          TextCallback onText,
                          bool forceDiagnostics,
                          const juce::String& effort,
                          const juce::String& systemPrompt,
                          const juce::String& promptCacheKey);

    /** Fetches and filters a provider's model list; onList is called once. */
    static void listModels (const juce::String& providerId,
                            const juce::String& apiKey,
                            ModelListCallback onList,
                            bool forceDiagnostics);

    /** The last error text, or the reason in the failure report on disk. */
    [[nodiscard]] static juce::String getLastError();

    /** The start of what the provider sent with the last failure (at most 300 characters,
        line feeds shown as two blanks), for the details a user may look into; empty when it
        sent nothing. Never part of getLastError: raw answers are no message.
    */
    [[nodiscard]] static juce::String getLastErrorDetail();

    /** The user's text for a failed request: the client's error message (with where to turn
        for a refused key, and how long a rate limit asks to wait), or what came instead of an
        answer (nothing, a web page, a cut-off answer) in plain words.
    */
    [[nodiscard]] static juce::String describeFailure (const OpenAIRequestResult& result);

    /** The network log's folder (created). */
    [[nodiscard]] static juce::File getLogsFolder();

    [[nodiscard]] static ::NetworkLog& getNetworkLog();

    [[nodiscard]] static const juce::var& getMidiAnswerSchema();
    [[nodiscard]] static const juce::var& getPromptAnswerSchema();

    /** The names that can serve as text-generation models, in input order. */
    [[nodiscard]] static juce::StringArray filterModelList (const juce::String& providerId, const juce::StringArray& models);

    AiService() = delete;
};

} // namespace tovrin::network
