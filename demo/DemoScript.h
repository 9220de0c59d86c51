#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin::demo
{
//==============================================================================
/** One entry of a demo script's timeline. Which fields count depends on the type. */
struct DemoAction
{
    juce::String type;
    juce::String id;          ///< ramp key of a parameter action (else the parameter name is)
    juce::String target;      ///< name of a registered target
    juce::String parameter;   ///< host parameter name
    juce::String text;        ///< caption or narration text
    juce::String command;     ///< editor command name
    juce::String preset;      ///< preset to load
    juce::String easing { "linear" };
    juce::String voice;        ///< narration voice of this action (empty: the script's)
    juce::String instructions; ///< speaking style of this action (empty: the script's)
    juce::var value;
    juce::var arguments;
    double duration = 0.0; ///< seconds; above 0 makes a parameter ramp ranged
    double at = 0.0;       ///< start time in seconds
    bool normalized = true;
    bool notifyHost = true;
    bool bypassed = false;
    juce::Array<juce::var> actions; ///< nested actions, parsed when they run
};

//==============================================================================
/** A parsed and validated demo script. */
struct DemoScript
{
    juce::String id;
    juce::String version { "1" };
    double duration = 0.0;
    juce::Array<DemoAction> actions;
    juce::var localization;
    juce::var openai;    ///< narration settings
    juce::var tts;       ///< caption style and narration timing
    juce::var highlight; ///< highlight style
    juce::var mouse;     ///< pointer style
    juce::var progress;  ///< progress bar style
};

/** Where a script is wrong and what is wrong there. */
struct DemoScriptError
{
    juce::String path;
    juce::String message;
};

//==============================================================================
/** True for a JSON object only (the framework also counts arrays as objects). */
inline bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

/** The longest caption chunk when the script's "tts" block names none. */
inline constexpr int defaultMaxCaptionChars = 110;

/** Seconds between the chunks of one split narration. */
inline constexpr double narrationChunkSpacingSeconds = 0.6;

/** Parses and validates a script text. On success fills script and returns true; otherwise
    leaves script untouched, replaces errors with what was found and returns false. A text that
    is not valid UTF-8 or nests too deeply is refused before parsing.
*/
bool parseDemoScript (const juce::String& json, DemoScript& script, juce::Array<DemoScriptError>& errors);

/** The same for raw file contents: they must be valid UTF-8 (a byte-order mark is skipped). */
bool parseDemoScriptBytes (const juce::MemoryBlock& bytes, DemoScript& script, juce::Array<DemoScriptError>& errors);

/** The checks of a parsed script; empty means valid. Unknown keys and types pass. */
juce::Array<DemoScriptError> validateDemoScript (const juce::var& root);

/** One action object; anything that is not an object gives a default action. */
DemoAction parseDemoAction (const juce::var& value);

/** The caption chunks of one narration text: sentences (ended by ".", "!" or "?" before white
    space, or by "|"), each longer than the limit (at least 20) split into near-equal groups of
    words.
*/
juce::StringArray splitNarrationText (const juce::String& text, int maxChars);

/** One colour of a style block: "#RRGGBB", "#AARRGGBB" or "0xAARRGGBB"; anything else, or a
    colour with no alpha, gives the fallback.
*/
juce::Colour parseStyleColour (const juce::var& value, juce::Colour fallback);

} // namespace tovrin::demo
