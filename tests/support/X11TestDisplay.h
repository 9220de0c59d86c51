#pragma once

#include "X11WindowManagerAtoms.h"

#include <dlfcn.h>

#include <cstdlib>

namespace nuvel::test
{

/** Makes a bare X server (Xvfb without a window manager) acceptable to the framework's window
    code, which hands some window-manager atoms (WM_PROTOCOLS, WM_STATE ...) to the server
    without checking that they exist: a window manager would have created them, a bare server
    has not, and the resulting BadAtom
    error ends the process. Interning them from a connection of our own creates them; the
    connection stays open for the life of the process, because a bare server resets (and forgets
    its atoms) when its last client goes. Call before the first window is created; harmless
    where they exist. */
inline bool prepareBareXServer()
{
    static const bool done = [] {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;

        void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (lib == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (lib, "XInternAtom"));
        auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (lib, "XSetErrorHandler"));
        bool ok = false;

        // The framework installs its forgiving X error handler only inside an application
        // object; a test runner has none, so Xlib's default handler would end the whole process
        // on the first asynchronous error (a window already gone, say), as a real application
        // never would. Ignore them the way the framework does.
        if (setErrorHandler != nullptr)
            setErrorHandler ([] (void*, void*) { return 0; });

        if (openDisplay != nullptr && internAtom != nullptr)
        {
            if (void* display = openDisplay (nullptr))
            {
                for (auto* name : windowManagerAtomNames)
                    internAtom (display, name, 0);

                // The connection and the library stay open on purpose; a pointer kept for
                // the life of the process says so to leak checkers too.
                static void* const keptOpen = display;
                ok = keptOpen != nullptr;
            }
        }

        return ok;
    }();

    return done;
}

/** Runs before main, so the server is ready before the framework opens its own connection
    and reads the atoms once. */
inline const bool bareXServerPrepared = prepareBareXServer();

} // namespace nuvel::test
