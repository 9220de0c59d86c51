#include "ui/TovrinMemoEditor.h"

#include "ui/ColourTheme.h"
#include "ui/RoundedTextEditorDrawing.h"

namespace tovrin::ui
{

void TovrinMemoEditor::RoundedLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::fillBackground (g, width, height, editor, owner.getCornerRadius());
}

void TovrinMemoEditor::RoundedLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::drawOutline (g, width, height, editor, owner.getCornerRadius());
}

//==============================================================================
TovrinMemoEditor::TovrinMemoEditor()
    : juce::TextEditor (juce::String(), 0)
{
    roundedLookAndFeel = std::make_unique<RoundedLookAndFeel> (*this);
    setLookAndFeel (roundedLookAndFeel.get());
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    setScrollbarsShown (true);
}

TovrinMemoEditor::~TovrinMemoEditor()
{
    setLookAndFeel (nullptr);
    roundedLookAndFeel.reset();
}

void TovrinMemoEditor::applyTheme (const ColourTheme& theme)
{
    setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    setColour (juce::TextEditor::outlineColourId, theme.controlOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, theme.focusOutline);
    setColour (juce::TextEditor::textColourId, theme.controlText);
    setColour (juce::TextEditor::highlightColourId, theme.selectedBackground.withAlpha (0.4f));
    setColour (juce::TextEditor::highlightedTextColourId, theme.selectedText);
    setColour (juce::ScrollBar::thumbColourId, theme.controlOutline.darker (0.1f));
    applyColourToAllText (theme.controlText, false);
    sendLookAndFeelChange();
    repaint();
}

void TovrinMemoEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        // In a host the plug-in window may not hold the focus yet; without this the first
        // click only focuses the window and the caret needs a second one.
        if (auto* peer = getPeer())
            if (! peer->isFocused())
                peer->grabFocus();

        if (! hasKeyboardFocus (false))
            grabKeyboardFocus();
    }

    juce::TextEditor::mouseDown (e);
}

} // namespace tovrin::ui
