/*
 * Paints a text editor's background and outline as rounded rectangles in the editor's own colours,
 * sized by the width and height passed in.
 */
#include "ui/RoundedTextEditorDrawing.h"

namespace tovrin::ui::RoundedTextEditorDrawing
{

void fillBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor, float cornerRadius)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerRadius);
}

void drawOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor, float cornerRadius)
{
    if (! editor.isEnabled())
        return;

    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // Inset by half a pixel so the 1-pixel stroke lands on whole pixels inside the bounds; jmax
    // keeps a zero-sized editor from a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f),
                            cornerRadius, 1.0f);
}

} // namespace tovrin::ui::RoundedTextEditorDrawing
