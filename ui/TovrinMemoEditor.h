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

    /** The longest run of characters without white space the editor takes in one piece. The
        framework lays out such a run again from its start for each line it wraps onto (and
        once more for every caret move and paint), so a run of 200,000 characters keeps the
        window busy for minutes; one of this length costs about as much as spaced text.
    */
    static constexpr int longestUnbrokenRun = 100;

    /** The text with a line break after every longestUnbrokenRun characters of a run without
        white space; @p runBefore characters of such a run stand right before it. Every
        character is kept; @p breaks counts the line breaks put in.
    */
    [[nodiscard]] static juce::String withLongRunsBroken (const juce::String& text, int runBefore, int& breaks);

    /** setText with long runs broken (see withLongRunsBroken); returns how many line breaks
        were put in.
    */
    int setTextBreakingLongRuns (const juce::String& newText, bool sendTextChangeMessage);

    /** Typed and pasted text, and any other insertion, comes in with long runs broken; where
        breaks were put in, onLongRunsBroken is told how many.
    */
    void insertTextAtCaret (const juce::String& textToInsert) override;

    std::function<void (int breaks)> onLongRunsBroken;

    /** A line for the user about breaks put into the text, or empty for none. */
    [[nodiscard]] static juce::String describeBreaks (int breaks);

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
