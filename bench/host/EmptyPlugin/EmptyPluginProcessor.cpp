/*
 * A JUCE processor that only clears its stereo output and keeps no state, built as the empty
 * plug-in that the load benchmarks measure as their baseline.
 */
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** The smallest plug-in JUCE makes: one stereo output, a generic editor, no state. */
class EmptyPluginProcessor final : public juce::AudioProcessor
{
public:
    EmptyPluginProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "NuvelEmptyPlugin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Clears the buffer so the host receives silence rather than whatever the buffer held before.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Writes nothing, so a saved state is empty and a restore has nothing to parse.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

// The entry point the CLAP definition's create lambda calls; each call returns a new processor,
// which the caller owns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EmptyPluginProcessor();
}
