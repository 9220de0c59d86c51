#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** TEMPORARY: a silent processor with one stereo output bus "Output" and an empty editor,
    so the deliverables build and load before the real audio processor exists. It goes
    away when NuvelAudioProcessor arrives.
*/
class PlaceholderAudioProcessor final : public juce::AudioProcessor
{
public:
    PlaceholderAudioProcessor();

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Nuvel-LiltWarden"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderAudioProcessor)
};
