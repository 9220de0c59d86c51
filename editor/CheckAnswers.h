#pragma once

#include "engine/midi/GenerationParameters.h"
#include "engine/midi/MidiResult.h"

#include <juce_core/juce_core.h>

//==============================================================================
/** The texts of the model checks of a phrase (the self-check and the accuracy check): the
    phrase as a JSON descriptor, the prompts, the reading of the answers, the stored accuracy
    result and the report of the details window. Pure functions.
*/
class CheckAnswers final
{
public:
    /** Reads a check answer leniently: a {"text": ...} wrapper is unwrapped and the text from
        the first "{" to the last "}" is parsed. Void when nothing parses.
    */
    [[nodiscard]] static juce::var parse (const juce::String& answer);

    /** The phrase as the model sees it (multi-line JSON). The self-check form also carries the
        MIDI name and, unless Only prompt was on, the tempo; the accuracy form carries neither.
    */
    [[nodiscard]] static juce::String makeDescriptor (const MidiResult& phrase, const GenerationParameters& params, bool forSelfCheck);

    /** A self-check's corrected "midi" object as an answer text for MidiResult::fromAiAnswer.
        The model is shown note numbers under "midi" and often echoes that form; those are read
        as "note" so an echoed correction is not lost.
    */
    [[nodiscard]] static juce::String correctionAsAnswer (const juce::var& midi);

    [[nodiscard]] static juce::String selfCheckSystemPrompt();
    [[nodiscard]] static juce::String selfCheckUserPrompt (const GenerationParameters& params, const juce::String& descriptor);
    [[nodiscard]] static juce::String accuracySystemPrompt();
    [[nodiscard]] static juce::String accuracyUserPrompt (const juce::String& originalPrompt, const juce::String& descriptor);

    /** An accuracy answer that can be scored: an object with a finite "scorePercent". */
    [[nodiscard]] static bool isUsableAccuracyAnswer (const juce::var& answer);

    /** The stored form of a usable accuracy answer: {"status": "pass", "result": {...}}. */
    [[nodiscard]] static juce::var makeAccuracyResult (const juce::var& answer, const juce::String& providerId, const juce::String& model);

    /** The stored form of a failed accuracy check: the message, and the start of what the
        provider sent when there was something, travel to the details window.
    */
    [[nodiscard]] static juce::var makeAccuracyFailure (const juce::String& message, const juce::String& answerStart = {});

    /** A score for people: rounded half away from zero, absurd values held at +/- one million. */
    [[nodiscard]] static int roundScore (const juce::var& score);

    /** The text of the details window for a stored accuracy result. */
    [[nodiscard]] static juce::String describeDetails (const juce::String& accuracyDetails);

    CheckAnswers() = delete;
};

/** The shared answer reader of both checks (see CheckAnswers::parse). */
[[nodiscard]] juce::var parseCheckAnswer (const juce::String& answer);
