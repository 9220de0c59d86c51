#pragma once

#include "editor/EnhanceAnswer.h"
#include "engine/system/BoundedJson.h"

#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the AI Enhance answer target: the text a provider's answer carries, read as the
    editor reads it (the front end's {"text": ...} wrapper, then the model's own text with its
    fences, prose, nested JSON strings and finalSpecification forms).
*/
inline void enhanceAnswerOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    // The front end hands over decoded text only.
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return;

    const auto text = juce::String::fromUTF8 (chars, (int) size);
    const auto wrapper = BoundedJson::parse (text);
    const auto inner = wrapper.isObject() ? wrapper.getProperty ("text", {}).toString() : text;

    for (const auto& candidate : { text, inner })
    {
        const auto answer = EnhanceAnswer::read (candidate);
        (void) answer.rewrittenText.length();
        (void) answer.summary.length();
        (void) answer.text.length();
    }
}
} // namespace nuvel::fuzz
