/*
 * Pastes clipboard text into one text editor without blocking the message thread, or reports in a
 * line why nothing was pasted. A list of every live instance lets findFor hand an editor's paste
 * to other code. keyPressed and performPopupMenuAction call start, which begins a capped clipboard
 * read and keeps it in pending. Assigning pending replaces any read still under way. When the read
 * ends, finish reports each non-text outcome; for text it checks the editor again, asks refusalOf,
 * then inserts as its own undo step. The static helpers measure lengths and word the messages.
 */
#include "ui/WholeClipboardPaste.h"

namespace tovrin::ui
{
namespace
{
    /** Every whole paste alive, newest last. Message thread only. */
    juce::Array<WholeClipboardPaste*>& wholePastesAlive()
    {
        // Constructed on first use; it holds raw pointers, so the constructor and destructor must
        // keep it in step with the live instances.
        static juce::Array<WholeClipboardPaste*> alive;
        return alive;
    }
} // namespace

WholeClipboardPaste::WholeClipboardPaste (juce::TextEditor& editorToPasteInto, int maximumLengthOfField,
                                          std::function<void (const juce::String& message)> tellToUse, std::function<void()> beginUndoStepToUse)
    : editor (editorToPasteInto)
    , maximumLength (maximumLengthOfField)
    , tell (std::move (tellToUse))
    , beginUndoStep (std::move (beginUndoStepToUse))
{
    wholePastesAlive().add (this);
}

WholeClipboardPaste::~WholeClipboardPaste()
{
    wholePastesAlive().removeFirstMatchingValue (this);
}

WholeClipboardPaste* WholeClipboardPaste::findFor (const juce::TextEditor& editorToFind)
{
    const auto& alive = wholePastesAlive();

    // Walks from the back, so when two pastes were made for the same editor, the newest one wins.
    for (int i = alive.size(); --i >= 0;)
        if (&alive.getUnchecked (i)->editor == &editorToFind)
            return alive.getUnchecked (i);

    return nullptr;
}

void WholeClipboardPaste::start()
{
    // A character takes at most four bytes: more than that many bytes can never fit.
    pending = X11ClipboardReader::startReading ((juce::int64) maximumLength * 4, [this] (const X11ClipboardReader::Reading& reading) {
        // The pending read is not destroyed from inside its own callback.
        auto done = std::move (pending);
        finish (reading);
    });
}

bool WholeClipboardPaste::isPasteKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)
           || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);
}

bool WholeClipboardPaste::keyPressed (const juce::KeyPress& key)
{
    // A read-only editor gets false here, so the key goes on to other handlers.
    if (! isPasteKey (key) || editor.isReadOnly())
        return false;

    start();
    return true;
}

bool WholeClipboardPaste::performPopupMenuAction (int menuItemID)
{
    if (menuItemID != juce::StandardApplicationCommandIDs::paste)
        return false;

    // Paste is claimed even for a read-only editor, so the framework's own paste never runs for
    // this item.
    if (! editor.isReadOnly())
        start();

    return true;
}

void WholeClipboardPaste::finish (const X11ClipboardReader::Reading& reading)
{
    const auto say = [this] (const juce::String& message) {
        if (tell != nullptr)
            tell (message);
    };

    // Each outcome other than text reports and returns; only text goes on past the switch.
    switch (reading.outcome)
    {
        case X11ClipboardReader::Reading::Outcome::nothing:
            say ("Nothing was pasted: the clipboard holds no text.");
            return;

        case X11ClipboardReader::Reading::Outcome::failed:
            say ("Nothing was pasted: the clipboard's text could not be read (" + reading.problem + ").");
            return;

        case X11ClipboardReader::Reading::Outcome::tooLarge:
            say ("Nothing was pasted: the clipboard holds " + withThousands (reading.bytes) + " bytes of text or more; the field takes at most "
                 + describeLength (maximumLength) + ".");
            return;

        case X11ClipboardReader::Reading::Outcome::text:
            break;
    }

    // It was made read-only while its text was on the way.
    if (editor.isReadOnly())
    {
        say ("Nothing was pasted: the field takes no text now.");
        return;
    }

    if (const auto refusal = refusalOf (editor, reading.text, maximumLength); refusal.isNotEmpty())
    {
        say (refusal);
        return;
    }

    // This is the length with the selection removed. With 10 characters and 3 selected, it is 7;
    // inserting "abc" gives 10 > 7, so the repair note is given. Text that inserts nothing leaves
    // 7 and stays silent.
    const auto before = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();

    // A paste is an undo step of its own, as the framework's paste makes it.
    beginUndoStep();
    editor.insertTextAtCaret (reading.text);

    if (reading.repaired && editor.getTotalNumChars() > before)
        say (juce::String (juce::CharPointer_UTF8 ("Pasted; bytes on the clipboard that were not text (malformed UTF-8, zero bytes) came in "
                                                   "as \xef\xbf\xbd.")));
}

juce::int64 WholeClipboardPaste::lengthOnceInserted (const juce::TextEditor& editor, const juce::String& text)
{
    // Without CRLF pairs, or in a single-line editor, each character keeps one place.
    if (! editor.isMultiLine() || ! text.contains ("\r\n"))
        return text.length();

    juce::int64 pairs = 0;

    // getAndAdvance has already moved past the '\r', so *p is the next character. For "a\r\nb"
    // that gives 4 - 1 = 3.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() == '\r' && *p == '\n')
            ++pairs;

    return text.length() - pairs;
}

juce::String WholeClipboardPaste::refusalOf (const juce::TextEditor& editorToFill, const juce::String& text, juce::int64 maximumLengthOfField)
{
    const auto inserted = lengthOnceInserted (editorToFill, text);
    // For example, 95 characters held, 5 selected and 20 inserted give 110, which a limit of 100
    // refuses.
    const auto wouldHold = (juce::int64) editorToFill.getTotalNumChars() - editorToFill.getHighlightedRegion().getLength() + inserted;

    // Taking text out is never refused, even from a field that holds more than it takes.
    if (inserted == 0 || wouldHold <= maximumLengthOfField)
        return {};

    return describeTooLong (wouldHold, maximumLengthOfField);
}

juce::String WholeClipboardPaste::describeTooLong (juce::int64 wouldHold, juce::int64 maximumLength)
{
    return "Nothing was added: the field would hold " + describeLength (wouldHold) + "; it takes at most " + describeLength (maximumLength) + ".";
}

juce::String WholeClipboardPaste::describeLength (juce::int64 characters)
{
    return withThousands (characters) + (characters == 1 ? " character" : " characters");
}

juce::String WholeClipboardPaste::withThousands (juce::int64 number)
{
    auto digits = juce::String (number);
    // Keeps a comma from landing after the sign: "-123456" becomes "-123,456", not "-,123,456".
    const auto sign = digits.startsWithChar ('-') ? 1 : 0;

    // For 1234567 (7 digits), commas go in at 4 and then 1, giving "1,234,567"; the loop stops at
    // -2.
    for (auto at = digits.length() - 3; at > sign; at -= 3)
        digits = digits.substring (0, at) + "," + digits.substring (at);

    return digits;
}

} // namespace tovrin::ui
