#include "settings/ProviderRowComponent.h"

namespace tovrin::ui
{

ProviderRowComponent::ProviderRowComponent()
{
    nameLabel.setFont (juce::Font (13.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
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
        if (onOpenWebsite && websiteUrl.isNotEmpty())
            onOpenWebsite (websiteUrl);
    };
    addAndMakeVisible (keyButton);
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
    keyButton.setIcon (keyIcon);
    websiteButton.setIcon (websiteIcon);
}

juce::Colour ProviderRowComponent::getRowColour() const
{
    if (! hasKey)
        return theme.disabledText;

    return isCurrent ? juce::Colour (0xff4caf50) : theme.secondaryAccent;
}

void ProviderRowComponent::updateColours()
{
    const auto c = getRowColour();
    nameLabel.setColour (juce::Label::textColourId, hasKey ? theme.controlText : theme.disabledText);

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
    g.fillRoundedRectangle (bounds.withWidth (juce::jmin (bounds.getWidth(), 3.0f)), 1.5f);
}

void ProviderRowComponent::resized()
{
    auto area = getLocalBounds().reduced (8, 0);
    const auto square = [&area] (juce::Rectangle<int> slot) {
        return slot.withSizeKeepingCentre (juce::jmin (26, slot.getWidth()), juce::jmin (26, area.getHeight()));
    };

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
