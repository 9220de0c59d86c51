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

    if (holder.processor == nullptr || device == nullptr || ! device->isPlaying())
        return;

    // A new set-up is announced after the device has restarted with it, so what is read here is
    // the state that holds from now on. The processor is released and prepared only through the
    // holder's player, which does both under the lock its audio callback takes: a release from
    // here would race a block in progress, and the player would go on calling a released processor.
    const auto hasOutputs = ! device->getActiveOutputChannels().isZero();

    if (! hasOutputs)
        holder.stopPlaying();
    else if (holder.player.getCurrentProcessor() == nullptr)
        holder.startPlaying();
}

void StandaloneOutputWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    check();
}
