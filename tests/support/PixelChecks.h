#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace nuvel::test
{

/** Paints a component (and its children) into a fresh transparent ARGB image of its size, the
    way it would appear on screen; needs no display. */
inline juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** True when every channel (alpha included) of a and b differs by at most tolerance. */
inline bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    auto close = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

/** Pixel as a non-premultiplied colour. */
inline juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

/** For gtest messages. */
inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

} // namespace nuvel::test

namespace nuvel::test
{

/** True when both images have the same size and identical pixels. */
inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** How many pixels of the image lie within the tolerance of the colour. */
inline int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursNear (image.getPixelAt (x, y), colour, tolerance))
                ++n;

    return n;
}

} // namespace nuvel::test
