#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin::ui
{
//==============================================================================
/** Lets the Escape key close a window (or whatever around a text field takes Escape, a call-out
    box say) while one of the window's text fields has the keyboard focus.

    A framework text field takes every Escape for itself, whether or not it does anything with
    it, so a window that closes on Escape stayed open once a field of it had been clicked. Here a
    field keeps the Escape only when it has something to cancel (a label's text being edited
    and changed, which Escape puts back, or a field whose owner gave Escape a job); then the next
    Escape closes. Otherwise the first Escape goes to the components around the field, as if the
    field had not been there. Read-only fields pass Escape on by themselves. Message thread.
*/
class EscapeClosesWindow final : private juce::FocusChangeListener,
                                 private juce::KeyListener,
                                 private juce::MouseListener
{
public:
    /** Watches the text fields inside window, which must outlive this. */
    explicit EscapeClosesWindow (juce::Component& window);
    ~EscapeClosesWindow() override;

    /** Whether Escape does something in that field: puts back the text of the label it edits,
        or runs the job its owner gave the key.
    */
    [[nodiscard]] static bool hasSomethingToCancel (const juce::TextEditor& field);

    /** Starts watching the field that has the focus now (the window calls it as it shows: the
        focus may have moved while it was hidden).
    */
    void watchFocusedField();

private:
    void globalFocusChanged (juce::Component* focused) override;
    // The focus change is reported a message later; a field clicked into is watched at once.
    void mouseDown (const juce::MouseEvent&) override { watchFocusedField(); }
    void mouseUp (const juce::MouseEvent&) override { watchFocusedField(); }
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void watch (juce::TextEditor* field);

    juce::Component& window;
    juce::Component::SafePointer<juce::TextEditor> watched;
    // The field that kept the last key, an Escape with something to cancel: the next Escape
    // there closes.
    juce::Component::SafePointer<juce::TextEditor> keptEscape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EscapeClosesWindow)
};

} // namespace tovrin::ui
