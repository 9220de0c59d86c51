#include "support/JackServer.h"
#include "support/MissingNeed.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace
{
/** Counts the device's callbacks. */
struct CallbackCounter final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);

        ++calls;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    /** Waits (60 s at most) until the device has called back that many more times. */
    bool waitForMore (int howMany) const
    {
        const auto target = calls.load() + howMany;

        for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (5))
            if (calls.load() >= target)
                return true;

        return false;
    }

    std::atomic<int> calls { 0 };
};

/** ALSA's default device, which the home's .asoundrc routes to the JACK server. */
juce::String openDefaultDevice (juce::AudioDeviceManager& devices)
{
    devices.initialiseWithDefaultDevices (0, 2);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "default";
    setup.useDefaultOutputChannels = true;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    return devices.setAudioDeviceSetup (setup, true);
}
} // namespace

// A device whose thread waits inside ALSA's JACK plug-in for a server that stopped: closing its
// stream under that thread crashed the process when the thread woke (a quit, a choice in the
// audio settings, Play opening it anew). The device now closes without touching the stream,
// at once and a while after the server went, and the next opening plays again.
TEST (AlsaDeviceCloseTest, ADeviceWhoseSoundServerStoppedClosesAndOpensAgainWithoutEndingTheProgram)
{
    if (! nuvel::test::JackServer::isAvailable())
        NUVEL_NEED_MISSING ("needs jackd, jack_lsp and ALSA's JACK plug-in (libasound2-plugins)");

    struct Moment
    {
        const char* name;
        // Long enough that the thread has given up its own timed wait and sits in a write.
        int afterServerEndedMs;
        // Closed for good, or closed and opened again with another buffer size (the same device).
        bool reopenSameDevice;
    };

    for (const auto& moment : { Moment { "at once, closed", 0, false },
                                Moment { "at once, opened again", 0, true },
                                Moment { "once the thread sits in a write, closed", 3000, false },
                                Moment { "once the thread sits in a write, opened again", 3000, true } })
    {
        SCOPED_TRACE (moment.name);
        CallbackCounter counter;
        juce::AudioDeviceManager devices;

        {
            nuvel::test::JackServer server;
            ASSERT_TRUE (server.waitForPorts ("system:playback_1")) << server.ports();
            ASSERT_EQ (openDefaultDevice (devices), juce::String());
            devices.addAudioCallback (&counter);
            ASSERT_TRUE (counter.waitForMore (20));

            server.stop();
            juce::Thread::sleep (moment.afterServerEndedMs);
        }

        if (! moment.reopenSameDevice)
        {
            devices.closeAudioDevice();
            EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
        }

        // A server is back: the device plays again, through a new stream.
        nuvel::test::JackServer server;
        ASSERT_TRUE (server.waitForPorts ("system:playback_1")) << server.ports();

        if (moment.reopenSameDevice)
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.bufferSize = setup.bufferSize == 1024 ? 512 : 1024;
            EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
        }
        else
        {
            EXPECT_EQ (openDefaultDevice (devices), juce::String());
        }

        EXPECT_TRUE (counter.waitForMore (20));
        devices.removeAudioCallback (&counter);
        devices.closeAudioDevice();
        server.removeLeftoversOf ((int) ::getpid());
    }
}
