#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Reading a model's answer for one preset of an AI preset package, and making file and
    folder names out of the model's words.
*/
struct PresetPackageAnswer
{
    /** Longest name, in characters, that a preset file or package folder gets from the model:
        leaves room for " <n>.xml" and the folders above within the file system's limit of
        255 bytes per name, even for names of multi-byte characters.
    */
    static constexpr int maximumNameLength = 60;

    /** The JSON object in an answer: the front end's {"text": ...} wrapper is opened, a fenced
        "```json" block is taken out of prose around it, and the text from its first "{" to its
        last "}" is parsed. A void var when there is no object to read.
    */
    [[nodiscard]] static juce::var parsePackageAnswer (const juce::String& answer);

    /** A name the model chose, made safe as one file or folder name: trimmed, the characters
        \ / : * ? " < > | and control characters replaced by "_", leading dots removed (a dot
        file is hidden), cut to maximumNameLength characters and trimmed again. Gives the
        fallback when nothing is left (also for "." and "..").
    */
    [[nodiscard]] static juce::String sanitiseFileName (const juce::String& text, const juce::String& fallback);

    /** A number from the answer as an integer in [low, high], without undefined behaviour for
        huge, infinite or textual values; the fallback when the value is no number.
    */
    [[nodiscard]] static int clampedInt (const juce::var& value, int low, int high, int fallback);

    /** A yes/no from the answer: true, a non-zero number, or the text "true" (any case). */
    [[nodiscard]] static bool isTrue (const juce::var& value);

    PresetPackageAnswer() = delete;
};
