#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** Push or toggle button painted as a rounded box with a 1-pixel border, an optional icon and
    its text, with one background colour per state. Needs no look-and-feel of its own. */
class TovrinIconTextButton final : public juce::Button
{
public:
    /** Where the icon sits relative to the text. */
    enum IconPlacement
    {
        iconLeft = 0,
        iconRight = 1,
        iconAbove = 2,
        iconBelow = 3
    };

    TovrinIconTextButton();
    /** The name is also the button's text. */
    explicit TovrinIconTextButton (const juce::String& name);
    ~TovrinIconTextButton() override;

    /** An invalid (null) image means no icon. */
    void setIcon (juce::Image newIcon);
    void setIconPlacement (int placement);
    void setIconSize (float newSize);
    void setBackgroundColour (juce::Colour colour);
    void setHoverColour (juce::Colour colour);
    void setPressedColour (juce::Colour colour);
    void setToggledColour (juce::Colour colour);
    void setBorderColour (juce::Colour colour);
    void setTextColour (juce::Colour colour);

    /** Overwrites every state colour from the theme. */
    void applyTheme (const ColourTheme& theme);

    //==============================================================================
    [[nodiscard]] const juce::Image& getIcon() const noexcept { return icon; }
    [[nodiscard]] int getIconPlacement() const noexcept { return iconPlacement; }
    [[nodiscard]] float getIconSize() const noexcept { return iconSize; }
    [[nodiscard]] juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    [[nodiscard]] juce::Colour getHoverColour() const noexcept { return hoverColour; }
    [[nodiscard]] juce::Colour getPressedColour() const noexcept { return pressedColour; }
    [[nodiscard]] juce::Colour getToggledColour() const noexcept { return toggledColour; }
    [[nodiscard]] juce::Colour getToggledTextColour() const noexcept { return toggledTextColour; }
    [[nodiscard]] juce::Colour getBorderColour() const noexcept { return borderColour; }
    [[nodiscard]] juce::Colour getTextColour() const noexcept { return textColour; }
    [[nodiscard]] juce::Colour getDisabledBackgroundColour() const noexcept { return disabledBackgroundColour; }
    [[nodiscard]] juce::Colour getDisabledTextColour() const noexcept { return disabledTextColour; }

    /** The icon's and the text's areas inside a box of the given size, as painting uses them
        (the icon is then drawn in an iconSize square centred on its area). */
    struct ContentLayout
    {
        juce::Rectangle<float> iconArea, textArea;
    };
    [[nodiscard]] ContentLayout layoutContent (float width, float height) const;

    /** The narrowest width at which the text shows whole, with no ellipsis: the text's width in
        the button's font plus the border, the margins and, beside the text, the icon and gap. */
    [[nodiscard]] int getWidthForWholeText() const;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image icon;
    int iconPlacement = iconLeft;
    float iconSize = 18.0f;
    float iconTextGap = 6.0f;
    float innerMargin = 6.0f;
    float cornerRadius = 6.0f;
    juce::Font font { 14.0f };
    juce::Colour backgroundColour { 0xff1a222b };
    juce::Colour hoverColour { 0xff23303c };
    juce::Colour pressedColour { 0xff2c3c4c };
    juce::Colour toggledColour { 0xff69d2ff };
    juce::Colour toggledTextColour { 0xff071018 };
    juce::Colour borderColour { 0xff526272 };
    juce::Colour textColour { 0xffe8eef7 };
    juce::Colour disabledBackgroundColour { 0xff182027 };
    juce::Colour disabledTextColour { 0xff71808d };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinIconTextButton)
};

} // namespace tovrin::ui
