/*
 * Runs the standalone program with --autoplay-demo as a child process and checks what its runtime
 * log and standard error say about the demo script. AutoplayRun starts the child in the case's
 * folder and makes sure it ends, through endWith or its destructor. waitForText and waitForLog
 * poll files until every expected text is there. Each case sets NUVEL_DEMO_SCRIPT, and sometimes
 * PATH, before starting the child, which takes them at start.
 */
#include "engine/midi/MidiResult.h"
#include "engine/system/ProductPaths.h"
#include "support/LargeMidiFiles.h"
#include "support/ProgramStart.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** The standalone program started with "--autoplay-demo" in a folder of its own, with this
    process's (temporary) HOME and display.
*/
class AutoplayRun
{
public:
    explicit AutoplayRun (const juce::File& workingFolder)
    {
        stderrFile = workingFolder.getChildFile ("stderr.txt");
        // The child's standard error goes to stderr.txt in the working folder, where getStderr
        // reads it.
        pid = nuvel::test::startProgram ({ juce::File (NUVEL_STANDALONE_BINARY).getFullPathName(), "--autoplay-demo" }, workingFolder, stderrFile, true);
    }

    ~AutoplayRun()
    {
        // A start that gave no pid, or a child already reaped by endWith, needs no ending.
        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);
        // SIGTERM first with 20 seconds to exit, then SIGKILL and a blocking wait, so no child
        // outlives the case unreaped.
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            juce::Thread::sleep (10);
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    /** Sends the signal and waits for the program to end: its exit status, or -1 when it has
        not ended in time (it is then killed).
    */
    int endWith (int signalNumber, int timeoutMs)
    {
        ::kill (pid, signalNumber);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        int status = -1;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                // Cleared so the destructor does not signal a pid that is already reaped and could
                // belong to another process.
                pid = -1;
                // A normal exit gives its code, and death by a signal gives 128 plus its number: a
                // clean exit gives 0, and death by SIGTERM (15) gives 143.
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }

            juce::Thread::sleep (10);
        }

        return -1;
    }

    [[nodiscard]] juce::String getStderr() const { return stderrFile.loadFileAsString(); }
    [[nodiscard]] const juce::File& getStderrFile() const noexcept { return stderrFile; }

private:
    pid_t pid = -1;
    juce::File stderrFile;

    JUCE_DECLARE_NON_COPYABLE (AutoplayRun)
};

juce::File runtimeLog()
{
    // The child runs with this process's temporary HOME, so its log is looked for under this
    // process's data folder.
    return ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs").getChildFile ("runtime.log");
}

/** Waits until the file holds all the texts; false on time-out. */
bool waitForText (const juce::File& file, const juce::StringArray& texts, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Rereads the whole file every 50 ms, so texts written in any order or over several writes
        // are all found. A missing file reads as empty until it appears.
        const auto text = file.loadFileAsString();
        bool all = true;

        for (const auto& t : texts)
            all = all && text.contains (t);

        if (all)
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

bool waitForLog (const juce::StringArray& texts, int timeoutMs = 60000)
{
    return waitForText (runtimeLog(), texts, timeoutMs);
}

struct AutoplayFixture : ::testing::Test
{
    // createTempFile only picks an unused name. SetUp makes it a folder, and TearDown deletes it
    // with everything the child wrote there.
    juce::File work = juce::File::createTempFile ("nuvel-autoplay");

    void SetUp() override
    {
        // Without DISPLAY the case is marked as missing a need rather than run.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

        ASSERT_TRUE (juce::File (NUVEL_STANDALONE_BINARY).existsAsFile()) << "build the standalone program first";
        ASSERT_TRUE (work.createDirectory().wasOk());
    }

    void TearDown() override { work.deleteRecursively(); }
};
} // namespace

TEST_F (AutoplayFixture, AutoplayStartsTheScriptNamedByTheEnvironment)
{
    // A relative path is taken from the program's working folder.
    work.getChildFile ("demo.json").replaceWithText (R"({"id": "smoke", "duration": 30, "actions": [
        {"type": "caption", "text": "Autoplay works", "at": 0},
        {"type": "highlight", "target": "generateButton", "at": 0.5}]})");
    ::setenv ("NUVEL_DEMO_SCRIPT", "demo.json", 1);

    AutoplayRun run (work);
    // The leading "] " and the trailing CRLF match whole log entries, not text inside longer ones.
    EXPECT_TRUE (waitForLog ({ "] DemoController constructed\r\n", "] Demo started\r\n" })) << runtimeLog().loadFileAsString() << run.getStderr();
}

TEST_F (AutoplayFixture, AutoplayAlonePlaysTheBuiltInTour)
{
    ::unsetenv ("NUVEL_DEMO_SCRIPT");

    AutoplayRun run (work);
    EXPECT_TRUE (waitForLog ({ "] DemoController constructed\r\n", "] TTS preparation complete\r\n", "] Demo started\r\n" }))
        << runtimeLog().loadFileAsString() << run.getStderr();

    // The built-in tour is expected to be written out as DefaultDemo.json under the Nuvel data
    // folder, carrying its tour id.
    const auto script = ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Demo").getChildFile ("DefaultDemo.json");
    EXPECT_TRUE (script.loadFileAsString().contains ("\"nuvel-main-view-tour\"")) << script.getFullPathName();
    EXPECT_FALSE (runtimeLog().loadFileAsString().contains ("Demo not started")) << runtimeLog().loadFileAsString();
    // A stderr text starting "--autoplay-demo:" reports a refused script (see the case below), so
    // none may appear here.
    EXPECT_FALSE (run.getStderr().contains ("--autoplay-demo")) << run.getStderr();
}

TEST_F (AutoplayFixture, AutoplayOfAMissingScriptStartsNothing)
{
    ::setenv ("NUVEL_DEMO_SCRIPT", work.getChildFile ("absent.json").getFullPathName().toRawUTF8(), 1);

    AutoplayRun run (work);
    EXPECT_TRUE (waitForLog ({ "] Demo not started | demo script file not found" })) << runtimeLog().loadFileAsString();
    // "Demo not started" does not contain "Demo started", so this only catches a real start.
    EXPECT_FALSE (runtimeLog().loadFileAsString().contains ("Demo started"));
}

TEST_F (AutoplayFixture, AScriptThatCannotStartSaysWhyOnStandardErrorAndInTheLog)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* reason;
    };
    // Each reason must appear word for word on stderr after the script path and in the log entry.
    // An action that is not an object is reported as lacking its type.
    const Case cases[] {
        { "duration as a text that is no number", R"({"duration": "nan", "actions": []})", R"("duration": must be a finite number)" },
        { "duration below zero", R"({"duration": -1, "actions": []})", R"("duration": must be non-negative)" },
        { "actions as an object", R"({"duration": 5, "actions": {}})", R"("actions": must be an array)" },
        { "no actions", R"({"duration": 5})", R"("actions": required)" },
        { "an action without a type", R"({"actions": [{"type": "caption", "text": "a"}, {"text": "b"}]})", R"("actions[1].type": required)" },
        { "an action that is no object", R"({"actions": [7]})", R"("actions[0].type": required)" },
        { "not an object at all", "[1, 2]", "root must be an object" },
        // Refused only once the narration preparation is over, long after the script was read.
        { "narration that cannot be prepared", R"({"duration": 5, "actions": [{"type": "tts", "text": "Hello there", "at": 0}]})",
          "TTS preparation failed: edge-tts not found on this machine" },
    };

    // No narration program anywhere: the search path is an empty folder (and the home is fresh).
    const auto noPrograms = work.getChildFile ("no-programs");
    ASSERT_TRUE (noPrograms.createDirectory().wasOk());
    // Kept to be put back right after each child has started.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::unsetenv ("OPENAI_API_KEY");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Deleted per case, so an earlier child's entries can neither satisfy nor spoil this
        // case's checks.
        runtimeLog().deleteFile();
        const auto script = work.getChildFile ("demo.json");
        script.replaceWithText (c.script);
        ::setenv ("NUVEL_DEMO_SCRIPT", "demo.json", 1);
        ::setenv ("PATH", noPrograms.getFullPathName().toRawUTF8(), 1);

        // The child takes the empty PATH at start. This process gets its own back at once, before
        // the checks and the next case.
        AutoplayRun run (work);
        ::setenv ("PATH", path.toRawUTF8(), 1);

        // The relative script name is reported as the full path of demo.json in the working
        // folder.
        const auto said = "--autoplay-demo: the demo script " + script.getFullPathName() + " was not started: " + c.reason;
        EXPECT_TRUE (waitForText (run.getStderrFile(), { said })) << run.getStderr();
        EXPECT_TRUE (waitForLog ({ juce::String ("] Demo not started | ") + c.reason })) << runtimeLog().loadFileAsString();
        EXPECT_FALSE (runtimeLog().loadFileAsString().contains ("Demo started"));
    }
}

TEST_F (AutoplayFixture, AScriptThatOpensTheLargestMidiFileLeavesTheProgramAnsweringAQuit)
{
    // 17 million note-ons that are never released (51 MB, under the largest file the program
    // opens), as a drum machine might export them.
    const auto midi = work.getChildFile ("drums.mid");
    {
        const auto bytes = nuvel::test::unreleasedNoteOnsFile (17000000);
        // Staying under the program's size limit means the file is opened rather than refused for
        // size.
        ASSERT_LT ((juce::int64) bytes.getSize(), MidiResult::maximumMidiFileBytes);
        ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // The action after the load says in the log that the load has come back.
    auto* arguments = new juce::DynamicObject();
    arguments->setProperty ("file", midi.getFullPathName());
    // Built as objects and written by juce::JSON::toString, so the file path is escaped as JSON
    // text.
    auto* load = new juce::DynamicObject();
    load->setProperty ("type", "callCommand");
    load->setProperty ("command", "loadMidiFromPath");
    load->setProperty ("arguments", juce::var (arguments));
    load->setProperty ("at", 0);
    // The unknown parameter makes this action fail with a log entry naming it, which shows the
    // action ran.
    const auto marker = R"({"type": "setParameter", "parameter": "afterTheLoad", "value": 1, "at": 0})";
    work.getChildFile ("demo.json").replaceWithText (R"({"id": "big-file", "duration": 1, "actions": [)" + juce::JSON::toString (juce::var (load), true) + ", " + marker + "]}");
    ::setenv ("NUVEL_DEMO_SCRIPT", "demo.json", 1);

    AutoplayRun run (work);
    EXPECT_TRUE (waitForLog ({ "] Demo started\r\n", "] Action failed | unknown parameter: afterTheLoad" }, 120000))
        << runtimeLog().loadFileAsString() << run.getStderr();
    // The program must end itself on SIGTERM within 30 seconds with status 0. A result of -1 means
    // it did not end in time, and 143 means the signal's default action ended it.
    EXPECT_EQ (run.endWith (SIGTERM, 30000), 0) << run.getStderr();
}
