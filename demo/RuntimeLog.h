#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::demo
{
//==============================================================================
/** Where a demo controller's runtime-log lines go. */
struct RuntimeLogTarget
{
    juce::String appName;   ///< names the fallback folder
    juce::File logsFolder;  ///< an empty path selects the fallback folder
};

/** The folder lines for the target go to: its logs folder, else "Logs" in the default data
    folder of its application.
*/
juce::File getRuntimeLogFolder (const RuntimeLogTarget& target);

/** Appends "<time> [tid=<thread tag>] <message>[ | <detail>]" to runtime.log, with CR LF line
    ends. Any thread; lines of one process never interleave. Failures are ignored.
*/
void writeRuntimeLog (const RuntimeLogTarget& target, const juce::String& message, const juce::String& detail = {});

/** The thread tag of a line: the 64-bit FNV-1a hash of the four bytes of the thread id, least
    significant first, as a signed number.
*/
juce::int64 hashRuntimeLogThreadId (juce::uint32 threadId);

/** The tag of the calling thread. */
juce::int64 getRuntimeLogThreadTag();

inline constexpr const char* runtimeLogFileName = "runtime.log";

} // namespace tovrin::demo
