/*
 * Adds a length limit and a whole-clipboard paste to the framework's text editor: every insertion
 * is checked against the limit, and paste keys and the menu's Paste reach WholeClipboardPaste
 * before the framework's own handling.
 */
#include "ui/PastingTextEditor.h"

namespace tovrin::ui
{

PastingTextEditor::PastingTextEditor (int maximumLengthOfField)
    : maximumLength (maximumLengthOfField)
    , wholePaste (*this, maximumLengthOfField, [this] (const juce::String& message) {
        if (onNotice != nullptr)
            onNotice (message);
    }, [this] { newTransaction(); })
{
}

void PastingTextEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    // A non-empty refusal means the text would pass the limit: it is reported and nothing is
    // inserted.
    if (const auto refusal = WholeClipboardPaste::refusalOf (*this, textToInsert, maximumLength); refusal.isNotEmpty())
    {
        if (onNotice != nullptr)
            onNotice (refusal);

        return;
    }

    juce::TextEditor::insertTextAtCaret (textToInsert);
}

bool PastingTextEditor::keyPressed (const juce::KeyPress& key)
{
    return wholePaste.keyPressed (key) || juce::TextEditor::keyPressed (key);
}

void PastingTextEditor::performPopupMenuAction (int menuItemID)
{
    if (! wholePaste.performPopupMenuAction (menuItemID))
        juce::TextEditor::performPopupMenuAction (menuItemID);
}

} // namespace tovrin::ui
