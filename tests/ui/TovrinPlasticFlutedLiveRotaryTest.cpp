/*
 * Tests the fluted rotary knob's look and feel by drawing it into images and sampling pixels at
 * polar points around the centre. The helpers set up a 200 px knob whose LEDs all show, and map an
 * LED index or a radius and angle to a pixel. Pure functions such as ledLitAmount and
 * createFlutedPath are checked directly. Other tests check drawing for enabled, disabled and
 * turning knobs. The rest cover frame stability of the component, extreme sizes and theme
 * recolouring.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinPlasticFlutedLiveRotary.h"

#include <cmath>

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::describe;

namespace
{
using LookAndFeel = TovrinPlasticFlutedLiveRotaryLookAndFeel;

constexpr int knobSize = 200;
const juce::Point<float> centre (100.0f, 100.0f);
// The two colours differ in red and blue, so a single channel check tells a lit LED from an unlit
// one.
const juce::Colour ledOff (0xff0000ff);
const juce::Colour accent (0xffff0000);

// A knob whose body stays inside the LED ring, so every LED is visible.
void setUpForLedChecks (LookAndFeel& lf, float neon)
{
    lf.ledOffColour = ledOff;
    lf.accentColour = accent;
    lf.numLeds = 21;
    lf.neonIntensity = neon;
    lf.bodyDiameterInsetPx = 20.0f;
    lf.drawOutline = false;
    lf.aluminiumSizeRatio = 0.5f;
}

// The image is at least 1x1 because an Image cannot be empty, but drawKnob still receives the raw
// size, so a size of 0 exercises the look and feel's zero-area path.
juce::Image drawKnob (const LookAndFeel& lf, float pos, bool enabled, bool turning, int size = knobSize)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, size), juce::jmax (1, size), true);
    juce::Graphics g (image);
    lf.drawKnob (g, 0, 0, size, size, pos, enabled, turning);
    return image;
}

// Angles run clockwise from straight up: x uses sin and y uses minus cos because image y grows
// downwards, so angle 0 is the top and pi the bottom.
juce::Point<float> polar (float radius, float angle)
{
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

juce::Colour pixelOnPolar (const juce::Image& image, float radius, float angle)
{
    const auto p = polar (radius, angle);
    // Flooring the point picks the pixel that contains it rather than rounding into a neighbour.
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

// LED i of n sits at the normalised position i / (n - 1); with 21 LEDs that is 0, 0.05, …, 1.
float ledAngle (int i, int n)
{
    return LookAndFeel::angleForPosition ((float) i / (float) (n - 1));
}
} // namespace

TEST (TovrinPlasticFlutedLiveRotaryTest, LedsLightUpToThePosition)
{
    EXPECT_FLOAT_EQ (LookAndFeel::ledLitAmount (0, 21, 0.0f), 1.0f) << "LED 0 is lit at position 0";
    EXPECT_FLOAT_EQ (LookAndFeel::ledLitAmount (1, 21, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (LookAndFeel::ledLitAmount (20, 21, 1.0f), 1.0f);
    // LED 1 sits at 0.05 and the step before it starts at 0, so position 0.025 is halfway through
    // the fade and gives 0.5.
    EXPECT_FLOAT_EQ (LookAndFeel::ledLitAmount (1, 21, 0.025f), 0.5f) << "fades in over the step before";
    // With n raised to three, index 2 is the last LED, which is fully lit at position 1.
    EXPECT_FLOAT_EQ (LookAndFeel::ledLitAmount (2, 1, 1.0f), 1.0f) << "fewer than three LEDs count as three";

    LookAndFeel lf;
    // Neon at 0 keeps halos from tinting neighbouring LEDs, so each sample shows only its own dot.
    setUpForLedChecks (lf, 0.0f);
    const auto image = drawKnob (lf, 0.5f, true, false);
    // The test places the LED ring at 82% of the 100 px knob radius.
    const float ringRadius = 0.82f * 100.0f;

    for (int i = 0; i < 21; ++i)
    {
        const auto px = pixelOnPolar (image, ringRadius, ledAngle (i, 21));

        // At position 0.5, LED i at i / 20 is lit while i / 20 <= 0.5, which means i <= 10.
        if (i <= 10)
            EXPECT_TRUE (px.getRed() > 200 && px.getBlue() < 100) << "LED " << i << " lit: " << describe (px);
        else
            EXPECT_TRUE (px.getRed() < 100 && px.getBlue() > 150) << "LED " << i << " unlit: " << describe (px);
    }
}

TEST (TovrinPlasticFlutedLiveRotaryTest, DisabledKnobDimsItsLedsDropsHalosAndKeepsItsGrooveGlow)
{
    LookAndFeel lf;
    setUpForLedChecks (lf, 1.0f);
    lf.grooveGlow = true;

    LookAndFeel noGlow;
    setUpForLedChecks (noGlow, 0.0f);
    noGlow.grooveGlow = true;

    const auto enabled = drawKnob (lf, 0.5f, true, false);
    const auto disabled = drawKnob (lf, 0.5f, false, false);
    const auto enabledWithoutGlow = drawKnob (noGlow, 0.5f, true, false);
    const auto disabledWithoutGlow = drawKnob (noGlow, 0.5f, false, false);

    const float ringRadius = 82.0f;
    const float led0 = ledAngle (0, 21);

    // Lit LED: only 12% of the way to the bright accent.
    const auto expectedDim = ledOff.interpolatedWith (accent.brighter (0.3f), 0.12f);
    // The disabled knob's lit LED 0 must sit 12% of the way from the off colour towards the accent
    // brightened by 0.3, within 3 per channel.
    const auto dim = pixelOnPolar (disabled, ringRadius, led0);
    EXPECT_TRUE (coloursNear (dim, expectedDim, 3)) << describe (dim) << " vs " << describe (expectedDim);

    // Just outside the dot, inside the halo.
    const float haloRadius = ringRadius + 4.3f;
    // The two look and feels differ only in neon intensity, so any difference at the halo radius
    // is the halo itself.
    EXPECT_NE (pixelOnPolar (enabled, haloRadius, led0), pixelOnPolar (enabledWithoutGlow, haloRadius, led0)) << "enabled LEDs glow";
    EXPECT_EQ (pixelOnPolar (disabled, haloRadius, led0), pixelOnPolar (disabledWithoutGlow, haloRadius, led0)) << "no halo when disabled";

    // The groove points straight up at position 0.5; its glow ignores the enabled state.
    const float R = 97.0f * 0.9f - 10.0f;
    // Samples midway between the groove's inner end at 1.15 * 0.5 * R and its outer end at 0.98 *
    // R.
    const float grooveMid = 0.5f * (1.15f * 0.5f * R + 0.98f * R);
    const auto grooveEnabled = pixelOnPolar (enabled, grooveMid, 0.0f);
    EXPECT_EQ (grooveEnabled, pixelOnPolar (disabled, grooveMid, 0.0f));
    EXPECT_GT (grooveEnabled.getRed(), 200) << describe (grooveEnabled);
}

TEST (TovrinPlasticFlutedLiveRotaryTest, EdgeAndRimGlowOnlyWhileTurning)
{
    LookAndFeel lf;
    setUpForLedChecks (lf, 1.0f);
    lf.edgesGlowOnTurn = true;
    lf.rimGlowOnTurn = true;

    const auto still = drawKnob (lf, 0.5f, true, false);
    const auto turning = drawKnob (lf, 0.5f, true, true);

    const float R = 97.0f * 0.9f - 10.0f;
    const auto tipStill = pixelOnPolar (still, R, 0.0f);
    const auto tipTurning = pixelOnPolar (turning, R, 0.0f);
    // A rise of more than 60 in red at the tip shows the edge glow only when turning is true.
    EXPECT_GT (tipTurning.getRed(), tipStill.getRed() + 60) << describe (tipStill) << " -> " << describe (tipTurning);

    // The rim sampled at the bottom, angle pi, away from the groove at the top.
    const float rim = 0.98f * R / 0.9f;
    const auto rimStill = pixelOnPolar (still, rim, juce::MathConstants<float>::pi);
    const auto rimTurning = pixelOnPolar (turning, rim, juce::MathConstants<float>::pi);
    EXPECT_GT (rimTurning.getRed(), rimStill.getRed() + 60) << describe (rimStill) << " -> " << describe (rimTurning);

    lf.edgesGlowOnTurn = false;
    lf.rimGlowOnTurn = false;
    // With both glow switches off, the turning flag must leave the image identical.
    EXPECT_TRUE (nuvel::test::imagesEqual (drawKnob (lf, 0.5f, true, true), still)) << "switched off, turning changes nothing";
}

TEST (TovrinPlasticFlutedLiveRotaryTest, KnobDrawsTheSameFrameEveryTimeWhateverItsRotaryAngles)
{
    TovrinPlasticFlutedLiveRotary knob;
    knob.setBounds (0, 0, knobSize, knobSize);
    knob.setValue (0.3, juce::dontSendNotification);

    const auto first = nuvel::test::paintComponent (knob);
    // Painting twice must give identical images, so nothing random or time-based enters the
    // brushed rings.
    EXPECT_TRUE (nuvel::test::imagesEqual (first, nuvel::test::paintComponent (knob))) << "brushed rings are stable";

    // Changing the slider's rotary start and end angles leaves the image as it was, so the look
    // and feel draws with its own angle mapping.
    knob.setRotaryParameters (0.0f, 1.0f, false);
    EXPECT_TRUE (nuvel::test::imagesEqual (first, nuvel::test::paintComponent (knob)));

    // A component that is not being dragged draws the same as drawKnob with turning false.
    EXPECT_TRUE (nuvel::test::imagesEqual (first, drawKnob (knob.getRotaryLookAndFeel(), 0.3f, true, false)))
        << "an idle knob draws as not turning";
}

TEST (TovrinPlasticFlutedLiveRotaryTest, FluteCountAndTipRatioAreClampedInThePath)
{
    const juce::Point<float> c (50.0f, 50.0f);
    const auto many = LookAndFeel::createFlutedPath (c, 40.0f, 30.0f, 20, 1.0f, 0.14f);
    const auto twelve = LookAndFeel::createFlutedPath (c, 40.0f, 30.0f, 12, 1.0f, 0.14f);
    // Twenty flutes give the same path as twelve, so the flute count is clamped to at most 12.
    EXPECT_EQ (many.toString(), twelve.toString());

    const auto wide = LookAndFeel::createFlutedPath (c, 40.0f, 30.0f, 5, 1.0f, 0.9f);
    const auto widest = LookAndFeel::createFlutedPath (c, 40.0f, 30.0f, 5, 1.0f, 0.45f);
    // With five flutes, a tip ratio of 0.9 gives the same path as 0.45, so the ratio is capped
    // there.
    EXPECT_EQ (wide.toString(), widest.toString());

    // The first flat tip is centred on the pointer angle.
    juce::Path::Iterator it (twelve);
    ASSERT_TRUE (it.next());
    // With 12 flutes: 2π / 12 ≈ 0.524, times 0.14 ≈ 0.073. The first vertex is therefore expected
    // at angle ≈ 0.927, on the 40 px outer radius, just before the pointer angle of 1.
    const float halfTip = juce::MathConstants<float>::twoPi / 12.0f * 0.14f;
    EXPECT_NEAR (it.x1, 50.0f + std::sin (1.0f - halfTip) * 40.0f, 1.0e-3);
    EXPECT_NEAR (it.y1, 50.0f - std::cos (1.0f - halfTip) * 40.0f, 1.0e-3);
}

TEST (TovrinPlasticFlutedLiveRotaryTest, OversizedInsetAndTinyKnobsDrawWithoutFaults)
{
    LookAndFeel lf;
    // An inset far larger than any tested knob leaves a body with no positive diameter; drawing
    // must still produce a valid image.
    lf.bodyDiameterInsetPx = 500.0f;
    lf.edgesGlowOnTurn = lf.rimGlowOnTurn = lf.grooveGlow = true;

    for (int size : { 0, 1, 4, 10, 60 })
    {
        const auto image = drawKnob (lf, 0.7f, true, true, size);
        EXPECT_TRUE (image.isValid()) << size;
    }

    TovrinPlasticFlutedLiveRotary knob;
    knob.setBounds (0, 0, 2, 2);
    EXPECT_TRUE (nuvel::test::paintComponent (knob).isValid());
}

TEST (TovrinPlasticFlutedLiveRotaryTest, ThemeRecoloursBezelAndLedsButNotTheBody)
{
    TovrinPlasticFlutedLiveRotary knob;
    auto& lf = knob.getRotaryLookAndFeel();
    lf.bodyDiameterInsetPx = 20.0f;
    // Set before the theme is applied, so the checks below show which fields the theme overwrites
    // and which it keeps.
    lf.numLeds = 21;

    auto theme = getThemeByIndex (1);
    theme.panelBackground = juce::Colour (0xff00ff00);
    applyThemeToRotary (knob, theme);

    EXPECT_EQ (lf.bezelColour, theme.panelBackground);
    EXPECT_EQ (lf.ledOffColour, theme.panelBackground);
    // The body and accent colours keep the values the theme does not touch.
    EXPECT_EQ (lf.bodyColour, juce::Colour (0xff1a1c20));
    EXPECT_EQ (lf.accentColour, juce::Colour (0xff5ac8fa));
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxTextColourId), theme.inputText);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxBackgroundColourId), theme.controlBackground);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), theme.controlOutline);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxHighlightColourId), theme.focusOutline.withAlpha (0.3f));

    knob.setBounds (0, 0, knobSize, knobSize);
    // At position 0 only LED 0 is lit, so LED 10 shows the themed off colour.
    knob.setValue (0.0, juce::dontSendNotification);
    const auto image = nuvel::test::paintComponent (knob);

    const auto unlitLed = pixelOnPolar (image, 82.0f, ledAngle (10, 21));
    EXPECT_TRUE (unlitLed.getGreen() > 200 && unlitLed.getRed() < 120 && unlitLed.getBlue() < 120) << describe (unlitLed);

    const auto bezel = pixelOnPolar (image, 93.0f, juce::MathConstants<float>::pi);
    EXPECT_TRUE (bezel.getGreen() > 150 && bezel.getRed() < 60) << describe (bezel);

    // The body is sampled inside the body radius. Red and green within 30 of each other show it
    // stayed grey while the panel colour turned green.
    const auto body = pixelOnPolar (image, 0.6f * (97.0f * 0.9f - 10.0f), 1.3f);
    EXPECT_LT (std::abs ((int) body.getGreen() - (int) body.getRed()), 30) << "body keeps its grey: " << describe (body);
}
