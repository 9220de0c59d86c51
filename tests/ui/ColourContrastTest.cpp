/*
 * Checks the contrast helpers in ColourContrast against the WCAG contrast ratio and against every
 * theme of ColourTheme. ratio and relativeLuminance give the measure, shownOver composites a
 * see-through colour over what lies beneath it, and ratioOn measures a colour as it shows after
 * that compositing. readableOn, readableInThinStrokesOn, fieldOutlineOn and arrowColourOn keep a
 * colour that already meets its minimum and otherwise move it past that minimum. readableTheme
 * applies these helpers to a whole theme. Most tests check two things: that the minimum is met,
 * and that a moved colour stops close to it.
 */
#include <gtest/gtest.h>

#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"

#include <tuple>

using namespace tovrin::ui;
namespace cc = tovrin::ui::ColourContrast;

TEST (ColourContrastTest, RatiosAreTheWcagOnes)
{
    // Each row is a colour pair and its expected ratio, (L1 + 0.05) / (L2 + 0.05) with the lighter
    // luminance on top. Black and white give (1 + 0.05) / (0 + 0.05) = 21 in either order, and
    // equal colours give 1. Pure red has luminance 0.2126, so against white it gives 1.05 / 0.2626
    // ≈ 4.0. Pure blue has 0.0722, so against black it gives 0.1222 / 0.05 ≈ 2.44.
    const struct
    {
        juce::uint32 a, b;
        double ratio;
    } cases[] = {
        { 0xff000000, 0xffffffff, 21.0 },
        { 0xffffffff, 0xff000000, 21.0 },
        { 0xff777777, 0xff777777, 1.0 },
        { 0xff767676, 0xffffffff, 4.54 }, // the lightest grey that passes on white
        { 0xff777777, 0xffffffff, 4.48 },
        { 0xffff0000, 0xffffffff, 4.0 },
        { 0xff0000ff, 0xff000000, 2.44 },
    };

    // The tolerance of 0.01 matches the two decimals the table keeps.
    for (const auto& c : cases)
        EXPECT_NEAR (cc::ratio (juce::Colour (c.a), juce::Colour (c.b)), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
}

TEST (ColourContrastTest, ASeeThroughColourIsJudgedByWhatItShows)
{
    // Glass's panel over its window colour: a dark grey, not the white its own values are.
    const auto shown = cc::shownOver (juce::Colour (0x33ffffff), juce::Colour (0xff1c1f26));
    // Compositing over an opaque colour gives an opaque result, and each channel is the backdrop's
    // plus alpha times the gap to white. Alpha 0x33 is 0.2, so red is 28 + 0.2 × 227 ≈ 73 = 0x49,
    // green is 31 + 0.2 × 224 ≈ 76 = 0x4c, and blue is 38 + 0.2 × 217 ≈ 81 = 0x51, all within the
    // 1 allowed for rounding.
    EXPECT_TRUE (shown.isOpaque());
    EXPECT_NEAR (shown.getRed(), 0x49, 1);
    EXPECT_NEAR (shown.getGreen(), 0x4c, 1);
    EXPECT_NEAR (shown.getBlue(), 0x51, 1);

    // ratioOn of a see-through colour must equal ratio of the colour shownOver makes of it.
    EXPECT_NEAR (cc::ratioOn (juce::Colour (0x33ffffff), juce::Colour (0xff1c1f26)), cc::ratio (shown, juce::Colour (0xff1c1f26)), 1e-9);
    // Fully transparent black leaves the white showing, so it measures as white on white: ratio 1.
    EXPECT_DOUBLE_EQ (cc::ratioOn (juce::Colours::transparentBlack, juce::Colours::white), 1.0);
}

TEST (ColourContrastTest, AReadableColourIsKeptAndAnUnreadableOneMovedJustFarEnough)
{
    // kept marks a preferred colour that already meets its minimum and must come back exactly as
    // it is; every other row must be moved.
    const struct
    {
        const char* name;
        juce::uint32 background, preferred;
        double minimum;
        bool kept;
    } cases[] = {
        { "light text on dark", 0xff11161d, 0xffb8c4d0, cc::minimumTextRatio, true },
        { "see-through text that stands out", 0xff000000, 0xc7b8c4d0, cc::minimumTextRatio, true },
        { "dark label on the dark backdrop", 0xff1d2430, 0xff4b5a68, cc::minimumTextRatio, false },
        { "white text on a pale panel", 0xfff4f7f9, 0xffffffff, cc::minimumTextRatio, false },
        { "pale arrow on a pale box", 0xfff4f7f9, 0xffa2cfbd, cc::minimumMarkRatio, false },
        { "dark text on a dark selection", 0xff1a201e, 0xff17212b, cc::minimumTextRatio, false },
        { "faint see-through label", 0xff11161d, 0x6bb8c4d0, cc::minimumTextRatio, false },
        { "the hardest grey", 0xff767676, 0xff777777, cc::minimumTextRatio, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::Colour background (c.background), preferred (c.preferred);
        const auto chosen = cc::readableOn (background, preferred, c.minimum);
        const auto ratio = cc::ratioOn (chosen, background);

        // Whatever readableOn returns, whether kept or moved, must meet the minimum as it shows
        // over the background.
        EXPECT_GE (ratio, c.minimum);

        if (c.kept)
        {
            EXPECT_EQ (chosen, preferred);
            continue;
        }

        // No further than it takes: just past the minimum, on the side the background leaves room.
        EXPECT_LT (ratio, c.minimum + 0.4);
        // A moved colour goes toward whichever of white or black contrasts more with the
        // background. A dark background such as 0xff1d2430 leaves more room above it, so its moved
        // label must end lighter than the background.
        const bool lighter = cc::relativeLuminance (chosen) > cc::relativeLuminance (background);
        EXPECT_EQ (lighter, cc::ratio (juce::Colours::white, background) >= cc::ratio (juce::Colours::black, background));
    }
}

TEST (ColourContrastTest, ASeeThroughColourStaysSeeThroughWhenMovingItIsEnough)
{
    const juce::Colour background (0xff11161d);
    const auto faint = juce::Colour (0xffb8c4d0).withAlpha (0.6f);
    // This precondition makes sure the 0.6-alpha text fails as it is, so readableOn has to change
    // it.
    ASSERT_LT (cc::ratioOn (faint, background), cc::minimumTextRatio);

    const auto chosen = cc::readableOn (background, faint);
    // Moving its colour is enough here, so the alpha it was given is kept and only red, green and
    // blue change.
    EXPECT_EQ (chosen.getAlpha(), faint.getAlpha());
    EXPECT_GE (cc::ratioOn (chosen, background), cc::minimumTextRatio);

    // Too faint for that: the colour it shows is moved, and the result is opaque.
    const auto fainter = cc::readableOn (background, faint.withAlpha (0.2f));
    EXPECT_TRUE (fainter.isOpaque());
    EXPECT_GE (cc::ratioOn (fainter, background), cc::minimumTextRatio);
}

TEST (ColourContrastTest, SmallTextIsChosenForThePartOfItsColourItsStrokesShow)
{
    const struct
    {
        const char* name;
        juce::uint32 background, preferred;
        bool kept;
    } cases[] = {
        { "bright text on dark", 0xff11161d, 0xffe8eef7, true },
        { "faint sharp names on dark", 0xff11161d, 0x6bb8c4d0, false },
        { "faint sharp names on white", 0xffffffff, 0x6b4b5a68, false },
        { "a grey that only just reads in full", 0xff1a222b, 0xff9a9a9a, false },
        { "a see-through grey whose colour alone can move", 0xff000000, 0xd0606060, false },
    };
    // A thin stroke covers at most this much of a pixel, so a colour is judged with its alpha
    // multiplied by 0.8. An opaque colour then shows at alpha 0.8, and one of alpha 0x6b (about
    // 0.42) shows at about 0.34.
    constexpr float coverage = 0.8f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::Colour background (c.background), preferred (c.preferred);
        const auto chosen = cc::readableInThinStrokesOn (background, preferred, coverage);
        // The most a stroke covers of a pixel shows the colour at that part of its opacity.
        const auto stroke = cc::ratioOn (chosen.withMultipliedAlpha (coverage), background);

        // Each chosen colour, at that reduced opacity, must come within 0.05 of the text minimum.
        EXPECT_GE (stroke, cc::minimumTextRatio - 0.05);

        // A moved colour must stay below the minimum plus 0.5, so it is not pushed further than
        // the strokes need.
        if (c.kept)
            EXPECT_EQ (chosen, preferred);
        else
            EXPECT_LT (stroke, cc::minimumTextRatio + 0.5);
    }
}

TEST (ColourContrastTest, AFieldShowsWhereItIsByItsFillOrItsOutline)
{
    // On white, a dark fill or a dark outline each stands out on its own; the pale fill and the
    // pale line do not.
    const juce::Colour white (0xffffffff), paleFill (0xfff6f6f6), paleLine (0xffd2d2d2);

    // A fill that stands out leaves the outline as it is, and so does an outline that does.
    EXPECT_EQ (cc::fieldOutlineOn (white, juce::Colour (0xff606060), paleLine), paleLine);
    EXPECT_EQ (cc::fieldOutlineOn (white, paleFill, juce::Colour (0xff707070)), juce::Colour (0xff707070));

    // Neither: the outline as it shows over the fill is moved just far enough.
    for (const auto& [background, fill, outline] : { std::tuple (white, paleFill, paleLine),
                                                     std::tuple (juce::Colour (0xff0b0d11), juce::Colour (0xff1a222b), juce::Colour (0xff526272).withAlpha (0.55f)),
                                                     std::tuple (juce::Colour (0xff1c1f26), juce::Colour (0x33ffffff), juce::Colour (0x33ffffff)) })
    {
        const auto chosen = cc::fieldOutlineOn (background, fill, outline);
        // The outline is drawn over the fill, which is drawn over the background, so the colour
        // measured is the outline composited over the already composited fill. The bound of 0.4
        // over the mark minimum below checks that the move stops just past the minimum.
        const auto shown = cc::shownOver (chosen, cc::shownOver (fill, background));
        EXPECT_GE (cc::ratio (shown, background), cc::minimumMarkRatio) << chosen.toDisplayString (true);
        EXPECT_LT (cc::ratio (shown, background), cc::minimumMarkRatio + 0.4) << chosen.toDisplayString (true);
    }

    // The theme's own: every theme's fields show on its panel.
    for (const auto& theme : getThemeList())
    {
        const auto panel = cc::shownPanel (theme);
        const auto fill = cc::shownControl (theme);
        const auto shown = cc::shownOver (cc::fieldOutline (theme), fill);
        // A field shows if either its fill, or its outline over the fill, reaches the mark minimum
        // against the panel; hence the larger of the two ratios is checked.
        EXPECT_GE (juce::jmax (cc::ratio (fill, panel), cc::ratio (shown, panel)), cc::minimumMarkRatio) << theme.name;
    }
}

TEST (ColourContrastTest, AFallbackThatStandsOutComesBeforeMovingThePreferredColour)
{
    // A light theme's dark title over the dark backdrop gives way to the fixed white.
    const juce::Colour backdrop (0xff1e3a4c);
    // The third argument is a fallback colour, which is tried before the preferred colour is
    // moved.
    EXPECT_EQ (cc::readableOn (backdrop, juce::Colour (0xff17212b), juce::Colours::white), juce::Colours::white);
    // A theme colour that stands out is kept.
    EXPECT_EQ (cc::readableOn (backdrop, juce::Colour (0xffb8c4d0), juce::Colours::white), juce::Colour (0xffb8c4d0));
    // A fallback that does not stand out either: the preferred colour is moved.
    const auto moved = cc::readableOn (juce::Colours::white, juce::Colour (0xffeeeeee), juce::Colour (0xffdddddd));
    // Here neither near-white colour reads on white, so only the minimum is checked, not which
    // colour came back.
    EXPECT_GE (cc::ratioOn (moved, juce::Colours::white), cc::minimumTextRatio);
}

TEST (ColourContrastTest, AnArrowStandsOutAsTheFrameworkStrokesIt)
{
    for (const auto& theme : getThemeList())
    {
        SCOPED_TRACE (theme.name);
        const auto shown = cc::readableTheme (theme);
        const auto arrow = cc::arrowColourOn (shown.controlBackground, theme.focusOutline);

        // The arrow is measured at alpha 0.9, the opacity at which the framework strokes it.
        EXPECT_GE (cc::ratioOn (arrow.withAlpha (0.9f), shown.controlBackground), cc::minimumMarkRatio);

        // The focus outline must be kept unchanged only when it already reaches the mark minimum
        // at that opacity.
        if (cc::ratioOn (theme.focusOutline.withAlpha (0.9f), shown.controlBackground) >= cc::minimumMarkRatio)
        {
            EXPECT_EQ (arrow, theme.focusOutline);
        }
    }
}

//==============================================================================
// Every theme, as the editor's windows show it: each text colour against the surface it is
// drawn on.
TEST (ColourContrastTest, EveryThemeAsShownHasOpaqueSurfacesAndReadableTexts)
{
    const auto themes = getThemeList();
    // There are thirty themes from getThemeList; ColourThemeTest checks the same count and their
    // order.
    ASSERT_EQ (themes.size(), 30);

    for (const auto& theme : themes)
    {
        SCOPED_TRACE (theme.name);
        const auto shown = cc::readableTheme (theme);

        // Every surface that readableTheme returns must be opaque, so that text on it is judged
        // against a single colour.
        for (auto surface : { shown.windowBackground, shown.panelBackground, shown.controlBackground, shown.surfaceRaised,
                              shown.surfaceSunken, shown.disabledBackground, shown.selectedBackground })
            EXPECT_TRUE (surface.isOpaque()) << surface.toDisplayString (true);

        const struct
        {
            const char* pair;
            juce::Colour text, surface;
        } pairs[] = {
            { "title on panel", shown.titleText, shown.panelBackground },
            { "label on panel", shown.labelText, shown.panelBackground },
            { "body text on panel", shown.bodyText, shown.panelBackground },
            { "error on panel", shown.error, shown.panelBackground },
            { "control text on control", shown.controlText, shown.controlBackground },
            { "input text on control", shown.inputText, shown.controlBackground },
            { "muted text on control", shown.mutedText, shown.controlBackground },
            { "selected text on selection", shown.selectedText, shown.selectedBackground },
        };

        for (const auto& p : pairs)
            EXPECT_GE (cc::ratioOn (p.text, p.surface), cc::minimumTextRatio) << p.pair;

        // Showing a theme that is already shown changes nothing (the settings preview and the
        // editor may both hand it on).
        EXPECT_EQ (cc::readableTheme (shown), shown);

        // The panel is the theme's own panel wherever that is opaque.
        if (theme.panelBackground.isOpaque())
        {
            EXPECT_EQ (shown.panelBackground, theme.panelBackground);
        }
    }
}

TEST (ColourContrastTest, AThemeWhoseColoursAlreadyWorkComesBackUnchanged)
{
    for (const auto* name : { "Tovrin Dark", "Synthwave", "Ocean" })
    {
        SCOPED_TRACE (name);

        for (const auto& theme : getThemeList())
        {
            if (theme.name == name)
            {
                // These themes already meet every check, so readableTheme must return them
                // comparing equal to the originals.
                EXPECT_EQ (cc::readableTheme (theme), theme);
            }
        }
    }
}

TEST (ColourContrastTest, GlassShowsItsPanelOverItsWindowColourAndItsTextStandsOutThere)
{
    // In the fixed order, index 22 is Glass; the name assertion confirms that before the rest of
    // the test relies on it.
    const auto glass = getThemeByIndex (22);
    ASSERT_EQ (glass.name, "Glass");
    // Glass's panel is see-through, so the panel that readableTheme returns has to be composited,
    // and the checks below do not hold trivially.
    ASSERT_FALSE (glass.panelBackground.isOpaque());

    const auto shown = cc::readableTheme (glass);
    EXPECT_EQ (shown.panelBackground, cc::shownOver (glass.panelBackground, glass.windowBackground));
    // The panel is shown over the window colour, but the control is shown over the already shown
    // panel, not over the window.
    EXPECT_EQ (shown.controlBackground, cc::shownOver (glass.controlBackground, shown.panelBackground));
    EXPECT_EQ (cc::shownPanel (glass), shown.panelBackground);
    // shownPanel and shownControl must give the same surfaces as a full readableTheme does.
    EXPECT_EQ (cc::shownControl (glass), shown.controlBackground);
    // The theme's light texts stay light.
    EXPECT_GT (cc::relativeLuminance (shown.controlText), cc::relativeLuminance (shown.controlBackground));
    // Glass's label text already stands out on the shown panel, so readableTheme keeps it
    // unchanged.
    EXPECT_EQ (shown.labelText, glass.labelText);
}
