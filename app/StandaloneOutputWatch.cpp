#include "app/StandaloneOutputWatch.h"

#include "audio/NuvelAudioProcessor.h"

#include <cmath>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace
{
// What follows "No audio output - ".
constexpr auto stoppedText = "the audio device stopped; press Play to start it again";
constexpr auto stuckText = "the audio device stopped and can only be started again by restarting the program";
// Said when a device that stopped plays again by itself.
constexpr auto backText = "The audio device plays again";

NuvelAudioProcessor* nuvelProcessorOf (juce::StandalonePluginHolder& holder)
{
    return dynamic_cast<NuvelAudioProcessor*> (holder.processor.get());
}

/** Dismisses the framework's audio settings dialog (found by its title), if it is open. */
void closeAudioSettings()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)); dialog != nullptr && dialog->getName() == TRANS ("Audio/MIDI Settings"))
            dialog->exitModalState (0);
}
} // namespace

StandaloneOutputWatch::StandaloneOutputWatch (juce::StandalonePluginHolder& holderToWatch)
    : holder (holderToWatch)
{
    holder.deviceManager.addChangeListener (this);
    holder.deviceManager.addAudioCallback (this);
    hookProcessor();
    check();
    startTimer (tickMilliseconds);
}

StandaloneOutputWatch::~StandaloneOutputWatch()
{
    stopTimer();

    if (auto* processor = nuvelProcessorOf (holder))
        processor->restartAudioOutput = nullptr;

    holder.deviceManager.removeAudioCallback (this);
    holder.deviceManager.removeChangeListener (this);
}

void StandaloneOutputWatch::check()
{
    auto* device = holder.deviceManager.getCurrentAudioDevice();

    if (holder.processor == nullptr || device == nullptr || ! device->isPlaying())
        return;

    // A new set-up is announced after the device has restarted with it, so what is read here is
    // the state that holds from now on. The processor is released and prepared only through the
    // holder's player, which does both under the lock its audio callback takes: a release from
    // here would race a block in progress, and the player would go on calling a released processor.
    const auto hasOutputs = ! device->getActiveOutputChannels().isZero();

    if (! hasOutputs)
        holder.stopPlaying();
    else if (! stalled && holder.player.getCurrentProcessor() == nullptr)
        holder.startPlaying();
}

bool StandaloneOutputWatch::restartStoppedDevice (juce::String& whyNot)
{
    auto& devices = holder.deviceManager;

    // Only a device that stopped is opened again: one that calls back is left alone, one without
    // outputs included (the settings are the place to choose another), and so is whatever the
    // user has chosen in the settings since, no device at all included.
    if (! stoppedSetup.has_value() || (devices.getCurrentAudioDevice() != nullptr && ! stalled) || chosenSetup() != chosenWhenStopped)
    {
        stoppedSetup.reset();
        return false;
    }

    if (isDeviceThreadStuck())
    {
        whyNot = stuckText;
        return false;
    }

    // Closed and opened again with the set-up it had, as a change of its buffer size would do:
    // a stopped device's thread has given up, and only a new opening starts another. The set-up
    // is kept until an opening succeeds, as a failed one forgets the device's name.
    devices.closeAudioDevice();
    stalled = false;
    quietTicks = 0;

    if (devices.setAudioDeviceSetup (*stoppedSetup, false).isEmpty())
        stoppedSetup.reset();

    check();

    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isPlaying() && holder.player.getCurrentProcessor() != nullptr;
}

void StandaloneOutputWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    check();
}

//==============================================================================
void StandaloneOutputWatch::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData, int numOutputChannels,
                                                              int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // What is written here is added to the player's output.
    for (int i = 0; i < numOutputChannels; ++i)
        if (outputChannelData[i] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);

    // The thread the device calls back on, looked at when the callbacks stop.
    static thread_local const auto thisThread = (int) ::syscall (SYS_gettid);
    callbackThread.store (thisThread, std::memory_order_relaxed);
    callbacks.fetch_add (1, std::memory_order_relaxed);
}

void StandaloneOutputWatch::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // A device that has just started gets the whole time to make its first callback.
    callbacks.fetch_add (1, std::memory_order_relaxed);
}

void StandaloneOutputWatch::audioDeviceStopped()
{
}

//==============================================================================
void StandaloneOutputWatch::timerCallback()
{
    hookProcessor();

    auto* device = holder.deviceManager.getCurrentAudioDevice();
    const auto count = callbacks.load (std::memory_order_relaxed);
    const auto calledBack = count != callbacksAtLastTick;
    callbacksAtLastTick = count;

    if (device == nullptr || calledBack)
    {
        quietTicks = 0;

        // A device that calls back (the stopped one come back by itself, or another chosen in
        // the settings) plays again, and nothing is left to restore.
        if (device != nullptr)
            stoppedSetup.reset();

        if (std::exchange (stalled, false))
        {
            check();

            // The device plays again by itself (its thread was only held up): what was said
            // about it no longer holds, and a preview it stopped goes on.
            if (auto* processor = nuvelProcessorOf (holder); processor != nullptr && std::exchange (reportedStop, false))
            {
                if (std::exchange (previewWasPlaying, false))
                    processor->playPreview();
                else
                    processor->postStatus (backText);
            }
        }

        return;
    }

    // Where the device's thread stands a tick before the device counts as stopped: one stuck
    // in the driver has not moved from there by then.
    if (! stalled && quietTicks + 1 < ticksBeforeStalled (*device))
        threadWhenQuiet = readThread (callbackThread.load (std::memory_order_relaxed));

    // Counted in ticks rather than read off the clock, so a machine that wakes from sleep does
    // not take the time it slept for silence.
    if (stalled || ++quietTicks < ticksBeforeStalled (*device))
        return;

    stalled = true;
    stoppedSetup = holder.deviceManager.getAudioDeviceSetup();
    chosenWhenStopped = chosenSetup();

    // Audio settings left open would close the device with the next choice made in them.
    const bool stuck = isDeviceThreadStuck();

    if (stuck)
        closeAudioSettings();

    if (holder.player.getCurrentProcessor() == nullptr)
        return;

    // The player releases the processor, which stops the preview; the processor says why.
    auto* processor = nuvelProcessorOf (holder);
    previewWasPlaying = processor != nullptr && processor->getPreviewTransportState() == 1;
    holder.stopPlaying();

    if (processor != nullptr)
    {
        processor->reportNoAudioOutput (stuck ? stuckText : stoppedText);
        reportedStop = true;
    }
}

juce::String StandaloneOutputWatch::whyAudioSettingsCannotOpen() const
{
    if (! stalled || ! isDeviceThreadStuck())
        return {};

    return "The audio device stopped inside its driver (a sound server that went away) and cannot be closed, so no other device can be "
           "chosen now: restart the program first; your work is saved when it quits.";
}

bool StandaloneOutputWatch::isDeviceThreadStuck() const
{
    // A device's thread that waits inside the driver for something that does not come back (a
    // sound server that was stopped) sleeps there and never wakes; such a device cannot be
    // closed (the framework leaves the thread and its stream where they are, as closing the
    // stream under it would end the program), so it cannot be opened again either. A thread that is
    // only held up (starved of the processor on a loaded machine, or a driver recovering)
    // still runs, or wakes now and then; one that ended after a failure is gone. Both can be
    // closed and opened again.
    auto* device = holder.deviceManager.getCurrentAudioDevice();
    const auto thread = callbackThread.load (std::memory_order_relaxed);

    if (device == nullptr || thread <= 0)
        return false;

    auto before = threadWhenQuiet;

    // Not counted as stopped yet (the server may have gone a moment ago): a device that runs
    // calls back within a few blocks.
    if (! stalled)
    {
        before = readThread (thread);
        const auto from = callbacks.load (std::memory_order_relaxed);
        const auto waitMilliseconds = ticksBeforeStalled (*device) * tickMilliseconds / 4;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitMilliseconds; juce::Time::getMillisecondCounter() < end;)
        {
            if (callbacks.load (std::memory_order_relaxed) != from)
                return false;

            juce::Thread::sleep (5);
        }
    }

    const auto now = readThread (thread);
    return before.has_value() && now.has_value() && now->asleep && now->switches == before->switches;
}

std::optional<StandaloneOutputWatch::ThreadState> StandaloneOutputWatch::readThread (int threadId)
{
    if (threadId <= 0)
        return std::nullopt;

    // The kernel's account of the thread: gone, running or asleep, and how often it has been
    // switched out (a thread that wakes at all adds to that).
    const auto status = juce::File ("/proc/self/task/" + juce::String (threadId) + "/status").loadFileAsString();

    if (status.isEmpty())
        return std::nullopt;

    ThreadState state;
    auto lines = juce::StringArray::fromLines (status);

    for (const auto& line : lines)
    {
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (line.startsWith ("State:"))
            state.asleep = value.startsWithChar ('S') || value.startsWithChar ('D');
        else if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
            state.switches += value.getLargeIntValue();
    }

    return state;
}

void StandaloneOutputWatch::hookProcessor()
{
    // The holder makes a new processor when the state is reset to its defaults; it is hooked at
    // the next tick.
    if (auto* processor = nuvelProcessorOf (holder); processor != nullptr && processor->restartAudioOutput == nullptr)
        processor->restartAudioOutput = [this] (juce::String& whyNot) { return restartStoppedDevice (whyNot); };
}

juce::String StandaloneOutputWatch::chosenSetup() const
{
    // What the settings chose last, as they store it; an opening of the watch's own changes
    // nothing here.
    const auto xml = holder.deviceManager.createStateXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

int StandaloneOutputWatch::ticksBeforeStalled (juce::AudioIODevice& device) const
{
    const auto rate = device.getCurrentSampleRate();
    const auto blockMilliseconds = rate > 0.0 ? 1000.0 * device.getCurrentBufferSizeSamples() / rate : 0.0;
    const auto milliseconds = juce::jmax ((double) stalledAfterMilliseconds, 4.0 * blockMilliseconds);
    return (int) std::ceil (milliseconds / tickMilliseconds);
}
