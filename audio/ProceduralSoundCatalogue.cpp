// The constant sound-type and variant tables of ProceduralSoundGenerator and the
// package sound definitions built from them.

#include "audio/ProceduralSoundGenerator.h"

namespace tovrin::audio
{

namespace
{
    // This order is the catalogue order everywhere (ids, packages, regeneration panel).
    constexpr SoundTypeInfo soundTypeTable[] = {
        { "bass", "Bass", 0, 36, 0.004, 0.18, 1.7 },
        { "synth", "Synth", 1, 60, 0.01, 0.24, 2.4 },
        { "pluck", "Pluck", 2, 60, 0.002, 0.1, 1.2 },
        { "pad", "Pad", 3, 48, 0.24, 0.8, 4.0 },
        { "chiptune", "Chiptune", 4, 72, 0.002, 0.08, 1.4 },
        { "bell", "Bell", 5, 72, 0.008, 0.55, 2.8 },
        { "analog", "Analog", 6, 48, 0.015, 0.3, 2.6 },
        { "drone", "Drone", 7, 36, 0.5, 1.1, 4.5 },
        { "80s", "80s", 8, 60, 0.006, 0.35, 2.6 },
        { "modern", "Modern", 9, 48, 0.003, 0.18, 2.0 },
        { "guitar", "Guitar", 10, 60, 0.002, 0.3, 2.4 },
        { "flute", "Flute", 11, 72, 0.045, 0.18, 2.4 },
        { "kalimba", "Kalimba", 12, 72, 0.002, 0.5, 2.4 },
        { "choir", "Choir", 13, 60, 0.32, 0.9, 3.6 },
        { "vintage", "Vintage", 14, 48, 0.02, 0.35, 2.6 },
        { "taiko", "Taiko Drum", 15, 48, 0.001, 0.35, 1.8 },
        { "analogbass", "Analog Bass", 16, 36, 0.004, 0.2, 1.8 },
        { "shaker", "Shaker", 17, 72, 0.001, 0.12, 0.6 },
        { "percussion", "Percussion", 18, 60, 0.001, 0.22, 1.0 },
        { "aetherpad", "Aether Pad", 19, 72, 0.6, 1.0, 4.2 },
        { "konga", "Konga", 20, 48, 0.001, 0.3, 1.2 },
        { "edrums", "Electronic Drums", 21, 48, 0.001, 0.24, 1.0 },
        { "synthwavedrums", "Synthwave Drums", 22, 60, 0.001, 0.28, 1.2 },
        { "sid64", "SID64", 23, 48, 0.01, 0.3, 2.2 },
        { "water", "Water", 24, 48, 0.02, 1.5, 4.0 },
        { "christmasbell", "Christmas Bell", 25, 84, 0.002, 0.6, 2.6 },
        { "organ", "Organ", 26, 60, 0.01, 0.35, 3.0 },
    };

    // Each variant's extraLengthSeconds is added to the type's lengthSeconds, e.g. Pad Reverbed
    // lasts 4.0 + 1.1 = 5.1 seconds.
    constexpr SoundVariantInfo variantTable[] = {
        { 0, "normal", "Normal", 0.0 },
        { 1, "resonant", "Resonant", 0.0 },
        { 2, "delayed", "Delayed", 0.7 },
        { 3, "modulated", "Modulated", 0.0 },
        { 4, "reverbed", "Reverbed", 1.1 },
    };

    // One definition per type and variant, with types outer and variants inner, so the result
    // keeps both tables' order: 27 types by 5 variants gives 135 definitions, starting
    // bass_normal, bass_resonant and ending organ_reverbed.
    juce::Array<SoundDefinition> buildDefinitions()
    {
        juce::Array<SoundDefinition> definitions;

        for (const auto& type : soundTypeTable)
        {
            int position = 0;

            for (const auto& variant : variantTable)
            {
                SoundDefinition d;
                // The type id and the variant name joined by an underscore, e.g. "bass" and
                // "normal" give "bass_normal", shown as "Bass Normal" and stored as
                // "bass_normal.wav".
                d.id = juce::String (type.id) + "_" + variant.name;
                d.displayName = juce::String (type.displayName) + " " + variant.displayName;
                d.fileName = d.id + ".wav";
                d.spec.soundType = type.typeId;
                d.spec.variant = variant.variantId;
                // position restarts at zero for each type and is raised before use, so variation
                // runs 1 to 5 within every type, one above the variant id in this table.
                d.spec.variation = ++position;
                d.spec.rootNote = type.rootNote;
                d.spec.attackSeconds = type.attackSeconds;
                d.spec.releaseSeconds = type.releaseSeconds;
                // e.g. Drone Delayed: 4.5 + 0.7 = 5.2 seconds.
                d.spec.lengthSeconds = type.lengthSeconds + variant.extraLengthSeconds;
                // Every definition gets the same variety and seed, so two definitions of one type
                // differ only through their variant and variation.
                d.spec.variety = 10;
                d.spec.seed = 0;
                definitions.add (std::move (d));
            }
        }

        return definitions;
    }
} // namespace

// The tables are never destroyed: a sound package may still be rendering on its thread while a
// host ends the process, and the process's static objects go before that thread does.
const juce::Array<SoundDefinition>& ProceduralSoundGenerator::getSoundDefinitions()
{
    // Built on the first call; the language runs a function-local static initialiser once, even
    // when first calls come from several threads at the same moment.
    static const auto* const definitions = new juce::Array<SoundDefinition> (buildDefinitions());
    return *definitions;
}

const juce::Array<int>& ProceduralSoundGenerator::getSoundTypeIds()
{
    // The type ids in table order, 0 to 26, built once like the definitions and never destroyed
    // either.
    static const auto* const ids = [] {
        auto* result = new juce::Array<int>();
        for (const auto& type : soundTypeTable)
            result->add (type.typeId);
        return result;
    }();
    return *ids;
}

const juce::Array<int>& ProceduralSoundGenerator::getVariantIds()
{
    // The variant ids in table order, 0 to 4.
    static const auto* const ids = [] {
        auto* result = new juce::Array<int>();
        for (const auto& variant : variantTable)
            result->add (variant.variantId);
        return result;
    }();
    return *ids;
}

// A linear search of the table; an id no type carries gives an empty name.
juce::String ProceduralSoundGenerator::getSoundTypeDisplayName (int typeId)
{
    for (const auto& type : soundTypeTable)
        if (type.typeId == typeId)
            return type.displayName;

    // Unknown type ids end here rather than failing.
    return {};
}

juce::String ProceduralSoundGenerator::getVariantDisplayName (int variantId)
{
    // Same search over the variants; an unknown id gives an empty name.
    for (const auto& variant : variantTable)
        if (variant.variantId == variantId)
            return variant.displayName;

    return {};
}

} // namespace tovrin::audio
