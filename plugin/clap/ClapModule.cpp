/*
 * Exposes the module to CLAP hosts. The exported clap_entry table points at init, deinit and
 * getFactory. getFactory hands out one static factory that lists a single plug-in and builds its
 * instances through ClapPluginInstance::create. init and deinit only move a counter under a lock.
 */
#include "plugin/clap/ClapModule.h"

#include "plugin/clap/ClapPluginInstance.h"

#include <cstring>
#include <mutex>

namespace tovrin::clap
{
namespace
{
std::mutex entryLock;
int entryInitCount = 0;

uint32_t getPluginCount (const abi::PluginFactory*)
{
    return 1;
}

const abi::PluginDescriptor* getPluginDescriptor (const abi::PluginFactory*, uint32_t index)
{
    // Index 0 is the only valid one, matching the count of one above; any other index yields null.
    return index == 0 ? getPluginDefinition().descriptor : nullptr;
}

const abi::Plugin* createPlugin (const abi::PluginFactory*, const abi::Host* host, const char* pluginId)
{
    const auto& definition = getPluginDefinition();

    // A null host or id, a host version that fails isCompatible, or an id other than the
    // descriptor's makes no instance.
    if (host == nullptr || pluginId == nullptr || ! abi::isCompatible (host->clapVersion)
        || std::strcmp (pluginId, definition.descriptor->id) != 0)
        return nullptr;

    return ClapPluginInstance::create (*host, definition);
}

const abi::PluginFactory factory { getPluginCount, getPluginDescriptor, createPlugin };
} // namespace

bool ClapModule::init (const char*)
{
    // The framework is set up per plug-in instance, on the host's main thread; nothing here
    // needs more than counting, so that a host may init and deinit any number of times.
    const std::lock_guard<std::mutex> lock (entryLock);
    ++entryInitCount;
    return true;
}

void ClapModule::deinit()
{
    const std::lock_guard<std::mutex> lock (entryLock);

    // The check keeps an unmatched deinit from driving the count below zero.
    if (entryInitCount > 0)
        --entryInitCount;
}

const void* ClapModule::getFactory (const char* factoryId)
{
    // A null or unknown factory id yields null, the only factory offered being the plug-in
    // factory.
    if (factoryId != nullptr && std::strcmp (factoryId, abi::pluginFactoryId) == 0)
        return &factory;

    return nullptr;
}

} // namespace tovrin::clap

//==============================================================================
extern "C" __attribute__ ((visibility ("default"))) const tovrin::clap::abi::PluginEntry clap_entry {
    tovrin::clap::abi::interfaceVersion,
    tovrin::clap::ClapModule::init,
    tovrin::clap::ClapModule::deinit,
    tovrin::clap::ClapModule::getFactory
};
