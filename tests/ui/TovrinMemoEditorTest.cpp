#include <gtest/gtest.h>

#include "TextEditorTestTheme.h"
#include "support/EndsWithin.h"
#include "support/MessagePump.h"
#include "support/ParkedThread.h"
#include "support/PixelChecks.h"
#include "support/X11SelectionOwner.h"
#include "support/X11SelectionRequester.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinMemoEditor.h"
#include "ui/X11ClipboardOwner.h"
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

    // Asked again for up to half a minute: the X server's answer may take that long on a
    // loaded machine.
    for (const auto end = juce::Time::getMillisecondCounter() + 30000; ! other.hasKeyboardFocus (true) && juce::Time::getMillisecondCounter() < end;)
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

namespace
{
using nuvel::test::X11SelectionOwner;

juce::String textOfBytes (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** The paste under way has ended (its text arrived, or the reason it did not). */
template <typename Field>
bool pasteEnded (const Field& field)
{
    return nuvel::test::pumpUntil ([&field] { return ! field.isPasting(); }, 60000);
}

const juce::KeyPress ctrlV ('v', juce::ModifierKeys::commandModifier, 0);
} // namespace

TEST (TovrinMemoEditorTest, TextCopiedInAHostThatServesTheClipboardFromItsGuiThreadIsPastedWhole)
{
    // The host serves its clipboard from the thread the editor runs on: the paste must leave
    // that thread free until the text is in.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (300000, true, 'h');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::String text;
    };

    const Case cases[] = {
        { "a track name offered whole", { juce::MemoryBlock ("Bass 2", 6), true, 0, true, -1, true }, "Bass 2" },
        { "300,000 bytes in INCR pieces", { large, true, 65536, true, -1, true }, textOfBytes (large) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        TovrinMemoEditor memo;
        memo.setBounds (0, 0, 420, 120);
        juce::StringArray said;
        memo.onNotice = [&said] (const juce::String& message) { said.add (message); };
        memo.setText ("before", false);
        memo.setHighlightedRegion ({ 0, 6 });

        EXPECT_TRUE (memo.keyPressed (ctrlV));
        ASSERT_TRUE (pasteEnded (memo)) << "the paste never ended";
        EXPECT_TRUE (memo.getText() == c.text) << "the box holds " << memo.getTotalNumChars() << " characters; said: " << said.joinIntoString (" | ");
        EXPECT_TRUE (said.isEmpty()) << said.joinIntoString (" | ");

        // One undo step takes the paste back whole.
        memo.undo();
        EXPECT_EQ (memo.getText(), "before");
    }
}

TEST (TovrinMemoEditorTest, AClipboardPasteUnderWayGivesWayToASecondAndEndsWithTheBox)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (300000, true, 'd');
    X11SelectionOwner owner ({ large, true, 65536, true, -1, true });
    ASSERT_TRUE (owner.holdsTheClipboard());

    {
        SCOPED_TRACE ("Ctrl+V twice before the text arrives");
        TovrinMemoEditor memo;
        memo.setBounds (0, 0, 420, 120);
        EXPECT_TRUE (memo.keyPressed (ctrlV));
        EXPECT_TRUE (memo.keyPressed (ctrlV));
        ASSERT_TRUE (pasteEnded (memo)) << "the paste never ended";
        EXPECT_TRUE (memo.getText() == textOfBytes (large)) << "the box holds " << memo.getTotalNumChars() << " characters";
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.getRequestsTaken() == 2 && owner.finishedEveryTransfer(); }, 60000))
            << owner.getRequestsTaken() << " requests, " << owner.getPiecesSent() << " pieces sent";
        nuvel::test::dispatchQueuedMessages();
        EXPECT_TRUE (memo.getText() == textOfBytes (large)) << "the first paste came in as well";
    }

    {
        SCOPED_TRACE ("the box closed before the text arrives");
        auto memo = std::make_unique<TovrinMemoEditor>();
        EXPECT_TRUE (memo->keyPressed (ctrlV));
        memo.reset();
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.getRequestsTaken() == 3 && owner.finishedEveryTransfer(); }, 60000))
            << "the owner was left waiting: " << owner.getRequestsTaken() << " requests, " << owner.getPiecesSent() << " pieces sent";
        nuvel::test::dispatchQueuedMessages();
    }
}

TEST (TovrinMemoEditorTest, AnEditAfterTheFocusWentIsKeptOnceTheWaitingMessagesAreHandled)
{
    // Each focus loss puts the text in the editor's value, which tells its listeners a message
    // later: a paste or key in between was taken back then, with the undo history.
    for (const auto& [name, editor] : std::vector<std::pair<const char*, std::shared_ptr<juce::TextEditor>>> {
             { "the instructions box", std::make_shared<TovrinMemoEditor>() }, { "a text editor", std::make_shared<juce::TextEditor>() } })
    {
        SCOPED_TRACE (name);
        editor->insertTextAtCaret ("typed");
        [[maybe_unused]] const auto& value = editor->getTextValue(); // as the focus loss does
        editor->insertTextAtCaret (" pasted");
        nuvel::test::dispatchQueuedMessages();
        EXPECT_EQ (editor->getText(), "typed pasted");
        EXPECT_TRUE (editor->undo()) << "the undo history is kept";

        // A value shared with another still sets the text.
        juce::Value shared ("from elsewhere");
        editor->getTextValue().referTo (shared);
        nuvel::test::dispatchQueuedMessages();
        EXPECT_EQ (editor->getText(), "from elsewhere");
        shared = "changed elsewhere";
        nuvel::test::dispatchQueuedMessages();
        EXPECT_EQ (editor->getText(), "changed elsewhere");
    }
}

TEST (TovrinMemoEditorTest, AClipboardPasteThatEndsWithoutItsTextSaysWhyInTheBoxsStatus)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto large = X11SelectionOwner::textBytes (300000, true, 'n');
    const juce::String unread ("Nothing was pasted: the clipboard's text could not be read (");

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::String said;
    };

    // An owner that is alive but silent is given up on after the reader's bound of silence;
    // one whose program ended, as soon as its window is found gone.
    const Case cases[] = {
        { "an empty clipboard", { juce::MemoryBlock() }, "Nothing was pasted: the clipboard holds no text." },
        { "an owner that never answers", { juce::MemoryBlock ("zz", 2), true, 0, false }, unread + "the program that holds the clipboard did not answer)." },
        { "an owner that stops in the middle of its pieces", { large, true, 65536, true, 2 },
          unread + "the program that holds the clipboard stopped sending its text)." },
        { "an owner whose program ends instead of answering", { juce::MemoryBlock ("zz", 2), true, 0, false, -1, false, true },
          unread + "the program that held the clipboard went away without answering)." },
        { "an owner whose program ends in the middle of its pieces", { large, true, 65536, true, 2, false, true },
          unread + "the program that held the clipboard went away before it sent all of its text)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        TovrinMemoEditor memo;
        memo.setBounds (0, 0, 420, 120);
        juce::StringArray said;
        memo.onNotice = [&said] (const juce::String& message) { said.add (message); };
        memo.setText ("before", false);
        memo.selectAll();

        EXPECT_TRUE (memo.keyPressed (ctrlV));
        ASSERT_TRUE (pasteEnded (memo)) << "the paste never ended";
        EXPECT_EQ (memo.getText(), "before");
        EXPECT_EQ (said.joinIntoString (" | "), c.said);
        EXPECT_EQ (memo.getHighlightedRegion(), juce::Range<int> (0, 6)) << "the selection stays";
        EXPECT_EQ (owner.hasEnded(), c.offer.endsWhenSilent);
    }
}

TEST (TovrinMemoEditorTest, AClipboardOwnerThatALoadedMachineKeepsFromRunningForSecondsIsWaitedForAndPastedWhole)
{
    // Each answer and each piece comes a second and a half after it was asked for: more than
    // the reader once gave an owner, less than it gives one now.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto pieces = X11SelectionOwner::textBytes (150000, true, 's');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::String text;
    };

    const Case cases[] = {
        { "a short text offered whole", { juce::MemoryBlock ("slow owner", 10), true, 0, true, -1, false, false, 1500 }, "slow owner" },
        { "150,000 bytes in INCR pieces", { pieces, true, 65536, true, -1, false, false, 1500 }, textOfBytes (pieces) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        TovrinMemoEditor memo;
        memo.setBounds (0, 0, 420, 120);
        juce::StringArray said;
        memo.onNotice = [&said] (const juce::String& message) { said.add (message); };

        EXPECT_TRUE (memo.keyPressed (ctrlV));
        ASSERT_TRUE (pasteEnded (memo)) << "the paste never ended";
        EXPECT_TRUE (memo.getText() == c.text) << "the box holds " << memo.getTotalNumChars() << " characters; said: " << said.joinIntoString (" | ");
        EXPECT_TRUE (said.isEmpty()) << said.joinIntoString (" | ");
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.finishedEveryTransfer(); }, 60000))
            << "the owner was left waiting after " << owner.getPiecesSent() << " pieces";
    }
}

TEST (TovrinMemoEditorTest, TheProgramsOwnCopyIsPastedWholeWhileItsClipboardThreadCannotRun)
{
    // The program's own clipboard thread serves other programs; a loaded machine may keep it
    // from running for longer than any bound of silence. The box has the text at hand anyway.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;
    const auto copied = juce::String::repeatedString ("own copy ", 40000);

    TovrinMemoEditor source;
    source.setText (copied, false);
    source.selectAll();
    EXPECT_TRUE (source.keyPressed (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_NE (X11ClipboardOwner::getWindow(), 0ul);
    ASSERT_EQ (nuvel::test::X11SelectionRequester::ownerOf ("CLIPBOARD"), X11ClipboardOwner::getWindow()) << "the copy did not reach the owner";

    const nuvel::test::ParkedThread parked (X11ClipboardOwner::serverThreadName);
    ASSERT_TRUE (parked.isParked()) << "the owner's thread was not found waiting";

    TovrinMemoEditor memo;
    memo.setBounds (0, 0, 420, 120);
    juce::StringArray said;
    memo.onNotice = [&said] (const juce::String& message) { said.add (message); };

    EXPECT_TRUE (memo.keyPressed (ctrlV));
    ASSERT_TRUE (pasteEnded (memo)) << "the paste never ended";
    EXPECT_TRUE (memo.getText() == copied) << "the box holds " << memo.getTotalNumChars() << " characters; said: " << said.joinIntoString (" | ");
    EXPECT_TRUE (said.isEmpty()) << said.joinIntoString (" | ");
}

namespace
{
/** The box, and the framework's own multi-line editor that every other multi-line field is. */
std::vector<std::pair<const char*, std::shared_ptr<juce::TextEditor>>> multiLineEditors()
{
    auto box = std::make_shared<TovrinMemoEditor>();
    auto plain = std::make_shared<juce::TextEditor>();
    plain->setMultiLine (true, true);
    plain->setReturnKeyStartsNewLine (true);

    for (auto* editor : { static_cast<juce::TextEditor*> (box.get()), plain.get() })
        editor->setBounds (0, 0, 420, 120);

    return { { "the instructions box", box }, { "a multi-line text editor", plain } };
}

juce::String shown (const juce::String& text)
{
    return text.replace ("\r", "<CR>").replace ("\n", "<LF>");
}
} // namespace

TEST (TovrinMemoEditorTest, InsertedLineEndsAreKeptInEachEditorsOwnForm)
{
    // The framework's editor turns each CR LF pair of one insertion into LF, and so a CR that
    // comes to stand before an LF that way; any other lone CR stays, also one that meets an LF
    // only in the next insertion. The box takes every line end as one LF, as it shows it.
    struct Case
    {
        std::vector<const char*> insertions;
        const char* keptByTheFramework;
        const char* keptByTheBox;
    };

    const Case cases[] {
        { { "one\r\ntwo\r\n" }, "one\ntwo\n", "one\ntwo\n" },
        { { "one\rtwo\r" }, "one\rtwo\r", "one\ntwo\n" },
        { { "one\ntwo\n" }, "one\ntwo\n", "one\ntwo\n" },
        { { "a\r\nb\rc\nd\r\r\ne\n\rf\n\n\r\n" }, "a\nb\rc\nd\ne\n\rf\n\n\n", "a\nb\nc\nd\n\ne\n\nf\n\n\n" },
        { { "ends in a lone CR\r" }, "ends in a lone CR\r", "ends in a lone CR\n" },
        { { "\r\n" }, "\n", "\n" },
        { { "\r" }, "\r", "\n" },
        { { "split\r", "\nacross two" }, "split\r\nacross two", "split\n\nacross two" },
        { { "caf\xc3\xa9\r\n\xe5\xa4\x9c\r\xf0\x9f\x8e\xb5\r\n" }, "caf\xc3\xa9\n\xe5\xa4\x9c\r\xf0\x9f\x8e\xb5\n", "caf\xc3\xa9\n\xe5\xa4\x9c\n\xf0\x9f\x8e\xb5\n" },
        { { "" }, "", "" },
    };

    for (const auto& c : cases)
    {
        for (const auto& [name, editor] : multiLineEditors())
        {
            const auto kept = juce::String::fromUTF8 (dynamic_cast<TovrinMemoEditor*> (editor.get()) != nullptr ? c.keptByTheBox : c.keptByTheFramework);

            for (const auto* insertion : c.insertions)
                editor->insertTextAtCaret (juce::String::fromUTF8 (insertion));

            EXPECT_EQ (shown (editor->getText()), shown (kept)) << name;
            EXPECT_EQ (editor->getTotalNumChars(), kept.length()) << name << ": " << shown (kept);
        }
    }
}

namespace
{
/** Pastes as many line ends as the box takes, each a CR LF pair, over the editor's text, and
    sees them all kept as LF and the change told. Turning each pair on its own, looking for it
    from the start and copying the whole text every time, took far longer than the bound; one
    pass takes a fraction of a second.
*/
void expectAPasteOfAMillionCrLfLineEndsGoesInAtOnce (const std::shared_ptr<juce::TextEditor>& editor)
{
    const auto pasted = juce::String::repeatedString ("\r\n", TovrinMemoEditor::maximumLength);
    const auto kept = juce::String::repeatedString ("\n", TovrinMemoEditor::maximumLength);
    auto changes = std::make_shared<std::atomic<int>> (0);
    editor->onTextChange = [changes] { ++*changes; };
    editor->setText ("words to paste over", false);
    editor->selectAll();

    // Off the message thread, so that a paste that does not end fails here instead of holding
    // the test until the runner gives up on it.
    ASSERT_TRUE (nuvel::test::endsWithin (std::chrono::seconds (90), [editor, pasted] { editor->insertTextAtCaret (pasted); }))
        << "a paste of " << pasted.length() << " characters with CR LF line ends took more than 90 s";

    EXPECT_EQ (editor->getTotalNumChars(), kept.length());
    EXPECT_TRUE (editor->getText() == kept);
    EXPECT_TRUE (nuvel::test::pumpUntil ([changes] { return changes->load() > 0; }, 60000)) << "the change was never told";
}
} // namespace

TEST (TovrinMemoEditorTest, APasteOfAMillionCrLfLineEndsGoesInAtOnce)
{
    expectAPasteOfAMillionCrLfLineEndsGoesInAtOnce (multiLineEditors()[0].second);
}

TEST (TovrinMemoEditorTest, AMultiLineTextEditorTakesAPasteOfAMillionCrLfLineEndsAtOnce)
{
    // The framework's editor, as every other multi-line field is.
    expectAPasteOfAMillionCrLfLineEndsGoesInAtOnce (multiLineEditors()[1].second);
}
