#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

//==============================================================================
/** An audio device of another type (the framework's ALSA device), wrapped so that it can be
    let go of without being closed.

    An ALSA stream to a sound server that was stopped (ALSA's JACK plug-in) keeps the device's
    thread waiting inside the driver for ever, and closing that device closes the stream under
    the waiting thread, which ends the program. abandon() leaves such a device as it is, open,
    and never deletes it; from then on this wrapper reads as closed and can be closed, deleted or
    replaced by a new opening like any device, so the same device can be opened again (anew)
    once its server is back.

    The wrapped device calls back through a forwarder of this wrapper's, which stops forwarding
    when the device is abandoned: a waiting thread that wakes up later reaches nothing.
*/
class AbandonableAudioDevice final : public juce::AudioIODevice
{
public:
    /** Wraps the device (and owns it until it is abandoned). */
    explicit AbandonableAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap);
    ~AbandonableAudioDevice() override;

    /** The wrapped device, or nullptr once it is abandoned. */
    [[nodiscard]] juce::AudioIODevice* getWrappedDevice() const noexcept;

    /** Whether the thread the wrapped device started when it opened (a thread the framework's
        ALSA device names "JUCE ALSA") still exists: a device that has stopped calling back while
        its thread is still there waits inside its driver.
    */
    [[nodiscard]] bool isOwnThreadAlive() const;

    /** Lets go of the wrapped device without stopping, closing or deleting it (message thread).
        Nothing it does afterwards reaches this wrapper's callback.
    */
    void abandon();

    [[nodiscard]] bool isAbandoned() const noexcept;

    /** The ids of the threads of every device abandoned so far in this process. */
    [[nodiscard]] static juce::Array<int> getThreadsOfAbandonedDevices();

    //==============================================================================
    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;
    int getXRunCount() const noexcept override;

private:
    class Forwarder;

    // The wrapped device and the forwarder it calls, kept together: an abandoned pair is kept
    // for the rest of the process.
    struct Wrapped;
    Wrapped* wrapped = nullptr;

    // What the device reported when it was abandoned, and whom it then called back.
    struct Snapshot
    {
        juce::StringArray outputNames, inputNames;
        juce::Array<double> rates;
        juce::Array<int> bufferSizes;
        int defaultBufferSize = 0, bufferSize = 0, bitDepth = 0;
        double rate = 0.0;
        juce::BigInteger activeOutputs, activeInputs;
    };
    Snapshot snapshot;
    juce::AudioIODeviceCallback* stoppedTarget = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbandonableAudioDevice)
};
