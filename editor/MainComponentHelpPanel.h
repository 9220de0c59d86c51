#pragma once

#include "ui/ColourTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

//==============================================================================
/** The help window's content: a title, up to six links to the maker's pages (only those
    configured), the long help text and a Close button. The editor makes a new one for every
    press of its "?" button.
*/
class MainComponentHelpPanel final : public juce::Component
{
public:
    /** A link that opens through the desktop's opener and reports when it cannot. */
    class LinkButton final : public juce::HyperlinkButton
    {
    public:
        LinkButton (const juce::String& buttonText, const juce::String& linkAddress);

        [[nodiscard]] const juce::String& getAddress() const noexcept { return address; }
        /** Opens the address; returns an error text, empty on success. */
        std::function<juce::String (const juce::String&)> openLink;
        /** Receives the error text of a link that could not be opened. */
        std::function<void (const juce::String&)> onOpenFailed;

    private:
        juce::String address;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkButton)
    };

    MainComponentHelpPanel();
    ~MainComponentHelpPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Colours from the editor's current theme. */
    void applyTheme (const tovrin::ui::ColourTheme& theme);

    /** Where a link that cannot be opened reports (the editor's status line). */
    void setLinkFailureHandler (std::function<void (const juce::String&)> handler);

    /** The whole help text. */
    [[nodiscard]] static juce::String getHelpText();
    /** The section headings, in the order the text has them. */
    [[nodiscard]] static juce::StringArray getSectionHeadings();

    juce::Label title;
    std::array<std::unique_ptr<LinkButton>, 6> links;
    juce::TextEditor helpText;
    juce::TextButton closeButton { "Close" };

private:
    juce::Colour backgroundColour { 0xff14181f };
    juce::Colour borderColour { 0x66ffffff };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponentHelpPanel)
};
