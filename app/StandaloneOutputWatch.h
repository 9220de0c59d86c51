#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <optional>

//==============================================================================
/** Keeps the processor off the standalone program's audio device while that device cannot
    play it, and puts it back when it can.

    The framework's standalone holder prepares the processor for whatever device runs, one that
    only records included, and the processor's output bus (mono or stereo only) cannot follow it
    down to no channels; the preview would start and run into nothing. This watch takes the
    holder's processor off its player whenever the running device has no active output channel
    (the player releases it), so Play and the auditions say that there is no audio output, and
    puts it back (the player prepares it) once a device with outputs runs.

    A device can also die without a word: an ALSA device routed to a sound server that is
    stopped never calls back again, and the device manager announces nothing. The watch counts the device's callbacks; one that has made none for a while (about
    a second, longer for very large buffers) counts as stopped: the processor is taken off it
    in the same way and told that the output has gone. Play and the auditions then open the
    chosen device anew (restartStoppedDevice), which plays again once the server is back, unless
    the device's thread still waits inside the driver (isDeviceThreadStuck). A device that calls
    back again by itself takes the processor back at once: a preview it stopped plays on.
*/
class StandaloneOutputWatch final : private juce::ChangeListener,
                                    private juce::AudioIODeviceCallback,
                                    private juce::Timer
{
public:
    /** Watches the holder's device set-up from now on and looks at the running device at once. */
    explicit StandaloneOutputWatch (juce::StandalonePluginHolder& holderToWatch);
    ~StandaloneOutputWatch() override;

    /** Stops the holder playing while a device runs without an active output channel, and starts it again once one with outputs runs. */
    void check();

    /** Opens the device that stopped calling back again, with the set-up it had (also after an
        opening that failed). True when a device with outputs now runs the processor; otherwise
        false, with what to tell the user in whyNot where the usual text would mislead. Message
        thread.
    */
    bool restartStoppedDevice (juce::String& whyNot);

    /** Whether the running device has made no callback for too long. */
    [[nodiscard]] bool isDeviceStalled() const noexcept { return stalled; }

    /** Whether the stopped device's own thread still waits inside the driver: the thread it
        called back on is still there, asleep, and has not woken once since the device fell
        quiet. Such a device cannot be closed (its thread and stream are left where they are),
        so it is not opened again; should it call back after all, it plays again.
    */
    [[nodiscard]] bool isDeviceThreadStuck() const;

    /** Why the audio settings must not open now, or empty: choosing a device there closes the
        current one, which a device whose thread waits inside the driver cannot be.
    */
    [[nodiscard]] juce::String whyAudioSettingsCannotOpen() const;

    /** How long a running device may go without a callback before it counts as stopped, at
        least; a device with very large buffers is given four of them.
    */
    static constexpr int stalledAfterMilliseconds = 1000;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                           int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    void timerCallback() override;
    void hookProcessor();
    [[nodiscard]] int ticksBeforeStalled (juce::AudioIODevice& device) const;
    [[nodiscard]] juce::String chosenSetup() const;

    /** What the kernel says of a thread of this process. */
    struct ThreadState
    {
        bool asleep = false;
        juce::int64 switches = 0;
    };

    [[nodiscard]] static std::optional<ThreadState> readThread (int threadId);

    juce::StandalonePluginHolder& holder;

    // Counted on the audio thread (a start counts too), read by the timer.
    std::atomic<juce::uint32> callbacks { 0 };
    // The thread the last callback came on (the kernel's number for it).
    std::atomic<int> callbackThread { 0 };
    juce::uint32 callbacksAtLastTick = 0;
    // That thread a tick before the device counted as stopped.
    std::optional<ThreadState> threadWhenQuiet;
    // Whether the stop was told to the user, and whether it stopped a playing preview.
    bool reportedStop = false, previewWasPlaying = false;
    int quietTicks = 0;
    bool stalled = false;
    // The set-up of the device that stopped, until one calls back again.
    std::optional<juce::AudioDeviceManager::AudioDeviceSetup> stoppedSetup;
    // The settings' choice when it stopped: a later choice is not undone by opening it again.
    juce::String chosenWhenStopped;

    static constexpr int tickMilliseconds = 250;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneOutputWatch)
};
