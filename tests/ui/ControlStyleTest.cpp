/*
 * Checks ControlStyle's round trip between JSON, the style struct and the controls it styles.
 * fromJson gives the struct's defaults for anything that is not a JSON object, and clamps,
 * converts or keeps the default for each key it reads. toVar rounds floats to three decimals, and
 * saveToFile must reproduce the embedded resource byte for byte, creating parent folders and
 * writing nothing when that fails. applyToRotary clamps into the knob's look-and-feel fields,
 * while fromControls copies those fields back unclamped and takes the pill fields from a pill
 * switch when one is given.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "support/TempHome.h"
#include "ui/ControlStyle.h"
#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinPlasticFlutedLiveRotary.h"

using namespace tovrin::ui;

namespace
{
// Decodes the embedded resource as UTF-8 with its explicit size, so it compares equal to the text
// of a saved file.
juce::String builtInText()
{
    return juce::String::fromUTF8 (BinaryData::ControlsDefault_json, BinaryData::ControlsDefault_jsonSize);
}

void expectDefaults (const ControlStyle& s, const char* what)
{
    EXPECT_EQ (s.numSides, 5) << what;
    EXPECT_EQ (s.numLeds, 21) << what;
    EXPECT_FLOAT_EQ (s.aluminiumSizeRatio, 0.5f) << what;
    EXPECT_FLOAT_EQ (s.metallicIntensity, 1.0f) << what;
    EXPECT_FLOAT_EQ (s.darkness, 0.5f) << what;
    EXPECT_FLOAT_EQ (s.neonIntensity, 0.3f) << what;
    EXPECT_FLOAT_EQ (s.tipFlatRatio, 0.14f) << what;
    EXPECT_FLOAT_EQ (s.bodyDiameterInsetPx, 4.0f) << what;
    // Of the five flags, only rimGlowOnTurn is off by default.
    EXPECT_TRUE (s.grooveGlow && s.edgesGlowOnTurn && ! s.rimGlowOnTurn && s.drawOutline && s.pillNeonGlow) << what;
    EXPECT_FLOAT_EQ (s.pillNeonGlowIntensity, 1.0f) << what;
}
} // namespace

TEST (ControlStyleTest, AnythingButAnObjectGivesTheDefaults)
{
    // These are an empty string, non-JSON, an array, a number, a string and a truncated object.
    // None of them is an object, so each must give the defaults, and the text itself labels the
    // failure.
    for (auto* text : { "", "not json", "[1, 2]", "42", "\"text\"", "{ \"numSides\": " })
        expectDefaults (ControlStyle::fromJson (text), text);

    expectDefaults (ControlStyle {}, "default-constructed");
}

TEST (ControlStyleTest, BuiltInResourceIsExactlyItsTableAndWritesBackByteForByte)
{
    ASSERT_EQ (BinaryData::ControlsDefault_jsonSize, 364);

    // Several of the resource's values differ from the defaults (aluminiumSizeRatio 0.48 against
    // 0.5, darkness 0.33 against 0.5, inset 12 against 4). This shows the fields were read, not
    // defaulted.
    const auto s = ControlStyle::fromJson (builtInText());
    EXPECT_EQ (s.numSides, 5);
    EXPECT_EQ (s.numLeds, 21);
    EXPECT_FLOAT_EQ (s.aluminiumSizeRatio, 0.48f);
    EXPECT_FLOAT_EQ (s.metallicIntensity, 1.0f);
    EXPECT_FLOAT_EQ (s.darkness, 0.33f);
    EXPECT_FLOAT_EQ (s.neonIntensity, 0.31f);
    EXPECT_FLOAT_EQ (s.tipFlatRatio, 0.13f);
    EXPECT_FLOAT_EQ (s.bodyDiameterInsetPx, 12.0f);
    EXPECT_TRUE (s.grooveGlow && s.edgesGlowOnTurn && ! s.rimGlowOnTurn && s.drawOutline && s.pillNeonGlow);
    EXPECT_FLOAT_EQ (s.pillNeonGlowIntensity, 0.74f);

    nuvel::test::TempHome home;
    const auto file = home.getDefaultDataFolder().getChildFile ("ControlsDefault.json");
    // The default data folder is not made beforehand, so this passes only if saveToFile creates
    // the missing parents.
    ASSERT_TRUE (s.saveToFile (file)) << "the parent folders are created";

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    // Equal text and equal size together mean the save reproduces the resource's key order,
    // spacing and number spelling exactly.
    EXPECT_EQ (written.toString(), builtInText());
    EXPECT_EQ (written.getSize(), (size_t) BinaryData::ControlsDefault_jsonSize);
}

TEST (ControlStyleTest, ReadingClampsConvertsAndKeepsMissingKeys)
{
    struct Case
    {
        const char* json;
        // A predicate per case lets each case check only the field its JSON touched.
        std::function<bool (const ControlStyle&)> holds;
    };

    // Worked cases: numSides 2 gives 3 and 40 gives 12 (the bounds), 7.9 gives 7 (truncated, not
    // rounded), and the string "9" gives 9. numLeds 100 caps at 32, and null keeps 21. An integer
    // 0 reads as false for a bool. The float comparisons use ==, so the clamp bounds must be
    // exactly these float literals.
    const Case cases[] = {
        { R"({"numSides": 2})", [] (auto& s) { return s.numSides == 3; } },
        { R"({"numSides": 40})", [] (auto& s) { return s.numSides == 12; } },
        { R"({"numSides": 7.9})", [] (auto& s) { return s.numSides == 7; } },
        { R"({"numSides": "9"})", [] (auto& s) { return s.numSides == 9; } },
        { R"({"numLeds": 100})", [] (auto& s) { return s.numLeds == 32; } },
        { R"({"numLeds": null})", [] (auto& s) { return s.numLeds == 21; } },
        { R"({"bodyDiameterInsetPx": 50})", [] (auto& s) { return s.bodyDiameterInsetPx == 20.0f; } },
        { R"({"tipFlatRatio": 0})", [] (auto& s) { return s.tipFlatRatio == 0.02f; } },
        { R"({"aluminiumSizeRatio": 1.5})", [] (auto& s) { return s.aluminiumSizeRatio == 0.9f; } },
        { R"({"neonIntensity": -2})", [] (auto& s) { return s.neonIntensity == 0.0f; } },
        { R"({"pillNeonGlowIntensity": 3})", [] (auto& s) { return s.pillNeonGlowIntensity == 1.0f; } },
        { R"({"rimGlowOnTurn": true, "grooveGlow": 0})", [] (auto& s) { return s.rimGlowOnTurn && ! s.grooveGlow; } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (c.holds (ControlStyle::fromJson (c.json))) << c.json;

    // The unknown key is ignored. Once darkness is set back to its default, everything else must
    // equal the defaults, which proves that missing keys keep them.
    auto onlyDarkness = ControlStyle::fromJson (R"({"darkness": 0.9, "unknown": 5})");
    EXPECT_FLOAT_EQ (onlyDarkness.darkness, 0.9f);
    onlyDarkness.darkness = 0.5f;
    expectDefaults (onlyDarkness, "only darkness given");
}

TEST (ControlStyleTest, WritingRoundsToThreeDecimalsAndReadsBack)
{
    ControlStyle s;
    s.numSides = 9;
    s.numLeds = 17;
    s.aluminiumSizeRatio = 0.48f;
    s.metallicIntensity = 0.1234f;
    s.darkness = 0.6666f;
    s.neonIntensity = 0.0625f;
    s.tipFlatRatio = 0.33f;
    s.bodyDiameterInsetPx = 7.25f;
    s.grooveGlow = false;
    s.rimGlowOnTurn = true;
    s.pillNeonGlow = false;
    s.pillNeonGlowIntensity = 0.74f;

    // 0.1234 becomes 0.123, and 0.0625 becomes 0.063 because half rounds away from zero. 0.48 must
    // compare equal to the double 0.48, not to the float 0.48 widened to double.
    const auto v = s.toVar();
    EXPECT_TRUE (v["aluminiumSizeRatio"].isDouble());
    EXPECT_EQ ((double) v["aluminiumSizeRatio"], 0.48);
    EXPECT_EQ ((double) v["metallicIntensity"], 0.123);
    EXPECT_EQ ((double) v["neonIntensity"], 0.063) << "halves away from zero";
    // Ints stay ints and bools stay bools in the var, so the JSON writes them without a decimal
    // point.
    EXPECT_TRUE (v["numSides"].isInt());
    EXPECT_TRUE (v["grooveGlow"].isBool());
    // The text check confirms 0.48 is printed in short form rather than as a long widened-float
    // spelling.
    EXPECT_TRUE (juce::JSON::toString (v, true).contains ("\"aluminiumSizeRatio\": 0.48,"));

    // The tolerance 0.00051 covers the half-thousandth rounding step plus float error. For
    // example, 0.6666 is written as 0.667, which is off by 0.0004.
    const auto back = ControlStyle::fromJson (juce::JSON::toString (v));
    EXPECT_EQ (back.numSides, 9);
    EXPECT_EQ (back.numLeds, 17);
    EXPECT_NEAR (back.aluminiumSizeRatio, s.aluminiumSizeRatio, 0.00051);
    EXPECT_NEAR (back.metallicIntensity, s.metallicIntensity, 0.00051);
    EXPECT_NEAR (back.darkness, s.darkness, 0.00051);
    EXPECT_NEAR (back.neonIntensity, s.neonIntensity, 0.00051);
    EXPECT_NEAR (back.tipFlatRatio, s.tipFlatRatio, 0.00051);
    EXPECT_NEAR (back.bodyDiameterInsetPx, s.bodyDiameterInsetPx, 0.00051);
    EXPECT_NEAR (back.pillNeonGlowIntensity, s.pillNeonGlowIntensity, 0.00051);
    // edgesGlowOnTurn and drawOutline were never changed, so they come back at their default true.
    EXPECT_TRUE (! back.grooveGlow && back.edgesGlowOnTurn && back.rimGlowOnTurn && back.drawOutline && ! back.pillNeonGlow);
}

TEST (ControlStyleTest, SavingWhereTheFolderCannotBeMadeFailsAndWritesNothing)
{
    nuvel::test::TempHome home;
    const auto blocker = home.getHome().getChildFile ("blocker");
    // A plain file sits where a parent folder must go, so creating the folder "sub" beneath it has
    // to fail.
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder must be"));

    const auto target = blocker.getChildFile ("sub/ControlsDefault.json");
    EXPECT_FALSE (ControlStyle {}.saveToFile (target));
    EXPECT_FALSE (target.exists());
    // The failed save must neither write the target nor replace the blocking file.
    EXPECT_TRUE (blocker.existsAsFile());
}

TEST (ControlStyleTest, ApplyingClampsIntoTheKnobAndReadingBackCopiesAsTheyStand)
{
    TovrinPlasticFlutedLiveRotary knob;
    // lf is a reference into the knob's look-and-feel, so reads after applyToRotary see what it
    // wrote.
    auto& lf = knob.getRotaryLookAndFeel();
    // The colours are captured to show that applying a style changes only the style fields.
    const auto bodyBefore = lf.bodyColour;
    const auto accentBefore = lf.accentColour;

    // Out-of-range inputs: numSides 1 gives 3, numLeds 99 gives 32, aluminiumSizeRatio 0.05 gives
    // 0.2, metallicIntensity 2 gives 1, darkness -1 gives 0, and tipFlatRatio 0.9 gives 0.45. When
    // applying, the inset is floored at 0 but has no upper bound, unlike fromJson's cap at 20.
    ControlStyle s;
    s.numSides = 1;
    s.numLeds = 99;
    s.aluminiumSizeRatio = 0.05f;
    s.metallicIntensity = 2.0f;
    s.darkness = -1.0f;
    s.neonIntensity = 0.42f;
    s.tipFlatRatio = 0.9f;
    s.bodyDiameterInsetPx = 50.0f;
    s.grooveGlow = false;
    s.edgesGlowOnTurn = false;
    s.rimGlowOnTurn = true;
    s.drawOutline = false;
    s.applyToRotary (knob);

    EXPECT_EQ (lf.numSides, 3);
    EXPECT_EQ (lf.numLeds, 32);
    EXPECT_FLOAT_EQ (lf.aluminiumSizeRatio, 0.2f);
    EXPECT_FLOAT_EQ (lf.metallicIntensity, 1.0f);
    EXPECT_FLOAT_EQ (lf.darkness, 0.0f);
    EXPECT_FLOAT_EQ (lf.neonIntensity, 0.42f);
    EXPECT_FLOAT_EQ (lf.tipFlatRatio, 0.45f);
    EXPECT_FLOAT_EQ (lf.bodyDiameterInsetPx, 50.0f) << "no upper bound when applying";
    EXPECT_TRUE (! lf.grooveGlow && ! lf.edgesGlowOnTurn && lf.rimGlowOnTurn && ! lf.drawOutline);
    EXPECT_EQ (lf.bodyColour, bodyBefore);
    EXPECT_EQ (lf.accentColour, accentBefore);

    s.bodyDiameterInsetPx = -3.0f;
    s.applyToRotary (knob);
    EXPECT_FLOAT_EQ (lf.bodyDiameterInsetPx, 0.0f);

    lf.numSides = 40; // owners may write the fields directly; reading back does not clamp
    // With no pill switch, the pill fields come out at their defaults (true, 1.0). numSides 40 is
    // copied as it stands even though applying would clamp it.
    const auto withoutPill = ControlStyle::fromControls (knob, nullptr);
    EXPECT_EQ (withoutPill.numSides, 40);
    EXPECT_EQ (withoutPill.numLeds, 32);
    EXPECT_TRUE (withoutPill.pillNeonGlow);
    EXPECT_FLOAT_EQ (withoutPill.pillNeonGlowIntensity, 1.0f);

    TovrinPillSwitch pill;
    ControlStyle pillStyle;
    pillStyle.pillNeonGlow = false;
    pillStyle.pillNeonGlowIntensity = 0.74f;
    // The pill's settings are written into the switch and must then come back through
    // fromControls.
    pillStyle.applyToPillSwitch (pill);
    const auto withPill = ControlStyle::fromControls (knob, &pill);
    EXPECT_FALSE (withPill.pillNeonGlow);
    EXPECT_FLOAT_EQ (withPill.pillNeonGlowIntensity, 0.74f);
}
