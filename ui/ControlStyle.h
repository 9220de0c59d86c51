#pragma once

#include <juce_core/juce_core.h>

namespace tovrin::ui
{

class TovrinPlasticFlutedLiveRotary;
class TovrinPillSwitch;

//==============================================================================
/** The look settings shared by the fluted knobs and the pill switches, read from and written
    as a JSON object. Values are clamped when read from JSON and when applied to a control; the
    record itself holds whatever it is given.
*/
struct ControlStyle
{
    int numSides = 5;
    int numLeds = 21;
    float aluminiumSizeRatio = 0.5f;
    float metallicIntensity = 1.0f;
    float darkness = 0.5f;
    float neonIntensity = 0.3f;
    float tipFlatRatio = 0.14f;
    float bodyDiameterInsetPx = 4.0f;
    bool grooveGlow = true;
    bool edgesGlowOnTurn = true;
    bool rimGlowOnTurn = false;
    bool drawOutline = true;
    bool pillNeonGlow = true;
    float pillNeonGlowIntensity = 1.0f;

    //==============================================================================
    /** Parses a JSON text; anything but a JSON object gives the defaults. */
    [[nodiscard]] static ControlStyle fromJson (const juce::String& json);

    /** Reads the known keys of an object over a copy of the fallback; missing or null keys keep
        the fallback's value, present ones are converted and clamped. */
    [[nodiscard]] static ControlStyle fromVar (const juce::var& value, const ControlStyle& fallback);

    /** The float property under key clamped to lower..upper, or the fallback when it is missing
        or null. */
    [[nodiscard]] static float readClampedFloat (const juce::var& value, const juce::Identifier& key,
                                                 float lower, float upper, float fallback);

    /** All fourteen keys, floats rounded to three decimals. */
    [[nodiscard]] juce::var toVar() const;

    /** Writes the multi-line JSON text (UTF-8, CR LF) over the file, creating its folder first.
        False when the folder or the file cannot be written. */
    [[nodiscard]] bool saveToFile (const juce::File& file) const;

    /** The style as a knob and an optional pill switch currently show it (no clamping). */
    [[nodiscard]] static ControlStyle fromControls (const TovrinPlasticFlutedLiveRotary& knob, const TovrinPillSwitch* pill);

    /** Writes the twelve knob fields, clamped, repainting after each. Colours are untouched. */
    void applyToRotary (TovrinPlasticFlutedLiveRotary& knob) const;

    /** Sets the switch's glow flag and intensity. */
    void applyToPillSwitch (TovrinPillSwitch& pill) const;
};

} // namespace tovrin::ui
