#include "engine/system/ProductPaths.h"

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
        std::vector<std::string> args { juce::File (NUVEL_STANDALONE_BINARY).getFullPathName().toStdString(), "--autoplay-demo" };

        pid = ::fork();
        if (pid == 0)
        {
            if (::chdir (workingFolder.getFullPathName().toRawUTF8()) != 0)
                ::_exit (126);

            const int err = ::open (stderrFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (err, 2);
            const int nul = ::open ("/dev/null", O_WRONLY);
            ::dup2 (nul, 1);

            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
    }

    ~AutoplayRun()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);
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

    [[nodiscard]] juce::String getStderr() const { return stderrFile.loadFileAsString(); }

private:
    pid_t pid = -1;
    juce::File stderrFile;

    JUCE_DECLARE_NON_COPYABLE (AutoplayRun)
};

juce::File runtimeLog()
{
    return ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs").getChildFile ("runtime.log");
}

/** Waits until the file holds all the texts; false on time-out. */
bool waitForLog (const juce::StringArray& texts, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto text = runtimeLog().loadFileAsString();
        bool all = true;

        for (const auto& t : texts)
            all = all && text.contains (t);

        if (all)
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

struct AutoplayFixture : ::testing::Test
{
    juce::File work = juce::File::createTempFile ("nuvel-autoplay");

    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run under xvfb-run)";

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
    EXPECT_TRUE (waitForLog ({ "] DemoController constructed\r\n", "] Demo started\r\n" })) << runtimeLog().loadFileAsString() << run.getStderr();
}

TEST_F (AutoplayFixture, AutoplayAlonePlaysTheBuiltInTour)
{
    ::unsetenv ("NUVEL_DEMO_SCRIPT");

    AutoplayRun run (work);
    EXPECT_TRUE (waitForLog ({ "] DemoController constructed\r\n", "] TTS preparation complete\r\n", "] Demo started\r\n" }))
        << runtimeLog().loadFileAsString() << run.getStderr();

    const auto script = ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Demo").getChildFile ("DefaultDemo.json");
    EXPECT_TRUE (script.loadFileAsString().contains ("\"nuvel-main-view-tour\"")) << script.getFullPathName();
    EXPECT_FALSE (runtimeLog().loadFileAsString().contains ("Demo not started")) << runtimeLog().loadFileAsString();
    EXPECT_FALSE (run.getStderr().contains ("--autoplay-demo")) << run.getStderr();
}

TEST_F (AutoplayFixture, AutoplayOfAMissingScriptStartsNothing)
{
    ::setenv ("NUVEL_DEMO_SCRIPT", work.getChildFile ("absent.json").getFullPathName().toRawUTF8(), 1);

    AutoplayRun run (work);
    EXPECT_TRUE (waitForLog ({ "] Demo not started | demo script file not found" })) << runtimeLog().loadFileAsString();
    EXPECT_FALSE (runtimeLog().loadFileAsString().contains ("Demo started"));
}
