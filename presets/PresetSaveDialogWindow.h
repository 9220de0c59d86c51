#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::presets
{
//==============================================================================
/** The alert window both preset save dialogs are: the framework's, but always as tall as its
    fields and buttons need (as far as the screen holds), and with the name field first to take
    the keyboard focus.

    The framework sizes an alert window to the height of the screen area it finds at each
    change of its content, and never again: an area asked for while the displays were being
    read anew, or at another scale, left the dialog too short for its lower fields and buttons.
    This window measures what its fields take once they are placed and takes that height within
    the user area of the display it shows on.
*/
class PresetSaveDialogWindow final : public juce::AlertWindow,
                                     private juce::Timer
{
public:
    PresetSaveDialogWindow (const juce::String& title, const juce::String& message);

    /** The height the fields and the buttons take, as the framework lays them out. */
    [[nodiscard]] int getNeededHeight() const;

    /** Takes the needed height (no more than the screen's user area holds) and keeps the
        window inside that area. Runs by itself after every layout of the window.
    */
    void fitToContent();

    /** Makes the fields, in their order, come before the buttons when the keyboard focus moves
        on, so that the name field takes the focus whenever the window does.

        A window manager hands a new window the focus only once it has mapped it, and the
        framework does not always act on that (the keys then reach no field): until the window
        has had the keyboard focus once, the name takes it as soon as the window has the
        windowing system's focus.
    */
    void putFieldsFirstInFocusOrder();

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void visibilityChanged() override;
    void parentSizeChanged() override;
    void broughtToFront() override;

private:
    bool fitting = false, firstFocusPending = false, askingForFocus = false;

    void takeFirstFocus();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSaveDialogWindow)
};

} // namespace tovrin::presets
