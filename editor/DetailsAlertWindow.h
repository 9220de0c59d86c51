#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The "MIDI Response Details" window: the accuracy report in a read-only text box and one
    Close button (Escape closes too). An alert window whose only change is its layout, so the
    report gets the whole window however long it is.
*/
class DetailsAlertWindow final : public juce::AlertWindow
{
public:
    DetailsAlertWindow();

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Builds the window with the report and shows it modally; it deletes itself when closed. */
    static DetailsAlertWindow* show (const juce::String& report, juce::Component* associatedComponent);

    /** The Close button, wherever the alert window keeps it among its children. */
    [[nodiscard]] juce::Button* getCloseButton() const;

    static constexpr int windowWidth = 900;
    static constexpr int windowHeight = 650;
    static constexpr int closeResult = 1;

private:
    void layOut();

    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailsAlertWindow)
};
