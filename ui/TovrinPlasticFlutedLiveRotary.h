#pragma once

#include "ui/TovrinPlasticFlutedLiveRotaryLookAndFeel.h"

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The editor's style knob: a 0..1 rotary slider without a text box, drawn by its own
    TovrinPlasticFlutedLiveRotaryLookAndFeel.

    Owners reach the drawing fields through getRotaryLookAndFeel(), write them and repaint.
*/
class TovrinPlasticFlutedLiveRotary final : public juce::Slider
{
public:
    TovrinPlasticFlutedLiveRotary();
    ~TovrinPlasticFlutedLiveRotary() override;

    /** The look-and-feel this knob owns and draws with (colours and style fields). */
    [[nodiscard]] TovrinPlasticFlutedLiveRotaryLookAndFeel& getRotaryLookAndFeel() noexcept { return rotaryLookAndFeel; }
    [[nodiscard]] const TovrinPlasticFlutedLiveRotaryLookAndFeel& getRotaryLookAndFeel() const noexcept { return rotaryLookAndFeel; }

private:
    TovrinPlasticFlutedLiveRotaryLookAndFeel rotaryLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPlasticFlutedLiveRotary)
};

/** Recolours a knob from a theme: bezel and unlit LEDs take panelBackground, the value box's
    colour entries take the input colours. Body and accent colours stay as they are (the editor
    sets the accent to secondaryAccent itself). */
void applyThemeToRotary (TovrinPlasticFlutedLiveRotary& knob, const ColourTheme& theme);

} // namespace tovrin::ui
