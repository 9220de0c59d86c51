#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** STAND-IN for the settings dialog, which the settings work replaces. The main editor builds
    one at construction; the stand-in has no tabs and no callbacks yet.
*/
class SettingsDialog final : public juce::Component
{
public:
    SettingsDialog() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
