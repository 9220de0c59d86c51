#pragma once

#include "ui/ColourTheme.h"
#include "ui/TovrinIconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tovrin::ui
{

//==============================================================================
/** One provider in the AI provider panel's list: its name, a key button that opens the
    API-key call-out and, when the provider has a web page, a button that opens it. Green when
    the provider has a key and is the active one, the secondary accent with a key, grey without.
*/
class ProviderRowComponent final : public juce::Component
{
public:
    ProviderRowComponent();
    ~ProviderRowComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Copies the row's values and shows them (the website button only with an address). */
    void setProvider (const juce::String& id, const juce::String& name, bool providerHasKey, bool providerIsCurrent,
                      const juce::String& website);
    /** Keeps a copy of the theme, themes both buttons and recolours the row. */
    void setTheme (const ColourTheme& theme);
    void setIcons (const juce::Image& keyIcon, const juce::Image& websiteIcon);
    /** Label and button colours from the row colour. */
    void updateColours();

    /** disabledText without a key, green when current, else secondaryAccent. */
    [[nodiscard]] juce::Colour getRowColour() const;

    /** The key button's click. */
    std::function<void()> onEnterKey;
    /** The website button's click, with the row's address. */
    std::function<void (const juce::String&)> onOpenWebsite;

    juce::String providerId, displayName;
    bool hasKey = false, isCurrent = false;
    juce::String websiteUrl;

    juce::Label nameLabel;
    TovrinIconTextButton keyButton, websiteButton;

private:
    ColourTheme theme;
    /** The icons as the panel hands them over; the buttons show them in a colour of the row's. */
    juce::Image keyIconShape, websiteIconShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProviderRowComponent)
};

} // namespace tovrin::ui
