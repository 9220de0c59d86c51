#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

//==============================================================================
/** A device type that makes the devices of another type (the framework's ALSA type) and hands
    each out wrapped as an AbandonableAudioDevice, under the same type and device names.
*/
class AbandonableAudioDeviceType final : public juce::AudioIODeviceType,
                                         private juce::AudioIODeviceType::Listener
{
public:
    explicit AbandonableAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToWrap);
    ~AbandonableAudioDeviceType() override;

    /** Puts the wrapping type in place of the manager's ALSA type, opening the device that ran
        with it again, with the same set-up, through the wrapper. False where the manager has no
        ALSA type (or has it wrapped already).
    */
    static bool wrapAlsaOf (juce::AudioDeviceManager& manager);

    //==============================================================================
    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> wrapped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbandonableAudioDeviceType)
};
