#include "ui/TovrinMemoEditor.h"

#include "engine/system/LineEnds.h"
#include "ui/ColourTheme.h"
#include "ui/RoundedTextEditorDrawing.h"

namespace tovrin::ui
{
namespace
{
    /** 1234567 as "1,234,567". */
    juce::String withThousands (juce::int64 number)
    {
        auto digits = juce::String (number);
        const auto sign = digits.startsWithChar ('-') ? 1 : 0;

        for (auto at = digits.length() - 3; at > sign; at -= 3)
            digits = digits.substring (0, at) + "," + digits.substring (at);

        return digits;
    }
} // namespace

void TovrinMemoEditor::RoundedLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::fillBackground (g, width, height, editor, owner.getCornerRadius());
}

void TovrinMemoEditor::RoundedLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    RoundedTextEditorDrawing::drawOutline (g, width, height, editor, owner.getCornerRadius());
}

//==============================================================================
TovrinMemoEditor::TovrinMemoEditor()
    : juce::TextEditor (juce::String(), 0)
    , placeholderColour (ColourTheme().mutedText)
    , wholePaste (*this, maximumLength, [this] (const juce::String& message) {
        if (onNotice != nullptr)
            onNotice (message);
    }, [this] { newTransaction(); })
{
    roundedLookAndFeel = std::make_unique<RoundedLookAndFeel> (*this);
    setLookAndFeel (roundedLookAndFeel.get());
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    setScrollbarsShown (true);
}

TovrinMemoEditor::~TovrinMemoEditor()
{
    setLookAndFeel (nullptr);
    roundedLookAndFeel.reset();
}

void TovrinMemoEditor::applyTheme (const ColourTheme& theme)
{
    setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    setColour (juce::TextEditor::outlineColourId, theme.controlOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, theme.focusOutline);
    setColour (juce::TextEditor::textColourId, theme.controlText);
    setColour (juce::TextEditor::highlightColourId, theme.selectedBackground.withAlpha (0.4f));
    setColour (juce::TextEditor::highlightedTextColourId, theme.selectedText);
    setColour (juce::ScrollBar::thumbColourId, theme.controlOutline.darker (0.1f));
    applyColourToAllText (theme.controlText, false);
    placeholderColour = theme.mutedText;
    setTextToShowWhenEmpty (placeholderText, placeholderColour);
    sendLookAndFeelChange();
    repaint();
}

void TovrinMemoEditor::setPlaceholderText (const juce::String& text)
{
    placeholderText = text;
    setTextToShowWhenEmpty (placeholderText, placeholderColour);
}

void TovrinMemoEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    // The framework turns CRLF into LF as it inserts, and then takes a CR left before an LF
    // (pasted CR CR LF) as part of one line break and drops it. Every line break, CRLF, CR or
    // LF, goes in as one LF, as the box shows it; the length is counted on that text.
    // One pass: String::replace copies the whole text for every pair it replaces.
    const auto text = LineEnds::withEveryLineEndAsLf (textToInsert);
    const auto inserted = text.length();
    const auto wouldHold = (juce::int64) getTotalNumChars() - getHighlightedRegion().getLength() + inserted;

    if (inserted > 0 && wouldHold > maximumLength)
    {
        if (onNotice != nullptr)
            onNotice (describeTooLong (wouldHold));

        return;
    }

    juce::TextEditor::insertTextAtCaret (text);
}

bool TovrinMemoEditor::keyPressed (const juce::KeyPress& key)
{
    // The keys the framework's key mapper pastes with.
    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)
        || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0))
    {
        if (isReadOnly())
            return false;

        pasteWholeClipboard();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void TovrinMemoEditor::performPopupMenuAction (int menuItemID)
{
    if (menuItemID == juce::StandardApplicationCommandIDs::paste)
    {
        if (! isReadOnly())
            pasteWholeClipboard();

        return;
    }

    juce::TextEditor::performPopupMenuAction (menuItemID);
}

void TovrinMemoEditor::pasteWholeClipboard()
{
    wholePaste.start();
}

juce::String TovrinMemoEditor::describeTooLong (juce::int64 wouldHold)
{
    return "Nothing was added: the field would hold " + describeLength (wouldHold) + "; it takes at most " + describeLength (maximumLength) + ".";
}

juce::String TovrinMemoEditor::describeOverLimit (juce::int64 characters)
{
    return describeLength (characters) + ", more than the field takes (" + describeLength (maximumLength) + ")";
}

juce::String TovrinMemoEditor::describeLength (juce::int64 characters)
{
    return withThousands (characters) + (characters == 1 ? " character" : " characters");
}

void TovrinMemoEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled())
    {
        // In a host the plug-in window may not hold the focus yet; without this the first
        // click only focuses the window and the caret needs a second one.
        if (auto* peer = getPeer())
            if (! peer->isFocused())
                peer->grabFocus();

        if (! hasKeyboardFocus (false))
            grabKeyboardFocus();
    }

    juce::TextEditor::mouseDown (e);
}

} // namespace tovrin::ui
