/*
 * Checks writeRuntimeLog, which appends one CR LF ended line per call to runtime.log in a target's
 * folder: a timestamp, a thread tag, the message and an optional detail after " | ". The helpers
 * pick a unique folder under the home directory and split the log into non-empty lines, so tests
 * can count lines and check their ends. Further tests pin the fallback folder used when none is
 * given, the FNV-1a thread tag, and that concurrent writers never mix text inside a line.
 */
#include "demo/RuntimeLog.h"
#include "demo/DemoTestSupport.h"

#include "engine/system/ProductPaths.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tovrin::demo;

namespace
{
juce::File freshFolder()
{
    // The folder is not created here, so each test also shows that writing creates it.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("runtime-log-" + juce::Uuid().toString());
}

juce::StringArray logLines (const juce::File& folder)
{
    juce::StringArray lines;
    // Splitting on both CR and LF leaves an empty token between them, which removeEmptyStrings
    // drops.
    lines.addTokens (nuvel::test::readRuntimeLog (folder), "\r\n", {});
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (RuntimeLogTest, LinesCarryTimeThreadTagMessageAndDetailWithCrLf)
{
    // Two levels that do not exist yet; the first write must create all of them.
    const auto folder = freshFolder().getChildFile ("nested/Logs");
    RuntimeLogTarget target { "Nuvel", folder };

    writeRuntimeLog (target, "Demo started");
    writeRuntimeLog (target, "Action failed", "unknown parameter: gain");
    // A detail of one space is kept, so the line ends with the separator and that space; only a
    // missing detail drops the separator.
    writeRuntimeLog (target, "Spaced", " ");

    const auto text = nuvel::test::readRuntimeLog (folder);
    // Removing each CR LF shortens the text by 2, so a difference of 6 means exactly three.
    EXPECT_EQ (text.length() - text.replace ("\r\n", "").length(), 6) << "three CR LF line ends";

    const auto lines = logLines (folder);
    ASSERT_EQ (lines.size(), 3);

    // All three writes come from this thread, so each line must carry this thread's tag.
    const auto tag = " [tid=" + juce::String (getRuntimeLogThreadTag()) + "] ";
    EXPECT_TRUE (lines[0].endsWith (tag + "Demo started")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (tag + "Action failed | unknown parameter: gain")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith (tag + "Spaced |  ")) << lines[2];

    // "13 Dec 2026 4:32:31am": day, month, year, 12-hour time with seconds and am/pm.
    const auto time = lines[0].upToFirstOccurrenceOf (" [tid=", false, false);
    // The time splits on spaces into four pieces: day, month, year third, and a clock with two
    // colons ending in am or pm.
    juce::StringArray parts;
    parts.addTokens (time, " ", {});
    ASSERT_EQ (parts.size(), 4) << time;
    EXPECT_EQ (parts[2], juce::String (juce::Time::getCurrentTime().getYear()));
    EXPECT_TRUE (parts[3].endsWith ("am") || parts[3].endsWith ("pm")) << time;
    EXPECT_EQ (parts[3].retainCharacters (":").length(), 2) << time;
}

TEST (RuntimeLogTest, LineFeedsInsideTheTextBecomeCrLf)
{
    const auto folder = freshFolder();
    // The embedded line feed and the line end both come out as CR LF.
    writeRuntimeLog ({ "Nuvel", folder }, "two\nlines");
    EXPECT_TRUE (nuvel::test::readRuntimeLog (folder).endsWith ("two\r\nlines\r\n"));
}

TEST (RuntimeLogTest, AnEmptyFolderFallsBackToTheApplicationsDefaultFolder)
{
    // An empty File sends the log to the Logs folder under ProductPaths' default data directory
    // for the application name.
    writeRuntimeLog ({ "NuvelLogFallback", juce::File() }, "hello");
    const auto folder = ProductPaths::getDefaultDataDirectoryFor ("NuvelLogFallback").getChildFile ("Logs");
    EXPECT_TRUE (nuvel::test::readRuntimeLog (folder).contains ("] hello\r\n"));
}

TEST (RuntimeLogTest, ThreadTagsAreFnv1aHashesOfTheThreadId)
{
    // FNV-1a of the four bytes 0 0 0 0.
    juce::uint64 expected = 0xcbf29ce484222325ull;
    // XOR with a zero byte leaves the value unchanged, so each of the four steps only multiplies
    // by the prime, modulo 2 to the 64.
    for (int i = 0; i < 4; ++i)
        expected = (expected ^ 0u) * 0x100000001b3ull;

    EXPECT_EQ (hashRuntimeLogThreadId (0), (juce::int64) expected);
    // 1 and 256 differ only in which byte is set, so the hash takes in more than the low byte of
    // the id.
    EXPECT_NE (hashRuntimeLogThreadId (1), hashRuntimeLogThreadId (256));
    EXPECT_EQ (getRuntimeLogThreadTag(), getRuntimeLogThreadTag());

    bool sawNegative = false;
    // The loop stops at the first id in 1..63 whose hash is negative after the signed cast.
    for (juce::uint32 id = 1; id < 64 && ! sawNegative; ++id)
        sawNegative = hashRuntimeLogThreadId (id) < 0;
    EXPECT_TRUE (sawNegative) << "tags are signed numbers";
}

TEST (RuntimeLogTest, ThreadsWritingAtOnceProduceWholeLines)
{
    const auto folder = freshFolder();
    const RuntimeLogTarget target { "Nuvel", folder };
    // Four threads writing 200 lines each must give 800 lines in all.
    constexpr int perThread = 200;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&target, t] {
            for (int i = 0; i < perThread; ++i)
                writeRuntimeLog (target, "thread " + juce::String (t) + " line " + juce::String (i), juce::String::repeatedString ("x", 100));
        });

    for (auto& thread : threads)
        thread.join();

    const auto lines = logLines (folder);
    ASSERT_EQ (lines.size(), 4 * perThread);

    juce::StringArray tags;
    for (const auto& line : lines)
    {
        // Every line ending in the full 100-character detail shows no other write cut into it, and
        // four distinct tags show each thread got its own.
        EXPECT_TRUE (line.endsWith (" | " + juce::String::repeatedString ("x", 100))) << line;
        tags.addIfNotAlreadyThere (line.fromFirstOccurrenceOf ("[tid=", false, false).upToFirstOccurrenceOf ("]", false, false));
    }

    EXPECT_EQ (tags.size(), 4);
}
