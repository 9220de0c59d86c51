#pragma once

#include "demo/DemoScript.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace tovrin::demo
{
inline constexpr const char* defaultSpeechApi = "https://api.openai.com/v1/audio/speech";
inline constexpr const char* defaultSpeechInstructions =
    "Clear, articulate speech with an enthusiastic, energetic tone - like a producer excitedly walking fellow musicians "
    "through a new plugin's sound and workflow. Confident and passionate, but not over-the-top, pronouncing technical "
    "audio terms (like plugin names, effect types, and parameter names) clearly and correctly.";

//==============================================================================
/** How the narration of a script is spoken, read from its "openai" block. */
struct TtsSettings
{
    juce::String provider { "edge" }; ///< "edge" (any case) uses edge-tts, anything else the speech endpoint
    juce::String api { defaultSpeechApi }; ///< speech endpoint address
    juce::String key;                 ///< key for the speech endpoint; never logged or shown
    juce::String model { "gpt-4o-mini-tts" };
    juce::String voice { "en-GB-SoniaNeural" };
    juce::String rate { "+0%" };
    juce::String pitch { "+0Hz" };
    juce::String volume { "+40%" };
    juce::String format { "ogg" }; ///< format and extension of the cached file
    juce::String language { "en" };
    juce::String instructions { defaultSpeechInstructions };
};

/** Each outside step (speech request, edge-tts, ffmpeg) gets this long. */
inline constexpr int narrationStepTimeoutMs = 30000;
inline constexpr int maxNarrationCharacters = 4096;

//==============================================================================
/** The defaults, with each key of the block that is present replacing its field. */
TtsSettings readTtsSettings (const juce::var& openai);

/** The script's settings with a "tts" action's own voice and instructions, where it has them. */
TtsSettings getActionTtsSettings (const TtsSettings& scriptSettings, const DemoAction& action);

/** The cached-file formats: ogg, mp3, flac, wav and opus (any case). A script's format goes
    into a file name and into the converter's command line, so nothing else is accepted.
*/
bool isSupportedTtsFormat (const juce::String& format);

/** <folder>/tts/<hash of text and settings>.<format>; the address and the key do not enter
    the name. An empty File for a format that is not supported.
*/
juce::File getTtsCacheFile (const juce::File& folder, const juce::String& text, const TtsSettings& settings);

/** The framework's 64-bit string hash the cache names use. */
juce::uint64 hashTtsCacheKey (const juce::String& keyText);

//==============================================================================
/** Walks the actions (nested ones too) and produces every narration file that is missing.
    A set cancel flag ends the walk early, also inside a running step. False with the reason
    in error at the first failure.
*/
bool prepareNarration (const juce::Array<DemoAction>& actions,
                       const TtsSettings& settings,
                       const juce::File& folder,
                       const std::atomic<bool>* cancel,
                       juce::String& error,
                       int stepTimeoutMs = narrationStepTimeoutMs);

/** Produces one cache file through edge-tts or the speech endpoint, then the converter. */
bool generateTtsAudio (const juce::String& text,
                       const TtsSettings& settings,
                       const juce::File& cacheFile,
                       juce::String& error,
                       const std::atomic<bool>* cancel = nullptr,
                       int stepTimeoutMs = narrationStepTimeoutMs);

/** Converts speech to the format (mp3 is only moved) with a short fade at both ends. */
bool convertTtsAudio (const juce::File& input,
                      const juce::String& format,
                      const juce::File& output,
                      juce::String& error,
                      const std::atomic<bool>* cancel = nullptr,
                      int stepTimeoutMs = narrationStepTimeoutMs);

/** The same with the converter program given (empty: none was found). */
bool convertTtsAudioWith (const juce::String& ffmpegPath,
                          const juce::File& input,
                          const juce::String& format,
                          const juce::File& output,
                          juce::String& error,
                          const std::atomic<bool>* cancel = nullptr,
                          int stepTimeoutMs = narrationStepTimeoutMs);

//==============================================================================
/** Full path of edge-tts on the search path, else in ~/.local/bin or a pipx environment. */
juce::String findEdgeTtsExecutable();

/** Full path of ffmpeg on the search path, else in /usr/bin or /usr/local/bin. */
juce::String findFfmpegExecutable();

/** The first executable file named name in the absolute entries of the search path (split at
    ":"), then in the fallback folders in order.
*/
juce::String findProgram (const juce::String& name, const juce::String& searchPath, const juce::Array<juce::File>& fallbackFolders);

} // namespace tovrin::demo
