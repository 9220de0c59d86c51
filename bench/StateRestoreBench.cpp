// What a start (or a host opening a project) costs for the plug-in state: restoring a state
// that holds a long phrase, against reading the same bytes once.

#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"

#include <benchmark/benchmark.h>

namespace
{
MidiResult makePhrase (int numNotes)
{
    MidiResult phrase;
    phrase.title = "Long take";
    juce::Random random (4321);

    for (int i = 0; i < numNotes; ++i)
        phrase.notes.add ({ 36 + random.nextInt (48), (i % 4096) * 0.25, 0.25 + random.nextInt (4) * 0.125, 1 + random.nextInt (127) });

    return phrase;
}

/** The blob a host keeps for a state whose phrase has `numNotes` notes: in the form this version
    writes, or as earlier versions wrote it (the phrase's JSON text in an attribute).
*/
juce::MemoryBlock stateBlob (int numNotes, bool earlierForm)
{
    NuvelAudioProcessor processor;
    auto tree = processor.copyState();
    const auto phrase = makePhrase (numNotes);

    if (earlierForm)
        tree.setProperty ("midiPreviewResult", PhraseState::toJson (phrase), nullptr);
    else
        tree.setProperty ("midiPreviewResult", PhraseState::toStoredForm (phrase), nullptr);

    juce::MemoryBlock blob;

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    return blob;
}

/** The processor takes the state (what a host waits for in its state call) and, with
    withPhrase, the editor reads the phrase out of it (what a start waits for before the window).
*/
void restore (benchmark::State& state, bool earlierForm, bool withPhrase)
{
    const auto blob = stateBlob ((int) state.range (0), earlierForm);
    NuvelAudioProcessor processor;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (processor.restoreStateBlob (blob.getData(), (int) blob.getSize()));

        if (! withPhrase)
            continue;

        MidiResult phrase;
        benchmark::DoNotOptimize (PhraseState::fromStoredForm (processor.copyState()["midiPreviewResult"].toString(), phrase));

        if (phrase.notes.size() != (int) state.range (0))
            state.SkipWithError ("the phrase did not come back");
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
    state.SetLabel (juce::String (blob.getSize() / 1024).toStdString() + " KiB");
}

// The baseline: the same bytes read once, into the text any reader starts from.
void readOnce (benchmark::State& state, bool earlierForm)
{
    const auto blob = stateBlob ((int) state.range (0), earlierForm);

    for (auto _ : state)
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
        benchmark::DoNotOptimize (text.length());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
    state.SetLabel (juce::String (blob.getSize() / 1024).toStdString() + " KiB");
}

void BM_StateRestore (benchmark::State& state)
{
    restore (state, false, false);
}

void BM_StateRestoreWithPhrase (benchmark::State& state)
{
    restore (state, false, true);
}

void BM_StateReadBytesOnce (benchmark::State& state)
{
    readOnce (state, false);
}

void BM_StateRestoreEarlierForm (benchmark::State& state)
{
    restore (state, true, false);
}

void BM_StateRestoreWithPhraseEarlierForm (benchmark::State& state)
{
    restore (state, true, true);
}

void BM_StateReadBytesOnceEarlierForm (benchmark::State& state)
{
    readOnce (state, true);
}
} // namespace

BENCHMARK (BM_StateRestore)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreWithPhrase)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateReadBytesOnce)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreEarlierForm)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreWithPhraseEarlierForm)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateReadBytesOnceEarlierForm)->Arg (1536)->Arg (65536)->Unit (benchmark::kMillisecond);
