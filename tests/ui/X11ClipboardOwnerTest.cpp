#include <gtest/gtest.h>

#include "support/X11SelectionOwner.h"
#include "support/X11SelectionRequester.h"
#include "support/X11TestDisplay.h"
#include "ui/TovrinMemoEditor.h"
#include "ui/TovrinTextInput.h"
#include "ui/X11ClipboardOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

using nuvel::test::X11SelectionOwner;
using nuvel::test::X11SelectionRequester;
using tovrin::ui::X11ClipboardOwner;

namespace
{
// Non-ASCII on purpose: the bytes of UTF8_STRING and of STRING differ.
const auto copiedText = juce::String (juce::CharPointer_UTF8 ("PlugToQtr88 \xc3\xa9t\xc3\xa9 \xe2\x99\xaa"));

const juce::KeyPress ctrlC ('c', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlX ('x', juce::ModifierKeys::commandModifier, 0);

/** Waits on the calling thread for a condition another thread makes true. */
bool becomes (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

/** A text that is all the letter, of the given number of bytes. */
juce::String textOfLength (int length)
{
    return juce::String::repeatedString ("q", length);
}
} // namespace

//==============================================================================
TEST (X11ClipboardOwnerTest, AnEditorsCopyReachesARequestorWaitingWhileTheMessageThreadIsBlocked)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;

    struct Case
    {
        const char* what;
        std::function<void (juce::TextEditor&)> copy;
        std::function<std::unique_ptr<juce::TextEditor>()> make;
    };

    const auto memo = [] { return std::make_unique<tovrin::ui::TovrinMemoEditor>(); };
    const auto input = [] { return std::make_unique<tovrin::ui::TovrinTextInput>(); };
    const auto plain = [] { return std::make_unique<juce::TextEditor>(); };
    const auto key = [] (juce::KeyPress k) { return [k] (juce::TextEditor& e) { e.keyPressed (k); }; };
    const auto menu = [] (int item) { return [item] (juce::TextEditor& e) { e.performPopupMenuAction (item); }; };

    const Case cases[] {
        { "the instructions box, Ctrl+C", key (ctrlC), memo },
        { "the instructions box, Ctrl+X", key (ctrlX), memo },
        { "the instructions box, Ctrl+Insert", key (juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0)), memo },
        { "the instructions box, its menu's Copy", menu (juce::StandardApplicationCommandIDs::copy), memo },
        { "a text field, Ctrl+C", key (ctrlC), input },
        { "a text field, its menu's Cut", menu (juce::StandardApplicationCommandIDs::cut), input },
        { "any other text editor, Ctrl+C", key (ctrlC), plain },
    };

    int round = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto editor = c.make();
        const auto text = copiedText + " " + juce::String (++round);
        editor->setText (text, false);
        editor->selectAll();
        c.copy (*editor);

        // This thread is the message thread, and it does nothing but wait now, as the GUI thread
        // of a Qt host does while Qt waits for the answer.
        const auto answer = X11SelectionRequester::askAndWait ("CLIPBOARD", "UTF8_STRING");

        ASSERT_TRUE (answer.answered) << "no answer within Qt's 5 s while the message thread was blocked";
        ASSERT_FALSE (answer.refused);
        EXPECT_EQ (answer.type, "UTF8_STRING");
        EXPECT_EQ (answer.format, 8);
        EXPECT_EQ (answer.text(), text);
    }
}

TEST (X11ClipboardOwnerTest, EachTargetGetsTheTextInItsOwnForm)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;
    const auto latin1Only = juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"));

    struct Case
    {
        juce::String copied;
        const char* selection;
        const char* target;
        const char* type; // nullptr: refused
        const char* bytes; // as they go over the wire
    };

    const Case cases[] {
        { copiedText, "CLIPBOARD", "UTF8_STRING", "UTF8_STRING", "PlugToQtr88 \xc3\xa9t\xc3\xa9 \xe2\x99\xaa" },
        { copiedText, "PRIMARY", "UTF8_STRING", "UTF8_STRING", "PlugToQtr88 \xc3\xa9t\xc3\xa9 \xe2\x99\xaa" },
        // ISO Latin-1, a question mark for what it has not.
        { copiedText, "CLIPBOARD", "STRING", "STRING", "PlugToQtr88 \xe9t\xe9 ?" },
        // TEXT leaves the form to the owner.
        { copiedText, "CLIPBOARD", "TEXT", "UTF8_STRING", "PlugToQtr88 \xc3\xa9t\xc3\xa9 \xe2\x99\xaa" },
        { latin1Only, "CLIPBOARD", "TEXT", "STRING", "caf\xe9" },
        { copiedText, "CLIPBOARD", "image/png", nullptr, "" },
        { copiedText, "SECONDARY", "UTF8_STRING", nullptr, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selection) + " as " + c.target);
        ASSERT_TRUE (X11ClipboardOwner::copyText (c.copied));
        const auto answer = X11SelectionRequester::askAndWait (c.selection, c.target);

        if (c.type == nullptr)
        {
            // Refused at once, or (SECONDARY, which nobody holds) answered by the server itself.
            EXPECT_TRUE (answer.refused || ! answer.answered);
            continue;
        }

        ASSERT_TRUE (answer.answered);
        ASSERT_FALSE (answer.refused);
        EXPECT_EQ (answer.type, c.type);
        EXPECT_EQ (answer.format, 8);
        EXPECT_EQ (answer.bytes, juce::MemoryBlock (c.bytes, std::strlen (c.bytes)));
    }

    const auto targets = X11SelectionRequester::askAndWait ("CLIPBOARD", "TARGETS");
    ASSERT_TRUE (targets.answered);
    EXPECT_EQ (targets.type, "ATOM");
    EXPECT_EQ (targets.atomNames(), juce::StringArray ({ "TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT" }));

    const auto timestamp = X11SelectionRequester::askAndWait ("CLIPBOARD", "TIMESTAMP");
    ASSERT_TRUE (timestamp.answered);
    EXPECT_EQ (timestamp.type, "INTEGER");
    EXPECT_EQ (timestamp.bytes.getSize(), 4u);
}

TEST (X11ClipboardOwnerTest, ATextOfMillionsOfBytesGoesWholeInIncrPiecesAndAShortOneInOne)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;

    struct Case
    {
        int length;
        int pieces; // INCR pieces, the closing empty one included; 0: one property
    };

    const auto piece = (int) X11ClipboardOwner::pieceBytes;
    // Well past the 1,000,000 bytes the framework refused to hand over at all.
    const Case cases[] { { 3 * 1000 * 1000 + 7, 3 * 1000 * 1000 / piece + 2 }, { piece + 1, 3 }, { piece, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        const auto text = textOfLength (c.length);
        ASSERT_TRUE (X11ClipboardOwner::copyText (text));
        const auto answer = X11SelectionRequester::askAndWait ("CLIPBOARD", "UTF8_STRING");

        ASSERT_TRUE (answer.answered) << "the text stopped coming";
        EXPECT_EQ (answer.incrPieces, c.pieces);
        EXPECT_EQ ((int) answer.bytes.getSize(), c.length);
        EXPECT_TRUE (answer.text() == text);
    }
}

TEST (X11ClipboardOwnerTest, AnotherProgramTakingTheClipboardEndsTheHoldUntilTheNextCopy)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;
    ASSERT_TRUE (X11ClipboardOwner::copyText (copiedText));
    ASSERT_EQ (X11SelectionRequester::ownerOf ("CLIPBOARD"), X11ClipboardOwner::getWindow());
    juce::String own;
    ASSERT_TRUE (X11ClipboardOwner::getOwnText (own));
    EXPECT_EQ (own, copiedText);

    {
        X11SelectionOwner::Offer offer;
        offer.bytes = X11SelectionOwner::textBytes (40, true, 'w');
        X11SelectionOwner other (std::move (offer));
        ASSERT_TRUE (other.holdsTheClipboard());

        EXPECT_TRUE (becomes ([] { juce::String text; return ! X11ClipboardOwner::getOwnText (text); }))
            << "the owner never let the clipboard go";
        const auto answer = X11SelectionRequester::askAndWait ("CLIPBOARD", "UTF8_STRING");
        ASSERT_TRUE (answer.answered);
        EXPECT_EQ (answer.text(), "wwwwwww wwwwwww wwwwwww wwwwwww wwwwwww ");

        ASSERT_TRUE (X11ClipboardOwner::copyText ("again"));
        EXPECT_TRUE (becomes ([&] { return ! other.holdsTheClipboard(); }));
    }

    EXPECT_EQ (X11SelectionRequester::ownerOf ("CLIPBOARD"), X11ClipboardOwner::getWindow());
    EXPECT_EQ (X11SelectionRequester::askAndWait ("CLIPBOARD", "UTF8_STRING").text(), "again");
}

TEST (X11ClipboardOwnerTest, ATextEditorPastesTheOwnersTextWholeWithoutAskingTheServer)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;

    // Larger than one piece: over the server it would come in INCR pieces, which the
    // framework's reader does not take.
    const auto text = textOfLength ((int) X11ClipboardOwner::pieceBytes * 2);
    juce::TextEditor source;
    source.setText (text, false);
    source.selectAll();
    source.keyPressed (ctrlC);

    juce::TextEditor target;
    target.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (target.getText().length(), text.length());
}

TEST (X11ClipboardOwnerTest, TheLastUseGoingGivesTheSelectionsUpAndCopiesGoBackToTheFramework)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());

    {
        const X11ClipboardOwner::Use first;

        {
            const X11ClipboardOwner::Use second;
            ASSERT_TRUE (X11ClipboardOwner::copyText (copiedText));
        }

        // One instance gone, another still there: still served.
        ASSERT_NE (X11ClipboardOwner::getWindow(), 0ul);
        EXPECT_EQ (X11SelectionRequester::ownerOf ("CLIPBOARD"), X11ClipboardOwner::getWindow());
        EXPECT_EQ (X11SelectionRequester::ownerOf ("PRIMARY"), X11ClipboardOwner::getWindow());
    }

    EXPECT_EQ (X11ClipboardOwner::getWindow(), 0ul);
    EXPECT_EQ (X11SelectionRequester::ownerOf ("CLIPBOARD"), 0ul);
    EXPECT_EQ (X11SelectionRequester::ownerOf ("PRIMARY"), 0ul);
    EXPECT_FALSE (X11ClipboardOwner::copyText (copiedText));

    // And the next instance serves again.
    const X11ClipboardOwner::Use again;
    ASSERT_TRUE (X11ClipboardOwner::copyText (copiedText));
    EXPECT_EQ (X11SelectionRequester::askAndWait ("CLIPBOARD", "UTF8_STRING").text(), copiedText);
}

TEST (X11ClipboardOwnerTest, ARequestorThatAsksAgainInTheSamePropertyGetsTheNewTextNotTheRestOfTheOneItLeft)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const X11ClipboardOwner::Use use;
    X11SelectionRequester::Session requestor;
    const auto piece = (int) X11ClipboardOwner::pieceBytes;

    // A paste given up after its first piece: the owner still waits to send the rest there.
    ASSERT_TRUE (X11ClipboardOwner::copyText (juce::String::repeatedString ("a", 3 * piece)));
    ASSERT_EQ (requestor.ask ("CLIPBOARD", "UTF8_STRING", 1).incrPieces, 1);

    // The next paste, from the same window into the same property, well within 30 s.
    const auto text = juce::String::repeatedString ("b", 2 * piece + 5);
    ASSERT_TRUE (X11ClipboardOwner::copyText (text));
    const auto answer = requestor.ask ("CLIPBOARD", "UTF8_STRING");

    ASSERT_TRUE (answer.answered) << "the text stopped coming";
    EXPECT_EQ (answer.incrPieces, 4);
    EXPECT_EQ ((int) answer.bytes.getSize(), text.length());
    EXPECT_TRUE (answer.text() == text) << "began with " << answer.text().substring (0, 8);
}

TEST (X11ClipboardOwnerTest, APieceAndItsRequestFitTheLargestRequestOfEveryServer)
{
    // The ChangeProperty request that carries a piece: 24 bytes of its own (28 with
    // BIG-REQUESTS), then the piece, in 4-byte units.
    struct Case
    {
        juce::uint64 maximumUnits;
        size_t expected; // 0: whatever fits
    };

    const Case cases[] {
        { 65535, 0 },                              // no BIG-REQUESTS: the core's limit
        { 4096, 0 },                               // the smallest a server may have
        { 4194303, X11ClipboardOwner::pieceBytes } // BIG-REQUESTS, as Xvfb and Xorg have
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maximumUnits);
        const auto piece = X11ClipboardOwner::pieceBytesFor (c.maximumUnits);
        const auto requestUnits = (24 + piece + 3) / 4;

        EXPECT_LE (requestUnits, c.maximumUnits);

        if (c.expected != 0)
            EXPECT_EQ (piece, c.expected);
        else
            EXPECT_GE (piece, (size_t) c.maximumUnits * 4 - 32) << "no smaller than it needs to be";
    }
}
