#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The texts of one AI Enhance request: the rule set for the model and the request itself.
    Pure functions, so the wording can be checked without a provider.
*/
class EnhancePrompts final
{
public:
    /** The rule set: a checkable MIDI specification (deterministic) or a richer stylistic
        description (creative).
    */
    [[nodiscard]] static juce::String systemPrompt (bool deterministic);

    /** What one request asks for.
        @param instruction      the text of the AI-instructions box (in a review pass, the
                                candidate that the previous pass wrote there)
        @param constraintsLine  the "Current project constraints: ..." line with its line feed,
                                or empty in Only-prompt mode
        @param creativity       the Creative slider's value, 0..100
    */
    [[nodiscard]] static juce::String userPrompt (const juce::String& instruction, bool deterministic, bool reviewPass,
                                                  int creativity, const juce::String& constraintsLine);

    /** The musical frame of the editor as one line (ending in a line feed). */
    [[nodiscard]] static juce::String constraintsLine (const juce::String& key, const juce::String& scale, const juce::String& octave,
                                                       const juce::String& bars, double bpm);

    EnhancePrompts() = delete;
};
