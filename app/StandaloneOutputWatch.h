#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

//==============================================================================
/** Keeps the processor unprepared while the standalone program's audio device has no output.

    The framework's standalone holder prepares the processor for whatever device runs, one that
    only records included, and the processor's output bus (mono or stereo only) cannot follow it
    down to no channels; the preview would start and run into nothing. This watch takes the
    holder's processor off its player whenever the running device has no active output channel
    (the player releases it), so Play and the auditions say that there is no audio output, and
    puts it back (the player prepares it) once a device with outputs runs.
*/
class StandaloneOutputWatch final : private juce::ChangeListener
{
public:
    /** Watches the holder's device set-up from now on and looks at the running device at once. */
    explicit StandaloneOutputWatch (juce::StandalonePluginHolder& holderToWatch);
    ~StandaloneOutputWatch() override;

    /** Stops the holder playing while a device runs without an active output channel, and starts it again once one with outputs runs. */
    void check();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::StandalonePluginHolder& holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneOutputWatch)
};
