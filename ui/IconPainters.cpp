/*
 * Paints monochrome toolbar icons into square transparent images. Each public painter hands a
 * lambda to paintIcon, which makes the image, sets the one colour and calls the lambda with the
 * edge length s. Shapes are written in coordinates from 0 to 1 and multiplied by s in polygon,
 * fillCircle and the other helpers. Parts are shared: strokeTick marks the two "default" icons,
 * drawBeamedNotes draws each note pair, and onCircle places points around a centre.
 */
#include "ui/IconPainters.h"

#include <cmath>

namespace tovrin::ui::IconPainters
{

namespace
{
    // Every painter draws in one colour into a fresh transparent image; the icon's geometry
    // is given in fractions of the edge so all sizes are scaled copies of one drawing.
    template <typename DrawFn>
    juce::Image paintIcon (int size, juce::Colour colour, DrawFn&& draw)
    {
        // The lambda is never called for a non-positive size.
        if (size <= 0)
            return {};

        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            // The Graphics lives in its own scope so all drawing ends before the image is
            // returned.
            juce::Graphics g (image);
            g.setColour (colour);
            draw (g, (float) size);
        }
        return image;
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    // Points are unit coordinates scaled by s; the path is closed back to the first point.
    juce::Path polygon (std::initializer_list<juce::Point<float>> points, float s)
    {
        juce::Path p;
        bool first = true;

        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (pt.x * s, pt.y * s);
            else
                p.lineTo (pt.x * s, pt.y * s);

            first = false;
        }

        p.closeSubPath();
        return p;
    }

    // Appended as a subpath of its own, so under even-odd filling a polygon inside another cuts a
    // hole.
    void addPolygon (juce::Path& p, std::initializer_list<juce::Point<float>> points, float s)
    {
        p.addPath (polygon (points, s));
    }

    void fillCircle (juce::Graphics& g, float cx, float cy, float r, float s)
    {
        // The radius is in unit coordinates and scales with the centre.
        g.fillEllipse ((cx - r) * s, (cy - r) * s, 2.0f * r * s, 2.0f * r * s);
    }

    void strokeTick (juce::Graphics& g, float s)
    {
        juce::Path tick;
        // A check mark in the lower right quarter, stroked with round ends.
        tick.startNewSubPath (0.56f * s, 0.74f * s);
        tick.lineTo (0.68f * s, 0.88f * s);
        tick.lineTo (0.94f * s, 0.56f * s);
        g.strokePath (tick, roundStroke (0.11f * s));
    }

    // Two note heads with stems rising from their right side and one beam across the tops.
    void drawBeamedNotes (juce::Graphics& g, float s, float headRadius, juce::Point<float> head1,
                          juce::Point<float> head2, float stemWidth, float stemTop, float beamHeight)
    {
        fillCircle (g, head1.x, head1.y, headRadius, s);
        fillCircle (g, head2.x, head2.y, headRadius, s);

        // Each stem starts 0.6 head radius right of its head's centre: for paintSetDefaultSound,
        // 0.16 + 0.066 = 0.226, 0.07 wide.
        const float stem1 = head1.x + 0.6f * headRadius;
        const float stem2 = head2.x + 0.6f * headRadius;
        // Each stem runs from stemTop down to its head's centre.
        g.fillRect (stem1 * s, stemTop * s, stemWidth * s, (head1.y - stemTop) * s);
        g.fillRect (stem2 * s, stemTop * s, stemWidth * s, (head2.y - stemTop) * s);

        // The beam spans from the first stem's left edge to the second stem's right edge.
        const float right = stem2 + stemWidth;
        g.fillPath (polygon ({ { stem1, stemTop }, { right, stemTop }, { right, stemTop + beamHeight }, { stem1, stemTop + beamHeight } }, s));
    }

    juce::Point<float> onCircle (float cx, float cy, float r, float angle)
    {
        // The angle is in radians clockwise from twelve o'clock, as y grows downward: angle 0
        // gives (cx, cy - r).
        return { cx + r * std::sin (angle), cy - r * std::cos (angle) };
    }
} // namespace

//==============================================================================
juce::Image paintPlay (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        // A triangle pointing right.
        g.fillPath (polygon ({ { 0.28f, 0.16f }, { 0.84f, 0.5f }, { 0.28f, 0.84f } }, s));
    });
}

juce::Image paintPause (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        g.fillRoundedRectangle (0.22f * s, 0.16f * s, 0.2f * s, 0.68f * s, 0.04f * s);
        g.fillRoundedRectangle (0.58f * s, 0.16f * s, 0.2f * s, 0.68f * s, 0.04f * s);
    });
}

juce::Image paintLoop (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        const float start = 0.34906584f; // 20 degrees: the gap sits around twelve o'clock
        juce::Path arc;
        arc.addCentredArc (0.5f * s, 0.5f * s, 0.32f * s, 0.32f * s, 0.0f, start, 5.934119f, true);
        g.strokePath (arc, roundStroke (0.11f * s));

        // p is the arc's start; d is the circle's tangent there in the direction of growing angle
        // and e the outward radius, so the tip lies 0.6 of the length ahead along d and the base
        // 0.4 behind, its corners halfWidth to either side.
        const auto p = onCircle (0.5f, 0.5f, 0.32f, start);
        const juce::Point<float> d (std::cos (start), std::sin (start));
        const juce::Point<float> e (std::sin (start), -std::cos (start));
        const float length = 0.26f, halfWidth = 0.12f;
        const auto tip = p + d * (0.6f * length);
        const auto base = p - d * (0.4f * length);
        g.fillPath (polygon ({ tip, base - e * halfWidth, base + e * halfWidth }, s));
    });
}

juce::Image paintSetDefaultSound (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        drawBeamedNotes (g, s, 0.11f, { 0.16f, 0.58f }, { 0.38f, 0.66f }, 0.07f, 0.14f, 0.09f);
        strokeTick (g, s);
    });
}

juce::Image paintSave (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        juce::Path p;
        // Even-odd filling makes the inner polygon and the rectangle holes in the body.
        p.setUsingNonZeroWinding (false);
        addPolygon (p, { { 0.16f, 0.1f }, { 0.72f, 0.1f }, { 0.9f, 0.28f }, { 0.9f, 0.88f }, { 0.16f, 0.88f } }, s);
        addPolygon (p, { { 0.3f, 0.16f }, { 0.66f, 0.16f }, { 0.66f, 0.34f }, { 0.3f, 0.34f } }, s);
        p.addRectangle (0.3f * s, 0.48f * s, 0.4f * s, 0.34f * s);
        g.fillPath (p);
    });
}

juce::Image paintLoad (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        // The tab and the body meet at y 0.4 and are filled as separate paths.
        g.fillPath (polygon ({ { 0.1f, 0.24f }, { 0.36f, 0.24f }, { 0.44f, 0.34f }, { 0.9f, 0.34f }, { 0.9f, 0.4f }, { 0.1f, 0.4f } }, s));
        g.fillPath (polygon ({ { 0.06f, 0.4f }, { 0.94f, 0.4f }, { 0.84f, 0.86f }, { 0.16f, 0.86f } }, s));
    });
}

juce::Image paintSaveDefaultMidi (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        const float cx = 0.38f, cy = 0.42f, r = 0.32f;
        juce::Path arc;
        arc.addCentredArc (cx * s, cy * s, r * s, r * s, 0.0f, 0.4363323f, 5.846853f, true);
        g.strokePath (arc, roundStroke (0.055f * s));

        // Dots at 210, 240, 270, 300 and 330 degrees, on a circle 0.62 of the arc's radius, run up
        // the left side from lower left through the leftmost point; the factor turns degrees into
        // radians.
        for (int degrees = 210; degrees <= 330; degrees += 30)
        {
            const auto c = onCircle (cx, cy, r * 0.62f, (float) degrees * 0.017453292f);
            fillCircle (g, c.x, c.y, 0.035f, s);
        }

        strokeTick (g, s);
    });
}

juce::Image paintClear (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        // Lid, then the handle above it.
        g.fillRoundedRectangle (0.16f * s, 0.2f * s, 0.68f * s, 0.06f * s, 0.02f * s);
        g.fillRoundedRectangle (0.4f * s, 0.1f * s, 0.2f * s, 0.08f * s, 0.02f * s);

        juce::Path can;
        // Even-odd filling makes the two slim triangles slots in the can.
        can.setUsingNonZeroWinding (false);
        addPolygon (can, { { 0.22f, 0.3f }, { 0.78f, 0.3f }, { 0.7f, 0.9f }, { 0.3f, 0.9f } }, s);
        addPolygon (can, { { 0.4f, 0.4f }, { 0.44f, 0.8f }, { 0.4f, 0.8f } }, s);
        addPolygon (can, { { 0.56f, 0.4f }, { 0.6f, 0.8f }, { 0.56f, 0.8f } }, s);
        g.fillPath (can);
    });
}

juce::Image paintTransform (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        const float rows[3] = { 0.24f, 0.5f, 0.76f };
        const float knobs[3] = { 0.66f, 0.34f, 0.58f };

        // Each row is a rounded bar with its knob at a different position along it.
        for (int i = 0; i < 3; ++i)
        {
            g.fillRoundedRectangle (0.12f * s, (rows[i] - 0.04f) * s, 0.76f * s, 0.08f * s, 0.04f * s);
            fillCircle (g, knobs[i], rows[i], 0.11f, s);
        }
    });
}

juce::Image paintMidiFormat (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        // Larger notes than in paintSetDefaultSound, and no tick.
        drawBeamedNotes (g, s, 0.15f, { 0.22f, 0.62f }, { 0.56f, 0.74f }, 0.09f, 0.16f, 0.12f);
    });
}

juce::Image paintWavFormat (int size, juce::Colour colour)
{
    return paintIcon (size, colour, [] (juce::Graphics& g, float s) {
        juce::Path wave;

        // 25 points give one sine period across the full width; y = 0.5 - 0.32 sin, so the first
        // half rises above the middle.
        for (int i = 0; i <= 24; ++i)
        {
            const float x = (float) i / 24.0f;
            const float y = 0.5f - 0.32f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 24.0f);

            if (i == 0)
                wave.startNewSubPath (x * s, y * s);
            else
                wave.lineTo (x * s, y * s);
        }

        g.strokePath (wave, roundStroke (0.1f * s));
    });
}

} // namespace tovrin::ui::IconPainters
