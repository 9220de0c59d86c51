/*
 * Sets a linear slider's colour ids from a theme, passing its marks and value box frame through
 * ColourContrast against the backdrop the slider stands on.
 */
#include "ui/LinearSliderTheme.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

namespace tovrin::ui
{

void applyThemeToLinearSlider (juce::Slider& slider, const ColourTheme& theme, juce::Colour backdrop)
{
    // The given alpha is dropped so contrast is judged against the opaque colour.
    backdrop = backdrop.withAlpha (1.0f);
    const auto mark = ColourContrast::readableOn (backdrop, theme.focusOutline, ColourContrast::minimumMarkRatio);

    slider.setColour (juce::Slider::trackColourId, mark);
    slider.setColour (juce::Slider::thumbColourId, mark);
    slider.setColour (juce::Slider::backgroundColourId, ColourContrast::readableOn (backdrop, theme.controlBackground, ColourContrast::minimumMarkRatio));
    // The value box's text and fill stay as the theme gives them; only its frame is adjusted.
    slider.setColour (juce::Slider::textBoxTextColourId, theme.controlText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, theme.controlBackground);
    slider.setColour (juce::Slider::textBoxOutlineColourId, ColourContrast::fieldOutlineOn (backdrop, theme.controlBackground, theme.controlOutline));
}

} // namespace tovrin::ui
