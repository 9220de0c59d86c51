/*
 * Keeps a key listener on whichever text field of the window has the focus and decides, per
 * Escape, whether that field keeps the key or it goes on to the components around it. Focus
 * changes and mouse presses anywhere in the window call watch(), which moves the listener to the
 * newly focused field. The watched field and keptEscape are shared between watch() and
 * keyPressed(): changing field clears keptEscape, so a kept Escape only counts for the field that
 * kept it.
 */
#include "ui/EscapeClosesWindow.h"

namespace tovrin::ui
{

EscapeClosesWindow::EscapeClosesWindow (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // True also reports presses on nested children, where the fields are.
    window.addMouseListener (this, true);
}

EscapeClosesWindow::~EscapeClosesWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeMouseListener (this);
    // Takes the key listener off the field still watched, if it still exists.
    watch (nullptr);
}

bool EscapeClosesWindow::hasSomethingToCancel (const juce::TextEditor& field)
{
    if (field.onEscapeKey != nullptr)
        return true;

    if (auto* label = dynamic_cast<juce::Label*> (field.getParentComponent()); label != nullptr && label->getCurrentTextEditor() == &field)
        return field.getText() != label->getText();

    return false;
}

void EscapeClosesWindow::watchFocusedField()
{
    globalFocusChanged (juce::Component::getCurrentlyFocusedComponent());
}

void EscapeClosesWindow::globalFocusChanged (juce::Component* focused)
{
    auto* field = dynamic_cast<juce::TextEditor*> (focused);
    watch (field != nullptr && window.isParentOf (field) ? field : nullptr);
}

void EscapeClosesWindow::watch (juce::TextEditor* field)
{
    // Same field: keptEscape stays, so a pending second Escape still closes.
    if (field == watched.getComponent())
        return;

    if (watched != nullptr)
        watched->removeKeyListener (this);

    watched = field;
    keptEscape = nullptr;

    if (field != nullptr)
        field->addKeyListener (this);
}

bool EscapeClosesWindow::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* field = dynamic_cast<juce::TextEditor*> (origin);

    // Any other key clears keptEscape, so only two Escapes in a row close.
    if (field == nullptr || key != juce::KeyPress (juce::KeyPress::escapeKey))
    {
        keptEscape = nullptr;
        return false;
    }

    if (field->isReadOnly())
        return false;

    // First Escape in a changed label edit: kept, and the field puts the text back; the next
    // Escape finds keptEscape equal and passes on.
    if (keptEscape != field && hasSomethingToCancel (*field))
    {
        keptEscape = field;
        return false;
    }

    keptEscape = nullptr;

    // Offered to what holds the field, innermost first, as the window system offers a key the
    // focused component leaves: a call-out box around the field closes before the window does.
    for (auto* holder = field->getParentComponent(); holder != nullptr; holder = holder->getParentComponent())
    {
        const juce::WeakReference<juce::Component> stillThere (holder);

        // A holder deleted while handling the key (its window closed) ends the walk before its
        // parent is touched.
        if (holder->keyPressed (key) || stillThere == nullptr)
            return true;
    }

    return false;
}

} // namespace tovrin::ui
