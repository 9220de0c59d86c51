#pragma once

#include "engine/midi/GenerationParameters.h"

//==============================================================================
/** The two texts of one generation request. */
struct PromptTexts
{
    juce::String systemText;
    juce::String userText;
};

//==============================================================================
/** Turns a musical frame into the texts the model sees and into the human-readable
    parameter block that travels inside every written MIDI file.

    Pure functions of their argument: safe to call from any thread.
*/
class PromptBuilder final
{
public:
    PromptBuilder() = delete;

    /** The system and user texts of the mode chosen by onlyPrompt. */
    [[nodiscard]] static PromptTexts buildPrompt (const GenerationParameters& params);

    /** System text, an empty line, then the user text. */
    [[nodiscard]] static juce::String buildCombinedPrompt (const GenerationParameters& params);

    /** The summary stored as a text event in written MIDI files; starts with "# Tovrin Nuvel"
        unless a prepared text replaces it.
    */
    [[nodiscard]] static juce::String getParameterBlock (const GenerationParameters& params);

    /** The prefix by which a stored parameter block is recognised when a file is read back. */
    static constexpr const char* parameterBlockPrefix = "# Tovrin Nuvel";
};

//==============================================================================
/** A number in the general form: at most six significant digits, no trailing zeros and no
    trailing decimal point (120 -> "120", 92.5 -> "92.5", 0.25 -> "0.25").
*/
[[nodiscard]] juce::String formatGeneralNumber (double value);
