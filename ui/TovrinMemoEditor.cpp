#include "ui/TovrinMemoEditor.h"

#include "ui/ColourTheme.h"
#include "ui/RoundedTextEditorDrawing.h"

namespace tovrin::ui
{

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
    sendLookAndFeelChange();
    repaint();
}

juce::String TovrinMemoEditor::withLongRunsBroken (const juce::String& text, int runBefore, int& breaks)
{
    breaks = 0;
    juce::String out;
    auto run = runBefore;
    auto copiedUpTo = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (p.isWhitespace())
        {
            run = 0;
            continue;
        }

        if (++run <= longestUnbrokenRun)
            continue;

        if (breaks++ == 0)
            out.preallocateBytes (text.getNumBytesAsUTF8() + 64);

        out.appendCharPointer (copiedUpTo, p);
        out << "\n";
        copiedUpTo = p;
        run = 1;
    }

    if (breaks == 0)
        return text;

    out.appendCharPointer (copiedUpTo);
    return out;
}

int TovrinMemoEditor::setTextBreakingLongRuns (const juce::String& newText, bool sendTextChangeMessage)
{
    int breaks = 0;
    setText (withLongRunsBroken (newText, 0, breaks), sendTextChangeMessage);
    return breaks;
}

void TovrinMemoEditor::insertTextAtCaret (const juce::String& textToInsert)
{
    // The run the insertion continues: at most the limit's worth of text before it is read.
    const auto start = getHighlightedRegion().isEmpty() ? getCaretPosition() : getHighlightedRegion().getStart();
    const auto before = getTextInRange ({ juce::jmax (0, start - longestUnbrokenRun), start });
    int runBefore = 0;

    for (auto p = before.getCharPointer(); ! p.isEmpty(); ++p)
        runBefore = p.isWhitespace() ? 0 : runBefore + 1;

    int breaks = 0;
    const auto text = withLongRunsBroken (textToInsert, runBefore, breaks);
    juce::TextEditor::insertTextAtCaret (text);

    if (breaks > 0 && onLongRunsBroken != nullptr)
        onLongRunsBroken (breaks);
}

juce::String TovrinMemoEditor::describeBreaks (int breaks)
{
    if (breaks <= 0)
        return {};

    return "Text without spaces longer than " + juce::String (longestUnbrokenRun) + " characters was broken into lines ("
           + juce::String (breaks) + (breaks == 1 ? " line break" : " line breaks") + " added, nothing removed).";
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
