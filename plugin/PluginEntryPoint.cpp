#include "audio/NuvelAudioProcessor.h"

// Every wrapper (standalone holder, VST3 factory) creates its processor here and owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NuvelAudioProcessor();
}
