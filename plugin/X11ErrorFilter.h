#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Keeps X errors of the framework's own display connection away from the host.

    Inside a plug-in the framework installs no X error handler (one handler serves the whole
    process, and it would take the host's), so an error on the framework's connection lands
    in the host's handler, and GTK hosts end the program on any error they did not expect.
    Such errors are harmless races: the framework asks about windows that the host or its
    window manager has just destroyed, for instance a window-tree walk up from the editor
    while the host closes the editor's window, or the editor's own window destroyed after the
    host's window took it along. The filter sits in front of the host's handler: errors on
    the framework's connection are dropped, as the framework drops them in an application of
    its own; every other error goes on to the handler that was there before.

    Installed once, by the first plug-in editor; removed when the framework shuts its GUI
    down, before it closes its display. Message thread only.
*/
class X11ErrorFilter final : private juce::DeletedAtShutdown
{
public:
    /** Puts the filter in place unless it is there already, the program is an application
        of our own (the framework handles its own errors there) or no X display is open.
    */
    static void installInPlugin();

    ~X11ErrorFilter() override;

private:
    explicit X11ErrorFilter (void* displayToFilter);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11ErrorFilter)
};
