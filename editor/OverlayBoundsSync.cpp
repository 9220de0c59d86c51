/*
 * Sizes the overlay to the window's local bounds at construction, then again on every resize the
 * window reports to this listener; moves alone leave the overlay as it is.
 */
#include "editor/OverlayBoundsSync.h"

OverlayBoundsSync::OverlayBoundsSync (juce::Component& windowToWatch, juce::Component& overlayToSize)
    : window (&windowToWatch)
    , overlay (&overlayToSize)
{
    windowToWatch.addComponentListener (this);
    overlayToSize.setBounds (windowToWatch.getLocalBounds());
}

OverlayBoundsSync::~OverlayBoundsSync()
{
    if (auto* w = window.getComponent())
        w->removeComponentListener (this);
}

void OverlayBoundsSync::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized)
        return;

    // The overlay may already be deleted while the window lives on.
    if (auto* o = overlay.getComponent())
        o->setBounds (component.getLocalBounds());
}
