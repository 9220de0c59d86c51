#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What a model's AI Enhance answer says, read leniently: a code fence (with or without a
    language tag) is stripped, a JSON text inside a JSON string is unpacked, and prose around a
    JSON object is cut away. Reading never fails; an answer that holds no JSON object is kept
    as text for the caller to decide on.
*/
struct EnhanceAnswer
{
    /** The answer trimmed and without its code fence. */
    juce::String text;
    /** The parsed answer; an object when the answer held one. */
    juce::var value;
    /** The rewritten instructions ("finalSpecification", else the top-level "prompt"); empty
        when the answer holds neither.
    */
    juce::String rewrittenText;
    /** The model asks for another correction pass. */
    bool needsCorrection = false;
    /** The model's own one-line summary. */
    juce::String summary;

    [[nodiscard]] bool isObject() const { return value.isObject(); }

    /** Reads one answer (the model's text, already taken out of the front end's wrapper). */
    [[nodiscard]] static EnhanceAnswer read (const juce::String& answer);

    /** The answer text without a leading code fence line and its closing fence. */
    [[nodiscard]] static juce::String stripCodeFence (const juce::String& answer);
};
