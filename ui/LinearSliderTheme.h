#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

/** Colours a linear slider with its value box from a theme, for the opaque colour it stands on:
    the value track and the thumb take focusOutline, the track beyond the thumb (all of it at the
    slider's lowest value) controlBackground, and the value box controlBackground with controlText
    inside a controlOutline frame. Each mark that would not stand out from the backdrop, and the
    frame of a box whose fill does not, is moved just far enough to do so, so the slider shows its
    whole range and where its number is in every theme.
*/
void applyThemeToLinearSlider (juce::Slider& slider, const ColourTheme& theme, juce::Colour backdrop);

} // namespace tovrin::ui
