// A provider's response body: an answer in any of the four dialects, an error body, or the
// model's own answer text inside them, read the way the clients and the phrase reader do.

#include "FuzzTarget.h"

#include "engine/midi/MidiResult.h"
#include "engine/midi/TickNote.h"
#include "engine/network/AiHttpExchange.h"
#include "engine/network/AiRequestDispatcher.h"
#include "engine/network/GeminiClient.h"
#include "engine/network/OpenAIChatCompletionsClient.h"
#include "engine/network/OpenAIResponsesClient.h"
#include "engine/system/Utf8Text.h"

#include <cmath>

namespace
{
void readPhrase (const juce::String& answer)
{
    const auto phrase = MidiResult::fromAiAnswer (answer);

    for (const auto& n : phrase.notes)
    {
        nuvel::fuzz::requireThat (n.note >= 0 && n.note <= 127, "answer notes are MIDI note numbers");
        nuvel::fuzz::requireThat (n.velocity >= 1 && n.velocity <= 127, "answer velocities are 1..127");
        nuvel::fuzz::requireThat (std::abs (n.startBeat) <= TickNote::maximumBeat && n.durationBeats <= TickNote::maximumBeat,
                                  "answer times are capped");
    }

    const auto normalised = phrase.normalisedToBars (4);
    juce::ignoreUnused (normalised.buildMidiFile ({}));
}
} // namespace

NUVEL_FUZZ_TARGET (ProviderAnswer)
{
    using namespace tovrin::network;

    // The same conversion the transfer applies to every body it receives.
    const auto body = Utf8Text::fromBytes (data, size);

    juce::ignoreUnused (describeHttpError (body, {}, 500));

    for (auto kind : { AiApiKind::openAIResponses, AiApiKind::anthropicMessages, AiApiKind::gemini, AiApiKind::chatCompletions })
        juce::ignoreUnused (isOutputTruncated (kind, body));

    readPhrase (body);
    readPhrase (OpenAIResponsesClient::extractOutputText (body));
    readPhrase (GeminiClient::extractCandidateText (body));
    readPhrase (OpenAIChatCompletionsClient::extractMessageText (body));
}
