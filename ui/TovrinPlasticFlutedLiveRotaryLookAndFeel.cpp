/*
 * Draws the fluted knob in layers, back to front: bezel, LED ring, clipped plastic body with
 * highlight and shadow, brushed aluminium cap, pointer groove, and edge and rim glows only while a
 * mouse button is held. drawRotarySlider takes just the enabled and mouse state from the slider
 * and hands off to drawKnob. drawKnob is const, reads the public style fields and clamps them as
 * it uses them. The static helpers map a 0..1 position to an angle, to per-LED brightness and to
 * the rotated fluted outline.
 */
#include "ui/TovrinPlasticFlutedLiveRotaryLookAndFeel.h"

#include <cmath>

namespace tovrin::ui
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // Angles run clockwise from twelve o'clock. A start of 1.2π (216°) and a sweep of 1.6π (288°)
    // put the ends at about seven and five o'clock.
    constexpr float startAngle = 1.2f * pi;
    constexpr float sweepAngle = 1.6f * pi;

    juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
    {
        // Using sin for x and minus cos for y turns a clockwise-from-top angle into screen
        // coordinates, where y grows downward. Angle 0 gives the point straight above the centre.
        return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
    }

    juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    }

    void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
    {
        g.drawEllipse (circleBounds (centre, radius), thickness);
    }

    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (circleBounds (centre, radius));
    }
} // namespace

//==============================================================================
float TovrinPlasticFlutedLiveRotaryLookAndFeel::angleForPosition (float sliderPos)
{
    // Position 0 gives 1.2π, 0.5 gives 2π (straight up), and 1 gives 2.8π.
    return startAngle + sliderPos * sweepAngle;
}

float TovrinPlasticFlutedLiveRotaryLookAndFeel::ledLitAmount (int ledIndex, int numLedsInRing, float sliderPos)
{
    // The count is clamped to 3..32 so n - 1 is never zero. LED i sits at t = i/(n-1); it is full
    // once the position reaches t and fades linearly over the 1/(n-1) before it. With n = 10 and
    // position 0.5, LED 4 gets (0.5 - 4/9)·9 + 1 = 1.5, clamped to 1, and LED 5 gets (0.5 - 5/9)·9
    // + 1 = 0.5.
    const int n = juce::jlimit (3, 32, numLedsInRing);
    const float t = (float) ledIndex / (float) (n - 1);
    return juce::jlimit (0.0f, 1.0f, (sliderPos - t) * (float) (n - 1) + 1.0f);
}

juce::Path TovrinPlasticFlutedLiveRotaryLookAndFeel::createFlutedPath (juce::Point<float> centre, float outerRadius, float innerRadius,
                                                                       int numFlutes, float angle, float tipRatio)
{
    // The flute count is clamped to 3..12 and the tip ratio to 0.02..0.45, so a flat tip spans at
    // most 90% of a period and a dip always remains. With 8 flutes each period is 45°, and the
    // default 0.14 gives tips of ±6.3°.
    const int n = juce::jlimit (3, 12, numFlutes);
    const float tip = juce::jlimit (0.02f, 0.45f, tipRatio);
    const float period = juce::MathConstants<float>::twoPi / (float) n;
    const float halfTip = period * tip;

    juce::Path path;
    path.startNewSubPath (pointAt (centre, outerRadius, angle - halfTip));

    for (int i = 0; i < n; ++i)
    {
        // Each flute is a straight chord across the flat tip on the outer radius, then a quadratic
        // dip whose control point sits on the inner radius halfway to the next tip.
        const float tipEnd = (float) i * period + angle + halfTip;
        path.lineTo (pointAt (centre, outerRadius, tipEnd));

        const float next = (float) (i + 1) * period + angle - halfTip;
        const float mid = 0.5f * (tipEnd + next);
        path.quadraticTo (pointAt (centre, innerRadius, mid), pointAt (centre, outerRadius, next));
    }

    // The last dip ends one full turn after the start point, at the same place, so closing the
    // path adds no visible segment.
    path.closeSubPath();
    return path;
}

//==============================================================================
void TovrinPlasticFlutedLiveRotaryLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                 float sliderPos, float, float, juce::Slider& slider)
{
    // The slider's own rotary angles are ignored: the knob always shows its fixed 288-degree sweep.
    drawKnob (g, x, y, width, height, sliderPos, slider.isEnabled(), slider.isMouseButtonDown (false));
}

void TovrinPlasticFlutedLiveRotaryLookAndFeel::drawKnob (juce::Graphics& g, int x, int y, int width, int height,
                                                         float sliderPos, bool enabled, bool turning) const
{
    // The knob is drawn in the largest square that fits, and c works out to the centre of the
    // given rectangle.
    const float s = (float) juce::jmin (width, height);
    const juce::Point<float> c ((float) x + ((float) width - s) / 2.0f + s / 2.0f,
                                (float) y + ((float) height - s) / 2.0f + s / 2.0f);
    const float half = s / 2.0f;

    // Bezel
    const float rb = half - 3.0f;

    // The bezel radius leaves a 3 px margin, so a knob 6 px or smaller across gets no bezel.
    if (rb > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (bezelColour.brighter (0.12f), c.x, c.y - rb,
                                                 bezelColour.darker (0.35f), c.x, c.y + rb, false));
        fillCircle (g, c, rb);

        if (drawOutline)
        {
            g.setColour (juce::Colours::black.withAlpha (0.4f));
            strokeCircle (g, c, 0.985f * rb, 0.02f * rb);
        }
    }

    // LED ring
    {
        // Clamped the same way as in ledLitAmount, so the LED positions here match the brightness
        // computed there.
        const int n = juce::jlimit (3, 32, numLeds);
        const float ringRadius = 0.82f * half;
        const float dotRadius = 0.028f * half;
        // A disabled knob gets no LED halo.
        const float glow = enabled ? juce::jlimit (0.0f, 1.0f, neonIntensity) : 0.0f;

        for (int i = 0; i < n; ++i)
        {
            const float t = (float) i / (float) (n - 1);
            const auto led = pointAt (c, ringRadius, startAngle + t * sweepAngle);
            float lit = ledLitAmount (i, n, sliderPos);

            if (! enabled)
                lit *= 0.12f;

            juce::Colour dot;

            if (lit > 0.02f)
            {
                if (enabled)
                {
                    for (int k = 2; k >= 1; --k)
                    {
                        const float kf = (float) k;
                        g.setColour (accentColour.withAlpha (kf * 0.2f * lit * glow));
                        // Two halo circles are drawn, the outer one first. Each reaches k·((glow -
                        // 0.1)·2/0.9 + 1) px beyond the dot: k·3 px at glow 1 and k·1 px at glow
                        // 0.1. Alpha also scales with glow, so at 0 the halos are transparent.
                        fillCircle (g, led, kf * (((glow - 0.1f) * 2.0f) / 0.9f + 1.0f) + dotRadius);
                    }
                }

                // A lit LED blends from the off colour toward the brightened accent. LEDs at or
                // below 0.02 show the off colour at 60% alpha.
                dot = ledOffColour.interpolatedWith (accentColour.brighter (0.3f), lit);
            }
            else
            {
                dot = ledOffColour.withAlpha (0.6f);
            }

            g.setColour (dot);
            fillCircle (g, led, dotRadius);
        }
    }

    // Body, cap, groove and glows all hang on the body radius; a knob too small for its inset
    // has no body to draw.
    const float angle = angleForPosition (sliderPos);
    // R takes the bezel radius, shrinks it by 10%, then subtracts half of bodyDiameterInsetPx
    // because the inset is a diameter. For example, s = 100 with an inset of 4 gives (50 - 3)·0.9
    // - 2 = 40.3.
    const float R = (half - 3.0f) * 0.9f - bodyDiameterInsetPx * 0.5f;

    // Written as !(R > 0) so that a NaN radius also returns.
    if (! (R > 0.0f))
        return;

    const float dark = juce::jlimit (0.0f, 1.0f, darkness);
    const float metal = juce::jlimit (0.0f, 1.0f, metallicIntensity);
    const float glowLevel = juce::jlimit (0.0f, 1.0f, neonIntensity);
    // The outline is rotated by angle, so the flutes turn with the value.
    const auto flutes = createFlutedPath (c, R, 0.76f * R, numSides, angle, tipFlatRatio);
    const juce::Rectangle<float> bodySquare (c.x - R, c.y - R, 2.0f * R, 2.0f * R);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // Every body layer below is clipped to the fluted outline, and the saved state drops the
        // clip at the end of the block.
        g.reduceClipRegion (flutes);

        // darkness deepens both ends of the body gradient. At 0.5, the top-left end is darkened by
        // 0.25 and the bottom-right end by 0.6.
        g.setGradientFill (juce::ColourGradient (bodyColour.darker (0.5f * dark), c.x - 0.4f * R, c.y - 0.5f * R,
                                                 bodyColour.darker (0.6f * dark + 0.3f), c.x + 0.5f * R, c.y + 0.6f * R, false));
        g.fillRect (bodySquare);

        // A broad, soft highlight near the top-left, then a small bright spot of radius 0.14R at
        // the same point.
        const juce::Point<float> h (c.x - 0.38f * R, c.y - 0.42f * R);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f), h.x, h.y,
                                                 juce::Colours::white.withAlpha (0.0f), h.x + 0.95f * R, h.y, true));
        g.fillRect (bodySquare);

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), h.x, h.y,
                                                 juce::Colours::white.withAlpha (0.0f), h.x + 0.14f * R, h.y, true));
        fillCircle (g, h, 0.14f * R);

        // A shadow centred toward the bottom-right fades out over 0.9R.
        const juce::Point<float> sh (c.x + 0.45f * R, c.y + 0.5f * R);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.28f), sh.x, sh.y,
                                                 juce::Colours::black.withAlpha (0.0f), sh.x - 0.9f * R, sh.y, true));
        g.fillRect (bodySquare);
    }

    if (drawOutline)
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.strokePath (flutes, juce::PathStrokeType (0.02f * R));
    }

    // Aluminium cap
    const float aR = juce::jlimit (0.2f, 0.9f, aluminiumSizeRatio) * R;
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path cap;
        cap.addEllipse (circleBounds (c, aR));
        g.reduceClipRegion (cap);

        // At metallicIntensity 0 the cap uses the fixed grey and a flatter gradient. At 1,
        // aluminiumColour is used unchanged.
        const auto base = aluminiumColour.interpolatedWith (juce::Colour (0xffb0b2b5), 1.0f - metal);
        g.setGradientFill (juce::ColourGradient (base.brighter (0.2f * metal + 0.3f), c.x - 0.3f * aR, c.y - 0.4f * aR,
                                                 base.darker (0.15f * metal + 0.15f), c.x + 0.4f * aR, c.y + 0.5f * aR, false));
        fillCircle (g, c, aR);

        // A fixed seed keeps the brushed pattern still from frame to frame.
        juce::Random random (777);

        // Draws 26 rings from 0.08·aR to 0.98·aR. Each ring draws two random numbers: the first
        // picks light or dark and a strength of up to 0.5, the second a width of 0.5 to 0.9 px.
        // Alpha scales with metal, so at 0 the rings vanish.
        for (int i = 0; i <= 25; ++i)
        {
            const float radius = (0.9f * (float) i / 25.0f + 0.08f) * aR;
            const float v = random.nextFloat();
            const bool light = v > 0.5f;
            const float w = light ? v - 0.5f : 0.5f - v;
            g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (metal * 0.28f * w));
            const float thickness = random.nextFloat() * 0.4f + 0.5f;
            strokeCircle (g, c, radius, thickness);
        }
    }

    // Pointer groove
    const juce::Line<float> groove (pointAt (c, 1.15f * aR, angle), pointAt (c, 0.98f * R, angle));

    // The groove runs from just outside the cap (1.15·aR) to near the body edge (0.98·R) at the
    // knob's angle. With glow on, three accent strokes, each 2.2 px wider than the last, sit under
    // a bright core. Otherwise a dark line gets a thin light line shifted 0.6 px right.
    if (grooveGlow)
    {
        for (int k = 3; k >= 1; --k)
        {
            const float kf = (float) k;
            g.setColour (accentColour.withAlpha (0.18f * kf * glowLevel));
            g.drawLine (groove, 2.2f * kf + 0.045f * R);
        }

        g.setColour (accentColour.brighter (0.3f));
        g.drawLine (groove, 0.045f * R);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine (groove, 0.045f * R);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawLine (groove.getStart().x + 0.6f, groove.getStart().y, groove.getEnd().x + 0.6f, groove.getEnd().y, 0.02f * R);
    }

    // The remaining glows draw only while turning, which drawRotarySlider takes from a held mouse
    // button.
    if (! turning)
        return;

    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle rounded = juce::PathStrokeType::rounded;

    if (edgesGlowOnTurn)
    {
        // Built with the same arguments as flutes, so the glow traces the body edge exactly.
        const auto edge = createFlutedPath (c, R, 0.76f * R, numSides, angle, tipFlatRatio);

        for (int k = 3; k >= 1; --k)
        {
            const float kf = (float) k;
            g.setColour (accentColour.withAlpha (0.16f * kf * glowLevel));
            g.strokePath (edge, juce::PathStrokeType (1.6f * kf + 0.02f * R, curved, rounded));
        }

        g.setColour (accentColour.brighter (0.25f));
        g.strokePath (edge, juce::PathStrokeType (0.02f * R, curved, rounded));
    }

    if (rimGlowOnTurn)
    {
        // q undoes the 0.9 body shrink. With no inset, q equals the bezel radius, so the rim glow
        // sits at 0.98 of it.
        const float q = R / 0.9f;

        for (int k = 3; k >= 1; --k)
        {
            const float kf = (float) k;
            g.setColour (accentColour.withAlpha (0.16f * kf * glowLevel));
            strokeCircle (g, c, 0.98f * q, 1.8f * kf + 0.02f * q);
        }

        g.setColour (accentColour.brighter (0.25f));
        strokeCircle (g, c, 0.98f * q, 0.02f * q);
    }
}

} // namespace tovrin::ui
