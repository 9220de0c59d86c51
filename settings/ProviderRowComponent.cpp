/*
 * Shows one provider as a row with a tinted background, a coloured stripe at the left edge, its
 * name and icon buttons. setProvider, setTheme and setIcons each store their input and then call
 * updateColours, which takes the row colour from getRowColour and derives the label colour, the
 * icon ink and the four button colours so they stay readable on the tinted row. paint uses the
 * same row colour and the same 0.16 tint, so the painted fill matches the background the colours
 * were chosen against. The button clicks are forwarded to onEnterKey and onOpenWebsite, and only
 * when those are set.
 */
#include "settings/ProviderRowComponent.h"

#include "ui/ColourContrast.h"

namespace tovrin::ui
{

namespace
{
    /** The icon's shape (its opacity) filled with one colour. */
    juce::Image tinted (const juce::Image& shape, juce::Colour colour)
    {
        // An invalid shape is handed back unchanged, so a row without icons still has an image to
        // pass to its buttons.
        if (! shape.isValid())
            return shape;

        juce::Image image (juce::Image::ARGB, shape.getWidth(), shape.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (colour);
        // With fillAlphaChannelWithCurrentBrush set, the current colour is painted through the
        // shape's alpha onto the cleared image, so only the icon's outline and opacity survive.
        g.drawImageAt (shape, 0, 0, true);
        return image;
    }
} // namespace

ProviderRowComponent::ProviderRowComponent()
{
    nameLabel.setFont (juce::Font (13.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // The label lets clicks through to the row beneath it.
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    for (auto* b : { &keyButton, &websiteButton })
    {
        b->setIconPlacement (TovrinIconTextButton::iconLeft);
        b->setIconSize (14.0f);
    }

    keyButton.setTooltip ("Enter API key");
    websiteButton.setTooltip ("Open provider website");
    keyButton.onClick = [this] {
        if (onEnterKey)
            onEnterKey();
    };
    websiteButton.onClick = [this] {
        // The address is checked again here, so the callback never receives an empty string.
        if (onOpenWebsite && websiteUrl.isNotEmpty())
            onOpenWebsite (websiteUrl);
    };
    addAndMakeVisible (keyButton);
    // The website button starts hidden; setProvider shows it only for a non-empty address.
    addChildComponent (websiteButton);
}

ProviderRowComponent::~ProviderRowComponent()
{
    onEnterKey = nullptr;
    onOpenWebsite = nullptr;
}

void ProviderRowComponent::setProvider (const juce::String& id, const juce::String& name, bool providerHasKey, bool providerIsCurrent,
                                        const juce::String& website)
{
    providerId = id;
    displayName = name;
    hasKey = providerHasKey;
    isCurrent = providerIsCurrent;
    websiteUrl = website;
    nameLabel.setText (displayName, juce::dontSendNotification);
    websiteButton.setVisible (websiteUrl.isNotEmpty());
    updateColours();
    // Showing or hiding the website button changes the layout without changing the row's size, so
    // resized is called directly.
    resized();
}

void ProviderRowComponent::setTheme (const ColourTheme& newTheme)
{
    theme = newTheme;
    keyButton.applyTheme (theme);
    websiteButton.applyTheme (theme);
    updateColours();
}

void ProviderRowComponent::setIcons (const juce::Image& keyIcon, const juce::Image& websiteIcon)
{
    keyIconShape = keyIcon;
    websiteIconShape = websiteIcon;
    updateColours();
}

juce::Colour ProviderRowComponent::getRowColour() const
{
    if (! hasKey)
        return theme.disabledText;

    return isCurrent ? juce::Colour (0xff4caf50) : theme.secondaryAccent;
}

void ProviderRowComponent::updateColours()
{
    // The 0.16 tint composited over the panel background is the colour the row actually shows,
    // which is the same fill that paint uses.
    const auto c = getRowColour();
    // A provider without a key is named in the fainter colour, but it is still to be read.
    const auto rowBackground = ColourContrast::shownOver (c.withAlpha (hasKey ? 0.16f : 0.0f), theme.panelBackground);
    nameLabel.setColour (juce::Label::textColourId, ColourContrast::readableOn (rowBackground, hasKey ? theme.controlText : theme.disabledText));

    // The icons come in one colour for every row; each row's buttons have their own.
    const auto buttonBackground = ColourContrast::shownOver (c.withAlpha (0.85f), rowBackground);
    // The ink is tested against the button's 0.85-alpha fill as it appears over the row, and it
    // must meet the stricter ratio used for marks.
    const auto ink = ColourContrast::readableOn (buttonBackground, theme.selectedText, ColourContrast::minimumMarkRatio);
    keyButton.setIcon (tinted (keyIconShape, ink));
    websiteButton.setIcon (tinted (websiteIconShape, ink));

    for (auto* b : { &keyButton, &websiteButton })
    {
        b->setBackgroundColour (c.withAlpha (0.85f));
        b->setHoverColour (c.brighter (0.15f));
        b->setPressedColour (c.darker (0.15f));
        b->setBorderColour (c);
    }

    repaint();
}

void ProviderRowComponent::paint (juce::Graphics& g)
{
    const auto c = getRowColour();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (c.withAlpha (hasKey ? 0.16f : 0.0f));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (c);
    // The stripe is at most 3 px wide and never wider than the row, so a row narrower than 3 px is
    // filled completely.
    g.fillRoundedRectangle (bounds.withWidth (juce::jmin (bounds.getWidth(), 3.0f)), 1.5f);
}

void ProviderRowComponent::resized()
{
    auto area = getLocalBounds().reduced (8, 0);
    // Centres a button of at most 26 by 26 in its slot, clamped to the slot's width and the row's
    // height, so a short row gets flatter buttons rather than overflowing.
    const auto square = [&area] (juce::Rectangle<int> slot) {
        return slot.withSizeKeepingCentre (juce::jmin (26, slot.getWidth()), juce::jmin (26, area.getHeight()));
    };

    // Every strip taken from the right is clamped to the width that is left. For example, with 24
    // px left after the margins, the key button takes all 24 and the later pieces get 0 instead of
    // a negative width.
    keyButton.setBounds (square (area.removeFromRight (juce::jmin (26, area.getWidth()))));

    if (websiteUrl.isNotEmpty())
    {
        area.removeFromRight (juce::jmin (4, area.getWidth()));
        websiteButton.setBounds (square (area.removeFromRight (juce::jmin (26, area.getWidth()))));
    }

    area.removeFromRight (juce::jmin (6, area.getWidth()));
    nameLabel.setBounds (area);
}

} // namespace tovrin::ui
