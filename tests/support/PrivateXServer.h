#pragma once

#include "X11WindowManagerAtoms.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// The three Xlib calls needed, declared as <X11/Xlib.h> does: its macros (KeyPress, None...)
// would clash with the framework's names in a test that includes this.
struct _XDisplay;
extern "C" _XDisplay* XOpenDisplay (const char*);
extern "C" unsigned long XInternAtom (_XDisplay*, const char*, int);
extern "C" int XCloseDisplay (_XDisplay*);

namespace nuvel::test
{
//==============================================================================
/** Starts an X server (Xvfb) with these arguments after its choice of a free display, its
    output going nowhere; the display's number once it takes connections, or empty where it did
    not start. Its process is pid.
*/
inline std::string startXvfb (const std::vector<std::string>& arguments, pid_t& pid)
{
    int ready[2];

    if (::pipe (ready) != 0)
        return {};

    pid = ::fork();

    if (pid == 0)
    {
        ::close (ready[0]);
        const int nul = ::open ("/dev/null", O_WRONLY);
        ::dup2 (nul, 1);
        ::dup2 (nul, 2);
        const auto fd = std::to_string (ready[1]);
        std::vector<const char*> argv { "Xvfb", "-displayfd", fd.c_str() };

        for (const auto& argument : arguments)
            argv.push_back (argument.c_str());

        argv.push_back (nullptr);
        ::execvp ("Xvfb", const_cast<char* const*> (argv.data()));
        ::_exit (127);
    }

    ::close (ready[1]);
    std::string number;

    // Xvfb writes its display's number once it takes connections.
    for (pollfd p { ready[0], POLLIN, 0 }; pid > 0 && ::poll (&p, 1, 120000) > 0;)
    {
        char c = 0;

        if (::read (ready[0], &c, 1) != 1 || c == '\n')
            break;

        number += c;
    }

    ::close (ready[0]);
    return number;
}

//==============================================================================
/** An X server of the test's own (Xvfb), made the process's display (DISPLAY) for as long as it
    lives: programs and connections opened meanwhile use it. Which window has the keyboard is
    its own to say: on the display the whole suite shares, any other test's window that opens
    meanwhile may take it. A test may end the server itself (endNow), as a crash would.
*/
struct PrivateXServer
{
    explicit PrivateXServer (const char* screen = "1280x1024x24")
    {
        const auto number = startXvfb ({ "-nolisten", "tcp", "-screen", "0", screen }, pid);

        if (number.empty())
            return;

        if (const auto* shared = std::getenv ("DISPLAY"))
            sharedDisplay = shared;

        ::setenv ("DISPLAY", (":" + number).c_str(), 1);

        // Kept open, so that the bare server keeps the window manager's atoms it is given here
        // until the test is done.
        atomHolder = XOpenDisplay (nullptr);

        if (atomHolder != nullptr)
            for (auto* name : windowManagerAtomNames)
                XInternAtom (atomHolder, name, 0);
    }

    ~PrivateXServer()
    {
        if (atomHolder != nullptr)
            XCloseDisplay (atomHolder);

        endNow();

        if (sharedDisplay.empty())
            ::unsetenv ("DISPLAY");
        else
            ::setenv ("DISPLAY", sharedDisplay.c_str(), 1);
    }

    [[nodiscard]] bool isReady() const { return atomHolder != nullptr; }

    /** The server dies at once, as when it crashes: every connection to it breaks. This
        process's own is left alone from here on (any call on it would end the process).
    */
    void endNow()
    {
        atomHolder = nullptr;

        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    pid_t pid = -1;
    std::string sharedDisplay;
    _XDisplay* atomHolder = nullptr;
};

} // namespace nuvel::test
