#pragma once

#include "editor/CheckAnswers.h"

#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the model-check answer target: a self-check or accuracy answer as the editor
    reads it (the shared reader, the corrected phrase, the stored accuracy result and the text
    of the details window), and the same bytes taken as a stored result.
*/
inline void checkAnswerOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    // The front end hands over decoded text only.
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return;

    const auto text = juce::String::fromUTF8 (chars, (int) size);
    const auto value = parseCheckAnswer (text);

    if (value.isObject())
    {
        const auto correction = MidiResult::fromAiAnswer (CheckAnswers::correctionAsAnswer (value.getProperty ("midi", {})));
        (void) correction.normalisedToBars (4).notes.size();
        (void) CheckAnswers::roundScore (value.getProperty ("scorePercent", {}));

        const auto stored = juce::JSON::toString (CheckAnswers::makeAccuracyResult (value, "openai", "model"));
        (void) CheckAnswers::describeDetails (stored).length();
    }

    (void) CheckAnswers::describeDetails (text).length();
}
} // namespace nuvel::fuzz
