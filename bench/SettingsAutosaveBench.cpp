// What one autosave of the standalone program costs, at a small state and at the largest (the
// longest phrase and the longest instructions): the gathering on the message thread (the
// plug-in state read, encoded and put into the settings file's text) and the write on the
// autosave's own thread (the file replaced in one step, flushed to the disk).

#include "app/NuvelStandaloneApp.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"
#include "engine/system/OwnerOnlyFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** A processor holding a phrase of the given number of notes and instructions of the given length. */
std::unique_ptr<NuvelAudioProcessor> makeProcessor (int notes, int instructionCharacters)
{
    auto processor = std::make_unique<NuvelAudioProcessor>();
    MidiResult phrase;
    juce::Random random (77);

    for (int i = 0; i < notes; ++i)
        phrase.notes.add ({ 36 + random.nextInt (48), (i % 4096) * 0.25, 0.25, 1 + random.nextInt (127) });

    std::string words ((size_t) instructionCharacters, ' ');

    for (size_t i = 0; i < words.size(); ++i)
        if (i % 7 != 6)
            words[i] = (char) ('a' + random.nextInt (26));

    const juce::String instructions (words);

    auto tree = processor->copyState();
    tree.setProperty ("midiPreviewResult", PhraseState::toStoredForm (phrase), nullptr);
    tree.setProperty ("style", instructions, nullptr);
    processor->replaceState (tree);
    return processor;
}

/** Arg 0: a small state (a few notes, a sentence); arg 1: the largest. */
std::unique_ptr<NuvelAudioProcessor> processorFor (const benchmark::State& state)
{
    return state.range (0) == 0 ? makeProcessor (16, 80) : makeProcessor (65536, 1000000);
}

juce::String gather (NuvelAudioProcessor& processor, juce::PropertiesFile& settings)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    settings.setValue ("filterState", data.toBase64Encoding());
    return settings.createXml ("PROPERTIES")->toString();
}

void BM_AutosaveGather (benchmark::State& state)
{
    auto processor = processorFor (state);
    const auto folder = juce::File::createTempFile ("nuvel-autosave-bench");
    folder.createDirectory();
    juce::PropertiesFile settings (folder.getChildFile ("Nuvel-LiltWarden.settings"), NuvelStandaloneApp::getSettingsOptions());
    size_t bytes = 0;

    for (auto _ : state)
    {
        const auto text = gather (*processor, settings);
        bytes = text.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (bytes);
    }

    state.SetLabel (std::to_string (bytes / 1024) + " KiB file");
    folder.deleteRecursively();
}

void BM_AutosaveWrite (benchmark::State& state)
{
    auto processor = processorFor (state);
    const auto folder = juce::File::createTempFile ("nuvel-autosave-bench");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Nuvel-LiltWarden.settings");
    juce::PropertiesFile settings (file, NuvelStandaloneApp::getSettingsOptions());
    const auto text = gather (*processor, settings);

    for (auto _ : state)
        if (! OwnerOnlyFile::writeText (file, text))
            state.SkipWithError ("the settings file could not be written");

    state.SetLabel (std::to_string (text.getNumBytesAsUTF8() / 1024) + " KiB file");
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (BM_AutosaveGather)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AutosaveWrite)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
