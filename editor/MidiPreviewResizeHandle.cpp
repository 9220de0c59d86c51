/*
 * Draws a grip of three diagonal strokes in its bottom-right corner, reports a press through
 * onDragStart, then, while the left button is held, reports the vertical screen distance since
 * that press through onDrag.
 */
#include "editor/MidiPreviewResizeHandle.h"

namespace tovrin::ui
{

void MidiPreviewResizeHandle::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void MidiPreviewResizeHandle::mouseDown (const juce::MouseEvent& e)
{
    // Screen coordinates keep the distance independent of where the handle itself sits.
    dragStartScreenY = e.getScreenY();

    if (onDragStart)
        onDragStart();
}

void MidiPreviewResizeHandle::mouseDrag (const juce::MouseEvent& e)
{
    const bool leftHeld = e.mods.isLeftButtonDown() || juce::ModifierKeys::currentModifiers.isLeftButtonDown();

    if (leftHeld && onDrag)
        onDrag ((float) (e.getScreenY() - dragStartScreenY));
}

void MidiPreviewResizeHandle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (colour.withAlpha (0.95f));

    for (float d : { 5.0f, 10.0f, 15.0f })
        g.drawLine (w - d, h, w, h - d, 1.5f);
}

} // namespace tovrin::ui
