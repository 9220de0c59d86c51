#pragma once

#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
//==============================================================================
/** STAND-IN for the MIDI transform panel, which the settings and side-panel work replaces. It
    keeps only the interface the main editor uses (key and scale names, pill glow, theme, the
    apply and revert callbacks); it shows no controls.
*/
class MidiTransformPanelComponent final : public juce::Component
{
public:
    /** The panel's values; the real panel defines the fields. */
    struct Settings
    {
    };

    MidiTransformPanelComponent() = default;

    void setKeyNames (const juce::StringArray& names) { keyNames = names; }
    void setScaleNames (const juce::StringArray& names) { scaleNames = names; }
    void setPillGlow (bool shouldGlow) { pillGlow = shouldGlow; }
    void setPillGlowIntensity (float intensity) { pillGlowIntensity = juce::jlimit (0.0f, 1.0f, intensity); }
    /** Keeps the theme for the real panel's controls; the stand-in draws nothing with it. */
    void applyTheme (const ColourTheme& newTheme)
    {
        theme = newTheme;
        repaint();
    }

    [[nodiscard]] const juce::StringArray& getKeyNames() const noexcept { return keyNames; }
    [[nodiscard]] const juce::StringArray& getScaleNames() const noexcept { return scaleNames; }
    [[nodiscard]] bool getPillGlow() const noexcept { return pillGlow; }
    [[nodiscard]] float getPillGlowIntensity() const noexcept { return pillGlowIntensity; }
    [[nodiscard]] const ColourTheme& getTheme() const noexcept { return theme; }

    std::function<void (const Settings&)> onApply;
    std::function<void()> onRevert;

private:
    juce::StringArray keyNames, scaleNames;
    bool pillGlow = true;
    float pillGlowIntensity = 1.0f;
    ColourTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTransformPanelComponent)
};

} // namespace tovrin::ui
