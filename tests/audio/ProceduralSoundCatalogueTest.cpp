/*
 * Tests for the static catalogues of ProceduralSoundGenerator. The first is 135 sound definitions
 * laid out as 27 sound types times 5 variants, with display-name lookups that return empty text
 * out of range. The second is 41 styles of three instrument recipes each, whose exact values and
 * shared bounds are checked recipe by recipe. createSpecFromRecipe is traced draw by draw with
 * seeded juce::Random, including which effect amounts it copies into a spec. A last case checks
 * that concurrent first calls all see one catalogue object.
 */
#include <gtest/gtest.h>

#include "audio/ProceduralSoundGenerator.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

using tovrin::audio::InstrumentRecipe;
using tovrin::audio::ProceduralSoundGenerator;
using tovrin::audio::SoundStyle;

//==============================================================================
TEST (ProceduralSoundCatalogueTest, PackageHoldsEveryTypeAndVariantInCatalogueOrder)
{
    const auto& defs = ProceduralSoundGenerator::getSoundDefinitions();
    // 135 is 27 types times 5 variants. The definition at index i has type i / 5 and variant i %
    // 5, as the loop below checks for every index.
    ASSERT_EQ (defs.size(), 135);

    struct Row
    {
        int index;
        const char* id;
        const char* displayName;
        int type, variant, variation, root;
        double attack, release, length;
    };

    // Spot-check rows, not in index order. Index 79 gives type 79 / 5 = 15 and variant 79 % 5 = 4.
    // In every row here the variation is the variant plus one.
    const Row rows[] = {
        { 0, "bass_normal", "Bass Normal", 0, 0, 1, 36, 0.004, 0.18, 1.7 },
        { 79, "taiko_reverbed", "Taiko Drum Reverbed", 15, 4, 5, 48, 0.001, 0.35, 2.9 },
        { 37, "drone_delayed", "Drone Delayed", 7, 2, 3, 36, 0.5, 1.1, 5.2 },
        { 39, "drone_reverbed", "Drone Reverbed", 7, 4, 5, 36, 0.5, 1.1, 5.6 },
        { 121, "water_resonant", "Water Resonant", 24, 1, 2, 48, 0.02, 1.5, 4.0 },
        { 134, "organ_reverbed", "Organ Reverbed", 26, 4, 5, 60, 0.01, 0.35, 4.1 },
    };

    for (const auto& row : rows)
    {
        const auto& d = defs.getReference (row.index);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (d.id, row.id);
        EXPECT_EQ (d.displayName, row.displayName);
        EXPECT_EQ (d.fileName, juce::String (row.id) + ".wav");
        EXPECT_EQ (d.spec.soundType, row.type);
        EXPECT_EQ (d.spec.variant, row.variant);
        EXPECT_EQ (d.spec.variation, row.variation);
        EXPECT_EQ (d.spec.rootNote, row.root);
        EXPECT_DOUBLE_EQ (d.spec.attackSeconds, row.attack);
        EXPECT_DOUBLE_EQ (d.spec.releaseSeconds, row.release);
        EXPECT_NEAR (d.spec.lengthSeconds, row.length, 1e-12);
        // Every definition shares variety 10 and seed 0, and none carries effect amounts.
        EXPECT_EQ (d.spec.variety, 10);
        EXPECT_EQ (d.spec.seed, 0);
        EXPECT_EQ (d.spec.effectAmounts.size(), 0);
    }

    std::set<juce::String> ids;
    double longest = 0.0;

    for (int i = 0; i < defs.size(); ++i)
    {
        const auto& d = defs.getReference (i);
        EXPECT_EQ (d.spec.soundType, i / 5);
        EXPECT_EQ (d.spec.variant, i % 5);
        EXPECT_TRUE (d.fileName.endsWith (".wav"));
        ids.insert (d.id);
        longest = std::max (longest, d.spec.lengthSeconds);
    }

    // Inserting into a std::set drops repeats, so a size of 135 proves the ids are unique.
    EXPECT_EQ (ids.size(), 135u);
    // The maximum length is 5.6 s, held by drone_reverbed at index 39.
    EXPECT_NEAR (longest, 5.6, 1e-12);
}

TEST (ProceduralSoundCatalogueTest, LookupsGiveNamesAndEmptyTextsForUnknownIds)
{
    const auto& types = ProceduralSoundGenerator::getSoundTypeIds();
    // Type ids run 0..26 in order, so an id is also its index.
    ASSERT_EQ (types.size(), 27);
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ (types[i], i);

    const auto& variants = ProceduralSoundGenerator::getVariantIds();
    ASSERT_EQ (variants.size(), 5);
    for (int i = 0; i < variants.size(); ++i)
        EXPECT_EQ (variants[i], i);

    EXPECT_EQ (ProceduralSoundGenerator::getSoundTypeDisplayName (21), "Electronic Drums");
    EXPECT_EQ (ProceduralSoundGenerator::getSoundTypeDisplayName (8), "80s");
    EXPECT_EQ (ProceduralSoundGenerator::getSoundTypeDisplayName (23), "SID64");
    // 27 is one past the last type and -1 is below the first; both give empty text rather than
    // failing.
    EXPECT_EQ (ProceduralSoundGenerator::getSoundTypeDisplayName (27), "");
    EXPECT_EQ (ProceduralSoundGenerator::getSoundTypeDisplayName (-1), "");
    EXPECT_EQ (ProceduralSoundGenerator::getVariantDisplayName (2), "Delayed");
    // Variants run 0..4, so 5 is out of range.
    EXPECT_EQ (ProceduralSoundGenerator::getVariantDisplayName (5), "");
}

//==============================================================================
TEST (ProceduralSoundCatalogueTest, StylesHoldFortyOneStylesOfThreeRolesInOrder)
{
    const auto& styles = ProceduralSoundGenerator::getStyles();
    ASSERT_EQ (styles.size(), 41);

    // Compared by position, so reordering the styles fails the test even if the same set is
    // present.
    const char* ids[] = { "afrohouse", "synthwave", "classic", "rock", "metal", "dnb", "trap", "pop", "cinematic",
                          "gothic", "darkgothic", "edm", "lofi", "medieval", "darksynthwave", "vaporwave", "retro",
                          "vintage", "60s", "70s", "80s", "90s", "2000s", "2010s", "2020s", "modern", "scifi",
                          "space", "horror", "love", "ambient", "jazz", "techno", "house", "melodichouse",
                          "melodictechno", "minimaltechno", "trance", "renaissance", "ancient", "future" };

    for (int i = 0; i < 41; ++i)
    {
        EXPECT_EQ (styles[i].id, ids[i]);
        EXPECT_EQ (styles[i].recipes.size(), 3) << ids[i];
    }

    EXPECT_EQ (styles[0].recipes[0].name, "Bass");
    EXPECT_EQ (styles[0].recipes[1].name, "Percussion");
    EXPECT_EQ (styles[0].recipes[2].name, "Pluck");
    // Display names are not derived from ids: "dnb" shows as "D'n'B" and "lofi" as "Lo-Fi".
    EXPECT_EQ (styles[5].displayName, "D'n'B");
    EXPECT_EQ (styles[12].displayName, "Lo-Fi");
    EXPECT_EQ (styles[26].displayName, "Sci-Fi");
    EXPECT_EQ (styles[40].displayName, "Future");

    // Roles a reviewer can spot-check: trap's 808 and the hi-hats, the jazz horn.
    EXPECT_EQ (styles[6].recipes[0].name, "808 Bass");
    // Type 17 is also the type of the 2020s "Hi-Hat" recipe in the table further down.
    EXPECT_EQ (styles[6].recipes[1].soundType, 17);
    EXPECT_EQ (styles[31].recipes[1].name, "Horn");
    EXPECT_EQ (styles[31].recipes[1].soundType, 11);
    EXPECT_EQ (styles[31].recipes[1].variant, 1);
    // Index 38 is "renaissance", whose second recipe uses type 12 with variant 4.
    EXPECT_EQ (styles[38].recipes[1].soundType, 12);
    EXPECT_EQ (styles[38].recipes[1].variant, 4);
}

TEST (ProceduralSoundCatalogueTest, OutOfRangeReadsGiveDefaultStyleAndRecipe)
{
    const auto& styles = ProceduralSoundGenerator::getStyles();
    // Index 41 is one past the end. juce::Array::operator[] returns a default-constructed element
    // there, so the result is an empty style.
    const SoundStyle missingStyle = styles[41];
    EXPECT_TRUE (missingStyle.id.isEmpty() && missingStyle.displayName.isEmpty() && missingStyle.recipes.isEmpty());

    // A fourth recipe does not exist, so this reads a default InstrumentRecipe. These defaults
    // (notes 48..60, attack 0.01..0.05, release 0.15..0.35, length 1.5..2.5, reverb size 1, no
    // effects) are the ones the spec test further down draws from.
    const InstrumentRecipe r = styles[3].recipes[3];
    EXPECT_TRUE (r.name.isEmpty());
    EXPECT_EQ (r.soundType, 0);
    EXPECT_EQ (r.variant, 0);
    EXPECT_EQ (r.lowNote, 48);
    EXPECT_EQ (r.highNote, 60);
    EXPECT_DOUBLE_EQ (r.attackMin, 0.01);
    EXPECT_DOUBLE_EQ (r.attackMax, 0.05);
    EXPECT_DOUBLE_EQ (r.releaseMin, 0.15);
    EXPECT_DOUBLE_EQ (r.releaseMax, 0.35);
    EXPECT_DOUBLE_EQ (r.lengthMin, 1.5);
    EXPECT_DOUBLE_EQ (r.lengthMax, 2.5);
    EXPECT_EQ (r.reverbSizeMultiplier, 1.0f);
    EXPECT_EQ (r.driveAmount + r.filterSweepAmount + r.bitcrushAmount + r.vinylNoiseAmount + r.chorusAmount + r.extraReverbMix, 0.0f);
}

TEST (ProceduralSoundCatalogueTest, TellingRecipesCarryTheirExactValues)
{
    const auto& styles = ProceduralSoundGenerator::getStyles();

    // Finds the first style with a matching id, then its first recipe with a matching name. On a
    // miss it records a failure and returns a default recipe, so the row's remaining checks still
    // run against the defaults.
    auto find = [&] (const char* styleId, const char* role) {
        for (const auto& s : styles)
            if (s.id == styleId)
                for (const auto& r : s.recipes)
                    if (r.name == role)
                        return r;
        ADD_FAILURE() << styleId << " " << role;
        return InstrumentRecipe();
    };

    struct Row
    {
        const char* style;
        const char* role;
        int type, variant, low, high;
        double aMin, aMax, rMin, rMax, lMin, lMax;
        float drive, sweep, crush, vinyl, chorus, size, mix;
    };

    // The float columns are drive, sweep, crush, vinyl, chorus, reverb size and extra reverb mix.
    // Recipes without extra reverb carry size 1 and mix 0.
    const Row rows[] = {
        { "afrohouse", "Bass", 16, 0, 24, 36, 0.004, 0.02, 0.15, 0.3, 1.2, 2, 0, 0, 0, 0, 0, 1, 0 },
        { "afrohouse", "Percussion", 18, 0, 48, 64, 0.001, 0.01, 0.1, 0.25, 0.6, 1.2, 0, 0, 0, 0, 0, 1, 0 },
        { "afrohouse", "Pluck", 2, 1, 55, 72, 0.001, 0.01, 0.08, 0.2, 0.8, 1.4, 0, 0, 0, 0, 0, 1, 0 },
        { "cinematic", "Pad", 19, 3, 48, 60, 0.6, 1, 1, 1.6, 4.5, 7, 0, 0, 0, 0, 0, 2.5f, 0.5f },
        { "cinematic", "Strings", 13, 4, 55, 67, 0.3, 0.5, 0.8, 1.3, 3.5, 5.5, 0, 0, 0, 0, 0, 2.2f, 0.45f },
        { "cinematic", "Impact", 5, 4, 36, 48, 0.01, 0.03, 0.8, 1.4, 3, 4.5, 0.15f, 0, 0, 0, 0, 3, 0.55f },
        { "lofi", "Keys", 3, 0, 48, 60, 0.1, 0.25, 0.4, 0.7, 2, 3.2, 0, 0, 0.35f, 0.5f, 0, 1, 0 },
        { "lofi", "Bass", 0, 0, 30, 42, 0.01, 0.03, 0.18, 0.3, 1.4, 2.2, 0, 0, 0.25f, 0.4f, 0, 1, 0 },
        { "lofi", "Drums", 18, 0, 48, 60, 0.001, 0.006, 0.12, 0.22, 0.8, 1.4, 0, 0, 0.4f, 0.5f, 0, 1, 0 },
        { "space", "Drone", 7, 4, 24, 36, 0.6, 1, 1, 1.6, 5, 7, 0, 0, 0, 0, 0, 2.8f, 0.55f },
        { "space", "Pad", 19, 4, 48, 60, 0.6, 1, 1, 1.6, 5, 7, 0, 0, 0, 0, 0, 2.6f, 0.5f },
        { "space", "Bell", 5, 4, 60, 76, 0.008, 0.03, 0.5, 0.9, 3, 4.5, 0, 0, 0, 0, 0, 2.8f, 0.55f },
        { "metal", "Guitar", 10, 1, 40, 56, 0.001, 0.006, 0.1, 0.22, 1.4, 2.2, 0.5f, 0, 0, 0, 0, 1, 0 },
        { "edm", "Bass", 16, 0, 28, 40, 0.003, 0.01, 0.12, 0.22, 1.2, 1.8, 0.2f, 0.5f, 0, 0, 0, 1, 0 },
        { "vaporwave", "Pad", 19, 3, 45, 57, 0.6, 1, 1, 1.6, 4, 6, 0, 0, 0, 0, 0.6f, 2, 0.4f },
        { "2020s", "Hi-Hat", 17, 0, 72, 84, 0.001, 0.004, 0.05, 0.12, 0.3, 0.6, 0, 0, 0.2f, 0, 0, 1, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.style) + " " + row.role);
        const auto r = find (row.style, row.role);
        EXPECT_EQ (r.soundType, row.type);
        EXPECT_EQ (r.variant, row.variant);
        EXPECT_EQ (r.lowNote, row.low);
        EXPECT_EQ (r.highNote, row.high);
        EXPECT_DOUBLE_EQ (r.attackMin, row.aMin);
        EXPECT_DOUBLE_EQ (r.attackMax, row.aMax);
        EXPECT_DOUBLE_EQ (r.releaseMin, row.rMin);
        EXPECT_DOUBLE_EQ (r.releaseMax, row.rMax);
        EXPECT_DOUBLE_EQ (r.lengthMin, row.lMin);
        EXPECT_DOUBLE_EQ (r.lengthMax, row.lMax);
        // Floats are compared exactly: the row literals and the catalogue values are both plain
        // float constants, so they should be the same value.
        EXPECT_EQ (r.driveAmount, row.drive);
        EXPECT_EQ (r.filterSweepAmount, row.sweep);
        EXPECT_EQ (r.bitcrushAmount, row.crush);
        EXPECT_EQ (r.vinylNoiseAmount, row.vinyl);
        EXPECT_EQ (r.chorusAmount, row.chorus);
        EXPECT_EQ (r.reverbSizeMultiplier, row.size);
        EXPECT_EQ (r.extraReverbMix, row.mix);
    }
}

TEST (ProceduralSoundCatalogueTest, EveryRecipeKeepsTheCatalogueBounds)
{
    // Maps each effect name to the set of style ids that use it in at least one recipe.
    std::map<std::string, std::set<std::string>> stylesWith;
    int withEffects = 0, total = 0;

    for (const auto& style : ProceduralSoundGenerator::getStyles())
    {
        for (const auto& r : style.recipes)
        {
            SCOPED_TRACE (style.id + " " + r.name);
            ++total;

            // Notes stay within 20..84 and the range spans 10 to 19 semitones.
            EXPECT_GE (r.lowNote, 20);
            EXPECT_LE (r.highNote, 84);
            EXPECT_GE (r.highNote - r.lowNote, 10);
            EXPECT_LE (r.highNote - r.lowNote, 19);
            // ((low + 11) / 12) * 12 is the lowest C at or above low. For low 24 that is 35 / 12 *
            // 12 = 24, which is within range. For low 49 it is 60, above a high of 59, so a span
            // of 10 alone does not guarantee a C.
            EXPECT_LE (((r.lowNote + 11) / 12) * 12, r.highNote) << "no C in the note range";

            // Time bounds hold for both ends of each range, and each min is no greater than its
            // max.
            EXPECT_GE (r.attackMin, 0.001);
            EXPECT_LE (r.attackMax, 1.0);
            EXPECT_GE (r.releaseMin, 0.04);
            EXPECT_LE (r.releaseMax, 1.6);
            EXPECT_GE (r.lengthMin, 0.25);
            EXPECT_LE (r.lengthMax, 7.5);
            EXPECT_LE (r.attackMin, r.attackMax);
            EXPECT_LE (r.releaseMin, r.releaseMax);
            EXPECT_LE (r.lengthMin, r.lengthMax);

            // Zero means the effect is off: it returns false without checking bounds. A nonzero
            // amount must lie within [low, high] and records the style under that effect.
            auto check = [&] (const char* name, float value, float low, float high) {
                if (value == 0.0f)
                    return false;
                EXPECT_GE (value, low) << name;
                EXPECT_LE (value, high) << name;
                stylesWith[name].insert (style.id.toStdString());
                return true;
            };

            bool any = false;
            any |= check ("drive", r.driveAmount, 0.08f, 0.5f);
            any |= check ("sweep", r.filterSweepAmount, 0.2f, 0.5f);
            any |= check ("crush", r.bitcrushAmount, 0.1f, 0.4f);
            any |= check ("vinyl", r.vinylNoiseAmount, 0.2f, 0.5f);
            any |= check ("chorus", r.chorusAmount, 0.2f, 0.6f);

            // The reverb size multiplier is tied to the mix. When extra reverb is on it must be
            // 1.3..3.0; when it is off it must be exactly 1.0.
            if (check ("mix", r.extraReverbMix, 0.15f, 0.55f))
            {
                any = true;
                EXPECT_GE (r.reverbSizeMultiplier, 1.3f);
                EXPECT_LE (r.reverbSizeMultiplier, 3.0f);
            }
            else
            {
                EXPECT_EQ (r.reverbSizeMultiplier, 1.0f);
            }

            // A recipe counts once however many effects it uses.
            withEffects += any ? 1 : 0;
        }
    }

    // 123 is 41 styles times three recipes; 75 of them use at least one effect.
    EXPECT_EQ (total, 123);
    EXPECT_EQ (withEffects, 75);

    using S = std::set<std::string>;
    // Set equality ignores order, and each style appears once even if several of its recipes use
    // the effect.
    EXPECT_EQ (stylesWith["chorus"], (S { "vaporwave", "ambient", "melodichouse", "future" }));
    EXPECT_EQ (stylesWith["crush"], (S { "lofi", "retro", "2020s" }));
    EXPECT_EQ (stylesWith["drive"], (S { "metal", "cinematic", "gothic", "darkgothic", "edm", "darksynthwave", "60s", "70s",
                                         "2010s", "2020s", "horror", "jazz", "techno", "minimaltechno" }));
    EXPECT_EQ (stylesWith["mix"], (S { "cinematic", "gothic", "darkgothic", "darksynthwave", "vaporwave", "vintage", "80s",
                                       "scifi", "space", "horror", "love", "ambient", "melodichouse", "melodictechno",
                                       "trance", "renaissance", "future" }));
    EXPECT_EQ (stylesWith["sweep"], (S { "edm", "darksynthwave", "90s", "2010s", "scifi", "techno", "house", "melodichouse",
                                         "melodictechno", "minimaltechno", "trance", "future" }));
    EXPECT_EQ (stylesWith["vinyl"], (S { "lofi", "retro", "vintage", "60s", "70s" }));
}

//==============================================================================
TEST (ProceduralSoundCatalogueTest, SpecFromRecipePicksACOfTheRangeAndDrawsTheTimes)
{
    // A default recipe, changed only in type and variant, so the draws use the default ranges.
    InstrumentRecipe r;
    r.soundType = 5;
    r.variant = 2;
    std::set<int> notes, variations;
    // A fixed seed makes every run draw the same 200 specs.
    juce::Random random (1000);

    for (int i = 0; i < 200; ++i)
    {
        // Variety and seed are passed through unchanged (37 and 0 here), whatever the recipe
        // holds.
        const auto spec = ProceduralSoundGenerator::createSpecFromRecipe (r, random, 37, 0);
        notes.insert (spec.rootNote);
        variations.insert (spec.variation);
        EXPECT_EQ (spec.soundType, 5);
        EXPECT_EQ (spec.variant, 2);
        EXPECT_EQ (spec.variety, 37);
        EXPECT_EQ (spec.seed, 0);
        // nextDouble lies in [0, 1), so each time falls in [min, max); hence the strict upper
        // checks.
        EXPECT_GE (spec.attackSeconds, 0.01);
        EXPECT_LT (spec.attackSeconds, 0.05);
        EXPECT_GE (spec.releaseSeconds, 0.15);
        EXPECT_LT (spec.releaseSeconds, 0.35);
        EXPECT_GE (spec.lengthSeconds, 1.5);
        EXPECT_LT (spec.lengthSeconds, 2.5);
        EXPECT_EQ (spec.effectAmounts.size(), 0);
    }

    // The default range 48..60 holds exactly two Cs, and over 200 draws both appear, as do all
    // five variations.
    EXPECT_EQ (notes, (std::set<int> { 48, 60 }));
    EXPECT_EQ (variations, (std::set<int> { 1, 2, 3, 4, 5 }));

    // No C inside 49..59: the middle, 54, rounds half away from zero to 5 x 12.
    r.lowNote = 49;
    r.highNote = 59;
    EXPECT_EQ (ProceduralSoundGenerator::createSpecFromRecipe (r, random, 10, 3).rootNote, 60);

    // The draws follow a fixed order: variation, note, attack, release, length.
    juce::Random a (99), b (99);
    const auto spec = ProceduralSoundGenerator::createSpecFromRecipe (ProceduralSoundGenerator::getStyles()[0].recipes[0], a, 10, 5);
    // Replays the same seed by hand. Variation is 1 + nextInt(5), giving 1..5.
    const int variation = 1 + b.nextInt (5);
    // The first afrohouse recipe ("Bass") spans 24..36, which holds the Cs 24 and 36, so one
    // nextInt(2) picks between them.
    const int note = 24 + 12 * b.nextInt (2);
    EXPECT_EQ (spec.variation, variation);
    EXPECT_EQ (spec.rootNote, note);
    // Each time is min + nextDouble() * (max - min), using that recipe's ranges: attack
    // 0.004..0.02, release 0.15..0.3, length 1.2..2.0.
    EXPECT_DOUBLE_EQ (spec.attackSeconds, b.nextDouble() * (0.02 - 0.004) + 0.004);
    EXPECT_DOUBLE_EQ (spec.releaseSeconds, b.nextDouble() * (0.3 - 0.15) + 0.15);
    EXPECT_DOUBLE_EQ (spec.lengthSeconds, b.nextDouble() * (2.0 - 1.2) + 1.2);
}

TEST (ProceduralSoundCatalogueTest, SpecFromRecipeCarriesOnlyTheEffectsTheRecipeSets)
{
    const auto& styles = ProceduralSoundGenerator::getStyles();
    juce::Random random (5);

    // Index 12 is lofi and recipe 0 is "Keys". Only its two nonzero effects, crush 0.35 and vinyl
    // 0.5, become entries.
    const auto lofiKeys = ProceduralSoundGenerator::createSpecFromRecipe (styles[12].recipes[0], random, 10, 1);
    EXPECT_EQ (lofiKeys.effectAmounts.size(), 2);
    EXPECT_FLOAT_EQ ((float) lofiKeys.effectAmounts["bitcrushAmount"], 0.35f);
    EXPECT_FLOAT_EQ ((float) lofiKeys.effectAmounts["vinylNoiseAmount"], 0.5f);

    // Index 8 is cinematic and recipe 2 is "Impact". Drive plus the reverb pair make three
    // entries; the reverb size is carried because the mix is nonzero.
    const auto impact = ProceduralSoundGenerator::createSpecFromRecipe (styles[8].recipes[2], random, 10, 1);
    EXPECT_EQ (impact.effectAmounts.size(), 3);
    EXPECT_FLOAT_EQ ((float) impact.effectAmounts["driveAmount"], 0.15f);
    EXPECT_FLOAT_EQ ((float) impact.effectAmounts["reverbSizeMultiplier"], 3.0f);
    EXPECT_FLOAT_EQ ((float) impact.effectAmounts["extraReverbMix"], 0.55f);

    // Index 4 is metal and recipe 0 is "Guitar". Its mix is 0, so neither the size of 1.0 nor the
    // mix is written.
    const auto metalGuitar = ProceduralSoundGenerator::createSpecFromRecipe (styles[4].recipes[0], random, 10, 1);
    EXPECT_FALSE (metalGuitar.effectAmounts.contains ("reverbSizeMultiplier"));
    EXPECT_FALSE (metalGuitar.effectAmounts.contains ("extraReverbMix"));
}

TEST (ProceduralSoundCatalogueTest, ConcurrentFirstCallsShareOneCatalogue)
{
    // This process has not touched the catalogues yet (each case runs alone).
    std::atomic<bool> go { false };
    // One slot per thread for the address it saw. Even slots get the sound definitions and odd
    // slots the styles.
    std::vector<const void*> seen (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i] {
            // Every thread spins until the flag is set, so the first calls start as close together
            // as possible.
            while (! go.load())
                std::this_thread::yield();
            seen[i] = (i % 2 == 0) ? (const void*) &ProceduralSoundGenerator::getSoundDefinitions()
                                   : (const void*) &ProceduralSoundGenerator::getStyles();
        });

    go = true;
    for (auto& t : threads)
        t.join();

    // Each slot is compared with slot 0 or slot 1 of the same parity, so all threads must have
    // received the same object.
    for (size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], seen[i % 2]);

    EXPECT_EQ (ProceduralSoundGenerator::getSoundDefinitions().size(), 135);
    EXPECT_EQ (ProceduralSoundGenerator::getStyles().size(), 41);
}
