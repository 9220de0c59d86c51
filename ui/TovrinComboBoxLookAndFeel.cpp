/*
 * Colours a combo box and its pop-up menu from a theme. The constructor fills the colour table
 * from a default-constructed ColourTheme, applyTheme overwrites all eight combo and pop-up entries
 * at once, and each setter changes one or two entries without repainting. drawPopupMenuBackground
 * reads those entries back each time the menu paints, so a setter takes effect from the menu's
 * next paint.
 */
#include "ui/TovrinComboBoxLookAndFeel.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

namespace tovrin::ui
{

TovrinComboBoxLookAndFeel::TovrinComboBoxLookAndFeel()
{
    // Only the colour fields of this default theme reach the table; applyTheme reads no name.
    ColourTheme theme;
    theme.name = "Tovrin Dark";
    applyTheme (theme);
}

void TovrinComboBoxLookAndFeel::applyTheme (const ColourTheme& theme)
{
    setColour (juce::ComboBox::backgroundColourId, theme.controlBackground);
    setColour (juce::ComboBox::outlineColourId, theme.controlOutline);
    setColour (juce::ComboBox::textColourId, theme.controlText);
    // ColourContrast picks the arrow colour from the box fill and the focus outline; the pop-up's
    // frame below reuses it.
    setColour (juce::ComboBox::arrowColourId, ColourContrast::arrowColourOn (theme.controlBackground, theme.focusOutline));
    // The open list takes the panel colour, not the box's control colour.
    setColour (juce::PopupMenu::backgroundColourId, theme.panelBackground);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.selectedBackground);
    setColour (juce::PopupMenu::highlightedTextColourId, theme.selectedText);
    setColour (juce::PopupMenu::textColourId, theme.controlText);
}

void TovrinComboBoxLookAndFeel::setBackgroundColour (juce::Colour colour)
{
    setColour (juce::ComboBox::backgroundColourId, colour);
}
void TovrinComboBoxLookAndFeel::setOutlineColour (juce::Colour colour)
{
    setColour (juce::ComboBox::outlineColourId, colour);
}
void TovrinComboBoxLookAndFeel::setArrowColour (juce::Colour colour)
{
    setColour (juce::ComboBox::arrowColourId, colour);
}
void TovrinComboBoxLookAndFeel::setPopupBackgroundColour (juce::Colour colour)
{
    setColour (juce::PopupMenu::backgroundColourId, colour);
}
void TovrinComboBoxLookAndFeel::setPopupHighlightColour (juce::Colour colour)
{
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colour);
}
void TovrinComboBoxLookAndFeel::setPopupHighlightedTextColour (juce::Colour colour)
{
    setColour (juce::PopupMenu::highlightedTextColourId, colour);
}
void TovrinComboBoxLookAndFeel::setPopupTextColour (juce::Colour colour)
{
    setColour (juce::PopupMenu::textColourId, colour);
}

void TovrinComboBoxLookAndFeel::setTextColour (juce::Colour colour)
{
    setColour (juce::ComboBox::textColourId, colour);
    // The box's text and the pop-up's item text are kept in step by this one setter.
    setColour (juce::PopupMenu::textColourId, colour);
}

void TovrinComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);

    // A transparent background leaves what lies beneath unpainted, but the frame is still drawn.
    if (! background.isTransparent())
    {
        g.setColour (background);
        g.fillRect (0, 0, width, height);
    }

    // A 1-pixel frame in the arrow colour at 85% opacity, drawn over the fill or on its own.
    g.setColour (findColour (juce::ComboBox::arrowColourId).withAlpha (0.85f));
    g.drawRect (0, 0, width, height, 1);
}

} // namespace tovrin::ui
