#pragma once

#include "ui/WholeClipboardPaste.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

struct ColourTheme;

//==============================================================================
/** The single-line input with rounded corners and a placeholder shown while it is empty. */
class TovrinTextInput final : public juce::TextEditor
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
    static constexpr int maximumLength = 10000;

    /** Typed, pasted and any other inserted text goes in as it is, or, where the input would
        then hold more than maximumLength characters, not at all (onNotice says so).
    */
    void insertTextAtCaret (const juce::String& textToInsert) override;

    /** Ctrl+V and Shift+Insert paste the clipboard's text whole (see WholeClipboardPaste). */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The context menu's Paste pastes as Ctrl+V does. */
    void performPopupMenuAction (int menuItemID) override;

    /** True while a paste waits for the clipboard's text. */
    [[nodiscard]] bool isPasting() const noexcept { return wholePaste.isPending(); }

    /** Told, in a line for the user, what the input refused or repaired on the way in. */
    std::function<void (const juce::String& message)> onNotice;

private:
    std::unique_ptr<RoundedLookAndFeel> roundedLookAndFeel;
    juce::String placeholderText;
    float cornerRadius = 4.0f;
    WholeClipboardPaste wholePaste;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinTextInput)
};

} // namespace tovrin::ui
