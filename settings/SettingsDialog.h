#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** STAND-IN for the settings dialog, which the settings work replaces. The main editor builds
    one at construction; the stand-in has no tabs and no callbacks yet. Its result record,
    SettingsData, is already the real one: the editor applies it.
*/
class SettingsDialog final : public juce::Component
{
public:
    //==============================================================================
    /** What the dialog's Save hands to the editor. The dialog never stores these itself: the
        editor applies them and keeps them in the processor's state tree, except dataDirectory,
        which becomes the data-folder override.
    */
    struct SettingsData
    {
        /** Selected provider id. */
        juce::String provider;
        /** Index into the built-in theme list (-1 when the box has no selection). */
        juce::int32 themeIndex = 0;
        bool themeTextColour = true;
        bool animatedBackground = true;
        juce::int32 guiRefreshRateHz = 20;
        /** 0..10 from the dialog; the editor keeps at most 5. */
        juce::int32 aiSelfCheckRounds = 0;
        bool autoAccuracyCheckEnabled = false;
        bool compactMidiPreview = true;
        bool autoLoadMidi = true;
        bool autoLoadDefaultSound = true;
        bool showHints = true;
        bool aiModelListNativeMode = true;
        /** The chosen data folder; empty means the default folder. */
        juce::String dataDirectory;
        juce::int32 soundVariety = 10;
        bool naturalPitchShiftEnabled = false;
        bool sustainLongNotesEnabled = true;
    };

    SettingsDialog() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
