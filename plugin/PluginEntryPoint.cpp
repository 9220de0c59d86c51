#include "audio/NuvelAudioProcessor.h"
#include "plugin/FrameworkConnectionLoss.h"
#include "plugin/NuvelPluginEditor.h"

// Every wrapper (standalone holder, VST3 factory, CLAP factory) creates its processor here and
// owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Whether or not an editor ever opens, the framework's display may (it serves tooltips,
    // timers and the clipboard too), and its end is the host's to meet.
    FrameworkConnectionLoss::watchInPlugin();
    return new NuvelAudioProcessor();
}

// The processor's editor is assembled here rather than in audio/, so that the audio layer
// depends on the engine alone and never reaches up into the editor.
juce::AudioProcessorEditor* NuvelAudioProcessor::createEditor()
{
    return new NuvelPluginEditor (*this);
}
