/*
 * Runs every IconPainters function through shared checks: size, pixel format, transparent corners
 * and a single ink colour at 20 pixels, then cut-out holes in three icons at 100 pixels, and
 * finally that a 100 pixel icon shrunk to 20 nearly matches the 20 pixel one and that zero or
 * negative sizes give no image. allPainters pairs each painter with the name printed in its
 * failure messages.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"
#include "ui/IconPainters.h"

using namespace tovrin::ui;

namespace
{
using Painter = juce::Image (*) (int, juce::Colour);

struct NamedPainter
{
    const char* name;
    Painter paint;
};

const NamedPainter allPainters[] = {
    { "play", IconPainters::paintPlay },
    { "pause", IconPainters::paintPause },
    { "loop", IconPainters::paintLoop },
    { "setDefaultSound", IconPainters::paintSetDefaultSound },
    { "save", IconPainters::paintSave },
    { "load", IconPainters::paintLoad },
    { "saveDefaultMidi", IconPainters::paintSaveDefaultMidi },
    { "clear", IconPainters::paintClear },
    { "transform", IconPainters::paintTransform },
    { "midiFormat", IconPainters::paintMidiFormat },
    { "wavFormat", IconPainters::paintWavFormat },
};
} // namespace

TEST (IconPaintersTest, EveryIconIsTransparentAtTheCornersAndOnlyInTheGivenColour)
{
    const juce::Colour colour (0xffe8eef7);

    for (const auto& p : allPainters)
    {
        const auto image = p.paint (20, colour);
        ASSERT_TRUE (image.isValid()) << p.name;
        EXPECT_EQ (image.getWidth(), 20) << p.name;
        EXPECT_EQ (image.getHeight(), 20) << p.name;
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB) << p.name;

        for (auto corner : { juce::Point<int> (0, 0), { 19, 0 }, { 0, 19 }, { 19, 19 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << p.name;

        int covered = 0;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const auto px = image.getPixelAt (x, y);

                if (px.getAlpha() < 64)
                    continue; // rounding of premultiplied edge pixels makes faint ones imprecise

                ++covered;
                // withAlpha (1.0f) drops the pixel's coverage so only its colour is compared,
                // within a tolerance of 6, with the colour asked for; a pixel of any second colour
                // fails here.
                EXPECT_TRUE (nuvel::test::coloursNear (px.withAlpha (1.0f), colour, 6))
                    << p.name << " at " << x << "," << y << ": " << nuvel::test::describe (px);
            }

        // More than 20 pixels of at least about a quarter coverage rules out an icon that draws
        // nothing or almost nothing.
        EXPECT_GT (covered, 20) << p.name << " draws something";
    }
}

TEST (IconPaintersTest, InnerShapesAreCutOutAndTheLoopOpensAtTwelve)
{
    const auto white = juce::Colours::white;
    // At 100 pixels the holes are wide enough to hit with fixed points; each pair checks one point
    // that must be fully clear and one that must be fully drawn.
    const auto save = IconPainters::paintSave (100, white);
    const auto clear = IconPainters::paintClear (100, white);
    const auto loop = IconPainters::paintLoop (100, white);

    EXPECT_EQ (save.getPixelAt (48, 25).getAlpha(), 0) << "shutter hole";
    EXPECT_EQ (save.getPixelAt (20, 50).getAlpha(), 255) << "body";
    EXPECT_EQ (clear.getPixelAt (41, 70).getAlpha(), 0) << "left slot";
    EXPECT_EQ (clear.getPixelAt (30, 50).getAlpha(), 255) << "can";
    // (50, 10) is at the top centre, twelve o'clock, where the loop's circle has its gap; (60,
    // 20), just right of it, must be covered by the arrowhead.
    EXPECT_EQ (loop.getPixelAt (50, 10).getAlpha(), 0) << "gap of the circle";
    EXPECT_EQ (loop.getPixelAt (60, 20).getAlpha(), 255) << "arrowhead on the arc's start";
}

TEST (IconPaintersTest, SizesAreScaledCopiesAndBadSizesGiveNoImage)
{
    for (const auto& p : allPainters)
    {
        const auto small = p.paint (20, juce::Colours::white);
        const auto large = p.paint (100, juce::Colours::white);
        // Resampling softens the shrunk copy's edges, so only alpha differences above 140 of 255
        // count as far.
        const auto shrunk = large.rescaled (20, 20, juce::Graphics::highResamplingQuality);

        int far = 0;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (std::abs ((int) small.getPixelAt (x, y).getAlpha() - (int) shrunk.getPixelAt (x, y).getAlpha()) > 140)
                    ++far;

        // At most 4 far pixels of 400 are allowed, so both sizes must draw the same shape in the
        // same place.
        EXPECT_LE (far, 4) << p.name;
        EXPECT_FALSE (p.paint (0, juce::Colours::white).isValid()) << p.name;
        EXPECT_FALSE (p.paint (-5, juce::Colours::white).isValid()) << p.name;
    }
}
