#pragma once

#include "ui/TovrinPillSwitchLookAndFeel.h"

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The on/off switch: a toggle button without text, drawn as an animated pill by its own
    TovrinPillSwitchLookAndFeel. Clicking, toggle state and listeners are the toggle button's. */
class TovrinPillSwitch final : public juce::ToggleButton
{
public:
    TovrinPillSwitch();
    ~TovrinPillSwitch() override;

    void setOnColour (juce::Colour colour);
    void setTrackColour (juce::Colour colour);
    void setNeonGlow (bool shouldGlow);
    /** Clamped to 0..1. */
    void setNeonGlowIntensity (float intensity);

    [[nodiscard]] bool getNeonGlow() const noexcept { return pillLookAndFeel.neonGlow; }
    [[nodiscard]] float getNeonGlowIntensity() const noexcept { return pillLookAndFeel.neonGlowIntensity; }

    /** Track and glow take secondaryAccent when on and panelBackground when off, the track's
        shadow windowBackground and the thumb border brightened. */
    void applyTheme (const ColourTheme& theme);

    /** The look-and-feel this switch owns: its colours, thumb position and slide timer. */
    [[nodiscard]] TovrinPillSwitchLookAndFeel& getPillLookAndFeel() noexcept { return pillLookAndFeel; }
    [[nodiscard]] const TovrinPillSwitchLookAndFeel& getPillLookAndFeel() const noexcept { return pillLookAndFeel; }

private:
    TovrinPillSwitchLookAndFeel pillLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPillSwitch)
};

} // namespace tovrin::ui
