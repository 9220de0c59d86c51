/*
 * Makes the single-line text field: a PastingTextEditor with a maximum length whose background and
 * outline are drawn with rounded corners. A nested look-and-feel does that drawing and asks the
 * field for its corner radius. The field owns that look-and-feel and installs it at construction,
 * and applyTheme sets the editor's colour entries from a theme and reapplies the placeholder.
 */
#include "ui/TovrinTextInput.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/RoundedTextEditorDrawing.h"

namespace tovrin::ui
{

void TovrinTextInput::RoundedLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::fillBackground (g, width, height, editor, owner.getCornerRadius());
}

void TovrinTextInput::RoundedLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::drawOutline (g, width, height, editor, owner.getCornerRadius());
}

//==============================================================================
TovrinTextInput::TovrinTextInput()
    : PastingTextEditor (maximumLength)
{
    // The look-and-feel keeps a reference to this field, so each paint uses the field's current
    // corner radius.
    roundedLookAndFeel = std::make_unique<RoundedLookAndFeel> (*this);
    setLookAndFeel (roundedLookAndFeel.get());
    setMultiLine (false, true);
    setReturnKeyStartsNewLine (false);
    setScrollbarsShown (false);
}

TovrinTextInput::~TovrinTextInput()
{
    // Detached before the look-and-feel is released, so the editor never refers to it after the
    // reset.
    setLookAndFeel (nullptr);
    roundedLookAndFeel.reset();
}

void TovrinTextInput::setPlaceholderText (const juce::String& text)
{
    placeholderText = text;
    // The text is kept so applyTheme can reapply it in the muted colour. Until then it shows in
    // the text colour at half alpha.
    setTextToShowWhenEmpty (text, findColour (juce::TextEditor::textColourId).withAlpha (0.5f));
}

void TovrinTextInput::applyTheme (const ColourTheme& theme)
{
    setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    // The field sits on the panel: where its fill does not set it apart, its outline must, and
    // so must the focused outline that replaces it.
    setColour (juce::TextEditor::outlineColourId, ColourContrast::fieldOutline (theme));
    // The focused outline is adjusted against the panel as shown until it reaches at least the
    // minimum mark ratio.
    setColour (juce::TextEditor::focusedOutlineColourId,
               ColourContrast::readableOn (ColourContrast::shownPanel (theme), theme.focusOutline, ColourContrast::minimumMarkRatio));
    setColour (juce::TextEditor::textColourId, theme.controlText);
    setColour (juce::TextEditor::highlightColourId, theme.selectedBackground.withAlpha (0.4f));
    setColour (juce::TextEditor::highlightedTextColourId, theme.selectedText);
    setTextToShowWhenEmpty (placeholderText, theme.mutedText);
    // Recolours text already in the field, which would otherwise keep the colour it was typed in.
    applyColourToAllText (theme.controlText, false);
    // Sent after all colour entries are set, so the editor picks them up together before the
    // repaint.
    sendLookAndFeelChange();
    repaint();
}

} // namespace tovrin::ui
