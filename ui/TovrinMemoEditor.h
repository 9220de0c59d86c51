#pragma once

#include "ui/WholeClipboardPaste.h"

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

    /** The most characters the box holds. Every edit (a paste over the whole text, typing,
        undo, a paint with all of it selected) stays well under a second at this length; text
        that would make it longer is refused whole, and onNotice says so.
    */
    static constexpr int maximumLength = 1000000;

    /** Typed, pasted and any other inserted text goes in as it is, each line break (CRLF, CR
        or LF) as one LF, or, where the box would then hold more than maximumLength characters,
        not at all (onNotice says so).
    */
    void insertTextAtCaret (const juce::String& textToInsert) override;

    /** Ctrl+V and Shift+Insert paste the clipboard's text whole (see X11ClipboardReader); the
        framework's own paste reads at most 400,000 bytes and nothing the owner sends in
        pieces, and cuts or drops the rest without a word.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The context menu's Paste pastes as Ctrl+V does. */
    void performPopupMenuAction (int menuItemID) override;

    /** Pastes the clipboard's text whole over the selection once it has been read (see
        WholeClipboardPaste); what it cannot paste, or had to repair, onNotice says.
    */
    void pasteWholeClipboard();

    /** True while a paste waits for the clipboard's text. */
    [[nodiscard]] bool isPasting() const noexcept { return wholePaste.isPending(); }

    /** Told, in a line for the user, what the box refused or repaired on the way in. */
    std::function<void (const juce::String& message)> onNotice;

    /** The line for the user when text was refused because the box would hold
        @p wouldHold characters.
    */
    [[nodiscard]] static juce::String describeTooLong (juce::int64 wouldHold);

    /** "1,234,567 characters, more than the field takes (1,000,000 characters)", for text of
        @p characters that the box does not take.
    */
    [[nodiscard]] static juce::String describeOverLimit (juce::int64 characters);

    /** "1,234,567 characters". */
    [[nodiscard]] static juce::String describeLength (juce::int64 characters);

    /** Editor colours from the theme; existing text is recoloured to controlText and the
        placeholder drawn in the theme's muted text colour.
    */
    void applyTheme (const ColourTheme& theme);

    /** One line shown while the box is empty and has no keyboard focus, in the colour of the
        theme applied last (empty for none).
    */
    void setPlaceholderText (const juce::String& text);

    [[nodiscard]] float getCornerRadius() const noexcept { return cornerRadius; }

    void mouseDown (const juce::MouseEvent& e) override;

private:
    std::unique_ptr<RoundedLookAndFeel> roundedLookAndFeel;

    float cornerRadius = 4.0f;
    juce::String placeholderText;
    juce::Colour placeholderColour; ///< the applied theme's muted text colour
    WholeClipboardPaste wholePaste;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinMemoEditor)
};

} // namespace tovrin::ui
