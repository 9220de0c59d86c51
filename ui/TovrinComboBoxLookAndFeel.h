#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** Colours a combo box and its pop-up menu from a theme and frames the pop-up's background.
    Its colours live in the ordinary colour table; the setters do not repaint (the owner
    repaints its components). Starts with the default dark palette. */
class TovrinComboBoxLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TovrinComboBoxLookAndFeel();

    void applyTheme (const ColourTheme& theme);

    void setBackgroundColour (juce::Colour colour);
    void setOutlineColour (juce::Colour colour);
    void setArrowColour (juce::Colour colour);
    void setPopupBackgroundColour (juce::Colour colour);
    void setPopupHighlightColour (juce::Colour colour);
    void setPopupHighlightedTextColour (juce::Colour colour);
    void setPopupTextColour (juce::Colour colour);
    /** The box's text and the pop-up's item text together. */
    void setTextColour (juce::Colour colour);

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinComboBoxLookAndFeel)
};

} // namespace tovrin::ui
