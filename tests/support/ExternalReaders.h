#pragma once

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

} // namespace nuvel::test
