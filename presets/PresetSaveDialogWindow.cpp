#include "presets/PresetSaveDialogWindow.h"

#include "ui/ScreenFit.h"

namespace tovrin::presets
{
namespace
{
    // The framework's alert window layout: a field row is a label line, the field and a gap;
    // the gap below the last field, 20 pixels and the buttons' height make the window's height
    // (the buttons' tops lie at 95 % of it).
    constexpr int fieldGap = 10;
    constexpr int belowFields = 20;

    bool isField (const juce::Component& child)
    {
        return dynamic_cast<const juce::TextEditor*> (&child) != nullptr || dynamic_cast<const juce::ComboBox*> (&child) != nullptr;
    }
} // namespace

PresetSaveDialogWindow::PresetSaveDialogWindow (const juce::String& title, const juce::String& message)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon)
{
}

int PresetSaveDialogWindow::getNeededHeight() const
{
    int fieldsBottom = 0, buttonHeight = 0;

    for (auto* child : getChildren())
    {
        if (isField (*child))
            fieldsBottom = juce::jmax (fieldsBottom, child->getBottom());
        else if (dynamic_cast<const juce::Button*> (child) != nullptr)
            buttonHeight = juce::jmax (buttonHeight, child->getHeight());
    }

    if (fieldsBottom == 0)
        return getHeight();

    return fieldsBottom + fieldGap + belowFields + buttonHeight;
}

void PresetSaveDialogWindow::fitToContent()
{
    if (fitting)
        return;

    const juce::ScopedValueSetter<bool> guard (fitting, true);
    const auto room = ui::ScreenFit::getRoomFor (*this);
    const auto height = room.isEmpty() ? getNeededHeight() : juce::jmin (getNeededHeight(), room.getHeight());

    if (height != getHeight())
    {
        setBounds (getBounds().withSizeKeepingCentre (getWidth(), height));

        // As the framework places them: centred in a row near the bottom.
        for (auto* child : getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr)
                child->setTopLeftPosition (child->getX(), proportionOfHeight (0.95f) - child->getHeight());
    }

    if (! room.isEmpty())
        if (const auto inside = getBounds().constrainedWithin (room); inside != getBounds())
            setBounds (inside);
}

void PresetSaveDialogWindow::putFieldsFirstInFocusOrder()
{
    int order = 1;

    for (auto* child : getChildren())
        if (isField (*child))
            child->setExplicitFocusOrder (order++);

    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            child->setExplicitFocusOrder (order++);
}

void PresetSaveDialogWindow::resized()
{
    juce::AlertWindow::resized();
    fitToContent();
}

void PresetSaveDialogWindow::childBoundsChanged (juce::Component* child)
{
    juce::AlertWindow::childBoundsChanged (child);

    // A field moved by the framework's layout (a message line added, a look changed).
    if (child != nullptr && isField (*child))
        fitToContent();
}

void PresetSaveDialogWindow::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    // The screen as it is now, whatever it was while the fields were added.
    if (isVisible())
    {
        firstFocusPending = true;
        fitToContent();
        takeFirstFocus();
    }
}

void PresetSaveDialogWindow::broughtToFront()
{
    juce::AlertWindow::broughtToFront();

    // The window manager has mapped the window (or raised it): a focus asked for before then
    // went nowhere, and a window manager that keeps new windows from taking the focus may
    // not give it either.
    if (firstFocusPending)
        takeFirstFocus();
}

void PresetSaveDialogWindow::takeFirstFocus()
{
    if (askingForFocus)
        return;

    if (! isShowing())
    {
        startTimer (50);
        return;
    }

    if (hasKeyboardFocus (true))
    {
        firstFocusPending = false;
        stopTimer();
        return;
    }

    const juce::ScopedValueSetter<bool> guard (askingForFocus, true);

    if (auto* name = getTextEditor ("name"))
        name->grabKeyboardFocus();

    // Asked of the window manager once; the name, first in the focus order, takes the focus
    // when the window gets it.
    if (! hasKeyboardFocus (true) && ! isTimerRunning())
        toFront (true);

    firstFocusPending = ! hasKeyboardFocus (true);

    // Watched until the window has the windowing system's focus.
    if (firstFocusPending)
        startTimer (50);
    else
        stopTimer();
}

void PresetSaveDialogWindow::timerCallback()
{
    if (! isVisible() || ! firstFocusPending)
    {
        stopTimer();
        return;
    }

    if (auto* peer = getPeer(); peer != nullptr && isShowing() && peer->isFocused())
        takeFirstFocus();
}

void PresetSaveDialogWindow::parentSizeChanged()
{
    juce::AlertWindow::parentSizeChanged();

    // The displays were read anew (a screen, a panel or the scale changed).
    fitToContent();
}

} // namespace tovrin::presets
