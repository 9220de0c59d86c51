/*
 * Runs a private X desktop for tests and reads back where client windows land. The constructor
 * checks that each program exists, then starts Xvfb, then xsettingsd (only for a scale other than
 * 1), then openbox, waiting each time until the new piece shows on the server; the destructor
 * stops them in reverse order. spawn starts clients with DISPLAY pointing at this server.
 * findClientWindowOn opens a short-lived Connection, finds a viewable window by title and process
 * id, and reads its bounds, frame extents and minimum size.
 */
#include "support/PrivateDesktop.h"
#include "support/PrivateXServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace nuvel::test
{
namespace
{
/** A connection to the desktop's server for one look, closed with it. */
struct Connection
{
    // display is null when the server cannot be reached; every caller checks it before using the
    // other members, which assume it is set.
    explicit Connection (const juce::String& name)
        : display (XOpenDisplay (name.toRawUTF8()))
    {
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The 32-bit items of a window's property (none when it has none). */
    [[nodiscard]] std::vector<long> longs (Window window, const char* property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;

        // Reads up to 64 items from the start of the property, of any type, without deleting it;
        // Xlib hands 32-bit items back as longs, so the copy below treats them as long.
        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 64, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            if (format == 32)
                values.assign (reinterpret_cast<const long*> (data), reinterpret_cast<const long*> (data) + count);

            XFree (data);
        }

        return values;
    }

    [[nodiscard]] bool hasTitle (Window window, const juce::String& title) const
    {
        // The framework writes the title as UTF-8 text, which XFetchName does not return.
        XTextProperty name {};
        bool same = false;

        if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
        {
            // For 8-bit text, nitems is the byte count, which gives the UTF-8 length; a title in
            // another format never matches.
            same = name.format == 8 && juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int) name.nitems) == title;
            XFree (name.value);
        }

        return same;
    }

    /** The first shown window below parent with that title, made by that process. */
    [[nodiscard]] Window find (Window parent, const juce::String& title, pid_t processId) const
    {
        Window root = 0, itsParent = 0, found = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, parent, &root, &itsParent, &children, &count) == 0)
            return 0;

        // Depth first: each child is tested itself and, when it does not match, its own subtree is
        // searched; the loop stops at the first match. A match needs the title, exactly one
        // _NET_WM_PID item equal to processId, and a viewable map state.
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            const auto pid = longs (children[i], "_NET_WM_PID");

            if (hasTitle (children[i], title) && pid.size() == 1 && pid[0] == (long) processId
                && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = find (children[i], title, processId);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    Display* display;
};
} // namespace

//==============================================================================
PrivateDesktop::PrivateDesktop (int widthToUse, int heightToUse, int scaleToUse)
    : width (widthToUse)
    , height (heightToUse)
    , scale (scaleToUse)
{
    // A window that goes away while it is looked at is no reason to end the test.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // Each program is looked up with the shell's command -v before anything starts; a missing one
    // sets problem and missingProgram, and nothing is started.
    for (const auto* program : { "Xvfb", "openbox", scale != 1 ? "xsettingsd" : nullptr })
    {
        if (program == nullptr)
            continue;

        juce::ChildProcess lookup;

        if (! lookup.start (juce::StringArray { "sh", "-c", juce::String ("command -v ") + program }) || lookup.readAllProcessOutput().trim().isEmpty())
        {
            problem = juce::String (program) + " is not installed";
            missingProgram = true;
            return;
        }
    }

    // Settings need the server, and the window manager comes last; any failure leaves problem set
    // and skips the later steps.
    if (startServer() && startSettings())
        startWindowManager();
}

PrivateDesktop::~PrivateDesktop()
{
    // A pid of 0 or less was never started; waitpid reaps each child before the next one is
    // stopped.
    for (const auto pid : { windowManager, settings, server })
    {
        if (pid <= 0)
            continue;

        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

bool PrivateDesktop::startServer()
{
    // For example, width 1280 and height 800 give "1280x800x24", a 24-bit screen.
    const auto geometry = std::to_string (width) + "x" + std::to_string (height) + "x24";
    // 96 dots per inch, as the screens the program is sized for. Without a reset each time its
    // last client goes: one of the test's looks would take the settings and the window
    // manager's connections' places away from them.
    const auto number = startXvfb ({ "-nolisten", "tcp", "-noreset", "-dpi", "96", "-screen", "0", geometry }, server);

    if (number.empty())
    {
        problem = "Xvfb did not start";
        return false;
    }

    // For example, display number "99" gives ":99".
    displayName = ":" + juce::String (number);
    return true;
}

bool PrivateDesktop::startSettings()
{
    if (scale == 1)
        return true;

    // Read by the framework once, when it first connects: it is published before then.
    settingsFile.getFile().replaceWithText ("Gdk/WindowScalingFactor " + juce::String (scale) + "\n");
    settings = spawn ({ "xsettingsd", "-c", settingsFile.getFile().getFullPathName() }, {});

    // xsettingsd counts as ready once the _XSETTINGS_S0 selection has an owner; each poll opens
    // and closes its own connection.
    if (! waitFor ([this] {
            Connection c (displayName);
            return c.display != nullptr && XGetSelectionOwner (c.display, XInternAtom (c.display, "_XSETTINGS_S0", False)) != None;
        }))
    {
        problem = "xsettingsd did not take the settings selection";
        return false;
    }

    return true;
}

void PrivateDesktop::startWindowManager()
{
    windowManager = spawn ({ "openbox", "--sm-disable" }, {});

    // openbox counts as up once the root window carries _NET_SUPPORTING_WM_CHECK; a timeout only
    // sets problem, since there is nothing after it to skip.
    if (! waitFor ([this] {
            Connection c (displayName);
            return c.display != nullptr && ! c.longs (XDefaultRootWindow (c.display), "_NET_SUPPORTING_WM_CHECK").empty();
        }))
        problem = "the window manager (openbox) did not start";
}

bool PrivateDesktop::waitFor (const std::function<bool()>& condition) const
{
    // Polls every 20 ms for up to 60 s, then checks once more, so a condition that turns true
    // during the last sleep still counts.
    for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end;)
    {
        if (condition())
            return true;

        juce::Thread::sleep (20);
    }

    return condition();
}

pid_t PrivateDesktop::start (const juce::StringArray& arguments, const juce::File& logFile) const
{
    return spawn (arguments, logFile);
}

pid_t PrivateDesktop::spawn (const juce::StringArray& arguments, const juce::File& logFile) const
{
    std::vector<std::string> args;

    for (const auto& a : arguments)
        args.push_back (a.toStdString());

    // Built before fork, so the child only uses data that is already prepared.
    const auto display = displayName.toStdString();
    const auto log = logFile.getFullPathName().toStdString();
    const auto pid = ::fork();

    // In the child, stdout and stderr go to the log (truncated, owner-only) or to /dev/null, and
    // the program is found on PATH; exit code 127 means exec failed.
    if (pid == 0)
    {
        ::setenv ("DISPLAY", display.c_str(), 1);
        const int out = log.empty() ? ::open ("/dev/null", O_WRONLY) : ::open (log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (out, 1);
        ::dup2 (out, 2);

        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }

    return pid;
}

PrivateDesktop::ClientWindow PrivateDesktop::findClientWindow (const juce::String& title, pid_t processId) const
{
    return findClientWindowOn (displayName, title, processId);
}

// Works on any display name; found stays false when the server, the window, its attributes or its
// coordinates cannot be had.
PrivateDesktop::ClientWindow PrivateDesktop::findClientWindowOn (const juce::String& displayName, const juce::String& title, pid_t processId)
{
    ClientWindow result;
    Connection c (displayName);

    if (c.display == nullptr)
        return result;
    const auto root = XDefaultRootWindow (c.display);
    const auto window = c.find (root, title, processId);

    if (window == 0)
        return result;

    XWindowAttributes attributes {};
    int screenX = 0, screenY = 0;
    Window child = 0;

    // The bounds are the client area's own origin translated to root coordinates, with its own
    // size, so the window manager's frame is not included.
    if (XGetWindowAttributes (c.display, window, &attributes) == 0 || XTranslateCoordinates (c.display, window, root, 0, 0, &screenX, &screenY, &child) == 0)
        return result;

    result.found = true;
    result.bounds = { screenX, screenY, attributes.width, attributes.height };

    if (const auto extents = c.longs (window, "_NET_FRAME_EXTENTS"); extents.size() == 4)
    {
        result.framed = true;
        // The four items come as left, right, top, bottom and are passed on as top, left, bottom,
        // right.
        result.frame = { (int) extents[2], (int) extents[0], (int) extents[3], (int) extents[1] };
    }

    XSizeHints hints {};
    long supplied = 0;

    // A minimum size counts only when the hints flag PMinSize; otherwise hasMinimumSize stays
    // false.
    if (XGetWMNormalHints (c.display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0)
    {
        result.hasMinimumSize = true;
        result.minimumSize = { hints.min_width, hints.min_height };
    }

    return result;
}

} // namespace nuvel::test
