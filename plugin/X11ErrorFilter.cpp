// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/X11ErrorFilter.h"

namespace
{
X11ErrorFilter* instance = nullptr;

// Xlib's converter of an error from the wire to an XErrorEvent, one per error code and
// connection (XESetWireToError, an extension writer's call); a converter that returns False
// drops the error before the process's handler sees it. The wire form is not looked at.
using WireToError = Bool (*) (Display*, XErrorEvent*, void*);
using SetWireToError = WireToError (*) (Display*, int, WireToError);

Bool dropError (Display*, XErrorEvent*, void*)
{
    return False;
}
} // namespace

//==============================================================================
void X11ErrorFilter::installInPlugin()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance != nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    if (auto* windowSystem = juce::XWindowSystem::getInstance())
        if (auto* display = windowSystem->getDisplay())
            instance = new X11ErrorFilter (display);
}

X11ErrorFilter::X11ErrorFilter (void* displayToFilter)
{
    // The library the framework loaded; Xlib takes the connection's lock for each change.
    juce::DynamicLibrary x11;

    if (! x11.open ("libX11.so.6"))
        return;

    if (auto* setWireToError = reinterpret_cast<SetWireToError> (x11.getFunction ("XESetWireToError")))
    {
        // Error codes of extensions the framework starts later get that extension's own
        // converter, and reach the host as before; the framework's races are core errors.
        for (int code = 1; code < 256; ++code)
            setWireToError (static_cast<Display*> (displayToFilter), code, dropError);
    }
}

X11ErrorFilter::~X11ErrorFilter()
{
    // The converters stay until the framework closes its connection, just after this, so
    // that errors of the framework's own teardown are dropped as well.
    instance = nullptr;
}
