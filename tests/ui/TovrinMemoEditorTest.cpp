#include <gtest/gtest.h>

#include "TextEditorTestTheme.h"
#include "support/MessagePump.h"
#include "support/PixelChecks.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinMemoEditor.h"
#include "support/MissingNeed.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::countPixelsNear;
using nuvel::test::describe;

TEST (TovrinMemoEditorTest, ThemeRecoloursTextTypedBefore)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 200, 60);
    memo.setFont (juce::Font (24.0f));
    memo.setText ("MMMM");

    auto first = nuvel::test::vividTextEditorTheme();
    memo.applyTheme (first);
    EXPECT_GT (countPixelsNear (nuvel::test::paintComponent (memo), first.controlText, 40), 5);

    auto second = nuvel::test::vividTextEditorTheme();
    second.controlText = juce::Colour (0xffffff00);
    memo.applyTheme (second);
    const auto image = nuvel::test::paintComponent (memo);
    EXPECT_EQ (countPixelsNear (image, first.controlText, 40), 0);
    EXPECT_GT (countPixelsNear (image, second.controlText, 40), 5);

    EXPECT_TRUE (memo.isMultiLine());
    EXPECT_TRUE (memo.getReturnKeyStartsNewLine());
    EXPECT_EQ (memo.findColour (juce::ScrollBar::thumbColourId), second.controlOutline.darker (0.1f));
    EXPECT_EQ (memo.findColour (juce::TextEditor::highlightColourId), second.selectedBackground.withAlpha (0.4f));
}

TEST (TovrinMemoEditorTest, ClickingInAnUnfocusedWindowFocusesTheMemoAtOnce)
{
    nuvel::test::prepareBareXServer();

    juce::Component memoWindow, otherWindow;
    memoWindow.setBounds (50, 50, 300, 120);
    otherWindow.setBounds (400, 50, 300, 120);

    TovrinMemoEditor memo;
    memo.setBounds (10, 10, 200, 80);
    memoWindow.addAndMakeVisible (memo);
    juce::TextEditor other;
    other.setBounds (10, 10, 200, 30);
    otherWindow.addAndMakeVisible (other);

    for (auto* w : { &memoWindow, &otherWindow })
    {
        w->addToDesktop (0);
        w->setVisible (true);
    }

    for (int attempt = 0; attempt < 20 && ! other.hasKeyboardFocus (true); ++attempt)
    {
        otherWindow.toFront (true);
        other.grabKeyboardFocus();
        nuvel::test::pumpMessages (50);
    }

    if (! other.hasKeyboardFocus (true))
        NUVEL_NEED_MISSING ("the display gave no keyboard focus");

    auto clickAt = [] (juce::Component& target) {
        const juce::Point<float> p (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false);
    };

    memo.setEnabled (false);
    memo.mouseDown (clickAt (memo));
    EXPECT_FALSE (memo.hasKeyboardFocus (false)) << "a disabled memo takes no focus";

    memo.setEnabled (true);
    memo.mouseDown (clickAt (memo));
    EXPECT_TRUE (memo.hasKeyboardFocus (false)) << "one click is enough";
    EXPECT_TRUE (memoWindow.getPeer()->isFocused());
}

namespace
{
/** Where the framework starts each line of one word too wide for a line: as much of the rest
    of the word as fits, laid out from the left edge, at least one character.
*/
juce::Array<int> frameworkLineStarts (const juce::String& word, const juce::Font& font, float wrapWidth)
{
    juce::Array<int> starts;

    for (int start = 0; start < word.length();)
    {
        starts.add (start);
        juce::GlyphArrangement g;
        g.addLineOfText (font, word.substring (start), 0.0f, 0.0f);
        int split = 0;

        while (split < g.getNumGlyphs() && (g.getGlyph (split).getRight() - 0.0001f) < wrapWidth)
            ++split;

        start += juce::jmax (1, split);
    }

    return starts;
}

/** The indices where the box starts a new line. */
juce::Array<int> lineStartsIn (const TovrinMemoEditor& memo)
{
    juce::Array<int> starts;
    int lastY = std::numeric_limits<int>::min();

    for (int i = 0; i < memo.getTotalNumChars(); ++i)
        if (const auto y = memo.getCaretRectangleForCharIndex (i).getY(); y > lastY)
        {
            starts.add (i);
            lastY = y;
        }

    return starts;
}
} // namespace

TEST (TovrinMemoEditorTest, AWordWiderThanALineBreaksWhereTheFrameworkBreaksIt)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 300, 80);
    const auto word = juce::String::repeatedString ("Wil1m_x", 400);
    memo.setText (word, false);

    // The wrap width: the text area less the caret's room at the right edge.
    const auto wrapWidth = (float) (memo.getTextWidth() - memo.getLeftIndent() - 2);
    EXPECT_EQ (lineStartsIn (memo), frameworkLineStarts (word, memo.getFont(), wrapWidth));
    EXPECT_TRUE (memo.getText() == word);
}

TEST (TovrinMemoEditorTest, AWordOfMoreThan65535CharactersKeepsEveryOne)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 420, 120);
    const auto text = juce::String::repeatedString ("x", 70000) + " tail";
    memo.setText (text, false);

    EXPECT_EQ (memo.getTotalNumChars(), text.length());
    EXPECT_TRUE (memo.getText() == text);
    EXPECT_TRUE (memo.getTextInRange ({ 69998, 70005 }) == "xx tail");

    // Every line holds as many as the first: the end is on the line the count says.
    const auto wrapWidth = (float) (memo.getTextWidth() - memo.getLeftIndent() - 2);
    const auto perLine = frameworkLineStarts (juce::String::repeatedString ("x", 1000), memo.getFont(), wrapWidth)[1];
    const auto lineHeight = memo.getCaretRectangleForCharIndex (perLine).getY() - memo.getCaretRectangleForCharIndex (0).getY();
    ASSERT_GT (lineHeight, 0);
    EXPECT_EQ (memo.getCaretRectangleForCharIndex (69999).getY() - memo.getCaretRectangleForCharIndex (0).getY(), 69999 / perLine * lineHeight);
}

TEST (TovrinMemoEditorTest, ADoubleClickInAWordOfAMillionCharactersSelectsTheWholeWord)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 420, 120);
    memo.setText (juce::String::repeatedString ("x", TovrinMemoEditor::maximumLength), false);

    const juce::Point<float> p (40.0f, 8.0f);
    const auto now = juce::Time::getCurrentTime();
    memo.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &memo, &memo,
                                             now, p, now, 2, false));

    EXPECT_EQ (memo.getHighlightedRegion(), juce::Range<int> (0, TovrinMemoEditor::maximumLength));
}

TEST (TovrinMemoEditorTest, InsertionsThatWouldMakeItLongerThanItTakesAreRefusedWholeAndSaid)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 420, 120);
    juce::StringArray said;
    memo.onNotice = [&said] (const juce::String& message) { said.add (message); };
    const auto start = juce::String::repeatedString ("ab ", (TovrinMemoEditor::maximumLength - 3) / 3) + "a";
    ASSERT_EQ (start.length(), TovrinMemoEditor::maximumLength - 3);
    memo.setText (start, false);
    memo.moveCaretToEnd (false);

    memo.insertTextAtCaret ("1234");
    EXPECT_TRUE (memo.getText() == start);
    EXPECT_EQ (said, juce::StringArray (TovrinMemoEditor::describeTooLong (TovrinMemoEditor::maximumLength + 1)));
    EXPECT_EQ (TovrinMemoEditor::describeTooLong (1000001), "Nothing was added: the field would hold 1,000,001 characters; it takes at most 1,000,000 characters.");

    memo.insertTextAtCaret ("123");
    EXPECT_EQ (memo.getTotalNumChars(), TovrinMemoEditor::maximumLength);

    // Full: a typed character is refused, one typed over a selection replaces it.
    EXPECT_TRUE (memo.keyPressed (juce::KeyPress ('y', {}, 'y')));
    EXPECT_EQ (said.size(), 2);
    memo.setHighlightedRegion ({ 0, 3 });
    memo.insertTextAtCaret ("xyz");
    EXPECT_TRUE (memo.getText().startsWith ("xyzab ab"));
    EXPECT_EQ (memo.getTotalNumChars(), TovrinMemoEditor::maximumLength);
    EXPECT_EQ (said.size(), 2);
}

TEST (TovrinMemoEditorTest, EveryLineBreakOfAnInsertionGoesInAsOneNewLine)
{
    const struct
    {
        const char* inserted;
        const char* held;
    } cases[] = {
        { "a\nb", "a\nb" },
        { "a\r\nb", "a\nb" },
        { "a\rb", "a\nb" },
        { "a\r\r\nb", "a\n\nb" },
        { "a\n\rb", "a\n\nb" },
        { "a\r\n\r\nb\r", "a\n\nb\n" },
    };

    for (const auto& c : cases)
    {
        TovrinMemoEditor memo;
        memo.setBounds (0, 0, 420, 120);
        memo.insertTextAtCaret (c.inserted);
        EXPECT_EQ (memo.getText(), juce::String (c.held)) << juce::String (c.inserted).replace ("\r", "<CR>").replace ("\n", "<LF>");
        EXPECT_EQ (memo.getTotalNumChars(), memo.getText().length()) << juce::String (c.inserted).replace ("\r", "<CR>").replace ("\n", "<LF>");
    }
}

TEST (TovrinMemoEditorTest, TheBoundsOfALongTextComeAsOneRectanglePerLineWithNoPixelInTwo)
{
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 420, 120);
    memo.setFont (juce::Font (14.5f)); // lines that start between pixels overlap by one
    const auto text = juce::String::repeatedString ("xxxxxxx ", 25000);
    memo.setText (text, false);

    const auto bounds = memo.getTextBounds ({ 0, text.length() });
    const auto lines = juce::roundToInt ((float) memo.getTextHeight() / 14.5f);
    ASSERT_GT (lines, 1000);
    EXPECT_GE (bounds.getNumRectangles(), lines);
    EXPECT_LE (bounds.getNumRectangles(), 3 * lines);
    EXPECT_GE (bounds.getBounds().getHeight(), juce::roundToInt ((float) (lines - 1) * 14.5f));

    for (int i = 1; i < bounds.getNumRectangles(); ++i)
        EXPECT_FALSE (bounds.getRectangle (i).intersects (bounds.getRectangle (i - 1))) << i;
}

TEST (TovrinMemoEditorTest, ASelectionAcrossLinesIsFilledOncePerPixel)
{
    // Spaces only: every painted pixel is the background or the highlight laid over it once.
    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 200, 120);
    memo.setFont (juce::Font (14.5f));
    auto theme = nuvel::test::vividTextEditorTheme();
    theme.selectedBackground = juce::Colour (0xff0000ff);
    memo.applyTheme (theme);
    memo.setText (juce::String::repeatedString (juce::String::repeatedString (" ", 30) + "\n", 6), false);
    memo.setHighlightedRegion ({ 0, memo.getTotalNumChars() });

    const auto image = nuvel::test::paintComponent (memo);
    const auto once = theme.controlBackground.overlaidWith (memo.findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.5f));
    const auto twice = once.overlaidWith (memo.findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.5f));
    EXPECT_GT (countPixelsNear (image, once, 2), 6 * 100);
    EXPECT_EQ (countPixelsNear (image, twice, 2), 0);
}
