#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The multi-line editor with rounded corners. A click also brings its window and itself the
    keyboard focus, so one click places the caret even when the plug-in window was not focused. */
class TovrinMemoEditor final : public juce::TextEditor
{
public:
    /** Fills and outlines its editor with the editor's corner radius. */
    class RoundedLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        explicit RoundedLookAndFeel (TovrinMemoEditor& ownerEditor)
            : owner (ownerEditor)
        {
        }

        void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
        void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    private:
        TovrinMemoEditor& owner;
        JUCE_DECLARE_NON_COPYABLE (RoundedLookAndFeel)
    };

    TovrinMemoEditor();
    ~TovrinMemoEditor() override;

    /** Editor colours from the theme; existing text is recoloured to controlText. */
    void applyTheme (const ColourTheme& theme);

    [[nodiscard]] float getCornerRadius() const noexcept { return cornerRadius; }

    void mouseDown (const juce::MouseEvent& e) override;

private:
    std::unique_ptr<RoundedLookAndFeel> roundedLookAndFeel;

    float cornerRadius = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinMemoEditor)
};

} // namespace tovrin::ui
