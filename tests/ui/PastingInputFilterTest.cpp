/*
 * Pastes from an X11 clipboard held by X11SelectionOwner into editors the framework makes itself,
 * a single-line and a multi-line TextEditor and the name field of the framework's own file dialog,
 * and checks that each has a PastingInputFilter. A paste either goes in whole or leaves the text
 * and selection untouched, with a bubble that states the clipboard size or the resulting length
 * and the field's limit. pasteAndWait presses Ctrl+V and pumps messages until the filter reports
 * that its paste is over.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/PastingInputFilter.h"
#include "ui/PastingTextEditor.h"

#include <juce_gui_extra/juce_gui_extra.h>

using namespace tovrin::ui;
using nuvel::test::X11SelectionOwner;

namespace
{
// commandModifier is Ctrl outside macOS, so this is the Ctrl+V the editor acts on.
const juce::KeyPress ctrlV ('v', juce::ModifierKeys::commandModifier, 0);

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // getNumBytesAsUTF8 excludes the terminating zero, so the block holds only the text's bytes.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** The text editor the user types into somewhere inside `parent`, or nullptr. */
juce::TextEditor* findEditableEditor (juce::Component& parent)
{
    // Searches depth first in child order and returns the first visible editor that is not
    // read-only.
    for (auto* child : parent.getChildren())
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor->isVisible() && ! editor->isReadOnly())
            return editor;

        if (auto* inside = findEditableEditor (*child))
            return inside;
    }

    return nullptr;
}

/** Pastes into a framework editor with Ctrl+V, and waits for the paste its filter starts. */
bool pasteAndWait (juce::TextEditor& editor)
{
    editor.keyPressed (ctrlV);
    // Succeeds once the editor has a filter and it is no longer pasting; false after 60 seconds
    // means the paste never finished.
    return nuvel::test::pumpUntil ([&editor]
                                   {
                                       auto* filter = PastingInputFilter::of (editor);
                                       return filter != nullptr && ! filter->isPasting();
                                   },
                                   60000);
}
} // namespace

TEST (PastingInputFilterTest, AnEditorTheFrameworkMakesTakesAClipboardPasteWholeOrRefusesItWholeWithTheLimitOfItsKindAndSaysSoByTheField)
{
    // The framework's own paste kept the first 400,000 bytes of this, cut mid-word, and took
    // nothing at all of it in pieces.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    // 990,000 bytes of lines, far over the single-line limit of 10,000 characters that the message
    // cites.
    const auto notes = textOf (X11SelectionOwner::lineBytes (990000));
    X11SelectionOwner owner ({ bytesOf (notes), true, 65536 });
    ASSERT_TRUE (owner.holdsTheClipboard());

    juce::Component window;
    window.setBounds (40, 40, 500, 400);
    juce::TextEditor line, lines;
    lines.setMultiLine (true, true);
    line.setBounds (10, 10, 300, 30);
    lines.setBounds (10, 120, 300, 200);
    window.addAndMakeVisible (line);
    window.addAndMakeVisible (lines);
    window.addToDesktop (0);
    window.setVisible (true);

    // With "typed" fully selected an accepted paste would replace it, so the refused one must
    // leave both the text and the 0 to 5 selection as they were.
    line.setText ("typed", false);
    line.selectAll();
    ASSERT_TRUE (pasteAndWait (line)) << "the paste never ended";
    EXPECT_EQ (line.getText(), "typed");
    EXPECT_EQ (line.getHighlightedRegion(), juce::Range<int> (0, 5));

    auto* lineFilter = PastingInputFilter::of (line);
    ASSERT_NE (lineFilter, nullptr);
    EXPECT_EQ (lineFilter->getMaximumLength(), PastingTextEditor::singleLineMaximum);
    ASSERT_NE (lineFilter->getBubble(), nullptr) << "nothing was said";
    EXPECT_TRUE (lineFilter->getBubble()->isVisible());
    // The bubble is placed on the window holding the field, not inside the field.
    EXPECT_EQ (lineFilter->getBubble()->getParentComponent(), &window);
    EXPECT_EQ (lineFilter->getLineInBubble(),
               "Nothing was pasted: the clipboard holds 990,000 bytes of text or more; the field takes at most 10,000 characters.");

    ASSERT_TRUE (pasteAndWait (lines)) << "the paste never ended";
    EXPECT_EQ (PastingInputFilter::of (lines)->getMaximumLength(), PastingTextEditor::multiLineMaximum);
    // Comparing with == keeps a failure from printing the whole text; only the character count is
    // shown.
    EXPECT_TRUE (lines.getText() == notes) << "the field holds " << lines.getTotalNumChars() << " characters";
    EXPECT_EQ (PastingInputFilter::of (lines)->getBubble(), nullptr) << PastingInputFilter::of (lines)->getLineInBubble();

    // The owner must finish serving every transfer before it is destroyed at the end of the test.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&owner] { return owner.finishedEveryTransfer(); }, 60000));
}

TEST (PastingInputFilterTest, TheFrameworksFileDialogTakesANameFromTheClipboardWholeAndRefusesOneTooLongByItsField)
{
    // Where no desktop dialog program is found (the test main sees to that), the framework
    // shows a file dialog of its own, with a name field of its own.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    // Without a desktop dialog program the framework shows its own FileChooserDialogBox, whose
    // name field is the editor under test.
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable());
    auto chooser = std::make_unique<juce::FileChooser> ("Save MIDI file", juce::File::getSpecialLocation (juce::File::tempDirectory), "*.mid", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, [] (const juce::FileChooser&) {});

    juce::FileChooserDialogBox* box = nullptr;
    // The dialog appears asynchronously, so the desktop's top-level components are searched on
    // each pump until one is showing.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&box]
                                         {
                                             for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                                                 if (auto* shown = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                                                     box = shown;

                                             return box != nullptr && box->isShowing();
                                         },
                                         30000));

    auto* name = findEditableEditor (*box);
    ASSERT_NE (name, nullptr);

    {
        // singleLineMaximum + 1 characters; with "take.mid" fully selected the field would hold
        // exactly the pasted 10,001 characters, the count the message reports.
        X11SelectionOwner owner ({ X11SelectionOwner::textBytes (PastingTextEditor::singleLineMaximum + 1, false, 'n') });
        ASSERT_TRUE (owner.holdsTheClipboard());
        name->setText ("take.mid", false);
        name->selectAll();
        ASSERT_TRUE (pasteAndWait (*name)) << "the paste never ended";
        EXPECT_EQ (name->getText(), "take.mid");
        EXPECT_EQ (PastingInputFilter::of (*name)->getLineInBubble(), "Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters.");
        EXPECT_TRUE (PastingInputFilter::of (*name)->getBubble()->isShowing());
    }

    {
        // A name with a non-ASCII character fits the limit and must arrive whole, its UTF-8
        // intact.
        const juce::String wanted (juce::CharPointer_UTF8 ("Take two \xe2\x80\x93 bass.mid"));
        // Each block has its own owner, so the first one gives up the clipboard before this one
        // takes it.
        X11SelectionOwner owner ({ bytesOf (wanted) });
        ASSERT_TRUE (owner.holdsTheClipboard());
        name->selectAll();
        ASSERT_TRUE (pasteAndWait (*name)) << "the paste never ended";
        EXPECT_EQ (name->getText(), wanted);
    }

    // Destroying the chooser closes its dialog; waiting for no modal components keeps the dialog
    // from outliving the test.
    chooser.reset();
    EXPECT_TRUE (nuvel::test::pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 30000));
}
