#include "editor/DetailsAlertWindow.h"

#include "ui/ScreenFit.h"

DetailsAlertWindow::DetailsAlertWindow()
    : juce::AlertWindow ("MIDI Response Details", {}, juce::MessageBoxIconType::NoIcon)
{
}

juce::Button* DetailsAlertWindow::getCloseButton() const
{
    // The alert window moves its buttons to the front at every layout of its own, so the
    // button is found by what it does, not by its place among the children.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getCommandID() == closeResult)
                return button;

    return nullptr;
}

void DetailsAlertWindow::resized()
{
    layOut();
}

void DetailsAlertWindow::childBoundsChanged (juce::Component* child)
{
    juce::AlertWindow::childBoundsChanged (child);

    // The alert window's own layout moves the button and the text box without resizing the
    // window when the size it wants is no larger; they go back to their places.
    layOut();
}

void DetailsAlertWindow::layOut()
{
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const int w = getWidth(), h = getHeight();

    if (auto* details = getTextEditor ("details"))
        details->setBounds (24, 62, juce::jmax (0, w - 48), juce::jmax (0, h - 122));

    if (auto* close = getCloseButton())
        close->setBounds (w - 110, h - 44, 100, 34);
}

DetailsAlertWindow* DetailsAlertWindow::show (const juce::String& report, juce::Component* associatedComponent)
{
    auto* window = new DetailsAlertWindow();
    window->setUsingNativeTitleBar (false);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff151a21));

    window->addButton ("Close", closeResult, juce::KeyPress (juce::KeyPress::escapeKey));
    window->addTextEditor ("details", report, {}, false);

    if (auto* details = window->getTextEditor ("details"))
    {
        details->setMultiLine (true, true);
        details->setReturnKeyStartsNewLine (true);
        details->setReadOnly (true);
        details->setScrollbarsShown (true);
        details->setSelectAllWhenFocused (false);
        details->setFont (juce::Font (14.0f, juce::Font::plain));
        details->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0c1016));
        details->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        details->applyFontToAllText (juce::Font (14.0f, juce::Font::plain));
        details->applyColourToAllText (juce::Colours::white);
        details->setCaretPosition (0);
    }

    window->setSize (windowWidth, windowHeight);

    if (associatedComponent != nullptr)
        window->centreAroundComponent (associatedComponent, windowWidth, windowHeight);

    window->enterModalState (true, nullptr, true);
    // Entering the modal state lays the alert out for its own content; the report keeps the
    // full size, or as much of it as the screen holds (the text box scrolls), wholly inside it.
    window->setSize (windowWidth, windowHeight);
    window->setBounds (window->getBounds().constrainedWithin (tovrin::ui::ScreenFit::getRoomFor (*window)));
    window->layOut();
    return window;
}
