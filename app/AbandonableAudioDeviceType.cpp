#include "app/AbandonableAudioDeviceType.h"

#include "app/AbandonableAudioDevice.h"

AbandonableAudioDeviceType::AbandonableAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap)
    : juce::AudioIODeviceType (typeToWrap->getTypeName()), wrapped (std::move (typeToWrap))
{
    wrapped->addListener (this);
}

AbandonableAudioDeviceType::~AbandonableAudioDeviceType()
{
    wrapped->removeListener (this);
}

bool AbandonableAudioDeviceType::wrapAlsaOf (juce::AudioDeviceManager& manager)
{
    juce::AudioIODeviceType* alsa = nullptr;

    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "ALSA" && dynamic_cast<AbandonableAudioDeviceType*> (type) == nullptr)
            alsa = type;

    auto replacement = std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());

    if (alsa == nullptr || replacement == nullptr)
        return false;

    // The device that runs with the type is closed (it is fine at this point) and opened again
    // through the wrapper, with the set-up the manager had chosen for it.
    const bool running = manager.getCurrentAudioDeviceType() == "ALSA" && manager.getCurrentAudioDevice() != nullptr;
    const auto setup = manager.getAudioDeviceSetup();

    if (running)
        manager.closeAudioDevice();

    // The manager lists the devices of a type it adds only when it scans again; the set-up
    // below names one of them.
    auto wrapping = std::make_unique<AbandonableAudioDeviceType> (std::move (replacement));
    wrapping->scanForDevices();
    manager.removeAudioDeviceType (alsa);
    manager.addAudioDeviceType (std::move (wrapping));

    // A sound server may take a moment to let go of the stream just closed (ALSA's JACK
    // plug-in then finds no channels): the opening is tried again for a while.
    if (running)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const auto error = manager.setAudioDeviceSetup (setup, false);

            if (error.isEmpty())
                break;

            juce::Thread::sleep (100);
        }
    }

    return true;
}

//==============================================================================
void AbandonableAudioDeviceType::scanForDevices()
{
    wrapped->scanForDevices();
}

juce::StringArray AbandonableAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wrapped->getDeviceNames (wantInputNames);
}

int AbandonableAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return wrapped->getDefaultDeviceIndex (forInput);
}

int AbandonableAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* outer = dynamic_cast<AbandonableAudioDevice*> (device))
    {
        if (auto* inner = outer->getWrappedDevice())
            return wrapped->getIndexOfDevice (inner, asInput);

        return getDeviceNames (asInput).indexOf (outer->getName());
    }

    return wrapped->getIndexOfDevice (device, asInput);
}

bool AbandonableAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return wrapped->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* AbandonableAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (wrapped->createDevice (outputDeviceName, inputDeviceName));
    return device != nullptr ? new AbandonableAudioDevice (std::move (device)) : nullptr;
}

void AbandonableAudioDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
