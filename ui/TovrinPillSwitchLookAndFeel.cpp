/*
 * Paints the pill switch and animates its thumb. Each paint compares the button's toggle state
 * with targetOn. On a change it retargets and starts the 60 Hz SlideTimer, whose ticks call
 * stepSlide to ease position toward 0 or 1 and repaint the button last painted. position,
 * targetOn, button and the colour fields are the state shared by painting, the timer and the
 * owning switch. The static geometry helpers depend only on their arguments.
 */
#include "ui/TovrinPillSwitchLookAndFeel.h"

#include <cmath>

namespace tovrin::ui
{

void TovrinPillSwitchLookAndFeel::SlideTimer::timerCallback()
{
    lookAndFeel.stepSlide();
}

//==============================================================================
TovrinPillSwitchLookAndFeel::TovrinPillSwitchLookAndFeel()
    : slideTimer (std::make_unique<SlideTimer> (*this))
{
}

TovrinPillSwitchLookAndFeel::~TovrinPillSwitchLookAndFeel()
{
    // Reset explicitly because slideTimer is the first-declared field and would otherwise be
    // destroyed last, after the fields its ticks read. stepSlide and drawToggleButton check for
    // null for the same reason.
    slideTimer.reset();
}

void TovrinPillSwitchLookAndFeel::stepSlide()
{
    const float target = targetOn ? 1.0f : 0.0f;
    // Each tick closes 30% of the remaining gap. From 0 toward 1, position goes 0.3, 0.51, 0.657
    // and so on.
    position += (target - position) * 0.3f;

    // The gap shrinks by a factor of 0.7 per tick, so a full travel ends after 17 ticks (0.7^17 ≈
    // 0.0023), about 0.28 s at 60 Hz. The snap then lands exactly on the target and the timer
    // stops.
    if (std::abs (target - position) < 0.003f)
    {
        position = target;

        if (slideTimer != nullptr)
            slideTimer->stopTimer();
    }

    // The SafePointer is null once the last painted button is deleted, so a tick then only moves
    // position.
    if (button != nullptr)
        button->repaint();
}

juce::Array<float> TovrinPillSwitchLookAndFeel::glowRingWeights (float intensity)
{
    // Intensity maps to a level of 0..100, and each 20 units adds one ring. For example, 0.5 gives
    // level 50 and ceil(2.5) = 3 rings.
    const float level = juce::jlimit (0.0f, 1.0f, intensity) * 100.0f;
    const int rings = juce::jlimit (0, 5, (int) std::ceil (level / 20.0f));
    juce::Array<float> weights;

    for (int k = 1; k <= rings; ++k)
    {
        // Rings 1 to 4 ramp up over 40 units and ring 5 over 20. At level 50, ring 1 gets 50/40,
        // clamped to 1, ring 2 gets 30/40 = 0.75, and ring 3 gets 10/40 = 0.25.
        const float d = k < 5 ? 40.0f : 20.0f;
        weights.add (juce::jlimit (0.0f, 1.0f, (level - (float) (k - 1) * 20.0f) / d));
    }

    return weights;
}

juce::Rectangle<float> TovrinPillSwitchLookAndFeel::trackBounds (float width, float height)
{
    // The track width is the smaller of 1.9 × height and 90% of width, and its height is width /
    // 2.2. For example, a 60×20 button gives trackW = min(38, 54) = 38 and trackH ≈ 17.3, centred
    // in the button.
    const float trackW = juce::jmin (1.9f * height, 0.9f * width);
    const float trackH = trackW / 2.2f;
    return { width / 2.0f - trackW / 2.0f, height / 2.0f - trackH / 2.0f, trackW, trackH };
}

juce::Rectangle<float> TovrinPillSwitchLookAndFeel::thumbBounds (float width, float height, float pos)
{
    const auto track = trackBounds (width, height);
    const float trackH = track.getHeight();
    const float thumbD = 0.86f * trackH;
    // pad is the gap around the thumb plus a further 7% of the track height, kept at both ends.
    // pos scales the travel that remains between the two pads.
    const float pad = (trackH - thumbD) / 2.0f + 0.07f * trackH;
    const float thumbX = track.getX() + pad + (track.getWidth() - thumbD - 2.0f * pad) * pos;
    const float thumbY = track.getY() + trackH / 2.0f - thumbD / 2.0f;
    return { thumbX, thumbY, thumbD, thumbD };
}

void TovrinPillSwitchLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    // Remembered for the timer, which reaches the button only through this pointer to repaint it.
    button = &toggle;

    const bool on = toggle.getToggleState();

    // The slide starts from painting: a toggle change begins animating at the first paint that
    // sees it.
    if (on != targetOn)
    {
        targetOn = on;

        if (slideTimer != nullptr)
            slideTimer->startTimerHz (60);
    }

    // Clamped so that a position written outside 0..1 through the public field cannot push the
    // thumb past the track.
    const float pos = juce::jlimit (0.0f, 1.0f, position);
    const bool enabled = toggle.isEnabled();
    // A disabled switch blends in only 12% of the on colour, so its state still shows faintly.
    const float fillPos = enabled ? pos : 0.12f * pos;

    const float w = (float) toggle.getWidth();
    const float h = (float) toggle.getHeight();
    const auto track = trackBounds (w, h);
    const float cr = track.getHeight() / 2.0f;

    const auto fill = trackColour.interpolatedWith (onColour, fillPos);
    const auto weights = glowRingWeights (neonGlowIntensity);
    // The glow needs the switch enabled, glow turned on, at least one ring, and the thumb past 1%
    // of its travel.
    const bool glowing = enabled && neonGlow && ! weights.isEmpty() && pos > 0.01f;

    if (glowing)
    {
        // Ring k is a stroke k pixels wide, so the loop draws from the widest stroke down to the
        // narrowest. Alpha also scales with pos, so the glow fades in as the thumb slides.
        for (int k = weights.size(); k >= 1; --k)
        {
            g.setColour (onColour.withAlpha (weights[k - 1] * 0.4f * pos));
            g.drawRoundedRectangle (track, cr, (float) k);
        }
    }

    g.setColour (baseColour.withAlpha (0.6f));
    // The shadow is offset down by 6% of the track height, so only its lower edge shows below the
    // fill.
    g.fillRoundedRectangle (track.translated (0.0f, 0.06f * track.getHeight()), cr);

    g.setColour (fill);
    g.fillRoundedRectangle (track, cr);

    // On whole pixels, so that the line shows its own colour where the edge runs straight.
    const auto edge = track.toNearestInt().toFloat().reduced (0.5f);
    // When off, the line uses the contrast-adjusted outline. It fades to the resting line as the
    // on fill takes over showing the track.
    g.setColour (trackOutlineColour.interpolatedWith (juce::Colour (restingTrackOutline), fillPos));
    g.drawRoundedRectangle (edge, edge.getHeight() / 2.0f, 1.0f);

    const auto thumb = thumbBounds (w, h, pos);
    const float thumbD = thumb.getWidth();

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (thumb.translated (0.0f, 0.08f * thumbD));

    if (glowing)
    {
        for (int k = weights.size(); k >= 1; --k)
        {
            g.setColour (onColour.withAlpha (weights[k - 1] * 0.45f * pos));
            g.drawEllipse (thumb, (float) k);
        }
    }

    // The radial gradient, centred on the thumb's top-left corner, gives the thumb its highlight.
    g.setGradientFill (juce::ColourGradient (thumbColour.brighter (0.2f), thumb.getX(), thumb.getY(),
                                             thumbColour.darker (0.15f), thumb.getRight(), thumb.getBottom(), true));
    g.fillEllipse (thumb);

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.drawEllipse (thumb, 1.0f);
}

} // namespace tovrin::ui
