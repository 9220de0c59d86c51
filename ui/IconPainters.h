#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin::ui::IconPainters
{

/** Each painter returns a new transparent ARGB image of size by size pixels holding one
    monochrome icon in the given colour (anti-aliased edges only change the alpha). A size of
    zero or less gives a null image. */
juce::Image paintPlay (int size, juce::Colour colour);
juce::Image paintPause (int size, juce::Colour colour);
juce::Image paintLoop (int size, juce::Colour colour);
juce::Image paintSetDefaultSound (int size, juce::Colour colour);
juce::Image paintSave (int size, juce::Colour colour);
juce::Image paintLoad (int size, juce::Colour colour);
juce::Image paintSaveDefaultMidi (int size, juce::Colour colour);
juce::Image paintClear (int size, juce::Colour colour);
juce::Image paintTransform (int size, juce::Colour colour);
juce::Image paintMidiFormat (int size, juce::Colour colour);
juce::Image paintWavFormat (int size, juce::Colour colour);

} // namespace tovrin::ui::IconPainters
