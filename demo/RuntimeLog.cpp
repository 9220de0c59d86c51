/*
 * Appends a timestamped, thread-tagged line to a log file, one process-wide lock at a time. The
 * folder is resolved on every write and created when absent. A line is silently dropped when the
 * folder cannot be created or the file cannot be opened.
 */
#include "demo/RuntimeLog.h"

#include "engine/system/LineEnds.h"
#include "engine/system/ProductPaths.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tovrin::demo
{
namespace
{
juce::CriticalSection& runtimeLogLock()
{
    // A function-local static is built on first use, so writers on any thread share one lock
    // without depending on static initialisation order.
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

juce::int64 hashRuntimeLogThreadId (juce::uint32 threadId)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;

    // Feeds the id one byte at a time, low byte first; for example, 0x01020304 goes in as 0x04,
    // 0x03, 0x02, 0x01.
    for (int i = 0; i < 4; ++i)
    {
        hash ^= (juce::uint64) ((threadId >> (8 * i)) & 0xffu);
        hash *= 0x100000001b3ull;
    }

    return (juce::int64) hash;
}

juce::int64 getRuntimeLogThreadTag()
{
    // The kernel's thread id is cut to 32 bits before hashing, so each thread of a process gets a
    // stable tag.
    return hashRuntimeLogThreadId ((juce::uint32) ::syscall (SYS_gettid));
}

juce::File getRuntimeLogFolder (const RuntimeLogTarget& target)
{
    if (target.logsFolder.getFullPathName().isNotEmpty())
        return target.logsFolder;

    return ProductPaths::getDefaultDataDirectoryFor (target.appName).getChildFile ("Logs");
}

void writeRuntimeLog (const RuntimeLogTarget& target, const juce::String& message, const juce::String& detail)
{
    // The lock covers both the folder check and the file write, so two threads never mix parts of
    // their lines in the file.
    const juce::ScopedLock sl (runtimeLogLock());

    juce::String line;
    line << juce::Time::getCurrentTime().toString (true, true, true, false) << " [tid=" << juce::String (getRuntimeLogThreadTag())
         << "] " << message;

    if (detail.isNotEmpty())
        line << " | " << detail;

    line << "\n";

    const auto folder = getRuntimeLogFolder (target);

    if (! folder.isDirectory() && ! folder.createDirectory())
        return;

    // A JUCE file output stream opens at the end of an existing file, so each call appends rather
    // than overwrites.
    juce::FileOutputStream out (folder.getChildFile (runtimeLogFileName));

    if (! out.openedOk())
        return;

    LineEnds::writeCrBeforeEveryLf (out, line);
    out.flush();
}

} // namespace tovrin::demo
