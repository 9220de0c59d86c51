#include "plugin/clap/ClapModule.h"

// The empty plug-in behind the same CLAP wrapper as ours: the baseline of what the wrapper and
// JUCE cost by themselves.
namespace tovrin::clap
{
namespace
{
const char* const features[] = { "instrument", "stereo", nullptr };

const abi::PluginDescriptor descriptor {
    abi::interfaceVersion,
    JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier),
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    "",
    "",
    "",
    JucePlugin_VersionString,
    "",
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
            processor.setStateInformation (data, size);
            return true;
        }
    };

    return definition;
}

} // namespace tovrin::clap
