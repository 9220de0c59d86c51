/*
 * Wraps an audio device made elsewhere so the wrapper can drop it without stopping, closing or
 * deleting it. The wrapped device is started with a Forwarder as its callback, and the Forwarder
 * passes each call, under one lock, to whatever callback start() set. abandon() records what the
 * device reports into the snapshot and detaches the Forwarder. It then moves the device and
 * Forwarder pair into a process-wide list that nothing empties. From then on every override
 * answers from the snapshot or with a closed-device default, and stop() delivers the
 * audioDeviceStopped the detached callback is still owed.
 */
#include "app/AbandonableAudioDevice.h"

#include <mutex>
#include <utility>
#include <vector>

namespace
{
/** The ids of this process's threads named as the framework's ALSA device names its own. */
juce::Array<int> alsaDeviceThreads()
{
    juce::Array<int> ids;

    // Each directory under /proc/self/task is one thread of this process, named by its id; its
    // comm file holds the thread's name with a trailing newline, which trim() removes.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "JUCE ALSA")
            ids.add (task.getFileName().getIntValue());

    // Empty when no thread of that name runs, which makes isOwnThreadAlive answer false.
    return ids;
}
} // namespace

//==============================================================================
/** What the wrapped device calls: passes everything on to the wrapper's callback, naming the
    wrapper as the device, until it is told to stop.
*/
class AbandonableAudioDevice::Forwarder final : public juce::AudioIODeviceCallback
{
public:
    // outer is what audioDeviceAboutToStart reports as the device, so the callback sees the
    // wrapper and not the wrapped device.
    explicit Forwarder (juce::AudioIODevice& outerDevice) : outer (&outerDevice) {}

    /** Where the calls go from now on (nullptr: nowhere). Waits for a call in progress. */
    void setTarget (juce::AudioIODeviceCallback* newTarget)
    {
        // The callbacks below hold the same lock for their whole forwarded call, so this
        // assignment waits for a call in progress: once setTarget (nullptr) returns, the old
        // target gets no further call.
        const juce::ScopedLock sl (lock);
        target = newTarget;
    }

    [[nodiscard]] juce::AudioIODeviceCallback* getTarget() const
    {
        const juce::ScopedLock sl (lock);
        return target;
    }

    /** Stops forwarding for good (the wrapper is going): returns where the calls went. */
    juce::AudioIODeviceCallback* detach()
    {
        const juce::ScopedLock sl (lock);
        outer = nullptr;
        // The old target is handed back so abandon() can keep it in stoppedTarget and tell it of
        // the stop later.
        return std::exchange (target, nullptr);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                           int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const juce::ScopedLock sl (lock);

        if (target != nullptr)
        {
            target->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples, context);
            return;
        }

        // With no target the device still gets silence: each non-null output buffer is zeroed for
        // numSamples rather than left holding what it held before.
        for (int i = 0; i < numOutputChannels; ++i)
            if (outputChannelData[i] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        const juce::ScopedLock sl (lock);

        // outer is checked as well, since detach clears it.
        if (target != nullptr && outer != nullptr)
            target->audioDeviceAboutToStart (outer);
    }

    void audioDeviceStopped() override
    {
        const juce::ScopedLock sl (lock);

        if (target != nullptr)
            target->audioDeviceStopped();
    }

    void audioDeviceError (const juce::String& errorMessage) override
    {
        const juce::ScopedLock sl (lock);

        if (target != nullptr)
            target->audioDeviceError (errorMessage);
    }

private:
    juce::CriticalSection lock;
    juce::AudioIODevice* outer;
    juce::AudioIODeviceCallback* target = nullptr;
};

struct AbandonableAudioDevice::Wrapped
{
    Wrapped (std::unique_ptr<juce::AudioIODevice> d, juce::AudioIODevice& outer) : forwarder (outer), device (std::move (d)) {}

    // The device goes first (and stops calling the forwarder), then the forwarder.
    Forwarder forwarder;
    std::unique_ptr<juce::AudioIODevice> device;
    // Ids of the threads that appeared during the last open(); refilled on each open and copied
    // into the process-wide list on abandon.
    juce::Array<int> ownThreads;
};

namespace
{
// Abandoned devices, kept (and reachable) for the rest of the process, and their threads.
std::mutex abandonedLock;
// Stored as void* and never deleted, so an abandoned device and its forwarder stay in memory for a
// thread that wakes later; both lists are touched only under abandonedLock.
std::vector<void*>& abandonedDevices()
{
    static std::vector<void*> kept;
    return kept;
}

juce::Array<int>& abandonedThreads()
{
    static juce::Array<int> ids;
    return ids;
}
} // namespace

//==============================================================================
AbandonableAudioDevice::AbandonableAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToWrap)
    : juce::AudioIODevice (deviceToWrap->getName(), deviceToWrap->getTypeName())
{
    // Held as a raw pointer because abandon() gives it to the abandoned list and sets it to
    // nullptr.
    wrapped = new Wrapped (std::move (deviceToWrap), *this);
}

AbandonableAudioDevice::~AbandonableAudioDevice()
{
    // Deletes only a pair that was not abandoned (deleting nullptr does nothing); Wrapped's member
    // order destroys the device before the forwarder it calls.
    delete wrapped;
}

juce::AudioIODevice* AbandonableAudioDevice::getWrappedDevice() const noexcept
{
    return wrapped != nullptr ? wrapped->device.get() : nullptr;
}

bool AbandonableAudioDevice::isOwnThreadAlive() const
{
    // No recorded thread, because open() never ran or no new thread appeared during it: the answer
    // is false.
    if (wrapped == nullptr || wrapped->ownThreads.isEmpty())
        return false;

    // For example, if open() recorded id 4312 and /proc still lists 4312 under the ALSA thread
    // name, the result is true.
    const auto now = alsaDeviceThreads();

    for (const auto id : wrapped->ownThreads)
        if (now.contains (id))
            return true;

    return false;
}

void AbandonableAudioDevice::abandon()
{
    // A second abandon() does nothing.
    if (wrapped == nullptr)
        return;

    // What this wrapper reported is kept, so whoever still asks (the device manager, until it
    // lets go of it) reads the set-up it had.
    snapshot.outputNames = wrapped->device->getOutputChannelNames();
    snapshot.inputNames = wrapped->device->getInputChannelNames();
    snapshot.rates = wrapped->device->getAvailableSampleRates();
    snapshot.bufferSizes = wrapped->device->getAvailableBufferSizes();
    snapshot.defaultBufferSize = wrapped->device->getDefaultBufferSize();
    snapshot.bufferSize = wrapped->device->getCurrentBufferSizeSamples();
    snapshot.rate = wrapped->device->getCurrentSampleRate();
    snapshot.bitDepth = wrapped->device->getCurrentBitDepth();
    snapshot.activeOutputs = wrapped->device->getActiveOutputChannels();
    snapshot.activeInputs = wrapped->device->getActiveInputChannels();

    // The callback the forwarder was feeding, kept so the owner's next stop() can still send it
    // audioDeviceStopped.
    stoppedTarget = wrapped->forwarder.detach();

    {
        // getThreadsOfAbandonedDevices takes the same mutex, so it never sees one list updated
        // without the other.
        const std::lock_guard<std::mutex> l (abandonedLock);
        abandonedDevices().push_back (wrapped);
        abandonedThreads().addArray (wrapped->ownThreads);
    }

    // From here isAbandoned() is true and every override below takes its snapshot or closed-device
    // branch.
    wrapped = nullptr;
}

bool AbandonableAudioDevice::isAbandoned() const noexcept
{
    return wrapped == nullptr;
}

juce::Array<int> AbandonableAudioDevice::getThreadsOfAbandonedDevices()
{
    const std::lock_guard<std::mutex> l (abandonedLock);
    // Returned as a copy made while the lock is held.
    return abandonedThreads();
}

//==============================================================================
juce::StringArray AbandonableAudioDevice::getOutputChannelNames()
{
    // Each getter of this kind answers from the live device while one is wrapped, and from what
    // abandon() recorded afterwards.
    return wrapped != nullptr ? wrapped->device->getOutputChannelNames() : snapshot.outputNames;
}

juce::StringArray AbandonableAudioDevice::getInputChannelNames()
{
    return wrapped != nullptr ? wrapped->device->getInputChannelNames() : snapshot.inputNames;
}

juce::Array<double> AbandonableAudioDevice::getAvailableSampleRates()
{
    return wrapped != nullptr ? wrapped->device->getAvailableSampleRates() : snapshot.rates;
}

juce::Array<int> AbandonableAudioDevice::getAvailableBufferSizes()
{
    return wrapped != nullptr ? wrapped->device->getAvailableBufferSizes() : snapshot.bufferSizes;
}

int AbandonableAudioDevice::getDefaultBufferSize()
{
    return wrapped != nullptr ? wrapped->device->getDefaultBufferSize() : snapshot.defaultBufferSize;
}

juce::String AbandonableAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                                           int bufferSizeSamples)
{
    // An abandoned wrapper never opens again; a fresh one must be made for the device.
    if (wrapped == nullptr)
        return "The audio device was given up; choose it again.";

    // The device's own thread is the one that appears while it opens.
    const auto before = alsaDeviceThreads();
    // The new thread is the set difference: before {100, 101} and after {100, 101, 205} give
    // ownThreads {205}. This is recorded even when open() returns an error.
    const auto error = wrapped->device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    wrapped->ownThreads.clear();

    for (const auto id : alsaDeviceThreads())
        if (! before.contains (id))
            wrapped->ownThreads.add (id);

    return error;
}

void AbandonableAudioDevice::close()
{
    // An abandoned device is left as it is: closing it is what would end the program.
    if (wrapped != nullptr)
        wrapped->device->close();
}

bool AbandonableAudioDevice::isOpen()
{
    return wrapped != nullptr && wrapped->device->isOpen();
}

void AbandonableAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (wrapped == nullptr)
        return;

    // The target is set before the device starts, so its first callback already has somewhere to
    // go; a null callback starts the device with no callback at all.
    wrapped->forwarder.setTarget (callback);
    wrapped->device->start (callback != nullptr ? &wrapped->forwarder : nullptr);
}

void AbandonableAudioDevice::stop()
{
    if (wrapped != nullptr)
    {
        // The wrapped device tells the forwarder that it stopped, which tells the callback.
        wrapped->device->stop();
        // A call the device still makes after stopping reaches no target and only clears the
        // output buffers.
        wrapped->forwarder.setTarget (nullptr);
        return;
    }

    // The callback of an abandoned device is told here, when its owner stops it, as a device
    // that stops normally would tell it.
    if (auto* callback = std::exchange (stoppedTarget, nullptr))
        callback->audioDeviceStopped();
}

bool AbandonableAudioDevice::isPlaying()
{
    return wrapped != nullptr && wrapped->device->isPlaying();
}

juce::String AbandonableAudioDevice::getLastError()
{
    return wrapped != nullptr ? wrapped->device->getLastError() : juce::String();
}

int AbandonableAudioDevice::getCurrentBufferSizeSamples()
{
    return wrapped != nullptr ? wrapped->device->getCurrentBufferSizeSamples() : snapshot.bufferSize;
}

double AbandonableAudioDevice::getCurrentSampleRate()
{
    return wrapped != nullptr ? wrapped->device->getCurrentSampleRate() : snapshot.rate;
}

int AbandonableAudioDevice::getCurrentBitDepth()
{
    return wrapped != nullptr ? wrapped->device->getCurrentBitDepth() : snapshot.bitDepth;
}

juce::BigInteger AbandonableAudioDevice::getActiveOutputChannels() const
{
    return wrapped != nullptr ? wrapped->device->getActiveOutputChannels() : snapshot.activeOutputs;
}

juce::BigInteger AbandonableAudioDevice::getActiveInputChannels() const
{
    return wrapped != nullptr ? wrapped->device->getActiveInputChannels() : snapshot.activeInputs;
}

int AbandonableAudioDevice::getOutputLatencyInSamples()
{
    // After abandonment both latencies read as zero and the xrun count as -1, not as recorded
    // values.
    return wrapped != nullptr ? wrapped->device->getOutputLatencyInSamples() : 0;
}

int AbandonableAudioDevice::getInputLatencyInSamples()
{
    return wrapped != nullptr ? wrapped->device->getInputLatencyInSamples() : 0;
}

bool AbandonableAudioDevice::hasControlPanel() const
{
    return wrapped != nullptr && wrapped->device->hasControlPanel();
}

bool AbandonableAudioDevice::showControlPanel()
{
    return wrapped != nullptr && wrapped->device->showControlPanel();
}

bool AbandonableAudioDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled)
{
    return wrapped != nullptr && wrapped->device->setAudioPreprocessingEnabled (shouldBeEnabled);
}

int AbandonableAudioDevice::getXRunCount() const noexcept
{
    return wrapped != nullptr ? wrapped->device->getXRunCount() : -1;
}
