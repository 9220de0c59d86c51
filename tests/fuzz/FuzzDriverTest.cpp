#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The driver of the fuzz programs, run by a stand-in for libFuzzer's main (driver/
// FuzzDriverCheckMain.cpp): a fuzz program must end its run as cleanly as it ran its inputs, or
// every run ends in a report and a crash file for an input that did nothing wrong.

TEST (FuzzDriverTest, TheFrameworkShutsDownOnceWhenAFuzzProgramExits)
{
    const auto witness = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("shutdown-witness.txt");
    witness.deleteFile();

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { NUVEL_FUZZ_DRIVER_CHECK_BINARY, witness.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    // Its report, if any, is a few kilobytes: it fits the pipe until the program has exited.
    if (! program.waitForProcessToFinish (120000))
    {
        program.kill();
        FAIL() << "the program did not exit within two minutes";
    }

    const auto output = program.readAllProcessOutput();

    EXPECT_EQ (program.getExitCode(), 0u) << output;
    EXPECT_EQ (witness.loadFileAsString(), "deleted at shutdown")
        << "the framework's shutdown did not delete what an input made\n" << output;
}
