#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** How well one colour stands out from another, and the colour choices that keep texts and
    marks readable whatever the theme.

    Ratios are the WCAG contrast ratio, 1 (no difference) to 21 (black on white). A colour with
    alpha below 1 is judged by what it shows over the colour it is drawn on, never by its own
    values: a see-through white over a dark window is a grey, not a white.
*/
namespace ColourContrast
{
    /** What text needs against the colour it is drawn on. */
    constexpr double minimumTextRatio = 4.5;
    /** What tick boxes, arrows, icons and other marks need. */
    constexpr double minimumMarkRatio = 3.0;
    /** About the most of its colour a thin stroke of text 10 or 11 pixels high shows in any one
        pixel: none of them covers a whole pixel. */
    constexpr float smallTextStrokeCoverage = 0.8f;

    /** The WCAG relative luminance (0 black .. 1 white) of the colour's red, green and blue;
        alpha is ignored. */
    [[nodiscard]] double relativeLuminance (juce::Colour colour);

    /** The WCAG contrast ratio of two opaque colours (alpha is ignored). */
    [[nodiscard]] double ratio (juce::Colour a, juce::Colour b);

    /** The opaque colour the colour shows when drawn over an opaque colour behind it. */
    [[nodiscard]] juce::Colour shownOver (juce::Colour colour, juce::Colour behind);

    /** The contrast of a colour (see-through or not) drawn over an opaque background. */
    [[nodiscard]] double ratioOn (juce::Colour colour, juce::Colour background);

    /** The colour to draw with on the opaque background: the preferred colour itself when it
        stands out by at least the minimum ratio; otherwise the colour it shows there, moved
        towards white or black (whichever the background stands further from) just far enough
        to reach the ratio, so it keeps as much of its hue as it can. */
    [[nodiscard]] juce::Colour readableOn (juce::Colour background, juce::Colour preferred,
                                           double minimum = minimumTextRatio);

    /** As above, but a fallback that already stands out is taken before the preferred colour
        is moved (for texts whose owner has a colour of its own for this background). */
    [[nodiscard]] juce::Colour readableOn (juce::Colour background, juce::Colour preferred, juce::Colour fallback,
                                           double minimum = minimumTextRatio);

    /** As readableOn, for small text whose thin strokes cover no pixel whole: the strongest
        pixel of such a stroke shows the colour only at the given part (0..1] of its opacity, so
        the colour is chosen for that pixel to stand out by the ratio. */
    [[nodiscard]] juce::Colour readableInThinStrokesOn (juce::Colour background, juce::Colour preferred, float coverage,
                                                        double minimum = minimumTextRatio);

    /** The colour for a combo box's arrow on the box's opaque background. The framework
        strokes the arrow at 90 % opacity, so it is chosen to stand out as it is drawn. */
    [[nodiscard]] juce::Colour arrowColourOn (juce::Colour boxBackground, juce::Colour preferred);

    /** The outline for a text field with the given fill on the opaque background. A field must
        show where it is: where its fill already stands out from the background by the mark ratio
        the outline is left as it is; otherwise the colour the outline shows over the fill is
        moved just far enough to stand out by that ratio. */
    [[nodiscard]] juce::Colour fieldOutlineOn (juce::Colour background, juce::Colour fill, juce::Colour outline);

    //==============================================================================
    /** The theme's panel colour as a window shows it: over the theme's window background
        (the same colour for every theme whose panel is opaque). */
    [[nodiscard]] juce::Colour shownPanel (const ColourTheme& theme);

    /** The theme's control colour as it shows on that panel. */
    [[nodiscard]] juce::Colour shownControl (const ColourTheme& theme);

    /** The outline of a text field filled with the theme's control colour on its panel (see
        fieldOutlineOn). */
    [[nodiscard]] juce::Colour fieldOutline (const ColourTheme& theme);

    /** The theme as the editor's windows show it. Its see-through surfaces become the colours
        they show where they are drawn: the panel over the window colour, rows, controls and
        lines over that panel. Then every text colour that would not stand out from the surface
        it is drawn on (titles, labels, body text and error text on the panel; control, input and
        muted text on a control; selected text on the selection) is moved just far enough to do
        so. Everything that already stands out is left as it is, so an opaque theme whose texts
        work comes back unchanged. */
    [[nodiscard]] ColourTheme readableTheme (const ColourTheme& theme);
} // namespace ColourContrast

} // namespace tovrin::ui
