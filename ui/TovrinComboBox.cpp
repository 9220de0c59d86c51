#include "ui/TovrinComboBox.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

namespace tovrin::ui
{

TovrinComboBox::TovrinComboBox()
    : juce::ComboBox (juce::String())
{
    setLookAndFeel (&comboLookAndFeel);
}

TovrinComboBox::~TovrinComboBox()
{
    // An open pop-up still draws with this box's look-and-feel.
    hidePopup();
    setLookAndFeel (nullptr);
}

void TovrinComboBox::applyTheme (const ColourTheme& theme)
{
    comboLookAndFeel.applyTheme (theme);
    setColour (juce::ComboBox::backgroundColourId, theme.controlBackground);
    setColour (juce::ComboBox::textColourId, theme.controlText);
    // A box stands on the theme's panel: where its fill does not show there, its outline does.
    setColour (juce::ComboBox::outlineColourId, ColourContrast::fieldOutline (theme));
    setColour (juce::ComboBox::arrowColourId, ColourContrast::arrowColourOn (theme.controlBackground, theme.focusOutline));
    sendLookAndFeelChange();
    repaint();
}

} // namespace tovrin::ui
