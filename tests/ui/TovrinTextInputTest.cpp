/*
 * Tests the single-line text input and the pasting editors. Painting checks cover the themed
 * background, outline, contrast correction, focus colour and placeholder. Under an X server, a
 * test selection owner serves the clipboard and pastes arrive asynchronously. Each paste test
 * presses a key or menu command, then pumps messages until isPasting reports the paste is done.
 * The tests then check the field's text, the selection and the notices passed to onNotice. The
 * limit tests expect a field to take either the whole inserted text or none of it, and to report a
 * refusal once.
 */
#include <gtest/gtest.h>

#include "TextEditorTestTheme.h"
#include "support/MessagePump.h"
#include "support/PixelChecks.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/ColourTheme.h"
#include "ui/PastingInputFilter.h"
#include "ui/PastingTextEditor.h"
#include "ui/TovrinTextInput.h"
#include "support/MissingNeed.h"

using namespace tovrin::ui;
using nuvel::test::coloursNear;
using nuvel::test::countPixelsNear;
using nuvel::test::describe;

TEST (TovrinTextInputTest, RoundedBackgroundAndOutlineOnlyWhileEnabled)
{
    TovrinTextInput input;
    input.setBounds (0, 0, 100, 30);
    const auto theme = nuvel::test::vividTextEditorTheme();
    input.applyTheme (theme);

    const auto image = nuvel::test::paintComponent (input);
    // The top edge at pixel (50, 0) is the outline and the middle row is the field's background.
    EXPECT_TRUE (coloursNear (image.getPixelAt (50, 0), theme.controlOutline, 2)) << describe (image.getPixelAt (50, 0));
    EXPECT_TRUE (coloursNear (image.getPixelAt (50, 15), theme.controlBackground, 1));
    // The top-left pixel lies outside the rounded corner, so it stays mostly transparent.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << "rounded corner";

    input.setEnabled (false);
    const auto disabled = nuvel::test::paintComponent (input);
    // A disabled field paints its top edge in the background colour, so no outline shows.
    EXPECT_TRUE (coloursNear (disabled.getPixelAt (50, 0), theme.controlBackground, 2)) << describe (disabled.getPixelAt (50, 0));

    // Zero and one pixel sizes must paint without faults.
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 } })
    {
        input.setSize (size.x, size.y);
        EXPECT_TRUE (nuvel::test::paintComponent (input).isValid());
    }
}

TEST (TovrinTextInputTest, AnOutlineThatWouldNotShowOnThePanelIsMovedUntilItDoes)
{
    TovrinTextInput input;
    input.setBounds (0, 0, 100, 30);
    auto theme = nuvel::test::vividTextEditorTheme();
    // A deep blue outline around a dark field on a dark panel.
    theme.controlOutline = juce::Colour (0xff0000ff);
    theme.focusOutline = juce::Colour (0xff000080);
    input.applyTheme (theme);

    namespace cc = ColourContrast;
    const auto outline = nuvel::test::paintComponent (input).getPixelAt (50, 0);
    // The sampled edge pixel is made opaque and given 0.05 of slack for blending at the edge. The
    // stored focus colour must meet the ratio exactly.
    EXPECT_GE (cc::ratio (outline.withAlpha (1.0f), theme.panelBackground), cc::minimumMarkRatio - 0.05) << describe (outline);
    EXPECT_GE (cc::ratioOn (input.findColour (juce::TextEditor::focusedOutlineColourId), theme.panelBackground), cc::minimumMarkRatio);
}

TEST (TovrinTextInputTest, FocusSwitchesTheOutlineColour)
{
    nuvel::test::prepareBareXServer();

    juce::Component window;
    window.setBounds (50, 50, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);

    TovrinTextInput input;
    input.setBounds (10, 10, 100, 30);
    window.addAndMakeVisible (input);
    juce::TextEditor other;
    other.setBounds (10, 50, 100, 30);
    window.addAndMakeVisible (other);
    const auto theme = nuvel::test::vividTextEditorTheme();
    input.applyTheme (theme);

    // Other test processes may share the display and take its focus now and then, and the
    // X server's answer may be slow on a loaded machine: ask again for up to half a minute.
    for (const auto end = juce::Time::getMillisecondCounter() + 30000; ! input.hasKeyboardFocus (true) && juce::Time::getMillisecondCounter() < end;)
    {
        window.toFront (true);
        input.grabKeyboardFocus();
        nuvel::test::pumpMessages (50);
    }

    if (! input.hasKeyboardFocus (true))
        NUVEL_NEED_MISSING ("the display gave no keyboard focus");

    EXPECT_TRUE (coloursNear (nuvel::test::paintComponent (input).getPixelAt (50, 0), theme.focusOutline, 2));

    other.grabKeyboardFocus();
    // Focus moves through the message loop, so messages are pumped before checking that input has
    // lost it.
    nuvel::test::pumpMessages (50);
    ASSERT_FALSE (input.hasKeyboardFocus (true));
    EXPECT_TRUE (coloursNear (nuvel::test::paintComponent (input).getPixelAt (50, 0), theme.controlOutline, 2));
}

TEST (TovrinTextInputTest, PlaceholderTakesMutedTextOnceThemed)
{
    TovrinTextInput input;
    input.setBounds (0, 0, 160, 30);
    input.setFont (juce::Font (22.0f));
    input.setPlaceholderText ("MMMM");
    EXPECT_EQ (input.getPlaceholderText(), "MMMM");
    EXPECT_EQ (input.getTextToShowWhenEmpty(), "MMMM");

    const auto theme = nuvel::test::vividTextEditorTheme();
    // Before applyTheme, no pixel is within 40 of the muted colour. Wide glyphs at 22 px give
    // enough placeholder pixels to count once themed.
    EXPECT_EQ (countPixelsNear (nuvel::test::paintComponent (input), theme.mutedText, 40), 0);

    input.applyTheme (theme);
    // applyTheme recolours the placeholder but keeps its text.
    EXPECT_EQ (input.getTextToShowWhenEmpty(), "MMMM");
    EXPECT_GT (countPixelsNear (nuvel::test::paintComponent (input), theme.mutedText, 40), 5);
}

TEST (TovrinTextInputTest, IsASingleLineInputWhoseReturnKeyInsertsNothing)
{
    TovrinTextInput input;
    EXPECT_FALSE (input.isMultiLine());
    EXPECT_FALSE (input.getReturnKeyStartsNewLine());
}

namespace
{
using nuvel::test::X11SelectionOwner;

juce::String textOfBytes (const juce::MemoryBlock& bytes)
{
    // The bytes are read as UTF-8 and given their exact length, with no terminator needed.
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
} // namespace

TEST (TovrinTextInputTest, AClipboardPasteComesInWholeOrIsRefusedWholeAndSaidInEveryField)
{
    // The single-line inputs and the preset browser's fields paste as the instructions box does:
    // through the project's reader (the framework's cuts a text at 400,000 bytes and takes
    // nothing an owner sends in pieces), each with its own limit.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    // The expected notices spell the limit as 10,000, so the cases hold only while the limit has
    // that value.
    const auto limit = TovrinTextInput::maximumLength;
    ASSERT_EQ (limit, PastingTextEditor::singleLineMaximum);
    const auto megabyte = X11SelectionOwner::textBytes (1000000, true, 'm');
    // One byte over the limit, so it is refused by the field's character limit, not by the
    // clipboard size notice.
    const auto oneTooMany = X11SelectionOwner::textBytes (limit + 1, false, 'o');
    const auto asMany = X11SelectionOwner::textBytes (limit, true, 'k');

    struct Case
    {
        const char* name;
        X11SelectionOwner::Offer offer;
        juce::String pasted; // empty: nothing is pasted
        juce::String said;   // empty: nothing is said
    };

    const Case cases[] = {
        { "1 MB offered whole", { megabyte }, {}, "Nothing was pasted: the clipboard holds 1,000,000 bytes of text or more; the field takes at most 10,000 characters." },
        { "1 MB in INCR pieces, as xclip offers it", { megabyte, true, 65536 }, {},
          "Nothing was pasted: the clipboard holds 1,000,000 bytes of text or more; the field takes at most 10,000 characters." },
        { "one character more than the field takes", { oneTooMany }, {}, "Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters." },
        { "as many characters as the field takes", { asMany, true, 4096 }, textOfBytes (asMany), {} },
        { "a name copied in a host that serves it from its GUI thread", { juce::MemoryBlock ("Lead 3", 6), true, 0, true, -1, true }, "Lead 3", {} },
    };

    TovrinTextInput input;
    PastingTextEditor plain (PastingTextEditor::singleLineMaximum);
    juce::StringArray said;

    struct Field
    {
        const char* name;
        juce::TextEditor& editor;
        std::function<bool()> isPasting;
    };

    const Field fields[] = {
        { "TovrinTextInput", input, [&input] { return input.isPasting(); } },
        { "PastingTextEditor", plain, [&plain] { return plain.isPasting(); } },
    };

    // Both fields report into one array, which is cleared before each paste.
    input.onNotice = plain.onNotice = [&said] (const juce::String& message) { said.add (message); };

    for (const auto& c : cases)
    {
        // A fresh owner holds the clipboard for each case. It is destroyed at the end of the
        // iteration, after its transfers have been waited for.
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());

        for (const auto& f : fields)
        {
            SCOPED_TRACE (juce::String (c.name) + " into " + f.name);
            said.clear();
            f.editor.setBounds (0, 0, 300, 30);
            // Selecting all of "typed" means a paste that goes through replaces it whole, and a
            // refused one leaves exactly "typed".
            f.editor.setText ("typed", false);
            f.editor.selectAll();

            // The key is consumed at once, even though the text arrives later through the message
            // loop.
            EXPECT_TRUE (f.editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));
            // Waits up to 60 s for the asynchronous paste to finish before its result is checked.
            ASSERT_TRUE (nuvel::test::pumpUntil ([&f] { return ! f.isPasting(); }, 60000)) << "the paste never ended";

            EXPECT_TRUE (f.editor.getText() == (c.pasted.isEmpty() ? juce::String ("typed") : c.pasted))
                << "the field holds " << f.editor.getTotalNumChars() << " characters";
            // The whole array is compared, so a refusal must be reported exactly once and a paste
            // that goes through must report nothing.
            EXPECT_EQ (said, c.said.isEmpty() ? juce::StringArray() : juce::StringArray (c.said));
        }

        // Each transfer must end so the owner is not left sending pieces to a requestor that
        // stopped reading.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.finishedEveryTransfer(); }, 60000))
            << "the owner was left waiting after " << owner.getPiecesSent() << " pieces";
    }
}

TEST (TovrinTextInputTest, EveryWayTextGoesIntoAFullSingleLineFieldTheClipboardIncludedIsRefusedWholeAndSaidAndTheSelectionStays)
{
    // A typed key, an input method's text and both paste commands all meet the same limit:
    // the field keeps what it held and the part that was selected, and says why once.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto limit = PastingTextEditor::singleLineMaximum;
    // A field filled to the limit, so any insertion overflows it.
    const auto full = juce::String::repeatedString ("f", limit);
    // Every route here ends at 10,001 characters. A typed key adds one character to 10,000. The
    // other routes replace the one selected last character with the two characters "ab": 10,000 -
    // 1 + 2 = 10,001.
    const juce::String said ("Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters.");

    TovrinTextInput input;
    PastingTextEditor plain (limit);
    juce::TextEditor framework;
    juce::StringArray told;
    input.onNotice = plain.onNotice = [&told] (const juce::String& message) { told.add (message); };
    // attach returns a reference to the filter it adds; its address is kept so the field's
    // isPasting lambda can ask it.
    auto* frameworkFilter = &PastingInputFilter::attach (framework, limit, [&told] (const juce::String& message) { told.add (message); });

    struct Field
    {
        const char* name;
        juce::TextEditor& editor;
        std::function<bool()> isPasting;
    };

    const Field fields[] = {
        { "TovrinTextInput", input, [&input] { return input.isPasting(); } },
        { "PastingTextEditor", plain, [&plain] { return plain.isPasting(); } },
        { "a framework editor with the pasting filter", framework, [frameworkFilter] { return frameworkFilter->isPasting(); } },
    };

    enum class Route
    {
        typedKey,
        inputMethod,
        ctrlV,
        shiftInsert,
        menuPaste
    };

    struct Case
    {
        const char* name;
        Route route;
        bool lastCharacterSelected; // the two characters inserted would replace it
    };

    const Case cases[] = {
        { "a typed key", Route::typedKey, false },
        { "an input method's text", Route::inputMethod, true },
        { "Ctrl+V", Route::ctrlV, true },
        { "Shift+Insert", Route::shiftInsert, true },
        { "the context menu's Paste", Route::menuPaste, true },
    };

    // One owner serves "ab" for every field and route; the typed key and input method cases never
    // read it.
    X11SelectionOwner owner ({ juce::MemoryBlock ("ab", 2) });
    ASSERT_TRUE (owner.holdsTheClipboard());

    for (const auto& f : fields)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " into " + f.name);
            told.clear();
            f.editor.setBounds (0, 0, 300, 30);
            f.editor.setText (full, false);
            // Either the last character is selected, or the caret sits at the end with an empty
            // selection.
            const auto selected = c.lastCharacterSelected ? juce::Range<int> (limit - 1, limit) : juce::Range<int> (limit, limit);
            f.editor.setHighlightedRegion (selected);

            switch (c.route)
            {
                case Route::typedKey:
                    // A key carrying the text character 'x' and no modifiers, so it types rather
                    // than triggers a command.
                    f.editor.keyPressed (juce::KeyPress ('x', 0, 'x'));
                    break;
                case Route::inputMethod:
                    f.editor.insertTextAtCaret ("ab");
                    break;
                case Route::ctrlV:
                    f.editor.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
                    break;
                case Route::shiftInsert:
                    f.editor.keyPressed (juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0));
                    break;
                case Route::menuPaste:
                    f.editor.performPopupMenuAction (juce::StandardApplicationCommandIDs::paste);
                    break;
            }

            // The wait also covers routes that finish at once, because isPasting is then already
            // false.
            ASSERT_TRUE (nuvel::test::pumpUntil ([&f] { return ! f.isPasting(); }, 60000)) << "the paste never ended";
            EXPECT_TRUE (f.editor.getText() == full) << "the field holds " << f.editor.getTotalNumChars() << " characters";
            // A refused insertion must leave the selection exactly where it was, not only the
            // text.
            EXPECT_EQ (f.editor.getHighlightedRegion(), selected);
            EXPECT_EQ (told.joinIntoString (" / "), said);
        }
    }
}
