#include "ui/FontFallbackLookAndFeel.h"

#include "ui/FontFallback.h"

namespace tovrin::ui
{

juce::Font FontFallbackLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return FontFallback::forText (button.getButtonText(), LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}

juce::Font FontFallbackLookAndFeel::getLabelFont (juce::Label& label)
{
    return FontFallback::forText (label.getText(), LookAndFeel_V4::getLabelFont (label));
}

} // namespace tovrin::ui
