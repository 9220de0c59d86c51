#pragma once

#include "ui/WholeClipboardPaste.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class BubbleMessageComponent;
}

namespace tovrin::ui
{

//==============================================================================
/** What PastingTextEditor gives the program's own fields, for a text editor the framework makes
    (an alert window's field, an editable combo box's, a file dialog's): the clipboard's text
    pasted whole (WholeClipboardPaste), and text that would make the field hold more than its
    limit, typed, pasted or put in any other way, refused whole and said.

    The editor owns its filter. A text editor with no whole paste of its own gets one, with the
    limit of its kind, at its first paste (see pasteInto): none pastes through the framework's
    reader, which cuts a text at 400,000 bytes without a word.

    Message thread only.
*/
class PastingInputFilter final : public juce::TextEditor::InputFilter
{
public:
    ~PastingInputFilter() override;

    /** Gives @p editor a filter that lets it hold at most @p maximumLength characters, in place
        of any filter it had, and returns it. `tell` gets, in a line for the user, what the field
        refused or repaired; without one the line is said by the field (see sayByTheField).
    */
    static PastingInputFilter& attach (juce::TextEditor& editor, int maximumLength,
                                       std::function<void (const juce::String& message)> tell = nullptr);

    /** The filter attached to @p editor, or nullptr. */
    [[nodiscard]] static PastingInputFilter* of (const juce::TextEditor& editor);

    /** The limit that fits a field of the editor's kind: a single line takes
        PastingTextEditor::singleLineMaximum characters, many lines multiLineMaximum.
    */
    [[nodiscard]] static int limitOfItsKind (const juce::TextEditor& editor);

    /** The paste of every text editor in the program (its paste keys and its menu's Paste go
        to the framework's TextEditor::paste, which asks this first): the editor's whole paste
        starts; an editor without one gets this filter, with the limit of its kind, first. False,
        leaving the paste to the framework, only for an editor that has a filter of another kind.
    */
    static bool pasteInto (juce::TextEditor& editor);

    //==============================================================================
    /** Refuses text that would make the editor hold more than its limit: nothing of it goes in
        and the selection stays; the line that says so goes where `tell` says.
    */
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    [[nodiscard]] int getMaximumLength() const noexcept { return maximumLength; }

    /** True while a paste waits for the clipboard's text. */
    [[nodiscard]] bool isPasting() const noexcept { return wholePaste.isPending(); }

    /** The bubble that says a line by a field outside an alert window (nullptr before one
        was said).
    */
    [[nodiscard]] juce::BubbleMessageComponent* getBubble() const noexcept { return bubble.get(); }

    /** The line the bubble said last. */
    [[nodiscard]] const juce::String& getLineInBubble() const noexcept { return lineInBubble; }

    /** Says @p message where the user looks at the field: in the message line of the alert
        window the field is in, otherwise in a bubble pointing at the field.
    */
    void sayByTheField (const juce::String& message);

private:
    PastingInputFilter (juce::TextEditor& editor, int maximumLength, std::function<void (const juce::String&)> tell);

    void say (const juce::String& message);

    juce::TextEditor& editor;
    const int maximumLength;
    const std::function<void (const juce::String&)> tell;
    WholeClipboardPaste wholePaste;
    std::unique_ptr<juce::BubbleMessageComponent> bubble;
    juce::String lineInBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PastingInputFilter)
};

} // namespace tovrin::ui
