#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <unistd.h>

#include "audio/NuvelAudioProcessor.h"
#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "audio/SoundPackageGenerator.h"

namespace
{
/** A data folder of the benchmark's own, set before anything asks for it and removed when
    the run ends (its sound packages take tens of megabytes).
*/
juce::File useBenchHome()
{
    struct BenchHome
    {
        juce::File folder;
        ~BenchHome() { folder.deleteRecursively(); }
    };

    static const BenchHome home { [] {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nuvel-processor-bench", "", false);
        folder.getChildFile (".config").createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return folder;
    }() };
    return home.folder;
}

/** Leaves exactly `count` real sound packages in the sounds folder (sounds cut short so that
    writing them takes seconds, not minutes; the list and the file headers are what loading reads).
*/
void ensurePackages (int count)
{
    useBenchHome();
    auto sounds = tovrin::audio::getSoundsDirectory();
    const auto present = sounds.findChildFiles (juce::File::findDirectories, false, "Package_*").size();

    if (present == count)
        return;

    sounds.deleteRecursively();

    for (int i = 0; i < count; ++i)
    {
        juce::String message;
        tovrin::audio::generateSoundPackageWith (sounds, message, 1000 + i, 10, 0,
                                                 [] (const tovrin::audio::SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
                                                     auto shortSpec = spec;
                                                     shortSpec.lengthSeconds = 0.25;
                                                     return tovrin::audio::ProceduralSoundGenerator (44100.0).tryRenderSound (shortSpec, buffer);
                                                 });
    }
}

juce::int64 residentBytes()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
    return fields.size() > 1 ? fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE) : 0;
}

/** What an empty JUCE plug-in with the same buses costs to construct. */
class EmptyProcessor final : public juce::AudioProcessor
{
public:
    EmptyProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Empty"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

//==============================================================================
/** Construction is what a host waits for when it loads the plug-in (it scans the sounds). */
void BM_ConstructProcessor (benchmark::State& state)
{
    ensurePackages ((int) state.range (0));

    for (auto _ : state)
    {
        NuvelAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }

    state.counters["sounds"] = NuvelAudioProcessor().getNumPreviewSounds();
}
BENCHMARK (BM_ConstructProcessor)->ArgName ("packages")->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);

/** Construction plus prepareToPlay, which loads the first sound. */
void BM_ConstructAndPrepareProcessor (benchmark::State& state)
{
    ensurePackages ((int) state.range (0));

    for (auto _ : state)
    {
        NuvelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (BM_ConstructAndPrepareProcessor)->ArgName ("packages")->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);

void BM_ConstructEmptyJuceProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        EmptyProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (BM_ConstructEmptyJuceProcessor)->Unit (benchmark::kMillisecond);

/** What the pitched copies themselves hold: one copy of the sample per distinct phrase note. */
double pitchedCopiesMegabytes (const juce::String& soundPath, int distinctNotes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (juce::File (soundPath)) };

    if (reader == nullptr)
        return 0.0;

    return (double) reader->numChannels * (double) reader->lengthInSamples * sizeof (float) * distinctNotes / (1024.0 * 1024.0);
}

/** Resident memory one instance adds once a sound is loaded and a phrase is set; a project
    may hold many instances. Arg: natural pitch shift off (0) or on (1). copies_mb is what the
    pitched copies need themselves, for comparison with rss_mb.
*/
void BM_ProcessorResidentMemory (benchmark::State& state)
{
    ensurePackages (10);

    for (auto _ : state)
    {
        const auto before = residentBytes();
        auto processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->setNaturalPitchShiftEnabled (state.range (0) != 0);
        processor->selectPreviewSound (0);

        MidiResult phrase;
        juce::Array<int> distinct;
        for (int i = 0; i < 16; ++i)
        {
            phrase.notes.add ({ 48 + (i * 5) % 24, i * 0.5, 0.5, 100 });
            distinct.addIfNotAlreadyThere (48 + (i * 5) % 24);
        }

        processor->setPreviewResult (phrase, false);

        // The copies are made in the background; the measure is taken once all are in.
        while (state.range (0) != 0 && processor->getPreviewPitchedCopiesLeft() > 0)
            juce::Thread::sleep (10);

        state.counters["rss_mb"] = (double) (residentBytes() - before) / (1024.0 * 1024.0);
        state.counters["copies_mb"] = state.range (0) != 0 ? pitchedCopiesMegabytes (processor->getPreviewSoundPath (processor->getSelectedPreviewSoundIndex()), distinct.size())
                                                           : 0.0;
        processor.reset();
    }
}
BENCHMARK (BM_ProcessorResidentMemory)->ArgName ("pitchshift")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
