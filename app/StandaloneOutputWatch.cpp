#include "app/StandaloneOutputWatch.h"

StandaloneOutputWatch::StandaloneOutputWatch (juce::StandalonePluginHolder& holderToWatch)
    : holder (holderToWatch)
{
    holder.deviceManager.addChangeListener (this);
    check();
}

StandaloneOutputWatch::~StandaloneOutputWatch()
{
    holder.deviceManager.removeChangeListener (this);
}

void StandaloneOutputWatch::check()
{
    auto* device = holder.deviceManager.getCurrentAudioDevice();

    // A new set-up is announced after the device has restarted with it, and the restart has
    // prepared the processor again, so what is read here is the state that holds from now on.
    if (holder.processor != nullptr && device != nullptr && device->isPlaying() && device->getActiveOutputChannels().isZero())
        holder.processor->releaseResources();
}

void StandaloneOutputWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    check();
}
