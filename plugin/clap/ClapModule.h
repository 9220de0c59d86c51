#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tovrin::clap
{
//==============================================================================
/** What one CLAP module offers: its single plug-in's descriptor and how to make and restore
    its processor. Each module defines getPluginDefinition once, next to its processor.
*/
struct PluginDefinition
{
    const abi::PluginDescriptor* descriptor = nullptr;
    std::function<juce::AudioProcessor*()> createProcessor;

    /** Restores a host state blob; false when the processor refused it. */
    std::function<bool (juce::AudioProcessor&, const void* data, int size)> restoreState;
};

const PluginDefinition& getPluginDefinition();

//==============================================================================
/** The module's entry point and plug-in factory, exported to hosts as clap_entry. */
class ClapModule final
{
public:
    static bool init (const char* pluginPath);
    static void deinit();
    static const void* getFactory (const char* factoryId);

private:
    ClapModule() = delete;
};

} // namespace tovrin::clap
