#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace nuvel::test
{
/** Starts a program (the first argument) in a process of its own, in the working folder, with
    standard output going nowhere and standard error into errorFile (nowhere when it is none),
    optionally without a display; its process id.
*/
inline pid_t startProgram (const juce::StringArray& arguments, const juce::File& workingFolder, const juce::File& errorFile, bool withDisplay)
{
    std::vector<std::string> args;
    for (const auto& a : arguments)
        args.push_back (a.toStdString());

    const auto pid = ::fork();
    if (pid == 0)
    {
        if (::chdir (workingFolder.getFullPathName().toRawUTF8()) != 0)
            ::_exit (126);
        // Without DISPLAY the framework connects to ":0.0", which another test's X server of
        // its own may be: a display that no server has keeps the program headless.
        if (! withDisplay)
            ::setenv ("DISPLAY", "unix:59999", 1);

        const int nul = ::open ("/dev/null", O_WRONLY);
        const int err = errorFile != juce::File() ? ::open (errorFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : nul;
        ::dup2 (err, 2);
        ::dup2 (nul, 1);

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    return pid;
}
} // namespace nuvel::test
