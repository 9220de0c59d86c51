/*
 * Converts the look shared by knobs and pill switches between JSON, a file on disk and the live
 * controls. Text goes through fromJson to fromVar, which reads each known key over a fallback copy
 * and clamps it. toVar and saveToFile go the other way, rounding floats to three decimals.
 * fromControls reads a knob's look-and-feel and an optional switch, and the apply methods write a
 * record back, clamping the knob fields again since the record may hold any values.
 */
#include "ui/ControlStyle.h"

#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinPlasticFlutedLiveRotary.h"

#include <cmath>

namespace tovrin::ui
{

namespace
{
    namespace keys
    {
        // The reader and the writer use the same key names, so a saved file reads back under those
        // names.
        const juce::Identifier numSides { "numSides" };
        const juce::Identifier numLeds { "numLeds" };
        const juce::Identifier aluminiumSizeRatio { "aluminiumSizeRatio" };
        const juce::Identifier metallicIntensity { "metallicIntensity" };
        const juce::Identifier darkness { "darkness" };
        const juce::Identifier neonIntensity { "neonIntensity" };
        const juce::Identifier tipFlatRatio { "tipFlatRatio" };
        const juce::Identifier bodyDiameterInsetPx { "bodyDiameterInsetPx" };
        const juce::Identifier grooveGlow { "grooveGlow" };
        const juce::Identifier edgesGlowOnTurn { "edgesGlowOnTurn" };
        const juce::Identifier rimGlowOnTurn { "rimGlowOnTurn" };
        const juce::Identifier drawOutline { "drawOutline" };
        const juce::Identifier pillNeonGlow { "pillNeonGlow" };
        const juce::Identifier pillNeonGlowIntensity { "pillNeonGlowIntensity" };
    } // namespace keys

    bool isPresent (const juce::var& object, const juce::Identifier& key)
    {
        // A key set to JSON null parses to a void var, so it counts as absent and the caller keeps
        // its fallback.
        return object.hasProperty (key) && ! object[key].isVoid();
    }

    float clampFloat (float v, float lower, float upper)
    {
        // The lower bound is checked first, then the upper: for 0.2..0.9, 0.1 gives 0.2, 1.5 gives
        // 0.9 and 0.5 passes unchanged.
        return v < lower ? lower : juce::jmin (v, upper);
    }

    int readClampedInt (const juce::var& object, const juce::Identifier& key, int upper, int fallback)
    {
        if (! isPresent (object, key))
            return fallback;

        const int v = (int) object[key];
        // The floor is 3 whatever the upper bound, so numSides 1 reads as 3 and 20 as 12, and
        // numLeds 40 reads as 32.
        return v < 3 ? 3 : juce::jmin (v, upper);
    }

    bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback)
    {
        // Presence decides, not truth: a present false overrides a true fallback.
        return isPresent (object, key) ? (bool) object[key] : fallback;
    }

    // Three decimals, halves away from zero, so 0.48f is written as 0.48 and not as the
    // float's longer expansion.
    juce::var threeDecimals (float v)
    {
        // 0.48f is stored as about 0.4799999893; times 1000 that is 479.9999893, which rounds to
        // 480, giving 0.48 as a double.
        return std::round ((double) v * 1000.0) / 1000.0;
    }
} // namespace

//==============================================================================
float ControlStyle::readClampedFloat (const juce::var& value, const juce::Identifier& key, float lower, float upper, float fallback)
{
    if (! isPresent (value, key))
        return fallback;

    // The property is read through the var's double conversion, narrowed to float, then clamped.
    return clampFloat ((float) (double) value[key], lower, upper);
}

ControlStyle ControlStyle::fromJson (const juce::String& json)
{
    const auto parsed = juce::JSON::parse (json);

    // Arrays, bare numbers and text that fails to parse all end here with the struct's defaults,
    // so nothing is read from them.
    if (! parsed.isObject())
        return {};

    return fromVar (parsed, ControlStyle {});
}

ControlStyle ControlStyle::fromVar (const juce::var& v, const ControlStyle& fallback)
{
    ControlStyle s = fallback;

    if (! v.isObject())
        return s;

    // Each line passes the field's current value as its fallback, so a missing key leaves that
    // field as the fallback record had it.
    s.numSides = readClampedInt (v, keys::numSides, 12, s.numSides);
    s.numLeds = readClampedInt (v, keys::numLeds, 32, s.numLeds);
    s.aluminiumSizeRatio = readClampedFloat (v, keys::aluminiumSizeRatio, 0.2f, 0.9f, s.aluminiumSizeRatio);
    s.metallicIntensity = readClampedFloat (v, keys::metallicIntensity, 0.0f, 1.0f, s.metallicIntensity);
    s.darkness = readClampedFloat (v, keys::darkness, 0.0f, 1.0f, s.darkness);
    s.neonIntensity = readClampedFloat (v, keys::neonIntensity, 0.0f, 1.0f, s.neonIntensity);
    s.tipFlatRatio = readClampedFloat (v, keys::tipFlatRatio, 0.02f, 0.45f, s.tipFlatRatio);
    s.bodyDiameterInsetPx = readClampedFloat (v, keys::bodyDiameterInsetPx, 0.0f, 20.0f, s.bodyDiameterInsetPx);
    s.grooveGlow = readBool (v, keys::grooveGlow, s.grooveGlow);
    s.edgesGlowOnTurn = readBool (v, keys::edgesGlowOnTurn, s.edgesGlowOnTurn);
    s.rimGlowOnTurn = readBool (v, keys::rimGlowOnTurn, s.rimGlowOnTurn);
    s.drawOutline = readBool (v, keys::drawOutline, s.drawOutline);
    s.pillNeonGlow = readBool (v, keys::pillNeonGlow, s.pillNeonGlow);
    s.pillNeonGlowIntensity = readClampedFloat (v, keys::pillNeonGlowIntensity, 0.0f, 1.0f, s.pillNeonGlowIntensity);
    return s;
}

juce::var ControlStyle::toVar() const
{
    // The var built from o holds it by reference count, so the object lives as long as the
    // returned var does.
    auto* o = new juce::DynamicObject();
    o->setProperty (keys::numSides, numSides);
    o->setProperty (keys::numLeds, numLeds);
    o->setProperty (keys::aluminiumSizeRatio, threeDecimals (aluminiumSizeRatio));
    o->setProperty (keys::metallicIntensity, threeDecimals (metallicIntensity));
    o->setProperty (keys::darkness, threeDecimals (darkness));
    o->setProperty (keys::neonIntensity, threeDecimals (neonIntensity));
    o->setProperty (keys::tipFlatRatio, threeDecimals (tipFlatRatio));
    o->setProperty (keys::bodyDiameterInsetPx, threeDecimals (bodyDiameterInsetPx));
    o->setProperty (keys::grooveGlow, grooveGlow);
    o->setProperty (keys::edgesGlowOnTurn, edgesGlowOnTurn);
    o->setProperty (keys::rimGlowOnTurn, rimGlowOnTurn);
    o->setProperty (keys::drawOutline, drawOutline);
    o->setProperty (keys::pillNeonGlow, pillNeonGlow);
    o->setProperty (keys::pillNeonGlowIntensity, threeDecimals (pillNeonGlowIntensity));
    return juce::var (o);
}

bool ControlStyle::saveToFile (const juce::File& file) const
{
    // A folder that already exists counts as success; a folder that cannot be made ends the save
    // before the file is touched.
    if (! file.getParentDirectory().createDirectory())
        return false;

    // replaceWithText writes UTF-8 without a byte-order mark and normalises line ends to CR LF.
    return file.replaceWithText (juce::JSON::toString (toVar(), false, 15), false, false, "\r\n");
}

ControlStyle ControlStyle::fromControls (const TovrinPlasticFlutedLiveRotary& knob, const TovrinPillSwitch* pill)
{
    const auto& lf = knob.getRotaryLookAndFeel();
    ControlStyle s;
    s.numSides = lf.numSides;
    s.numLeds = lf.numLeds;
    s.aluminiumSizeRatio = lf.aluminiumSizeRatio;
    s.metallicIntensity = lf.metallicIntensity;
    s.darkness = lf.darkness;
    s.neonIntensity = lf.neonIntensity;
    s.tipFlatRatio = lf.tipFlatRatio;
    s.bodyDiameterInsetPx = lf.bodyDiameterInsetPx;
    s.grooveGlow = lf.grooveGlow;
    s.edgesGlowOnTurn = lf.edgesGlowOnTurn;
    s.rimGlowOnTurn = lf.rimGlowOnTurn;
    s.drawOutline = lf.drawOutline;
    // Without a switch, the glow fields take the struct's own defaults: glow on, at full
    // intensity.
    s.pillNeonGlow = true;
    s.pillNeonGlowIntensity = 1.0f;

    if (pill != nullptr)
    {
        s.pillNeonGlow = pill->getNeonGlow();
        s.pillNeonGlowIntensity = pill->getNeonGlowIntensity();
    }

    return s;
}

void ControlStyle::applyToRotary (TovrinPlasticFlutedLiveRotary& knob) const
{
    auto& lf = knob.getRotaryLookAndFeel();
    // Each field is set and then a repaint is asked for; repaint only marks the knob for a later
    // redraw.
    auto store = [&knob] (auto& field, auto value) {
        field = value;
        knob.repaint();
    };

    // These are the same bounds fromVar applies, so a record filled in code still lands in range;
    // numLeds 50 is written as 32.
    store (lf.numSides, juce::jlimit (3, 12, numSides));
    store (lf.numLeds, juce::jlimit (3, 32, numLeds));
    store (lf.aluminiumSizeRatio, clampFloat (aluminiumSizeRatio, 0.2f, 0.9f));
    store (lf.metallicIntensity, clampFloat (metallicIntensity, 0.0f, 1.0f));
    store (lf.darkness, clampFloat (darkness, 0.0f, 1.0f));
    store (lf.neonIntensity, clampFloat (neonIntensity, 0.0f, 1.0f));
    store (lf.tipFlatRatio, clampFloat (tipFlatRatio, 0.02f, 0.45f));
    // Here the inset only has a floor of zero; fromVar also caps it at 20.
    store (lf.bodyDiameterInsetPx, juce::jmax (0.0f, bodyDiameterInsetPx));
    store (lf.grooveGlow, grooveGlow);
    store (lf.edgesGlowOnTurn, edgesGlowOnTurn);
    store (lf.rimGlowOnTurn, rimGlowOnTurn);
    store (lf.drawOutline, drawOutline);
}

void ControlStyle::applyToPillSwitch (TovrinPillSwitch& pill) const
{
    // The intensity is passed on as held; in this file only fromVar clamps it to 0..1.
    pill.setNeonGlow (pillNeonGlow);
    pill.setNeonGlowIntensity (pillNeonGlowIntensity);
}

} // namespace tovrin::ui
