#pragma once

#include "ui/X11ClipboardReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{

//==============================================================================
/** Pastes the clipboard's text whole into one text editor, or nothing and says why: every paste
    that ends without its text in the editor says so (an empty clipboard, an owner that did not
    answer or went away, a text over the limit), except one that a second paste took over.

    The framework's paste reads at most 400,000 bytes and nothing an owner sends in pieces, and
    cuts or drops the rest without a word; and it waits for the owner on the message thread,
    from which a host answers for what it copied. This one reads with X11ClipboardReader and
    finishes the paste when the text arrives: the message thread goes on meanwhile. A second
    paste while one is under way takes its place; destroying this (with its editor) abandons
    the one under way.

    Message thread only.
*/
class WholeClipboardPaste final
{
public:
    /** Pastes into @p editorToPasteInto, which takes at most @p maximumLengthOfField
        characters; `tell` gets, in a line for the user, what was refused or repaired.
        `beginUndoStep` is the editor's newTransaction, which only the editor itself can call.
    */
    WholeClipboardPaste (juce::TextEditor& editorToPasteInto, int maximumLengthOfField, std::function<void (const juce::String& message)> tell,
                         std::function<void()> beginUndoStep);

    ~WholeClipboardPaste();

    /** The whole paste of @p editor (the one made for it last, while it lives), or nullptr. The
        framework's own paste finds the editor's here (see PastingInputFilter::pasteInto).
    */
    [[nodiscard]] static WholeClipboardPaste* findFor (const juce::TextEditor& editor);

    /** Starts reading the clipboard; the text goes over the selection as it is when it arrives,
        as an undo step of its own.
    */
    void start();

    /** True while a paste waits for the clipboard's text. */
    [[nodiscard]] bool isPending() const noexcept { return pending != nullptr; }

    /** The keys the framework's key mapper pastes with (Ctrl+V, Shift+Insert). */
    [[nodiscard]] static bool isPasteKey (const juce::KeyPress& key);

    /** For an editor's keyPressed: starts a paste for a paste key (a read-only editor takes
        none). True when the key was a paste key that was taken.
    */
    [[nodiscard]] bool keyPressed (const juce::KeyPress& key);

    /** For an editor's performPopupMenuAction: starts a paste for the menu's Paste. True when
        the item was Paste.
    */
    [[nodiscard]] bool performPopupMenuAction (int menuItemID);

    /** The characters @p text takes once the editor inserts it (a multi-line editor turns CRLF
        into LF; a single-line one makes each a space).
    */
    [[nodiscard]] static juce::int64 lengthOnceInserted (const juce::TextEditor& editor, const juce::String& text);

    /** The line for the user when inserting @p text into @p editor (over its selection) would
        make it hold more than @p maximumLength characters; empty where the text fits. Every
        route text takes into a field with a limit (a key, a paste, an input method) asks this.
    */
    [[nodiscard]] static juce::String refusalOf (const juce::TextEditor& editor, const juce::String& text, juce::int64 maximumLength);

    /** The line for the user when an insertion is refused because the field, which takes at
        most @p maximumLength characters, would hold @p wouldHold.
    */
    [[nodiscard]] static juce::String describeTooLong (juce::int64 wouldHold, juce::int64 maximumLength);

    /** "1,234,567 characters". */
    [[nodiscard]] static juce::String describeLength (juce::int64 characters);

    /** 1234567 as "1,234,567". */
    [[nodiscard]] static juce::String withThousands (juce::int64 number);

private:
    void finish (const X11ClipboardReader::Reading& reading);

    juce::TextEditor& editor;
    const int maximumLength;
    const std::function<void (const juce::String&)> tell;
    const std::function<void()> beginUndoStep;
    std::unique_ptr<X11ClipboardReader::PendingRead> pending;

    JUCE_DECLARE_NON_COPYABLE (WholeClipboardPaste)
};

} // namespace tovrin::ui
