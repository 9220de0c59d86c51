#pragma once

#include "ui/TovrinPillSwitchLookAndFeel.h"

#include <optional>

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
        shadow windowBackground and the thumb border brightened. The switch then stands on the
        panel (see setBackdropColour). */
    void applyTheme (const ColourTheme& theme);

    /** The opaque colour around the switch. An off switch shows where it is by its track: where
        the track's colour does not stand out from this one, the line along the track's edge is
        moved just far enough to do so. */
    void setBackdropColour (juce::Colour colour);

    /** The look-and-feel this switch owns: its colours, thumb position and slide timer. */
    [[nodiscard]] TovrinPillSwitchLookAndFeel& getPillLookAndFeel() noexcept { return pillLookAndFeel; }
    [[nodiscard]] const TovrinPillSwitchLookAndFeel& getPillLookAndFeel() const noexcept { return pillLookAndFeel; }

private:
    void updateTrackOutline();

    TovrinPillSwitchLookAndFeel pillLookAndFeel;
    /** Unknown until a theme or an owner says what the switch stands on. */
    std::optional<juce::Colour> backdropColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPillSwitch)
};

} // namespace tovrin::ui
