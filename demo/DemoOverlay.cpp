/*
 * Draws the demo overlay and animates it from its own 30 Hz timer, which runs only while the
 * component is visible. The controller replaces the whole State through setState, and moveTo
 * starts a glide that advanceAnimation steps. Each tick advances the highlight pulse and moves a
 * gliding pointer. paint then draws four layers in order: highlight, pointer, caption and progress
 * bar. getCaptionBox works out the caption geometry, and paint and getCaptionArea both use it, so
 * the two always agree.
 */
#include "demo/DemoOverlay.h"

#include <cmath>

namespace tovrin::demo
{
namespace
{
// Seconds from the high-resolution millisecond counter, so a glide's progress follows wall time
// rather than tick count.
double counterSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

// Clamps alpha to 0..1, because pulse and opacity values from the state may fall outside that
// range.
juce::Colour atAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

// Allows at most two lines with no horizontal squashing, the same two-line cap getCaptionBox
// assumes when sizing the box.
void drawCaptionText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawFittedText (text, area, juce::Justification::centred, 2, 1.0f);
}
} // namespace

DemoOverlay::DemoOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

DemoOverlay::~DemoOverlay()
{
    // Stops the timer so no tick can reach a component that is being destroyed.
    stopTimer();
}

void DemoOverlay::setState (const State& newState)
{
    state = newState;
    repaint();
}

void DemoOverlay::moveTo (juce::Point<float> destination, float seconds)
{
    // A glide always starts from the pointer's current position, so a new move that interrupts a
    // glide continues from wherever the pointer is.
    glideStart = state.pointerPosition;
    glideEnd = destination;
    glideStartSeconds = counterSeconds();
    glideDuration = seconds > 0.0f ? (double) seconds : 0.0;

    // A zero or negative time jumps at once, and isGliding stays false.
    if (glideDuration <= 0.0)
        state.pointerPosition = destination;

    repaint();
}

void DemoOverlay::advanceAnimation()
{
    // At 30 ticks a second, 0.08 per tick gives a pulse period of about 2.6 seconds (2π / 0.08 ≈
    // 78 ticks).
    pulsePhase += 0.08f;

    if (glideDuration > 0.0)
    {
        // Linear progress clamped to 0..1. For example, 0.15 s into a 0.3 s glide gives t = 0.5,
        // which puts the pointer halfway.
        const auto t = juce::jlimit (0.0, 1.0, (counterSeconds() - glideStartSeconds) / glideDuration);
        state.pointerPosition = glideStart + (glideEnd - glideStart) * (float) t;

        // Clearing the duration ends the glide, and isGliding reports false from the next call on.
        if (t >= 1.0)
            glideDuration = 0.0;

        repaint();
        // The glide has already repainted, so the highlight check is not needed on this tick.
        return;
    }

    // Only the pulse of a visible highlight box changes between ticks; an idle overlay over
    // the whole editor costs no repaints.
    if (state.showHighlight && state.highlightBounds.getWidth() > 0.0f && state.highlightBounds.getHeight() > 0.0f)
        repaint();
}

void DemoOverlay::timerCallback()
{
    advanceAnimation();
}

void DemoOverlay::visibilityChanged()
{
    // The timer runs only while the overlay is visible, so a hidden overlay costs no ticks.
    if (isVisible())
        startTimerHz (animationRateHz);
    else
        stopTimer();
}

juce::Font DemoOverlay::getCaptionFont() const
{
    return juce::Font (state.fontName, state.fontSize, juce::Font::bold);
}

juce::Rectangle<float> DemoOverlay::getCaptionBox() const
{
    if (! state.showCaption || state.captionText.isEmpty())
        return {};

    const auto font = getCaptionFont();
    const auto W = getWidth();
    const auto oneLineWidth = font.getStringWidthFloat (state.captionText);
    // Estimates the line count from the single-line width over the text area (the width less 20 px
    // of margin), capped at two. For example, 1500 px of text in an 800 px overlay gives ceil(1500
    // / 780) = 2 lines. The jmax keeps the divisor at 1 or more for very narrow overlays.
    const auto lines = juce::jlimit (1, 2, (int) std::ceil (oneLineWidth / (float) juce::jmax (W - 20, 1)));
    // The line height times the line count, plus 10 px of padding above and below.
    const auto boxH = font.getHeight() * (float) lines + 20.0f;
    return { 0.0f, (float) getHeight() - boxH, (float) W, boxH };
}

juce::Rectangle<int> DemoOverlay::getCaptionArea() const
{
    return getCaptionBox().getSmallestIntegerContainer();
}

void DemoOverlay::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();

    // 1. Highlight box.
    if (state.showHighlight && state.highlightBounds.getWidth() > 0.0f && state.highlightBounds.getHeight() > 0.0f)
    {
        // The box is grown 5 px on each side so its border does not cover the target's own edge.
        const auto box = state.highlightBounds.expanded (5.0f);
        g.setColour (atAlpha (state.highlightFillColour, state.highlightFillOpacity));
        g.fillRoundedRectangle (box, 6.0f);
        // The border alpha swings between 0.5 and 0.9 with the pulse.
        g.setColour (atAlpha (state.highlightBorderColour, 0.7f + 0.2f * std::sin (pulsePhase)));
        g.drawRoundedRectangle (box, 6.0f, 3.0f);
    }

    // 2. Pointer: an arrow whose tip is the pointer position.
    if (state.showMouse)
    {
        const auto x = state.pointerPosition.x;
        const auto y = state.pointerPosition.y;
        const auto s = state.mouseSize;

        juce::Path arrow;
        arrow.startNewSubPath (x, y);
        arrow.lineTo (x + 19.0f * s, y + 33.0f * s);
        arrow.lineTo (x + 6.0f * s, y + 29.0f * s);
        arrow.lineTo (x, y + 44.0f * s);
        arrow.closeSubPath();

        g.setColour (atAlpha (state.mouseBorderColour, 0.98f));
        // Stroking before filling leaves only the outer half of the border stroke visible around
        // the filled arrow.
        g.strokePath (arrow, juce::PathStrokeType (6.0f * s));
        g.setColour (atAlpha (state.mouseColour, 0.98f));
        g.fillPath (arrow);
    }

    // 3. Caption.
    lastCaptionDrawCount = 0;

    // The count is reset first, so it reads 0 whenever no caption was drawn.
    if (const auto box = getCaptionBox(); ! box.isEmpty())
    {
        g.setFont (getCaptionFont());
        const auto boxH = box.getHeight();

        g.setColour (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, state.captionBackgroundOpacity)));
        g.fillRect (box);

        // The text area is the caption box inset by 10 px on every side.
        const juce::Rectangle<int> area (10,
                                         juce::roundToInt ((float) H - boxH + 10.0f),
                                         juce::jmax (W - 20, 0),
                                         juce::roundToInt (juce::jmax (boxH - 20.0f, 0.0f)));

        const auto r = state.fontBorderWidth;

        if (r > 0.0f)
        {
            const auto alpha = state.fontBorderColour.getFloatAlpha();

            // Two rings of 16 offset copies: one at the full outline radius with half alpha, and
            // one at half the radius with 0.75 alpha. Both are scaled by the border colour's own
            // alpha. A positive width therefore takes 33 draws, while a width of zero takes just
            // 1.
            for (const auto& [scale, passAlpha] : { std::pair<float, float> { 1.0f, 0.5f }, std::pair<float, float> { 0.5f, 0.75f } })
            {
                g.setColour (atAlpha (state.fontBorderColour, alpha * passAlpha));

                for (int k = 0; k < 16; ++k)
                {
                    const auto angle = (float) k * juce::MathConstants<float>::twoPi / 16.0f;
                    const auto dx = juce::roundToInt (std::cos (angle) * r * scale);
                    const auto dy = juce::roundToInt (std::sin (angle) * r * scale);
                    drawCaptionText (g, state.captionText, area.translated (dx, dy));
                    ++lastCaptionDrawCount;
                }
            }
        }

        g.setColour (state.fontColour);
        drawCaptionText (g, state.captionText, area);
        ++lastCaptionDrawCount;
    }

    // 4. Progress bar.
    if (state.showProgress)
    {
        g.setColour (juce::Colour (0xff00ffff));
        // The bar is drawn last, along the bottom edge, so it lies over the lower edge of any
        // caption box.
        g.fillRect (0, H - state.progressBarHeight, (int) ((float) W * state.progress), state.progressBarHeight);
    }
}

} // namespace tovrin::demo
