// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowManagerSizeHints.h"

bool WindowManagerSizeHints::setMinimumSize (juce::Component& window, juce::Point<int> minimumSize)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (peer == nullptr || display == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    auto& x11 = *juce::X11Symbols::getInstance();
    auto* hints = x11.xAllocSizeHints();

    if (hints == nullptr)
        return false;

    // What the framework sets (position and size, in the screen's pixels), and the minimum.
    const auto scale = peer->getPlatformScaleFactor();
    const auto bounds = (peer->getBounds().toDouble() * scale).toNearestInt();
    hints->flags = USSize | USPosition | PMinSize;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = bounds.getWidth();
    hints->height = bounds.getHeight();
    hints->min_width = juce::jmax (1, juce::roundToInt (minimumSize.x * scale));
    hints->min_height = juce::jmax (1, juce::roundToInt (minimumSize.y * scale));

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        x11.xSetWMNormalHints (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
        // Sent now: the framework's connection may hold requests until its next event.
        x11.xFlush (display);
    }

    x11.xFree (hints);
    return true;
}

juce::Point<int> WindowManagerSizeHints::findMinimumSize (juce::ResizableWindow& window)
{
    auto* constrainer = window.getConstrainer();

    if (constrainer == nullptr)
        return { window.getWidth(), window.getHeight() };

    // The constrainer grows a window dragged smaller than it allows to the smallest it allows.
    const auto current = window.getBounds();
    auto smallest = current.withSize (1, 1);
    constrainer->checkBounds (smallest, current, { current.getX(), current.getY(), 1 << 20, 1 << 20 }, false, false, true, true);
    return { smallest.getWidth(), smallest.getHeight() };
}
