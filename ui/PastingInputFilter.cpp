#include "ui/PastingInputFilter.h"

#include "ui/PastingTextEditor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{
// Defined with the framework's text editor (cmake/juce_TextEditor.patch): asked first by every
// editor's paste of a text that is not the program's own copy.
extern bool (*textEditorPasteHook) (TextEditor&);
} // namespace juce

namespace tovrin::ui
{
namespace
{
    // Set as the library loads, before any window exists: a text editor the framework makes
    // deep inside a dialog of its own pastes whole from its first paste on.
    [[maybe_unused]] const bool pasteHookSet = [] {
        juce::textEditorPasteHook = &PastingInputFilter::pasteInto;
        return true;
    }();

    /** The alert window's own message, kept while a field's line stands in its place. */
    const juce::Identifier messageBeforeLinesKey ("tovrinMessageBeforeFieldLines");

    /** How long a line said in a bubble stays, unless a click takes it away first. */
    constexpr int bubbleMs = 8000;

    /** Begins an undo step of the editor's own, as its protected newTransaction does: the
        pointer to that member, named through a class derived from the editor, may be called on
        any editor.
    */
    struct UndoStep final : juce::TextEditor
    {
        static void begin (juce::TextEditor& editor) { (editor.*(&UndoStep::newTransaction))(); }
    };
} // namespace

PastingInputFilter::PastingInputFilter (juce::TextEditor& editorToFilter, int maximumLengthOfField, std::function<void (const juce::String&)> tellToUse)
    : editor (editorToFilter)
    , maximumLength (maximumLengthOfField)
    , tell (std::move (tellToUse))
    , wholePaste (
          editorToFilter, maximumLengthOfField, [this] (const juce::String& message) { say (message); },
          [&editorToFilter] { UndoStep::begin (editorToFilter); })
{
}

PastingInputFilter::~PastingInputFilter() = default;

PastingInputFilter& PastingInputFilter::attach (juce::TextEditor& editorToFilter, int maximumLengthOfField, std::function<void (const juce::String&)> tellToUse)
{
    auto* filter = new PastingInputFilter (editorToFilter, maximumLengthOfField, std::move (tellToUse));
    editorToFilter.setInputFilter (filter, true);
    return *filter;
}

PastingInputFilter* PastingInputFilter::of (const juce::TextEditor& editorToAsk)
{
    return dynamic_cast<PastingInputFilter*> (editorToAsk.getInputFilter());
}

int PastingInputFilter::limitOfItsKind (const juce::TextEditor& editorToAsk)
{
    return editorToAsk.isMultiLine() ? PastingTextEditor::multiLineMaximum : PastingTextEditor::singleLineMaximum;
}

bool PastingInputFilter::pasteInto (juce::TextEditor& editorToPasteInto)
{
    if (editorToPasteInto.isReadOnly())
        return true;

    auto* whole = WholeClipboardPaste::findFor (editorToPasteInto);

    if (whole == nullptr)
    {
        // Another kind of filter may change or refuse text in ways of its own: left to it.
        if (editorToPasteInto.getInputFilter() != nullptr)
            return false;

        whole = &attach (editorToPasteInto, limitOfItsKind (editorToPasteInto)).wholePaste;
    }

    whole->start();
    return true;
}

juce::String PastingInputFilter::filterNewText (juce::TextEditor& editorToFill, const juce::String& newInput)
{
    if (const auto refusal = WholeClipboardPaste::refusalOf (editorToFill, newInput, maximumLength); refusal.isNotEmpty())
    {
        say (refusal);
        return {};
    }

    // What was refused before no longer stands once text goes in.
    if (newInput.isNotEmpty())
        if (auto* alert = editorToFill.findParentComponentOfClass<juce::AlertWindow>())
            if (auto& properties = alert->getProperties(); properties.contains (messageBeforeLinesKey))
            {
                const auto before = properties[messageBeforeLinesKey].toString();
                properties.remove (messageBeforeLinesKey);
                alert->setMessage (before);
            }

    return newInput;
}

void PastingInputFilter::say (const juce::String& message)
{
    if (tell != nullptr)
        tell (message);
    else
        sayByTheField (message);
}

void PastingInputFilter::sayByTheField (const juce::String& message)
{
    // An alert window's message line is the line its user reads; it grows to take the text.
    // What it said before is kept with the window (any of its fields may take the line back).
    if (auto* alert = editor.findParentComponentOfClass<juce::AlertWindow>())
    {
        auto& properties = alert->getProperties();

        if (! properties.contains (messageBeforeLinesKey))
            properties.set (messageBeforeLinesKey, alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));

        alert->setMessage (message);
        return;
    }

    auto* top = editor.getTopLevelComponent();

    if (top == &editor)
        return;

    if (bubble == nullptr)
        bubble = std::make_unique<juce::BubbleMessageComponent>();

    // In the field's own colours, which its window's theme made readable.
    const auto fieldColour = editor.findColour (juce::TextEditor::backgroundColourId);
    bubble->setColour (juce::BubbleComponent::backgroundColourId,
                       fieldColour.isTransparent() ? top->findColour (juce::ResizableWindow::backgroundColourId) : fieldColour.withAlpha (1.0f));
    bubble->setColour (juce::BubbleComponent::outlineColourId, editor.findColour (juce::TextEditor::outlineColourId).withAlpha (1.0f));

    juce::AttributedString text;
    text.append (message, juce::Font (14.0f), editor.findColour (juce::TextEditor::textColourId).withAlpha (1.0f));
    text.setWordWrap (juce::AttributedString::WordWrap::byWord);

    top->addChildComponent (*bubble);
    bubble->setAlwaysOnTop (true);
    bubble->showAt (&editor, text, bubbleMs, true, false);
    lineInBubble = message;
}

} // namespace tovrin::ui
