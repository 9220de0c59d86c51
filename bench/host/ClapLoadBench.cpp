/*
 * Times a plug-in from module init to its first processed block: the CLAP build with 0 or 10 sound
 * packages installed, an empty CLAP plug-in behind the same wrapper as a baseline, and the VST3
 * build loaded through JUCE. Each iteration creates an instance, activates it and processes one
 * 512-frame block at 48 kHz. Teardown runs with timing paused, so only the load path is counted.
 */
#include <benchmark/benchmark.h>

#include "ClapTestHost.h"
#include "HostSupport.h"
#include "LoadBenchSupport.h"

namespace
{
namespace capi = tovrin::clap::abi;

/** One plug-in from entry init to its first processed block, torn down untimed afterwards,
    as a host does when a project opens. The module itself stays open, as in a host.
*/
void firstBlockLoop (benchmark::State& state, const char* binary, const char* pluginId)
{
    // The module is opened once, before the loop; only the entry's init and deinit repeat in each
    // iteration.
    nuvel::host::ClapModuleFile module (binary);

    if (! module.getError().empty())
    {
        state.SkipWithError (module.getError().c_str());
        return;
    }

    const auto* entry = module.getEntry();
    std::vector<float> left (512), right (512);
    float* channels[] = { left.data(), right.data() };
    capi::AudioBuffer output { channels, nullptr, 2, 0, 0 };
    // Zero-initialised, so the block has no inputs and no events; its only buffer is one stereo
    // output.
    capi::Process process {};
    process.framesCount = 512;
    process.audioOutputs = &output;
    process.audioOutputsCount = 1;

    for (auto _ : state)
    {
        // Paired with deinit in the paused teardown, so each iteration starts from an entry that
        // has not been initialised.
        entry->init (binary);
        const auto* factory = static_cast<const capi::PluginFactory*> (entry->getFactory (capi::pluginFactoryId));
        nuvel::host::ClapTestHost host ({});
        // A null factory counts as a failure, the same as a plug-in that could not be created.
        const auto* plugin = factory != nullptr ? host.createPlugin (*factory, pluginId) : nullptr;

        // Short-circuit order follows the CLAP lifecycle: activate, then startProcessing, then
        // process. A later call never runs if an earlier one fails.
        if (plugin == nullptr || ! plugin->activate (plugin, 48000.0, 1, 512) || ! plugin->startProcessing (plugin)
            || plugin->process (plugin, &process) != capi::processContinue)
        {
            state.SkipWithError ("the plug-in did not reach its first block");
            // Breaks out of the loop, because the untimed teardown below is skipped for this
            // iteration.
            break;
        }

        // Tears down in the reverse order of setup, outside the timing.
        state.PauseTiming();
        plugin->stopProcessing (plugin);
        plugin->deactivate (plugin);
        host.destroyPlugin();
        entry->deinit();
        state.ResumeTiming();
    }
}

void BM_FirstBlockNuvelClap (benchmark::State& state)
{
    nuvel::bench::ensurePackages ((int) state.range (0));
    firstBlockLoop (state, NUVEL_CLAP_BINARY, "com.tovrin.nuvel");
}
BENCHMARK (BM_FirstBlockNuvelClap)->ArgName ("packages")->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);

void BM_FirstBlockEmptyClap (benchmark::State& state)
{
    firstBlockLoop (state, NUVEL_EMPTY_CLAP_BINARY, "com.tovrin.nuvelempty");
}
BENCHMARK (BM_FirstBlockEmptyClap)->Unit (benchmark::kMillisecond);

/** The VST3 module the same way: instantiation to its first processed block. */
void BM_FirstBlockNuvelVst3 (benchmark::State& state)
{
    nuvel::bench::ensurePackages ((int) state.range (0));
    // Scans the bundle that holds the built binary; the loop uses the first description the scan
    // found.
    auto found = nuvel::host::scanBundle (nuvel::host::getBundleOfModuleBinary (juce::File (NUVEL_VST3_BINARY)));

    if (found.isEmpty())
    {
        state.SkipWithError ("the VST3 module was not found");
        return;
    }

    juce::VST3PluginFormat format;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }

        instance->prepareToPlay (48000.0, 512);
        instance->processBlock (buffer, midi);

        state.PauseTiming();
        instance->releaseResources();
        // Destroys the instance while timing is paused, so the next iteration loads from scratch
        // again.
        instance.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_FirstBlockNuvelVst3)->ArgName ("packages")->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);
} // namespace
