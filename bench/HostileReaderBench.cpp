// What the readers of outside input cost on the shapes that once made them take time growing
// with the square of their input, at 1 MB and 8 MB (the argument is in KiB; 256 KiB shows the
// growth where the old readers could not finish the larger sizes), each beside
// BM_ReadTheBytes: the same number of bytes copied into the text every reader starts from.
// Divide a reader's time by that row's at the same size for its ratio; a linear reader keeps
// the same ratio at both sizes. BM_StoredPhraseOfRealNotes is the phrase reader on a real
// phrase of the same size. Run with --benchmark_min_time=0.5 so the larger sizes repeat.

#include "editor/MainComponent.h"
#include "editor/PhraseState.h"
#include "engine/network/ProviderModelLists.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/PropertiesFileText.h"
#include "presets/PresetFiles.h"
#include "tests/support/HostileReaderInputs.h"

#include <benchmark/benchmark.h>

namespace
{
namespace hostile = nuvel::test::hostile;

size_t bytesOf (const benchmark::State& state)
{
    return (size_t) state.range (0) * 1024;
}

void label (benchmark::State& state, const juce::String& text)
{
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    state.SetLabel (juce::String (text.getNumBytesAsUTF8() / 1024).toStdString() + " KiB");
}

/** The baseline: a text of this many bytes copied as a reader receives it. */
void BM_ReadTheBytes (benchmark::State& state)
{
    const auto text = hostile::settingsWithLongValue (bytesOf (state), false);

    for (auto _ : state)
    {
        const auto copy = juce::String::fromUTF8 (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        benchmark::DoNotOptimize (copy.getCharPointer().getAddress());
    }

    label (state, text);
}

/** A stored phrase whose notes carry 64 distinct member names each (the host state's phrase). */
void BM_StoredPhraseOfManyNames (benchmark::State& state)
{
    const auto json = hostile::phraseOfManyNames (bytesOf (state));

    for (auto _ : state)
    {
        MidiResult phrase;
        benchmark::DoNotOptimize (PhraseState::fromStoredForm (json, phrase));
    }

    label (state, json);
}

/** The same reader on a real phrase of the same size. */
void BM_StoredPhraseOfRealNotes (benchmark::State& state)
{
    const auto phraseOf = [] (int numNotes)
    {
        MidiResult phrase;

        for (int i = 0; i < numNotes; ++i)
            phrase.notes.add ({ 36 + i % 48, (i % 4000) * 0.25, 0.25 + (i % 4) * 0.125, 1 + i % 127 });

        return phrase;
    };

    const auto bytesPerNote = (double) PhraseState::toJson (phraseOf (1000)).getNumBytesAsUTF8() / 1000.0;
    const auto json = PhraseState::toJson (phraseOf (juce::jmin (MidiResult::maximumNotes, (int) ((double) bytesOf (state) / bytesPerNote))));

    for (auto _ : state)
    {
        MidiResult back;
        benchmark::DoNotOptimize (PhraseState::fromStoredForm (json, back));
    }

    label (state, json);
}

/** A provider's model list (any answer read as JSON) of one object with distinct member names. */
void BM_ModelListOfManyNames (benchmark::State& state)
{
    const auto json = hostile::objectOfManyNames (bytesOf (state));

    for (auto _ : state)
        benchmark::DoNotOptimize (tovrin::network::parseProviderModelList ("openai", json).size());

    label (state, json);
}

/** The same reader on a list whose members cycle through as many different names as a text
    may hold: what still reaches the framework's reader, each member compared with every name
    its object already has.
*/
void BM_ModelListOfRepeatedNames (benchmark::State& state)
{
    const auto json = hostile::objectOfRepeatedNames (bytesOf (state), BoundedJson::maximumMemberNames - 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (tovrin::network::parseProviderModelList ("openai", json).size());

    label (state, json);
}

/** A preset's tags, all different. */
void BM_PresetTagsAllDifferent (benchmark::State& state)
{
    const auto tags = hostile::distinctTags (bytesOf (state));

    for (auto _ : state)
        benchmark::DoNotOptimize (tovrin::presets::PresetFiles::parseTags (tags).size());

    label (state, tags);
}

/** A preset's default-sound path of "./" steps, looked up in a sounds folder. */
void BM_DefaultSoundPathOfDotSteps (benchmark::State& state)
{
    const auto path = hostile::pathOfDotSteps (bytesOf (state));
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const juce::Array<juce::File> folders { folder.getFile() };

    for (auto _ : state)
        benchmark::DoNotOptimize (MainComponent::resolveDefaultSoundFile (folders, path));

    label (state, path);
    folder.getFile().deleteRecursively();
}

/** A settings file with one long value: plain letters (0) or escaped ampersands (1). */
void BM_SettingsFileOfOneLongValue (benchmark::State& state)
{
    const auto text = hostile::settingsWithLongValue (bytesOf (state), state.range (1) != 0);

    for (auto _ : state)
        benchmark::DoNotOptimize (PropertiesFileText::read (text).size());

    label (state, text);
}
} // namespace

BENCHMARK (BM_ReadTheBytes)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StoredPhraseOfManyNames)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StoredPhraseOfRealNotes)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModelListOfManyNames)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ModelListOfRepeatedNames)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetTagsAllDifferent)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DefaultSoundPathOfDotSteps)->Arg (256)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SettingsFileOfOneLongValue)->ArgsProduct ({ { 256, 1024, 8192 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
