/*
 * Paints a button without a look-and-feel. Each setter stores one value and repaints. applyTheme
 * also writes the toggled-text and disabled colours, which have no setters. paintButton picks one
 * background by state, draws the rounded box and its border, then places the icon and the text in
 * the areas layoutContent gives. getWidthForWholeText adds up the same border, margins, icon and
 * gap to give the width at which the text needs no ellipsis.
 */
#include "ui/TovrinIconTextButton.h"

#include "ui/ColourTheme.h"

#include <cmath>

namespace tovrin::ui
{

TovrinIconTextButton::TovrinIconTextButton()
    : TovrinIconTextButton (juce::String())
{
}

TovrinIconTextButton::TovrinIconTextButton (const juce::String& name)
    : juce::Button (name)
{
}

TovrinIconTextButton::~TovrinIconTextButton() = default;

void TovrinIconTextButton::setIcon (juce::Image newIcon)
{
    icon = std::move (newIcon);
    repaint();
}

void TovrinIconTextButton::setIconPlacement (int placement)
{
    iconPlacement = placement;
    repaint();
}

void TovrinIconTextButton::setIconSize (float newSize)
{
    iconSize = newSize;
    repaint();
}

void TovrinIconTextButton::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    repaint();
}

void TovrinIconTextButton::setHoverColour (juce::Colour colour)
{
    hoverColour = colour;
    repaint();
}

void TovrinIconTextButton::setPressedColour (juce::Colour colour)
{
    pressedColour = colour;
    repaint();
}

void TovrinIconTextButton::setToggledColour (juce::Colour colour)
{
    toggledColour = colour;
    repaint();
}

void TovrinIconTextButton::setBorderColour (juce::Colour colour)
{
    borderColour = colour;
    repaint();
}

void TovrinIconTextButton::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

void TovrinIconTextButton::applyTheme (const ColourTheme& theme)
{
    backgroundColour = theme.controlBackground;
    // Hover and pressed are derived by brightening the control fill, pressed more than hover.
    hoverColour = theme.controlBackground.brighter (0.12f);
    pressedColour = theme.controlBackground.brighter (0.22f);
    toggledColour = theme.selectedBackground;
    toggledTextColour = theme.selectedText;
    borderColour = theme.controlOutline;
    textColour = theme.controlText;
    disabledBackgroundColour = theme.disabledBackground;
    disabledTextColour = theme.disabledText;
    repaint();
}

//==============================================================================
TovrinIconTextButton::ContentLayout TovrinIconTextButton::layoutContent (float width, float height) const
{
    // The box is inset by one pixel on each side for its border. Every size is clamped at zero, so
    // a tiny button gets empty areas rather than negative ones.
    const float w0 = juce::jmax (width - 2.0f, 0.0f);
    const float h0 = juce::jmax (height - 2.0f, 0.0f);
    const float x1 = 1.0f + innerMargin;
    const float y1 = 1.0f + innerMargin;
    const float cw = juce::jmax (w0 - 2.0f * innerMargin, 0.0f);
    const float ch = juce::jmax (h0 - 2.0f * innerMargin, 0.0f);
    const float gap = iconTextGap;

    // For a button of 100 by 30 with the icon on the left: cw 86, ch 16, iw 18 and gap 6. That
    // gives the icon {7, 7, 18, 16} and the text {31, 7, 62, 16}.
    switch (iconPlacement)
    {
        case iconRight:
        {
            const float iw = juce::jmin (cw, iconSize);
            // The gap only takes what the icon leaves, so the text's width never goes below zero.
            const float g = juce::jmin (cw - iw, gap);
            return { { x1 + cw - iw, y1, iw, ch }, { x1, y1, cw - iw - g, ch } };
        }
        case iconAbove:
        {
            // Above or below, iconSize limits the icon's height rather than its width.
            const float ih = juce::jmin (ch, iconSize);
            const float g = juce::jmin (ch - ih, gap);
            return { { x1, y1, cw, ih }, { x1, y1 + ih + g, cw, ch - ih - g } };
        }
        case iconBelow:
        {
            const float ih = juce::jmin (ch, iconSize);
            const float g = juce::jmin (ch - ih, gap);
            return { { x1, y1 + ch - ih, cw, ih }, { x1, y1, cw, ch - ih - g } };
        }
        case iconLeft:
        // Any placement value other than the four named ones lays out as iconLeft.
        default:
        {
            const float iw = juce::jmin (cw, iconSize);
            const float g = juce::jmin (cw - iw, gap);
            return { { x1, y1, iw, ch }, { x1 + iw + g, y1, cw - iw - g, ch } };
        }
    }
}

int TovrinIconTextButton::getWidthForWholeText() const
{
    // For text 50 wide with an icon at the side: 2 + 12 + 50 + 18 + 6 = 88.
    auto width = 2.0f + 2.0f * innerMargin + font.getStringWidthFloat (getButtonText());

    // An icon above or below the text adds no width.
    if (icon.isValid() && (iconPlacement == iconLeft || iconPlacement == iconRight))
        width += iconSize + iconTextGap;

    return (int) std::ceil (width);
}

void TovrinIconTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    const bool on = getToggleState();

    const juce::Rectangle<float> box (1.0f, 1.0f, juce::jmax ((float) getWidth() - 2.0f, 0.0f),
                                      juce::jmax ((float) getHeight() - 2.0f, 0.0f));

    juce::Colour background = backgroundColour;

    // Disabled outranks toggled, which outranks pressed, which outranks hover.
    if (! enabled)
        background = disabledBackgroundColour;
    else if (on)
        background = toggledColour;
    else if (down)
        background = pressedColour;
    else if (highlighted)
        background = hoverColour;

    g.setColour (background);
    g.fillRoundedRectangle (box, cornerRadius);

    // A disabled button's border is drawn at half opacity.
    g.setColour (borderColour.withAlpha (enabled ? 1.0f : 0.5f));
    g.drawRoundedRectangle (box, cornerRadius, 1.0f);

    const auto textCol = ! enabled ? disabledTextColour : (on ? toggledTextColour : textColour);
    const auto buttonText = getButtonText();
    const bool hasIcon = icon.isValid();
    const bool hasText = buttonText.isNotEmpty();

    auto drawIconCentredOn = [this, &g] (juce::Point<float> centre) {
        // Drawn in its own colours; only the opacity of the current colour applies.
        const juce::Rectangle<float> square (centre.x - iconSize / 2.0f, centre.y - iconSize / 2.0f, iconSize, iconSize);
        g.drawImage (icon, square, juce::RectanglePlacement::centred, false);
    };

    // With neither icon nor text, only the box and its border are painted.
    if (! hasIcon && ! hasText)
        return;

    const auto layout = layoutContent ((float) getWidth(), (float) getHeight());

    // An icon alone is centred in the content area, whatever its placement.
    if (hasIcon && ! hasText)
    {
        // Only this colour's opacity reaches the icon.
        g.setColour (textCol);
        const float cw = juce::jmax (box.getWidth() - 2.0f * innerMargin, 0.0f);
        const float ch = juce::jmax (box.getHeight() - 2.0f * innerMargin, 0.0f);
        drawIconCentredOn ({ 1.0f + innerMargin + cw / 2.0f, 1.0f + innerMargin + ch / 2.0f });
        return;
    }

    if (hasIcon)
        drawIconCentredOn (layout.iconArea.getCentre());

    // Without an icon the text takes the whole content area.
    const auto textArea = hasIcon ? layout.textArea
                                  : juce::Rectangle<float> (1.0f + innerMargin, 1.0f + innerMargin,
                                                            juce::jmax (box.getWidth() - 2.0f * innerMargin, 0.0f),
                                                            juce::jmax (box.getHeight() - 2.0f * innerMargin, 0.0f));
    g.setColour (textCol);
    g.setFont (font);
    // Text wider than its area is cut with an ellipsis; getWidthForWholeText gives the width that
    // avoids this.
    g.drawText (buttonText, textArea, juce::Justification::centred, true);
}

} // namespace tovrin::ui
