/*
 * Acts on the X server from outside the application: each function opens its own display
 * connection, makes one query or request and closes the connection again. Xlib calls come from
 * libX11 loaded with dlopen into one Xlib table filled on first use; functions return false or 0
 * when a symbol is missing or no display opens. findTopLevelWindow looks among the root's direct
 * children for a viewable window with an exact title and _NET_WM_PID. The rest send close
 * requests, keys and clicks as synthetic events, read the minimum-size hint, destroy a window, end
 * a client or read the input focus.
 */
#include "support/X11Windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace nuvel::test
{
namespace
{
/** The few Xlib calls needed, from the library loaded at run time. */
struct Xlib
{
    // Each pointer takes the type of the real Xlib prototype, so calls through it are checked
    // against that signature; it stays null when the symbol is missing.
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype (&XQueryTree) queryTree = nullptr;
    decltype (&XGetWMName) getWMName = nullptr;
    decltype (&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&XFree) free = nullptr;
    decltype (&XInternAtom) internAtom = nullptr;
    decltype (&XGetWindowProperty) getWindowProperty = nullptr;
    decltype (&XSendEvent) sendEvent = nullptr;
    decltype (&XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype (&XSync) sync = nullptr;

    // All twelve are required; callers return failure otherwise instead of calling through a null
    // pointer.
    [[nodiscard]] bool isComplete() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr && queryTree != nullptr
            && getWMName != nullptr && getWindowAttributes != nullptr && free != nullptr && internAtom != nullptr && getWindowProperty != nullptr
            && sendEvent != nullptr && keysymToKeycode != nullptr && sync != nullptr;
    }
};

const Xlib& xlib()
{
    // Filled once on first use; the library handle is never closed, so the pointers stay usable
    // for the whole process.
    static const Xlib loaded = [] {
        Xlib x;

        // When dlopen fails every pointer stays null and isComplete is false.
        if (void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
        {
            x.openDisplay = reinterpret_cast<decltype (x.openDisplay)> (dlsym (lib, "XOpenDisplay"));
            x.closeDisplay = reinterpret_cast<decltype (x.closeDisplay)> (dlsym (lib, "XCloseDisplay"));
            x.defaultRootWindow = reinterpret_cast<decltype (x.defaultRootWindow)> (dlsym (lib, "XDefaultRootWindow"));
            x.queryTree = reinterpret_cast<decltype (x.queryTree)> (dlsym (lib, "XQueryTree"));
            x.getWMName = reinterpret_cast<decltype (x.getWMName)> (dlsym (lib, "XGetWMName"));
            x.getWindowAttributes = reinterpret_cast<decltype (x.getWindowAttributes)> (dlsym (lib, "XGetWindowAttributes"));
            x.free = reinterpret_cast<decltype (x.free)> (dlsym (lib, "XFree"));
            x.internAtom = reinterpret_cast<decltype (x.internAtom)> (dlsym (lib, "XInternAtom"));
            x.getWindowProperty = reinterpret_cast<decltype (x.getWindowProperty)> (dlsym (lib, "XGetWindowProperty"));
            x.sendEvent = reinterpret_cast<decltype (x.sendEvent)> (dlsym (lib, "XSendEvent"));
            x.keysymToKeycode = reinterpret_cast<decltype (x.keysymToKeycode)> (dlsym (lib, "XKeysymToKeycode"));
            x.sync = reinterpret_cast<decltype (x.sync)> (dlsym (lib, "XSync"));
        }

        return x;
    }();

    return loaded;
}

/** The process that made the window, as it says in _NET_WM_PID; -1 when it does not say. */
long processOf (const Xlib& x, Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    // Reads a single 32-bit item without deleting the property, accepting any type.
    if (x.getWindowProperty (display, window, x.internAtom (display, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType, &type, &format,
                             &count, &after, &data)
            == Success
        && data != nullptr)
    {
        // Only one format-32 value counts; Xlib returns it as a long.
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<const long*> (data);

        x.free (data);
    }

    return pid;
}
} // namespace

unsigned long findTopLevelWindow (const char* title, long processId)
{
    const auto& x = xlib();

    if (! x.isComplete())
        return 0;

    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        return 0;

    Window found = 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Only direct children of the root are examined, not their descendants.
    if (x.queryTree (display, x.defaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        // The loop ends at the first match, from the bottom of XQueryTree's stacking order up.
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            // The framework writes the title as UTF-8 text, which XFetchName does not return.
            XTextProperty name {};

            if (x.getWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                XWindowAttributes attributes {};

                // Title must match byte for byte with the same length, so a prefix of a longer
                // title fails; the window must be viewable and carry the pid. A window without
                // _NET_WM_PID gives -1, matching only processId -1.
                if (name.format == 8 && name.nitems == std::strlen (title) && std::memcmp (name.value, title, name.nitems) == 0
                    && x.getWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                    && processOf (x, display, children[i]) == processId)
                    found = children[i];

                // Freed whether or not the window matched.
                x.free (name.value);
            }
        }

        if (children != nullptr)
            x.free (children);
    }

    x.closeDisplay (display);
    return found;
}

bool isTopLevelWindowShowing (const char* title, long processId)
{
    return findTopLevelWindow (title, processId) != 0;
}

bool sendCloseRequest (unsigned long window)
{
    const auto& x = xlib();
    // The short circuit keeps openDisplay from being called through a null pointer.
    auto* display = x.isComplete() ? x.openDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    // A WM_PROTOCOLS client message naming WM_DELETE_WINDOW is how a window manager asks a window
    // to close.
    event.xclient.message_type = x.internAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x.internAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask, the event goes to the client that created the window.
    const bool sent = x.sendEvent (display, (Window) window, False, NoEventMask, &event) != 0;
    // Waits until the server has processed the event before the connection closes.
    x.sync (display, False);
    x.closeDisplay (display);
    return sent;
}

bool sendKey (unsigned long window, unsigned long keysym)
{
    const auto& x = xlib();
    auto* display = x.isComplete() ? x.openDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return false;

    bool sent = true;

    // Press, then release; the release is still sent when the press failed, and sent is true only
    // if both went out.
    for (const auto type : { KeyPress, KeyRelease })
    {
        XEvent event {};
        event.xkey.type = type;
        event.xkey.window = (Window) window;
        event.xkey.root = x.defaultRootWindow (display);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        // XKeysymToKeycode gives 0 when no key produces that keysym.
        event.xkey.keycode = x.keysymToKeycode (display, (KeySym) keysym);
        sent = x.sendEvent (display, (Window) window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0 && sent;
    }

    x.sync (display, False);
    x.closeDisplay (display);
    return sent;
}

} // namespace nuvel::test

namespace nuvel::test
{
bool readMinimumSizeHint (unsigned long window, int& width, int& height)
{
    const auto& x = xlib();

    if (! x.isComplete())
        return false;

    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        return false;

    // WM_NORMAL_HINTS as a window manager reads it: flags, then x, y, width and height, then
    // the minimum width and height (32-bit items, handed back as longs).
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;

    // Asks for 18 longs, the full hints record; items 5 and 6 are the minimum width and height.
    if (x.getWindowProperty (display, (Window) window, x.internAtom (display, "WM_NORMAL_HINTS", False), 0, 18, False, AnyPropertyType, &type,
                             &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        const auto* items = reinterpret_cast<const long*> (data);

        // Needs at least 7 items and PMinSize set in the flags; otherwise width and height are
        // left untouched and false comes back.
        if (format == 32 && count >= 7 && (items[0] & PMinSize) != 0)
        {
            width = (int) items[5];
            height = (int) items[6];
            found = true;
        }

        x.free (data);
    }

    x.closeDisplay (display);
    return found;
}
} // namespace nuvel::test

namespace nuvel::test
{
namespace
{
/** Runs one request over a connection of its own, waiting until the server has done it. */
template <typename Request>
bool requestOverOwnConnection (const char* name, Request&& request)
{
    const auto& x = xlib();
    auto* display = x.isComplete() ? x.openDisplay (nullptr) : nullptr;
    // The function is looked up first among symbols already loaded in the process, then in libX11
    // itself, so calls outside the Xlib table can be made.
    void* call = display != nullptr ? dlsym (RTLD_DEFAULT, name) : nullptr;

    if (call == nullptr)
        if (void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL))
            call = dlsym (lib, name);

    // A display that did open is closed again when the function was not found.
    if (display == nullptr || call == nullptr)
    {
        if (display != nullptr)
            x.closeDisplay (display);

        return false;
    }

    request (display, call);
    // Waits until the server has handled the request, so its effect is visible when this returns.
    x.sync (display, False);
    x.closeDisplay (display);
    return true;
}
} // namespace

bool destroyWindowFromOutside (unsigned long window)
{
    return requestOverOwnConnection ("XDestroyWindow", [window] (Display* display, void* call) {
        reinterpret_cast<decltype (&XDestroyWindow)> (call) (display, (Window) window);
    });
}

bool killConnectionOf (unsigned long window)
{
    return requestOverOwnConnection ("XKillClient", [window] (Display* display, void* call) {
        // XKillClient ends the whole client connection that created the resource, so all windows
        // of that program go, not only this one.
        reinterpret_cast<decltype (&XKillClient)> (call) (display, (XID) window);
    });
}
} // namespace nuvel::test

namespace nuvel::test
{
bool clickInWindow (unsigned long window, int x, int y)
{
    return requestOverOwnConnection ("XSendEvent", [window, x, y] (Display* display, void* call) {
        const auto root = xlib().defaultRootWindow (display);

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            // Fields in XButtonEvent order: type, serial, send_event, display, window, root,
            // subwindow, time, window x and y, root x and y, state, button, same_screen. State is
            // the button state just before the event, so only the release carries Button1Mask.
            event.xbutton = { type, 0, True, display, (Window) window, root, None, CurrentTime, x, y, x, y,
                              type == ButtonPress ? 0u : (unsigned int) Button1Mask, Button1, True };
            reinterpret_cast<decltype (&XSendEvent)> (call) (display, (Window) window, True,
                                                            type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
    });
}

bool sendControlKey (unsigned long window, unsigned long keysym)
{
    return requestOverOwnConnection ("XSendEvent", [window, keysym] (Display* display, void* call) {
        const auto& x = xlib();
        const auto control = x.keysymToKeycode (display, XK_Control_L);
        const auto key = x.keysymToKeycode (display, (KeySym) keysym);
        // Control goes down before the key and comes up after it.
        const std::pair<int, KeyCode> presses[] { { KeyPress, control }, { KeyPress, key }, { KeyRelease, key }, { KeyRelease, control } };

        for (const auto& [type, keycode] : presses)
        {
            XEvent event {};
            // Only the key's own events carry ControlMask; the Control press and release go with
            // state 0.
            const auto state = keycode == key ? (unsigned int) ControlMask : 0u;
            event.xkey = { type, 0, True, display, (Window) window, x.defaultRootWindow (display), None, CurrentTime, 10, 10, 10, 10, state, keycode, True };
            reinterpret_cast<decltype (&XSendEvent)> (call) (display, (Window) window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
    });
}

unsigned long inputFocus()
{
    // Stays 0 when the request could not be made.
    Window focus = 0;

    requestOverOwnConnection ("XGetInputFocus", [&focus] (Display* display, void* call) {
        int revert = 0;
        // The revert_to value is read and dropped.
        reinterpret_cast<decltype (&XGetInputFocus)> (call) (display, &focus, &revert);
    });

    return (unsigned long) focus;
}
} // namespace nuvel::test
