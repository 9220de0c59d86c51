#pragma once

#include "ui/PastingTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The single-line input with rounded corners and a placeholder shown while it is empty. */
class TovrinTextInput final : public PastingTextEditor
{
public:
    /** Fills and outlines its editor with the editor's corner radius. */
    class RoundedLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        explicit RoundedLookAndFeel (TovrinTextInput& ownerEditor)
            : owner (ownerEditor)
        {
        }

        void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
        void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    private:
        TovrinTextInput& owner;
        JUCE_DECLARE_NON_COPYABLE (RoundedLookAndFeel)
    };

    TovrinTextInput();
    ~TovrinTextInput() override;

    /** Shown while the input is empty, in the current text colour at half opacity until a
        theme gives it mutedText. */
    void setPlaceholderText (const juce::String& text);
    [[nodiscard]] const juce::String& getPlaceholderText() const noexcept { return placeholderText; }

    /** Editor colours from the theme; existing text is recoloured to controlText. */
    void applyTheme (const ColourTheme& theme);

    [[nodiscard]] float getCornerRadius() const noexcept { return cornerRadius; }

    /** The most characters the input holds: far more than any key, name or search it is for,
        and few enough that a single line edits at once. Text that would make it longer is
        refused whole, and onNotice says so.
    */
    static constexpr int maximumLength = singleLineMaximum;

private:
    std::unique_ptr<RoundedLookAndFeel> roundedLookAndFeel;
    juce::String placeholderText;
    float cornerRadius = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinTextInput)
};

} // namespace tovrin::ui
