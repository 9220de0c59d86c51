#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace nuvel::test
{
//==============================================================================
/** Runs an installed command-line program and returns what it printed (standard output and
    error together), or an empty text when it could not be started or timed out.
*/
juce::String runProgram (const juce::StringArray& arguments, int timeoutMs = 60000);

/** Reads a WAV file's sampler and LIST INFO chunks with a reader of our own that shares no
    code with JUCE: "unity=<note>" for the "smpl" chunk, then "<KEY>=<text>" per INFO entry,
    one per line.
*/
juce::String readWavChunksIndependently (const juce::File& wavFile);

/** The value that `soxi -<option>` prints for a file, trimmed. */
juce::String soxiValue (const juce::File& file, const juce::String& option);

/** The samples of an audio file as sox decodes them (integer PCM divided by its full-scale
    step, so a 16-bit value v reads as v / 32768), one channel per buffer channel; an empty
    buffer when sox could not read the file.
*/
juce::AudioBuffer<float> readSamplesWithSox (const juce::File& file);

/** Reads a JSON text with python3's strict reader and looks for a string value (anywhere in
    it) equal to wanted: "found", "missing", or "invalid: " and the reader's complaint.
*/
juce::String findJsonStringIndependently (const juce::String& jsonText, const juce::String& wanted);

} // namespace nuvel::test
