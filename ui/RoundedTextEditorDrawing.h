#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui::RoundedTextEditorDrawing
{

/** Fills the editor's whole area as a rounded rectangle in its background colour. */
void fillBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor, float cornerRadius);

/** A 1-pixel rounded outline, in the focused-outline colour while the editor or a child holds
    the keyboard focus; nothing at all for a disabled editor. */
void drawOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor, float cornerRadius);

} // namespace tovrin::ui::RoundedTextEditorDrawing
