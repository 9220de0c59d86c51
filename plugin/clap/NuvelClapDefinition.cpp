#include "plugin/clap/ClapModule.h"

#include "audio/NuvelAudioProcessor.h"

namespace tovrin::clap
{
namespace
{
// The same name, vendor and version as the VST3 module: both come from the build's plug-in
// settings.
const char* const features[] = { "instrument", "synthesizer", "stereo", nullptr };

const abi::PluginDescriptor descriptor {
    abi::interfaceVersion,
    JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier),
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features
};
} // namespace

const PluginDefinition& getPluginDefinition()
{
    static const PluginDefinition definition {
        &descriptor,
        [] { return createPluginFilter(); },
        [] (juce::AudioProcessor& processor, const void* data, int size)
        {
            if (auto* nuvel = dynamic_cast<NuvelAudioProcessor*> (&processor))
                return nuvel->restoreStateBlob (data, size);

            return false;
        }
    };

    return definition;
}

} // namespace tovrin::clap
