// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/X11ErrorFilter.h"

#include <atomic>

namespace
{
// Read by the handler on whatever thread meets an X error; written on the message thread
// before the handler is installed and after it is taken out.
std::atomic<Display*> filteredDisplay { nullptr };
std::atomic<XErrorHandler> previousHandler { nullptr };
X11ErrorFilter* instance = nullptr;

int filterError (Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == filteredDisplay.load())
        return 0;

    if (auto* previous = previousHandler.load())
        return previous (display, event);

    return 0;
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
    // Created after the window system, so the framework's shutdown deletes this first, while
    // its display is still open.
    filteredDisplay = static_cast<Display*> (displayToFilter);
    previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (filterError);
}

X11ErrorFilter::~X11ErrorFilter()
{
    auto& x11 = *juce::X11Symbols::getInstance();
    const auto current = x11.xSetErrorHandler (previousHandler.load());

    // Somebody installed a handler after ours: theirs stays, and ours passes everything on.
    if (current != filterError)
        x11.xSetErrorHandler (current);

    filteredDisplay = nullptr;
    instance = nullptr;
}
