#pragma once

#include "ui/WholeClipboardPaste.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** The framework's text editor, with a paste that reads the clipboard whole (see
    WholeClipboardPaste) and a length it takes at most: text that would make it longer, typed
    or pasted, is refused whole, and onNotice says so.
*/
class PastingTextEditor : public juce::TextEditor
{
public:
    /** For a single line (a name, a search, tags): far more than any, and few enough that the
        line edits at once. */
    static constexpr int singleLineMaximum = 10000;

    /** For free text over many lines, as much as the instructions box takes. */
    static constexpr int multiLineMaximum = 1000000;

    /** An editor that holds at most @p maximumLengthOfField characters. */
    explicit PastingTextEditor (int maximumLengthOfField);

    [[nodiscard]] int getMaximumLength() const noexcept { return maximumLength; }

    void insertTextAtCaret (const juce::String& textToInsert) override;

    /** Ctrl+V and Shift+Insert paste the clipboard's text whole. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The context menu's Paste pastes as Ctrl+V does. */
    void performPopupMenuAction (int menuItemID) override;

    /** True while a paste waits for the clipboard's text. */
    [[nodiscard]] bool isPasting() const noexcept { return wholePaste.isPending(); }

    /** Told, in a line for the user, what the editor refused or repaired on the way in. */
    std::function<void (const juce::String& message)> onNotice;

private:
    const int maximumLength;
    WholeClipboardPaste wholePaste;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PastingTextEditor)
};

} // namespace tovrin::ui
