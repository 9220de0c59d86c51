#include "app/StandaloneOutputWatch.h"

#include "app/NuvelStandaloneApp.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/EditorTestSupport.h"
#include "support/MessagePump.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <typeinfo>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
/** What the fake devices play into, as a sound server would be: while it is down no device
    opens, and a running device stops calling back for good, saying nothing, as an ALSA device
    whose sound server is stopped does. Its thread then ends (the driver reported the failure),
    or, with threadWaitsWhenDown, waits for ever (the driver waits for the server). */
struct FakeServer
{
    std::atomic<bool> up { true };
    std::atomic<bool> threadWaitsWhenDown { false };
    /** While set, the server takes no blocks, as when the device's thread is starved on a
        loaded machine: the thread goes on running but calls back nothing. */
    std::atomic<bool> holdsBlocks { false };
};

/** A sound card as the device manager sees it: "Recorder" has two inputs and no output,
    "Speakers" two outputs. While started it calls back from a thread of its own every few
    milliseconds with 512-sample blocks at 48 kHz. */
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& deviceName, bool outputs, FakeServer& serverToUse)
        : juce::AudioIODevice (deviceName, "Fake"), hasOutputs (outputs), server (serverToUse)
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
        close();

        if (! server.up)
            return "Cannot connect to the sound server";

        activeIns = ins;
        activeOuts = outs;
        opened = true;
        quit = false;
        thread = std::thread ([this] { run(); });
        return {};
    }

    void close() override
    {
        stop();

        {
            const std::lock_guard<std::mutex> l (mutex);
            quit = true;
        }

        wake.notify_all();

        if (thread.joinable())
            thread.join();

        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        const std::lock_guard<std::mutex> l (mutex);
        callback = newCallback;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;

        {
            const std::lock_guard<std::mutex> l (mutex);
            old = std::exchange (callback, nullptr);
        }

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override
    {
        const std::lock_guard<std::mutex> l (mutex);
        return callback != nullptr;
    }

    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        // Named as the framework's ALSA device names its thread.
        juce::Thread::setCurrentThreadName ("JUCE ALSA");
        juce::AudioBuffer<float> ins (2, 512), outs (2, 512);
        ins.clear();
        std::unique_lock<std::mutex> l (mutex);

        // Like the framework's ALSA thread after a failed write, this one leaves for good when
        // the server goes; the device still counts as open and playing.
        while (! quit && server.up)
        {
            if (callback != nullptr && ! server.holdsBlocks)
                callback->audioDeviceIOCallbackWithContext (ins.getArrayOfReadPointers(), activeIns.countNumberOfSetBits(),
                                                            outs.getArrayOfWritePointers(), activeOuts.countNumberOfSetBits(), 512, {});

            wake.wait_for (l, std::chrono::milliseconds (5));
        }

        if (server.threadWaitsWhenDown)
            wake.wait (l, [this] { return quit; });
    }

    bool hasOutputs;
    FakeServer& server;
    bool opened = false;
    juce::BigInteger activeIns, activeOuts;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread thread;
};

class FakeDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (FakeServer& serverToUse) : juce::AudioIODeviceType ("Fake"), server (serverToUse) {}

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
        return new FakeDevice (outputName.isNotEmpty() ? outputName : inputName, outputName.isNotEmpty(), server);
    }

private:
    FakeServer& server;
};

/** The program's holder and output watch on the fake devices, with a one-note phrase and the
    test's sound selected, and every status text the processor says. */
struct WatchedHolder
{
    FakeServer server;
    juce::PropertySet settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> ownHolder;
    juce::StandalonePluginHolder* holder;
    NuvelAudioProcessor& processor;
    StandaloneOutputWatch watch;
    juce::StringArray statuses;

    /** The holder alone, or inside the program's window (as with a display), whose Options menu
        asks the watch before the audio settings open, as the program's does. */
    explicit WatchedHolder (bool inWindow = false)
        : window (inWindow ? NuvelStandaloneApp::createMainWindow (settings, [this] { return watch.whyAudioSettingsCannotOpen(); }) : nullptr),
          ownHolder (inWindow ? nullptr : NuvelStandaloneApp::createPluginHolder (settings)),
          holder (inWindow ? window->getPluginHolder() : ownHolder.get()),
          processor (*dynamic_cast<NuvelAudioProcessor*> (holder->processor.get())),
          watch (*holder)
    {
        processor.statusCallback = [this] (const juce::String& text) { statuses.add (text); };
        holder->deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType> (server));
        holder->deviceManager.setCurrentAudioDeviceType ("Fake", true);
    }

    ~WatchedHolder()
    {
        processor.stopPreview();
        processor.statusCallback = nullptr;
        holder->deviceManager.closeAudioDevice();
    }

    /** Runs the named fake device with all its channels; the set-up's outcome. */
    juce::String use (bool speakers)
    {
        auto setup = holder->deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = speakers ? "Speakers" : "";
        setup.inputDeviceName = speakers ? "" : "Recorder";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.outputChannels.clear();
        (speakers ? setup.outputChannels : setup.inputChannels).setRange (0, 2, true);
        return holder->deviceManager.setAudioDeviceSetup (setup, true);
    }

    bool preparePhrase()
    {
        if (! nuvel::test::pumpUntil ([this] { return processor.getNumPreviewSounds() > 0; }, 30000))
            return false;

        processor.selectPreviewSound (0);
        MidiResult phrase;
        phrase.notes.add ({ 60, 0.0, 1.0, 100 });
        processor.setPreviewResult (phrase, false);
        processor.setPreviewLooping (true);
        nuvel::test::pumpMessages (20);
        return true;
    }

    /** Presses Play and returns the texts it leads to. */
    juce::String play()
    {
        nuvel::test::dispatchQueuedMessages();
        statuses.clear();
        processor.playPreview();
        nuvel::test::pumpUntil ([this] { return ! statuses.isEmpty(); }, 20000);
        nuvel::test::dispatchQueuedMessages();
        return statuses.joinIntoString (" | ");
    }

    /** True once the playhead has moved on from where it stood, which only a device that calls back does. */
    bool playheadMoves()
    {
        const auto from = processor.getPreviewPlayheadBeats();
        return nuvel::test::pumpUntil ([&] { return processor.getPreviewPlayheadBeats() > from && from >= 0.0; }, 20000);
    }
};

const juce::String noOutputText ("No audio output - choose one in Options > Audio/MIDI Settings");
const juce::String stoppedText ("No audio output - the audio device stopped; press Play to start it again");
const juce::String stuckText ("No audio output - the audio device stopped and can only be started again by restarting the program");
} // namespace

TEST (StandaloneOutputWatchTest, ADeviceThatOnlyRecordsLeavesThePreviewWithNoAudioOutput)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    WatchedHolder program;
    ASSERT_TRUE (program.preparePhrase());

    // The player must let go of the processor itself: a processor released behind its back would
    // still get the next block.
    auto& player = program.holder->player;
    ASSERT_EQ (program.use (false), "");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return player.getCurrentProcessor() == nullptr; }, 20000));
    EXPECT_EQ (program.play(), noOutputText);
    EXPECT_EQ (program.processor.getPreviewTransportState(), 0);

    // A device with outputs takes the processor back, and the preview plays.
    ASSERT_EQ (program.use (true), "");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return player.getCurrentProcessor() == &program.processor; }, 20000));
    EXPECT_EQ (program.play(), "Preview playing: a_tone");
    EXPECT_EQ (program.processor.getPreviewTransportState(), 1);
    EXPECT_TRUE (program.playheadMoves());
}

TEST (StandaloneOutputWatchTest, AnOutputThatStopsCallingBackShowsThePreviewStoppedAndPlayOpensItAgainOnceItIsBack)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    WatchedHolder program;
    ASSERT_TRUE (program.preparePhrase());
    ASSERT_EQ (program.use (true), "");
    ASSERT_EQ (program.play(), "Preview playing: a_tone");
    ASSERT_TRUE (program.playheadMoves());

    // The server goes: the device falls silent without a word to anybody.
    program.statuses.clear();
    program.server.up = false;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return program.statuses.contains (stoppedText); }, 30000)) << program.statuses.joinIntoString (" | ");
    EXPECT_EQ (program.statuses.strings.getLast(), stoppedText);
    EXPECT_EQ (program.processor.getPreviewTransportState(), 0);
    EXPECT_LT (program.processor.getPreviewPlayheadBeats(), 0.0);
    EXPECT_TRUE (program.watch.isDeviceStalled());

    // Play while the server is still away: the device cannot be opened.
    EXPECT_EQ (program.play(), noOutputText);
    EXPECT_EQ (program.processor.getPreviewTransportState(), 0);

    // Back again: Play opens the device anew and the preview runs.
    program.server.up = true;
    EXPECT_EQ (program.play(), "Preview playing: a_tone");
    EXPECT_EQ (program.processor.getPreviewTransportState(), 1);
    EXPECT_TRUE (program.playheadMoves());
    EXPECT_FALSE (program.watch.isDeviceStalled());
    EXPECT_EQ (program.holder->deviceManager.getAudioDeviceSetup().outputDeviceName, "Speakers");

    // Stopped once more, and then no device chosen in the settings: Play does not undo that.
    auto& devices = program.holder->deviceManager;
    program.statuses.clear();
    program.server.up = false;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return program.statuses.contains (stoppedText); }, 30000)) << program.statuses.joinIntoString (" | ");
    program.server.up = true;
    auto none = devices.getAudioDeviceSetup();
    none.outputDeviceName = none.inputDeviceName = "";
    ASSERT_EQ (devices.setAudioDeviceSetup (none, true), "");
    EXPECT_EQ (program.play(), noOutputText);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
}

TEST (StandaloneOutputWatchTest, ADeviceWhoseThreadWaitsInTheDriverIsLeftOpenAndTheUserToldToRestart)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    WatchedHolder program;
    program.server.threadWaitsWhenDown = true;
    ASSERT_TRUE (program.preparePhrase());
    ASSERT_EQ (program.use (true), "");
    ASSERT_EQ (program.play(), "Preview playing: a_tone");
    ASSERT_TRUE (program.playheadMoves());
    auto& devices = program.holder->deviceManager;
    auto* device = devices.getCurrentAudioDevice();

    // Closing it would close the stream under the waiting thread, which the real driver does not
    // survive; so Play does not open it again, even once the server is back.
    program.statuses.clear();
    program.server.up = false;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return program.statuses.contains (stuckText); }, 30000)) << program.statuses.joinIntoString (" | ");
    EXPECT_EQ (program.processor.getPreviewTransportState(), 0);
    EXPECT_TRUE (program.watch.isDeviceThreadStuck());

    program.server.up = true;
    EXPECT_EQ (program.play(), stuckText);
    EXPECT_EQ (program.processor.getPreviewTransportState(), 0);
    EXPECT_EQ (devices.getCurrentAudioDevice(), device);
    EXPECT_TRUE (device->isOpen());
}

TEST (StandaloneOutputWatchTest, ADeviceWhoseThreadIsOnlyHeldUpIsNoReasonToRestartAndPlaysOnWhenItCallsBackAgain)
{
    ASSERT_TRUE (nuvel::test::writeToneSound());
    WatchedHolder program;
    ASSERT_TRUE (program.preparePhrase());
    ASSERT_EQ (program.use (true), "");
    ASSERT_EQ (program.play(), "Preview playing: a_tone");
    ASSERT_TRUE (program.playheadMoves());
    auto* device = program.holder->deviceManager.getCurrentAudioDevice();

    // Its thread (named as every live ALSA device's is) runs on but makes no callback for
    // longer than a device may stay quiet.
    program.statuses.clear();
    program.server.holdsBlocks = true;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return program.statuses.contains (stoppedText); }, 30000)) << program.statuses.joinIntoString (" | ");
    EXPECT_TRUE (program.watch.isDeviceStalled());
    EXPECT_FALSE (program.watch.isDeviceThreadStuck());
    EXPECT_EQ (program.watch.whyAudioSettingsCannotOpen(), "");

    // It calls back again: the preview plays on by itself, and nothing said asks for a restart.
    program.server.holdsBlocks = false;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! program.watch.isDeviceStalled() && program.processor.getPreviewTransportState() == 1; }, 30000))
        << program.statuses.joinIntoString (" | ");
    EXPECT_TRUE (program.playheadMoves());
    nuvel::test::dispatchQueuedMessages();
    EXPECT_FALSE (program.statuses.contains (stuckText)) << program.statuses.joinIntoString (" | ");
    EXPECT_EQ (program.statuses.strings.getLast(), "Preview playing: a_tone");
    EXPECT_EQ (program.holder->deviceManager.getCurrentAudioDevice(), device);
}

//==============================================================================
TEST (StandaloneOutputWatchTest, TheAudioSettingsDoNotOpenOnADeviceThatWouldEndTheProgramWhenClosed)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    ASSERT_TRUE (nuvel::test::writeToneSound());

    // Options > Audio/MIDI Settings..., chosen as a person would; what it opens.
    const auto chooseAudioSettings = [] (juce::StandaloneFilterWindow& window) -> juce::Component* {
        juce::Button* options = nullptr;

        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Options")
                options = button;

        if (options == nullptr)
        {
            ADD_FAILURE() << "no Options button";
            return nullptr;
        }

        // Watched through a safe pointer: the menu is deleted before what its item opens is
        // made, which may then come where the menu was in memory, and compare equal to it.
        juce::Component::SafePointer<juce::Component> menu;

        // The menu closes by itself when another program on the shared display takes the
        // keyboard focus (it may do so before this thread looks): clicked again then, as a
        // person would, once the click has been handled and no menu is up.
        struct ClickSeen final : juce::Button::Listener
        {
            bool seen = false;
            void buttonClicked (juce::Button*) override { seen = true; }
        } click;

        options->addListener (&click);

        for (int attempt = 0; attempt < 10 && menu == nullptr; ++attempt)
        {
            click.seen = false;
            window.toFront (true);
            options->triggerClick();

            // The click opens the menu while it is handled; a menu already gone by the time
            // the message was handled leaves nothing modal.
            if (! nuvel::test::pumpUntil ([&] { return (menu = juce::Component::getCurrentlyModalComponent()) != nullptr || click.seen; }, 60000))
                break;
        }

        options->removeListener (&click);

        if (menu == nullptr)
        {
            ADD_FAILURE() << "Options opened no menu";
            return nullptr;
        }

        // The item is picked by its title, as a screen reader does: the arrow keys start from
        // whichever item the pointer last highlighted, which depends on where it happens to be.
        juce::AccessibilityHandler* item = nullptr;

        for (auto* child : menu->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Audio/MIDI Settings...")
                item = handler;

        if (item == nullptr || ! item->getActions().invoke (juce::AccessibilityActionType::press))
        {
            ADD_FAILURE() << "the item could not be pressed in " << menu->getName() << " (" << typeid (*menu).name() << ")";
            return nullptr;
        }

        juce::Component* opened = nullptr;

        if (! nuvel::test::pumpUntil ([&] { return (opened = juce::Component::getCurrentlyModalComponent()) != nullptr && opened != menu.getComponent(); }, 60000))
            ADD_FAILURE() << "the item opened nothing; " << juce::ModalComponentManager::getInstance()->getNumModalComponents() << " modal";

        return opened;
    };

    WatchedHolder program (true);
    program.window->setVisible (true);
    program.server.threadWaitsWhenDown = true;
    ASSERT_TRUE (program.preparePhrase());
    ASSERT_EQ (program.use (true), "");
    ASSERT_EQ (program.play(), "Preview playing: a_tone");
    auto* device = program.holder->deviceManager.getCurrentAudioDevice();

    // While the device runs: the framework's own settings dialog, left open.
    auto* opened = chooseAudioSettings (*program.window);
    ASSERT_NE (opened, nullptr);
    EXPECT_NE (dynamic_cast<juce::DialogWindow*> (opened), nullptr) << opened->getName();
    EXPECT_EQ (opened->getName(), "Audio/MIDI Settings");

    // The device stops with its thread waiting in the driver: the dialog goes, and choosing it
    // again says why it does not open. The device is left as it is.
    program.server.up = false;
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return program.statuses.contains (stuckText); }, 30000)) << program.statuses.joinIntoString (" | ");
    EXPECT_TRUE (nuvel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 20000));

    opened = chooseAudioSettings (*program.window);
    ASSERT_NE (opened, nullptr);
    auto* alert = dynamic_cast<juce::AlertWindow*> (opened);
    ASSERT_NE (alert, nullptr) << opened->getName();
    EXPECT_EQ (alert->getName(), "Audio/MIDI Settings");
    EXPECT_TRUE (program.watch.whyAudioSettingsCannotOpen().contains ("restart the program"));
    EXPECT_EQ (program.holder->deviceManager.getCurrentAudioDevice(), device);
    EXPECT_TRUE (device->isOpen());

    opened->exitModalState (0);
    EXPECT_TRUE (nuvel::test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 20000));
}
