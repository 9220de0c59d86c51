#include "app/StandaloneOutputWatch.h"

#include "app/NuvelStandaloneApp.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/EditorTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** A sound card as the device manager sees it: "Recorder" has two inputs and no output,
    "Speakers" two outputs. It starts and stops its callback and never calls it. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& deviceName, bool outputs)
        : juce::AudioIODevice (deviceName, "Fake"), hasOutputs (outputs)
    {
    }

    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return hasOutputs ? juce::StringArray { "Left", "Right" } : juce::StringArray(); }
    juce::StringArray getInputChannelNames() override { return hasOutputs ? juce::StringArray() : juce::StringArray { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        callback = newCallback;
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool hasOutputs;
    bool opened = false;
    juce::BigInteger activeIns, activeOuts;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeDeviceType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return { wantInputNames ? "Recorder" : "Speakers" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        return new FakeDevice (outputName.isNotEmpty() ? outputName : inputName, outputName.isNotEmpty());
    }
};
} // namespace

TEST (StandaloneOutputWatchTest, ADeviceThatOnlyRecordsLeavesThePreviewWithNoAudioOutput)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());

    struct Case
    {
        const char* name;
        bool outputs;
        juce::String status;
        int transport;
    };
    const Case cases[] {
        { "a device with inputs and no outputs", false, "No audio output - choose one in Options > Audio/MIDI Settings", 0 },
        { "a device with outputs", true, "Preview playing: a_tone", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        auto holder = NuvelStandaloneApp::createPluginHolder (settings);
        auto* processor = dynamic_cast<NuvelAudioProcessor*> (holder->processor.get());
        ASSERT_NE (processor, nullptr);
        juce::StringArray statuses;
        processor->statusCallback = [&statuses] (const juce::String& text) { statuses.add (text); };

        StandaloneOutputWatch watch (*holder);
        auto& devices = holder->deviceManager;
        devices.addAudioDeviceType (std::make_unique<FakeDeviceType>());
        devices.setCurrentAudioDeviceType ("Fake", true);

        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = c.outputs ? "Speakers" : "";
        setup.inputDeviceName = c.outputs ? "" : "Recorder";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.outputChannels.clear();
        (c.outputs ? setup.outputChannels : setup.inputChannels).setRange (0, 2, true);
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (devices.getCurrentAudioDevice()->isPlaying());

        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return processor->getNumPreviewSounds() > 0; }, 30000));
        processor->selectPreviewSound (0);
        MidiResult phrase;
        phrase.notes.add ({ 60, 0.0, 1.0, 100 });
        processor->setPreviewResult (phrase, false);
        nuvel::test::pumpMessages (20);

        statuses.clear();
        processor->playPreview();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! statuses.isEmpty(); }, 20000));
        EXPECT_EQ (statuses.strings.getLast(), c.status);
        EXPECT_EQ (processor->getPreviewTransportState(), c.transport);

        processor->stopPreview();
        processor->statusCallback = nullptr;
    }
}
