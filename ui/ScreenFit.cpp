#include "ui/ScreenFit.h"

namespace tovrin::ui
{

juce::Rectangle<int> ScreenFit::getRoomFor (const juce::Component& window)
{
    // A window with a desktop scale of its own (one that follows its editor's scale in a host)
    // has bounds in its own units; the displays are in the desktop's.
    const auto scale = (double) window.getDesktopScaleFactor() / (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect ((window.getBounds().toDouble() * scale).toNearestInt());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return window.getBounds();

    // Inside the area rather than on its edge where the scale does not divide it evenly.
    const auto area = display->userArea.toDouble() / scale;
    const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                                 (int) std::floor (area.getRight()), (int) std::floor (area.getBottom()));
    return getFrameOf (window).subtractedFrom (inner);
}

juce::BorderSize<int> ScreenFit::getFrameOf (const juce::Component& window)
{
    if (const auto frame = getKnownFrameOf (window))
        return *frame;

    // Before the window manager has framed the window its frame is not known; the window may
    // not end up under a title bar that leaves the screen.
    return { assumedTitleBarHeight, assumedBorderWidth, assumedBorderWidth, assumedBorderWidth };
}

std::optional<juce::BorderSize<int>> ScreenFit::getKnownFrameOf (const juce::Component& window)
{
    // A window with a title bar has no frame of zero size: that is what the framework holds
    // before the window manager has said.
    if (auto* peer = window.getPeer())
    {
        if (const auto frame = peer->getFrameSizeIfPresent(); frame && (frame->getTopAndBottom() > 0 || frame->getLeftAndRight() > 0))
        {
            // On a scaled desktop the framework rounds the window manager's frame to whole
            // units of its own, each side to the nearer one: a 5-pixel border at scale 2 reads
            // as 2, and the window would end a pixel past the screen's edge.
            if (peer->getPlatformScaleFactor() == 1.0)
                return *frame;

            return juce::BorderSize<int> (frame->getTop() + 1, frame->getLeft() + 1, frame->getBottom() + 1, frame->getRight() + 1);
        }
    }

    if (auto* resizable = dynamic_cast<const juce::ResizableWindow*> (&window); resizable != nullptr && resizable->isUsingNativeTitleBar())
        return std::nullopt;

    return juce::BorderSize<int>();
}

void ScreenFit::fitWindow (juce::ResizableWindow& window, juce::Point<int> smallestWanted)
{
    const auto room = getRoomFor (window);

    if (window.isResizable())
        if (auto* constrainer = window.getConstrainer())
            constrainer->setMinimumSize (juce::jmin (smallestWanted.x, room.getWidth()), juce::jmin (smallestWanted.y, room.getHeight()));

    if (const auto fitted = window.getBounds().constrainedWithin (room); fitted != window.getBounds())
        window.setBounds (fitted);
}

juce::Point<int> ScreenFit::capToRoom (juce::Point<int> wanted, juce::Point<int> room)
{
    return { juce::jmax (1, juce::jmin (wanted.x, room.x)), juce::jmax (1, juce::jmin (wanted.y, room.y)) };
}

} // namespace tovrin::ui
