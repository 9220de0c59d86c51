#include "ui/ColourContrast.h"

#include "ui/ColourTheme.h"

#include <cmath>

namespace tovrin::ui::ColourContrast
{

namespace
{
    double linearChannel (juce::uint8 value)
    {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    }

    // Whole steps of the 8-bit channels, and the renderer's own rounding when it blends, can
    // land a hair under the ratio; aiming this little bit higher keeps what shows above it.
    constexpr double aimAbove = 0.1;
} // namespace

double relativeLuminance (juce::Colour colour)
{
    return 0.2126 * linearChannel (colour.getRed()) + 0.7152 * linearChannel (colour.getGreen()) + 0.0722 * linearChannel (colour.getBlue());
}

double ratio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour shownOver (juce::Colour colour, juce::Colour behind)
{
    // Plain source-over blending, rounded to the nearest step (the framework's own blend
    // divides by 256 and so never quite reaches the colour behind a clear one).
    const int a = colour.getAlpha();
    const auto blend = [a] (juce::uint8 top, juce::uint8 under) { return (juce::uint8) ((top * a + under * (255 - a) + 127) / 255); };
    return juce::Colour (blend (colour.getRed(), behind.getRed()), blend (colour.getGreen(), behind.getGreen()),
                         blend (colour.getBlue(), behind.getBlue()));
}

double ratioOn (juce::Colour colour, juce::Colour background)
{
    return ratio (shownOver (colour, background), background);
}

juce::Colour readableOn (juce::Colour background, juce::Colour preferred, double minimum)
{
    background = background.withAlpha (1.0f);

    if (ratioOn (preferred, background) >= minimum)
        return preferred;

    const auto target = ratio (juce::Colours::white, background) >= ratio (juce::Colours::black, background) ? juce::Colours::white
                                                                                                             : juce::Colours::black;
    const double wanted = juce::jmin (minimum + aimAbove, ratio (target, background));

    // A see-through colour keeps its opacity when moving its own colour is enough; otherwise
    // the colour it shows is moved. Either way the shown colour only gets lighter (or only
    // darker) as it moves, so the ratio grows steadily and halving finds the smallest move.
    for (const auto from : { preferred, shownOver (preferred, background) })
    {
        const auto moved = [&] (float amount) { return from.interpolatedWith (target.withAlpha (from.getAlpha()), amount); };

        if (ratioOn (moved (1.0f), background) < wanted)
            continue;

        float low = 0.0f, high = 1.0f;

        for (int i = 0; i < 24; ++i)
        {
            const float mid = 0.5f * (low + high);

            if (ratioOn (moved (mid), background) >= wanted)
                high = mid;
            else
                low = mid;
        }

        return moved (high);
    }

    return target;
}

juce::Colour readableOn (juce::Colour background, juce::Colour preferred, juce::Colour fallback, double minimum)
{
    background = background.withAlpha (1.0f);

    if (ratioOn (preferred, background) >= minimum)
        return preferred;

    if (ratioOn (fallback, background) >= minimum)
        return fallback;

    return readableOn (background, preferred, minimum);
}

juce::Colour readableInThinStrokesOn (juce::Colour background, juce::Colour preferred, float coverage, double minimum)
{
    background = background.withAlpha (1.0f);
    coverage = juce::jlimit (0.01f, 1.0f, coverage);
    const auto faint = preferred.withMultipliedAlpha (coverage);
    const auto moved = readableOn (background, faint, minimum);

    if (moved == faint)
        return preferred;

    // The colour alone moved far enough: drawn at its own opacity, the partly covered pixel
    // shows exactly the moved colour at the faint opacity.
    if (moved.getAlpha() == faint.getAlpha())
        return moved.withAlpha (preferred.getAlpha());

    // Otherwise the fully covered colour is stretched away from the background so that the part
    // a stroke covers shows the moved colour.
    const auto stretch = [coverage] (juce::uint8 wanted, juce::uint8 under) {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (under + (wanted - under) / coverage));
    };
    return juce::Colour (stretch (moved.getRed(), background.getRed()), stretch (moved.getGreen(), background.getGreen()),
                         stretch (moved.getBlue(), background.getBlue()));
}

juce::Colour arrowColourOn (juce::Colour boxBackground, juce::Colour preferred)
{
    constexpr float strokeOpacity = 0.9f;
    const auto drawn = preferred.withAlpha (strokeOpacity);

    if (ratioOn (drawn, boxBackground) >= minimumMarkRatio)
        return preferred;

    // Moving the see-through colour keeps the opacity the stroke has; should even white or
    // black not be enough at that opacity, the colour that shows is taken whole instead.
    const auto moved = readableOn (boxBackground, drawn, minimumMarkRatio);

    if (moved.getAlpha() == drawn.getAlpha())
        return moved.withAlpha (1.0f);

    return ratio (juce::Colours::white, boxBackground) >= ratio (juce::Colours::black, boxBackground) ? juce::Colours::white
                                                                                                      : juce::Colours::black;
}

juce::Colour fieldOutlineOn (juce::Colour background, juce::Colour fill, juce::Colour outline)
{
    background = background.withAlpha (1.0f);
    const auto shownFill = shownOver (fill, background);

    if (ratio (shownFill, background) >= minimumMarkRatio)
        return outline;

    const auto shownOutline = shownOver (outline, shownFill);

    if (ratio (shownOutline, background) >= minimumMarkRatio)
        return outline;

    return readableOn (background, shownOutline, minimumMarkRatio);
}

//==============================================================================
juce::Colour shownPanel (const ColourTheme& theme)
{
    return shownOver (theme.panelBackground, theme.windowBackground);
}

juce::Colour shownControl (const ColourTheme& theme)
{
    return shownOver (theme.controlBackground, shownPanel (theme));
}

juce::Colour fieldOutline (const ColourTheme& theme)
{
    const auto panel = shownPanel (theme);
    return fieldOutlineOn (panel, shownOver (theme.controlBackground, panel), theme.controlOutline);
}

ColourTheme readableTheme (const ColourTheme& theme)
{
    auto t = theme;
    t.panelBackground = shownPanel (theme);

    for (auto* surface : { &t.surfaceRaised, &t.surfaceSunken, &t.controlBackground, &t.disabledBackground, &t.border, &t.controlOutline })
        *surface = shownOver (*surface, t.panelBackground);

    for (auto* text : { &t.titleText, &t.labelText, &t.bodyText, &t.error })
        *text = readableOn (t.panelBackground, *text);

    for (auto* text : { &t.controlText, &t.inputText, &t.mutedText })
        *text = readableOn (t.controlBackground, *text);

    t.selectedText = readableOn (t.selectedBackground, t.selectedText);

    return t;
}

} // namespace tovrin::ui::ColourContrast
