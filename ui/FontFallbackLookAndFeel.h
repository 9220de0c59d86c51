#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** The look and feel of controls that show names from outside (preset names): button and
    label texts are drawn in a font that has their characters (see FontFallback).
*/
class FontFallbackLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label& label) override;
};

} // namespace tovrin::ui
