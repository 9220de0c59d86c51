/*
 * Forwards colour and glow settings from the switch to the look-and-feel it owns, and repaints
 * after each change. The line along the track's edge depends on both the track colour and the
 * backdrop, so both of those setters recompute it through updateTrackOutline. applyTheme writes
 * the fills directly and calls setBackdropColour last, so the outline is worked out from the new
 * track colour.
 */
#include "ui/TovrinPillSwitch.h"

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

namespace tovrin::ui
{

TovrinPillSwitch::TovrinPillSwitch()
{
    setLookAndFeel (&pillLookAndFeel);
}

TovrinPillSwitch::~TovrinPillSwitch()
{
    // Detaches the member look-and-feel before it is destroyed, so the toggle button base,
    // destroyed after the members, never holds a pointer to it.
    setLookAndFeel (nullptr);
}

void TovrinPillSwitch::setOnColour (juce::Colour colour)
{
    pillLookAndFeel.onColour = colour;
    repaint();
}

void TovrinPillSwitch::setTrackColour (juce::Colour colour)
{
    pillLookAndFeel.trackColour = colour;
    updateTrackOutline();
    repaint();
}

void TovrinPillSwitch::setBackdropColour (juce::Colour colour)
{
    // Alpha is forced to 1 because the backdrop stands for the opaque colour behind the switch.
    backdropColour = colour.withAlpha (1.0f);
    updateTrackOutline();
    repaint();
}

void TovrinPillSwitch::updateTrackOutline()
{
    // With no backdrop known yet, the outline stays the resting line. Otherwise it is the
    // contrast-adjusted line for this track on that backdrop.
    const juce::Colour resting (TovrinPillSwitchLookAndFeel::restingTrackOutline);
    pillLookAndFeel.trackOutlineColour = backdropColour.has_value()
                                             ? ColourContrast::fieldOutlineOn (*backdropColour, pillLookAndFeel.trackColour, resting)
                                             : resting;
}

void TovrinPillSwitch::setNeonGlow (bool shouldGlow)
{
    pillLookAndFeel.neonGlow = shouldGlow;
    repaint();
}

void TovrinPillSwitch::setNeonGlowIntensity (float intensity)
{
    // Examples: -0.5 becomes 0, 1.7 becomes 1, and 0.4 stays 0.4.
    pillLookAndFeel.neonGlowIntensity = intensity < 0.0f ? 0.0f : juce::jmin (intensity, 1.0f);
    repaint();
}

void TovrinPillSwitch::applyTheme (const ColourTheme& theme)
{
    // A switch sits on the panel: where the value accent would not show there, its on fill is
    // moved just far enough to show the switch's state.
    pillLookAndFeel.onColour = ColourContrast::readableOn (theme.panelBackground, theme.secondaryAccent, ColourContrast::minimumMarkRatio);
    pillLookAndFeel.trackColour = theme.panelBackground;
    pillLookAndFeel.baseColour = theme.windowBackground;
    pillLookAndFeel.thumbColour = theme.border.brighter (0.3f);
    // Called after the track colour is set, so the outline is computed against the new panel fill.
    setBackdropColour (ColourContrast::shownPanel (theme));
}

} // namespace tovrin::ui
