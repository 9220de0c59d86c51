/*
 * Tests for a pill-shaped toggle switch and its look-and-feel: the glow ring weights for a given
 * intensity, the slide animation stepped by hand, the geometry of track and thumb, the painted
 * colours when off, on and disabled, setter clamping and theming, and the track outline that
 * adapts to a backdrop colour. A toggle state only reaches the look-and-feel at the next paint, so
 * the tests paint after setToggleState and before they step the slide. SwitchUnderTest sets up a
 * 100 by 40 switch whose track and on colours differ widely, so pixel checks can tell them apart.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinPillSwitch.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::describe;

namespace
{
using LookAndFeel = TovrinPillSwitchLookAndFeel;

// These two colours lie far apart, so a pixel within tolerance 2 of one fails a looser check of 40
// or 60 against the other.
const juce::Colour trackColour (0xff0000ff);
const juce::Colour onColour (0xffff0000);

struct SwitchUnderTest
{
    TovrinPillSwitch pill;

    SwitchUnderTest()
    {
        pill.setBounds (0, 0, 100, 40);
        pill.setTrackColour (trackColour);
        pill.setOnColour (onColour);
    }

    LookAndFeel& lf() { return pill.getPillLookAndFeel(); }

    juce::Image paint() { return nuvel::test::paintComponent (pill); }

    // Steps the slide until it settles and returns the number of steps taken; the cap of 1000 ends
    // a slide that never settles instead of hanging the test.
    int slideToTheEnd()
    {
        int ticks = 0;

        while (lf().isSliding() && ticks < 1000)
        {
            lf().stepSlide();
            ++ticks;
        }

        return ticks;
    }

    // Left of the track, where only glow rings can draw.
    juce::uint8 glowAlphaLeftOfTrack() { return paint().getPixelAt (10, 20).getAlpha(); }
};
} // namespace

TEST (TovrinPillSwitchTest, GlowRingWeightsFollowTheIntensity)
{
    struct Case
    {
        float intensity;
        std::vector<float> weights;
    };

    // The length of each weight list is the number of rings expected. At 0.74 there are four rings
    // and the last two are partial. Intensities below 0 and above 1 give the same result as 0 and
    // 1.
    const Case cases[] = {
        { 1.0f, { 1, 1, 1, 1, 1 } },
        { 0.74f, { 1, 1, 0.85f, 0.35f } },
        { 0.5f, { 1, 0.75f, 0.25f } },
        { 0.0f, {} },
        { -3.0f, {} },
        { 7.0f, { 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto weights = LookAndFeel::glowRingWeights (c.intensity);
        // ASSERT ends the test on a length mismatch, so the loop below never indexes past the
        // shorter vector.
        ASSERT_EQ ((size_t) weights.size(), c.weights.size()) << c.intensity;

        for (size_t k = 0; k < c.weights.size(); ++k)
            EXPECT_NEAR (weights[(int) k], c.weights[k], 1.0e-4) << c.intensity << " ring " << k + 1;
    }
}

TEST (TovrinPillSwitchTest, TurningOnSlidesInSeventeenTicksAndEndsExactlyOn)
{
    SwitchUnderTest s;
    s.pill.setToggleState (true, juce::dontSendNotification);
    // Position is still 0 and nothing slides until a paint passes the new state to the
    // look-and-feel.
    EXPECT_FLOAT_EQ (s.lf().position, 0.0f) << "the state takes effect at the next paint";
    EXPECT_FALSE (s.lf().isSliding());

    s.paint();
    EXPECT_TRUE (s.lf().targetOn);
    EXPECT_TRUE (s.lf().isSliding());

    s.lf().stepSlide();
    // The first step covers 0.3 of the way.
    EXPECT_NEAR (s.lf().position, 0.3f, 1.0e-6);
    // The +1 counts the step already taken above, so a full slide from off to on takes 17 steps.
    EXPECT_EQ (s.slideToTheEnd() + 1, 17);
    // Exact equality: the last step lands on 1.0 rather than approaching it.
    EXPECT_EQ (s.lf().position, 1.0f);
}

TEST (TovrinPillSwitchTest, TurningOffMidSlideReversesSmoothly)
{
    SwitchUnderTest s;
    s.pill.setToggleState (true, juce::dontSendNotification);
    s.paint();

    // Five of the 17 steps already carry the position past 0.5, as the check after the reversal
    // confirms.
    for (int i = 0; i < 5; ++i)
        s.lf().stepSlide();

    s.pill.setToggleState (false, juce::dontSendNotification);
    s.paint();
    EXPECT_FALSE (s.lf().targetOn);

    float last = s.lf().position;
    EXPECT_GT (last, 0.5f);

    // Each step must move strictly lower, so reversing starts from the current position with no
    // jump back, and the slide ends exactly at 0.
    while (s.lf().isSliding())
    {
        s.lf().stepSlide();
        EXPECT_LT (s.lf().position, last);
        last = s.lf().position;
    }

    EXPECT_EQ (s.lf().position, 0.0f);
}

TEST (TovrinPillSwitchTest, ThumbAndTrackFollowThePositionAndTheEnabledState)
{
    // Track 76 x 34.5 centred; thumb centres at x 31.7 (off) and 68.4 (on).
    const auto track = LookAndFeel::trackBounds (100.0f, 40.0f);
    EXPECT_FLOAT_EQ (track.getWidth(), 76.0f);
    EXPECT_FLOAT_EQ (track.getWidth() / track.getHeight(), 2.2f);
    EXPECT_NEAR (LookAndFeel::thumbBounds (100.0f, 40.0f, 0.0f).getCentreX(), 31.7f, 0.05f);
    EXPECT_NEAR (LookAndFeel::thumbBounds (100.0f, 40.0f, 1.0f).getCentreX(), 68.3f, 0.05f);
    // A wide area limits the track by its height: 1.9 × 20 = 38.
    EXPECT_FLOAT_EQ (LookAndFeel::trackBounds (400.0f, 20.0f).getWidth(), 38.0f) << "wide: 1.9 times the height";
    // A narrow area limits it by its width: 0.9 × 20 = 18, still centred vertically.
    EXPECT_FLOAT_EQ (LookAndFeel::trackBounds (20.0f, 100.0f).getWidth(), 18.0f) << "narrow: 90% of the width";
    EXPECT_FLOAT_EQ (LookAndFeel::trackBounds (20.0f, 100.0f).getCentreY(), 50.0f);

    SwitchUnderTest s;
    const auto off = s.paint();
    // While off, the thumb sits at the off end, so the on end shows the bare track colour.
    EXPECT_TRUE (coloursNear (off.getPixelAt (68, 20), trackColour, 2)) << "off: track shows at the on end";
    EXPECT_FALSE (coloursNear (off.getPixelAt (31, 20), trackColour, 40)) << "off: thumb at the off end";

    s.pill.setToggleState (true, juce::dontSendNotification);
    s.paint();
    s.slideToTheEnd();
    const auto on = s.paint();
    // Once fully on, the on colour fills the track at the off end.
    EXPECT_TRUE (coloursNear (on.getPixelAt (31, 20), onColour, 2)) << describe (on.getPixelAt (31, 20));
    EXPECT_FALSE (coloursNear (on.getPixelAt (68, 20), onColour, 60)) << "thumb at the on end";

    s.pill.setEnabled (false);
    const auto disabled = s.paint();
    // Disabled, the track is drawn as the track colour moved 12% of the way towards the on colour.
    const auto expected = trackColour.interpolatedWith (onColour, 0.12f);
    EXPECT_TRUE (coloursNear (disabled.getPixelAt (31, 20), expected, 2)) << describe (disabled.getPixelAt (31, 20));
    EXPECT_TRUE (coloursNear (disabled.getPixelAt (68, 20), on.getPixelAt (68, 20), 2)) << "thumb stays at the on end";
}

TEST (TovrinPillSwitchTest, GlowRingsOnlyWhenOnEnabledAndGlowing)
{
    SwitchUnderTest s;
    // Glow is on by default, yet a switch that is off draws no rings.
    EXPECT_EQ (s.glowAlphaLeftOfTrack(), 0) << "off: no rings even with glow on";

    s.pill.setToggleState (true, juce::dontSendNotification);
    s.paint();
    s.lf().stepSlide();
    // One step into the slide, so the rings should be faint but present.
    const auto early = s.glowAlphaLeftOfTrack();
    s.slideToTheEnd();
    const auto full = s.glowAlphaLeftOfTrack();
    EXPECT_GT (early, 0);
    EXPECT_GT (full, early) << "rings fade in with the position";

    s.pill.setNeonGlow (false);
    // Each call to glowAlphaLeftOfTrack repaints, so the setter takes effect without any other
    // step.
    EXPECT_EQ (s.glowAlphaLeftOfTrack(), 0);

    s.pill.setNeonGlow (true);
    s.pill.setEnabled (false);
    EXPECT_EQ (s.glowAlphaLeftOfTrack(), 0) << "disabled: no rings";
}

TEST (TovrinPillSwitchTest, SettersClampAndThemeSetsAllFourColours)
{
    TovrinPillSwitch pill;
    // Intensity is clamped to the range 0 to 1.
    pill.setNeonGlowIntensity (-1.0f);
    EXPECT_EQ (pill.getNeonGlowIntensity(), 0.0f);
    pill.setNeonGlowIntensity (5.0f);
    EXPECT_EQ (pill.getNeonGlowIntensity(), 1.0f);
    pill.setNeonGlowIntensity (0.74f);
    EXPECT_FLOAT_EQ (pill.getNeonGlowIntensity(), 0.74f);
    pill.setNeonGlow (false);
    EXPECT_FALSE (pill.getNeonGlow());
    // The switch carries no button text.
    EXPECT_TRUE (pill.getButtonText().isEmpty());

    const auto theme = getThemeByIndex (3);
    pill.applyTheme (theme);
    const auto& lf = pill.getPillLookAndFeel();
    EXPECT_EQ (lf.onColour, theme.secondaryAccent);
    EXPECT_EQ (lf.trackColour, theme.panelBackground);
    EXPECT_EQ (lf.baseColour, theme.windowBackground);
    // The thumb is the theme's border colour brightened by 0.3.
    EXPECT_EQ (lf.thumbColour, theme.border.brighter (0.3f));
}

TEST (TovrinPillSwitchTest, AnOffSwitchShowsWhereItIsOnTheColourAroundIt)
{
    namespace cc = ColourContrast;
    // A track of the very colour around it: only the line along its edge can show the switch.
    const juce::Colour backdrop (0xff11161d);
    TovrinPillSwitch pill;
    pill.setBounds (0, 0, 40, 20);
    pill.setTrackColour (backdrop);
    const juce::Colour resting (LookAndFeel::restingTrackOutline);
    // Before setBackdropColour is called, the outline keeps its resting colour.
    EXPECT_EQ (pill.getPillLookAndFeel().trackOutlineColour, resting) << "nothing known about what is around it yet";

    pill.setBackdropColour (backdrop);
    // The image is filled with the backdrop before the switch paints, so edge pixels are measured
    // against what surrounds the switch.
    juce::Image image (juce::Image::RGB, 40, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (backdrop);
        pill.paintEntireComponent (g, true);
    }

    // Along the straight top edge, beyond the thumb, the line covers whole pixels in its own
    // colour.
    const auto track = LookAndFeel::trackBounds (40.0f, 20.0f);
    // This row runs along the track's top edge.
    const int row = juce::roundToInt (track.getY());
    double weakest = 100.0;
    // x runs from the thumb's right edge to where the rounded right end begins (right edge minus
    // half the height), covering only the straight part of the edge.
    for (int x = juce::roundToInt (LookAndFeel::thumbBounds (40.0f, 20.0f, 0.0f).getRight()); x < juce::roundToInt (track.getRight() - track.getHeight() / 2.0f); ++x)
        weakest = juce::jmin (weakest, cc::ratio (image.getPixelAt (x, row), backdrop));
    EXPECT_GE (weakest, cc::minimumMarkRatio);

    // The outline reaches the minimum mark ratio but stays within 0.5 of it.
    EXPECT_LT (cc::ratio (pill.getPillLookAndFeel().trackOutlineColour, backdrop), cc::minimumMarkRatio + 0.5) << "moved just far enough";

    // Turned on, the on colour shows the track, and the line fades back to its resting colour:
    // the switch draws as one that knows nothing of what is around it.
    TovrinPillSwitch unplaced;
    unplaced.setBounds (pill.getBounds());
    unplaced.setTrackColour (backdrop);
    // Paints once to hand the state to the look-and-feel, runs the slide to its end, then paints
    // the final frame.
    const auto paintOn = [] (TovrinPillSwitch& s) {
        s.setToggleState (true, juce::dontSendNotification);
        nuvel::test::paintComponent (s);
        while (s.getPillLookAndFeel().isSliding())
            s.getPillLookAndFeel().stepSlide();
        return nuvel::test::paintComponent (s);
    };
    // Once the switch is on, the backdrop makes no difference: both switches paint identical
    // images.
    EXPECT_TRUE (nuvel::test::imagesEqual (paintOn (pill), paintOn (unplaced)));

    // A track that stands out from what is around it keeps the faint resting line, and so do
    // themed switches on a panel their track already differs from.
    pill.setBackdropColour (juce::Colours::white);
    EXPECT_EQ (pill.getPillLookAndFeel().trackOutlineColour, resting);
    // A track matching the white backdrop triggers the outline adjustment again.
    pill.setTrackColour (juce::Colours::white);
    EXPECT_NE (pill.getPillLookAndFeel().trackOutlineColour, resting) << "a new track colour is judged again";
}
