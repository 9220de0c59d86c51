/*
 * A silent processor with no inputs and one stereo output, clearing every block it is given, and
 * an editor that only paints a black 900 by 620 window. The host builds it through
 * createPluginFilter, and createEditor ties a new editor to that processor.
 */
#include "PlaceholderAudioProcessor.h"

namespace
{
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setSize (900, 620);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }
};
} // namespace

PlaceholderAudioProcessor::PlaceholderAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool PlaceholderAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout with any input bus, or with a main output other than stereo, is refused, so the
    // constructor's bus is the only layout accepted.
    return layouts.inputBuses.isEmpty() && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PlaceholderAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Clearing all channels is the whole output; incoming MIDI is ignored.
    buffer.clear();
}

juce::AudioProcessorEditor* PlaceholderAudioProcessor::createEditor()
{
    return new PlaceholderEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlaceholderAudioProcessor();
}
