/*
 * Sets the knob up as a 0..1 rotary slider with no text box, drawn by its member look-and-feel. It
 * also provides the theme function that recolours that look-and-feel.
 */
#include "ui/TovrinPlasticFlutedLiveRotary.h"

#include "ui/ColourTheme.h"

namespace tovrin::ui
{

TovrinPlasticFlutedLiveRotary::TovrinPlasticFlutedLiveRotary()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // These angles match the look-and-feel's own 288-degree sweep, which ignores them when
    // drawing. The final true stops dragging from wrapping past the ends.
    setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    setRange (0.0, 1.0, 0.0);
    setLookAndFeel (&rotaryLookAndFeel);
}

TovrinPlasticFlutedLiveRotary::~TovrinPlasticFlutedLiveRotary()
{
    setLookAndFeel (nullptr);
}

void applyThemeToRotary (TovrinPlasticFlutedLiveRotary& knob, const ColourTheme& theme)
{
    auto& lf = knob.getRotaryLookAndFeel();
    lf.bezelColour = theme.panelBackground;
    lf.ledOffColour = theme.panelBackground;

    lf.setColour (juce::Slider::textBoxTextColourId, theme.inputText);
    lf.setColour (juce::Slider::textBoxBackgroundColourId, theme.controlBackground);
    lf.setColour (juce::Slider::textBoxOutlineColourId, theme.controlOutline);
    lf.setColour (juce::Slider::textBoxHighlightColourId, theme.focusOutline.withAlpha (0.3f));

    // Notifies the slider of the changed colour entries. The bezel and LED fields are read at the
    // next paint.
    knob.sendLookAndFeelChange();
    knob.repaint();
}

} // namespace tovrin::ui
