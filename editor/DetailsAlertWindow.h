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

    /** Builds the window with the report and shows it modally; it deletes itself when closed. */
    static DetailsAlertWindow* show (const juce::String& report, juce::Component* associatedComponent);

    static constexpr int windowWidth = 900;
    static constexpr int windowHeight = 650;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailsAlertWindow)
};
