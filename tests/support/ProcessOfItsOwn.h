#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvel::test
{
//==============================================================================
/** Whether this process ran another case before the current one. A process-wide instance (the
    shared paths, the cipher key) is set up on its first use and keeps that state: a case about
    that first use only sees it in a process that has run nothing else.
*/
inline bool anotherCaseRanBefore()
{
    const auto* unit = ::testing::UnitTest::GetInstance();
    const auto* current = unit->current_test_info();

    for (int s = 0; s < unit->total_test_suite_count(); ++s)
    {
        const auto* suite = unit->GetTestSuite (s);

        for (int t = 0; t < suite->total_test_count(); ++t)
        {
            const auto* info = suite->GetTestInfo (t);

            if (info != current && info->result()->start_timestamp() != 0)
                return true;
        }
    }

    return false;
}

/** Starts this test program again with only the named case (disabled cases included), its
    standard output and error going to log; the new process's id, or -1 when none could start.
*/
inline pid_t startCaseInAProcessOfItsOwn (const juce::String& caseName, const juce::File& log)
{
    // Everything the child uses is made before the fork: it only redirects and starts.
    const std::string program (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString());
    const std::string filter ("--gtest_filter=" + caseName.toStdString());
    const std::string logPath (log.getFullPathName().toStdString());

    const auto pid = ::fork();

    if (pid == 0)
    {
        const int out = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (out, 1);
        ::dup2 (out, 2);
        ::execl (program.c_str(), program.c_str(), "--gtest_also_run_disabled_tests", filter.c_str(), (char*) nullptr);
        ::_exit (127);
    }

    return pid;
}

/** Runs the current case again in a process of its own (this test program with only that case,
    and so a fresh home), and fails this one, with that run's output, unless it passed there.
*/
inline void runThisCaseInAProcessOfItsOwn()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = juce::String (info->test_suite_name()) + "." + info->name();
    const juce::TemporaryFile log (".log");
    const auto pid = startCaseInAProcessOfItsOwn (name, log.getFile());

    ASSERT_GT (pid, 0) << "could not start a process of its own for " << name;

    int status = 0;
    bool ended = false;

    for (const auto end = juce::Time::getMillisecondCounter() + 240000; ! ended && juce::Time::getMillisecondCounter() < end;)
    {
        ended = ::waitpid (pid, &status, WNOHANG) == pid;

        if (! ended)
            juce::Thread::sleep (20);
    }

    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    const auto output = log.getFile().loadFileAsString();
    ASSERT_TRUE (ended) << name << " did not end within 4 minutes in a process of its own:\n" << output;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << name << " failed in a process of its own:\n" << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << name << " did not pass in a process of its own:\n" << output;
}
} // namespace nuvel::test

/** Starts a case that is about the first use of a process-wide instance: in a process that ran
    other cases before (the whole suite at once, a shuffled run), the case is run again in a
    process of its own, and its outcome there is this case's. Use it first in the test's body.
*/
#define NUVEL_FIRST_USE_IN_A_PROCESS_OF_ITS_OWN()                   \
    do                                                              \
    {                                                               \
        if (::nuvel::test::anotherCaseRanBefore())                  \
        {                                                           \
            ::nuvel::test::runThisCaseInAProcessOfItsOwn();         \
            return;                                                 \
        }                                                           \
    } while (false)
