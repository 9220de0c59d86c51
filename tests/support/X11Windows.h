#pragma once

namespace nuvel::test
{

/** Whether a top-level window with exactly this title, made by that process (its _NET_WM_PID),
    is mapped and viewable on the display the tests run on: another program's window, as a user
    would see it appear, and not one of another test's. Looks at the root window's children (no
    window manager reparents them under the tests' bare server). False when there is no display
    or no X library. Xlib is loaded at run time, as X11TestDisplay does.
*/
bool isTopLevelWindowShowing (const char* title, long processId);

/** That window (as isTopLevelWindowShowing finds it), or 0. */
unsigned long findTopLevelWindow (const char* title, long processId);

/** Asks the window to close as a window manager does when its close button is pressed
    (WM_DELETE_WINDOW); false when there is no display.
*/
bool sendCloseRequest (unsigned long window);

/** Sends the window a press and a release of the key (an X keysym, e.g. XK_Return). */
bool sendKey (unsigned long window, unsigned long keysym);

/** The minimum size in the window's WM_NORMAL_HINTS, as its window manager reads them over a
    connection of its own; false when the hints give none (or there is no display).
*/
bool readMinimumSizeHint (unsigned long window, int& width, int& height);

/** Destroys the window from a connection of this process's own, as `xdotool windowclose` does
    (a plain XDestroyWindow, no request to its program); false when there is no display.
*/
bool destroyWindowFromOutside (unsigned long window);

/** Ends the connection of the program that made the window, as `xkill -id` does (XKillClient):
    the program finds its connection to the display broken. False when there is no display.
*/
bool killConnectionOf (unsigned long window);

} // namespace nuvel::test

namespace nuvel::test
{
/** A left click at a point of the window, sent to it as the X server sends one; false when
    there is no display.
*/
bool clickInWindow (unsigned long window, int x, int y);

/** The letter's key (an X keysym, e.g. XK_c) pressed with Ctrl held, sent to the window: the
    framework takes the modifier from the Control key's own press and release.
*/
bool sendControlKey (unsigned long window, unsigned long keysym);

/** The window that has the keyboard focus on the display (0 when none or no display). */
unsigned long inputFocus();
} // namespace nuvel::test
