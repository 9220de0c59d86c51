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
    host's window took it along. They are dropped, as the framework drops them in an
    application of its own.

    The filter belongs to the framework's connection alone: Xlib converts each error that
    arrives on a connection with that connection's own converters before it calls the
    process's handler, and the filter's converters drop the error there. The process's
    handler is never replaced, so the host's own connections keep their handler, and several
    copies of this module in one host (the VST3 and the CLAP, say) each filter their own
    connection without knowing of one another. The converters go with the connection when
    the framework closes it, while the module is still loaded.

    Installed once, by the first plug-in editor, until the framework shuts its GUI down.
    Message thread only.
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
