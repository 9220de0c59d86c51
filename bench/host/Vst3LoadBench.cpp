/*
 * Times how long the plug-in's VST3 module and an empty VST3 module take to load and instantiate,
 * and how much resident memory one instance adds, hosting both through JUCE's VST3 format. main
 * first runs a single scan-and-instantiate of each module and prints the time, then hands over to
 * Google Benchmark. The benchmark loops create, prepare and destroy instances, with 0 or 10 sound
 * packages laid out. Everything runs under a fresh home folder, which is deleted once the JUCE
 * initialiser's scope has closed.
 */
#include <benchmark/benchmark.h>

#include "HostSupport.h"
#include "LoadBenchSupport.h"

namespace
{
juce::PluginDescription describe (const char* binary)
{
    auto found = nuvel::host::scanBundle (nuvel::host::getBundleOfModuleBinary (juce::File (binary)));
    // Only the first plug-in found in the bundle is used; when the scan finds none, the
    // description is a default-constructed one.
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

/** Creates and destroys one instance per iteration, as a host does when a project opens. */
void instantiateLoop (benchmark::State& state, const char* binary, int packages)
{
    // The packages are laid out before the timed loop, so writing them is not part of any
    // iteration.
    nuvel::bench::ensurePackages (packages);
    const auto description = describe (binary);
    juce::VST3PluginFormat format;

    for (auto _ : state)
    {
        juce::String error;
        // The instance is destroyed when it leaves scope at the end of each iteration, so one
        // iteration measures creation, preparation and destruction.
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        instance->prepareToPlay (48000.0, 512);
        // DoNotOptimize stops the compiler from dropping the otherwise unused instance.
        benchmark::DoNotOptimize (instance.get());
    }
}

void BM_InstantiateNuvelVst3 (benchmark::State& state)
{
    // The range is the Arg registered below: 0 or 10 packages.
    instantiateLoop (state, NUVEL_VST3_BINARY, (int) state.range (0));
}
BENCHMARK (BM_InstantiateNuvelVst3)->ArgName ("packages")->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);

void BM_InstantiateEmptyVst3 (benchmark::State& state)
{
    instantiateLoop (state, NUVEL_EMPTY_VST3_BINARY, 0);
}
BENCHMARK (BM_InstantiateEmptyVst3)->Unit (benchmark::kMillisecond);

/** Resident memory one more instance adds in the host once its first sound is loaded. */
void BM_NuvelVst3ResidentMemory (benchmark::State& state)
{
    nuvel::bench::ensurePackages (10);
    const auto description = describe (NUVEL_VST3_BINARY);
    juce::VST3PluginFormat format;

    for (auto _ : state)
    {
        juce::String error;
        const auto before = nuvel::host::getResidentBytes();
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // One block is processed so the instance loads its first sound before memory is read
        // again.
        instance->processBlock (buffer, midi);
        // The growth in MiB: for example, 52428800 more bytes gives 50.0. Iterations (1) makes
        // this one instance's cost.
        state.counters["rss_mb"] = (double) (nuvel::host::getResidentBytes() - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK (BM_NuvelVst3ResidentMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The returned folder is deleted only after the JUCE scope below has closed.
    const auto home = nuvel::host::useFreshHome();
    nuvel::host::ignoreXErrors();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;

        // The first load of each module (the library opened, its factory read) as a host sees it.
        for (const auto* binary : { NUVEL_EMPTY_VST3_BINARY, NUVEL_VST3_BINARY })
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto description = describe (binary);
            juce::VST3PluginFormat format;
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
            std::printf ("first scan and instantiation of %s: %.1f ms\n", description.name.toRawUTF8(),
                         juce::Time::getMillisecondCounterHiRes() - start);
        }

        // Initialize consumes the benchmark flags; any argument left over is reported and ends the
        // program with 1.
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return result;
}
