#pragma once

#include "ui/ColourTheme.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinPillSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{
//==============================================================================
/** The controls of the MIDI transform: Mood, Brightness and Complexity, the bass part, the
    target key and scale, and whether a change applies live.

    The panel transforms nothing itself: it reads its controls into a Settings record and
    raises its callbacks; its owner turns the record into a transform. Setters never notify,
    so filling the panel from stored values raises nothing. Message thread only.
*/
class MidiTransformPanelComponent final : public juce::Component
{
public:
    /** The panel's values (mood and brightness in panel units, -100..100). */
    struct Settings
    {
        double mood = 0.0;
        double brightness = 0.0;
        int complexity = 50;
        int bass = 0; ///< 0 Off, 1 Root, 2 Pattern, 3 Walking
        juce::String keyRoot;
        juce::String scaleMode;
        int bassOctave = 0;  ///< octaves the bass part is shifted down, 0..3
        int moodAffects = 2; ///< 0 velocity only, 1 pitch only, 2 pitch and velocity
        int newNotes = 1;    ///< 0 none, 1 existing notes only, 2 scale
        bool chordAware = true;
    };

    MidiTransformPanelComponent();
    ~MidiTransformPanelComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Raised by the Apply button, and after onSettingsChanged on every user change of a value
        control while Live change is on. */
    std::function<void()> onApply;
    /** Raised by the Revert button once the controls are back at their defaults. */
    std::function<void()> onRevert;
    /** Raised first on every user change of one of the nine value controls. */
    std::function<void()> onSettingsChanged;

    //==============================================================================
    [[nodiscard]] Settings getSettings() const;
    /** Shows the values without notification; Live change is left alone. A key or scale text
        that is not in its box keeps the box's previous selection. */
    void setSettings (const Settings& settings);
    /** The record's defaults with the given key and scale, without notification. */
    void resetControls (const juce::String& keyRoot, const juce::String& scaleMode);

    /** Clears the box and adds the names (ids 1..n) with nothing selected. */
    void setKeyNames (const juce::StringArray& names);
    void setScaleNames (const juce::StringArray& names);

    void setPillGlow (bool shouldGlow);
    void setPillGlowIntensity (float intensity);
    void applyTheme (const ColourTheme& theme);

    //==============================================================================
    [[nodiscard]] bool isLiveChangeOn() const { return liveChangeSwitch.getToggleState(); }
    [[nodiscard]] juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    [[nodiscard]] juce::Colour getOutlineColour() const noexcept { return outlineColour; }
    [[nodiscard]] bool getPillGlow() const noexcept { return chordAwareSwitch.getNeonGlow(); }
    [[nodiscard]] float getPillGlowIntensity() const noexcept { return chordAwareSwitch.getNeonGlowIntensity(); }

private:
    void controlChanged();
    void revertClicked();
    static void selectItemByText (juce::ComboBox& box, const juce::String& text);

    juce::Label moodTitle { {}, "Mood" }, brightnessTitle { {}, "Brightness" }, complexityTitle { {}, "Complexity" };
    juce::Label sadHint { {}, "Sad" }, darkHint { {}, "Dark" }, simpleHint { {}, "Simple" };
    juce::Label happyHint { {}, "Happy" }, brightHint { {}, "Bright" }, complexHint { {}, "Complex" };
    juce::Slider moodSlider, brightnessSlider, complexitySlider;
    juce::Label bassTitle { {}, "Bass" }, keyTitle { {}, "Key" }, scaleTitle { {}, "Scale" };
    TovrinComboBox bassBox, keyBox, scaleBox;
    juce::Label bassOctaveTitle { {}, "Bass Octave" }, moodAffectsTitle { {}, "Mood Affects" }, newNotesTitle { {}, "New Notes" };
    TovrinComboBox bassOctaveBox, moodAffectsBox, newNotesBox;
    TovrinIconTextButton revertButton { "Revert" };
    TovrinPillSwitch chordAwareSwitch;
    juce::Label chordAwareLabel { {}, "Chord-Aware Key/Scale" };
    TovrinPillSwitch liveChangeSwitch;
    juce::Label liveChangeLabel { {}, "Live change" };
    TovrinIconTextButton applyButton { "Apply" };
    juce::Colour backgroundColour { 0xff11161d };
    juce::Colour outlineColour { 0xff2b3440 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTransformPanelComponent)
};

} // namespace tovrin::ui
