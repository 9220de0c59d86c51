// What a start (or a host opening a project) costs for the plug-in state: restoring a state
// that holds a long phrase, against reading the same bytes once.

#include "audio/NuvelAudioProcessor.h"
#include "editor/PhraseState.h"
#include "tests/support/CraftedPhrases.h"

#include <benchmark/benchmark.h>

#include <functional>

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

/** A blob of a state whose text the caller makes from the default state's XML. */
juce::MemoryBlock craftedBlob (const std::function<void (juce::XmlElement&)>& craft)
{
    NuvelAudioProcessor processor;
    auto xml = processor.copyState().createXml();
    craft (*xml);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}


/** The state restored and its phrase read, as a start does; the row to set against
    BM_StateRestoreWithPhrase/65536.
*/
void BM_StateRestoreWithEmptyNotes (benchmark::State& state)
{
    const auto stored = nuvel::test::emptyNotesStoredForm ((int) state.range (0));
    const auto blob = craftedBlob ([&] (juce::XmlElement& xml) { xml.setAttribute ("midiPreviewResult", stored); });
    NuvelAudioProcessor processor;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (processor.restoreStateBlob (blob.getData(), (int) blob.getSize()));
        MidiResult phrase;
        benchmark::DoNotOptimize (PhraseState::fromStoredForm (processor.copyState()["midiPreviewResult"].toString(), phrase));

        if (phrase.notes.size() > MidiResult::maximumNotes)
            state.SkipWithError ("more notes than a phrase keeps");
    }

    state.SetLabel (juce::String (blob.getSize() / 1024).toStdString() + " KiB");
}

/** A state of 4,095 attributes with names of `state.range (0)` characters, against one of the
    same size whose bytes are one attribute's value.
*/
void restoreAttributes (benchmark::State& state, bool manyNames)
{
    const auto nameLength = (int) state.range (0);
    const auto blob = craftedBlob ([&] (juce::XmlElement& xml) {
        if (! manyNames)
        {
            xml.setAttribute ("padding", juce::String::repeatedString ("x", 4095 * (nameLength + 4)));
            return;
        }

        // The names differ only at their end: every comparison of two runs their whole length.
        for (int i = 0, room = 4095 - xml.getNumAttributes(); i < room; ++i)
            xml.setAttribute (juce::String::repeatedString ("n", nameLength - 5) + juce::String (i).paddedLeft ('0', 5), "1");
    });
    NuvelAudioProcessor processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.restoreStateBlob (blob.getData(), (int) blob.getSize()));

    state.SetLabel (juce::String (blob.getSize() / 1024).toStdString() + " KiB");
}

void BM_StateRestoreManyLongAttributeNames (benchmark::State& state)
{
    restoreAttributes (state, true);
}

void BM_StateRestoreOneLongAttributeValue (benchmark::State& state)
{
    restoreAttributes (state, false);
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
BENCHMARK (BM_StateRestoreWithEmptyNotes)->Arg (65536)->Arg (1000000)->Arg (4000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreManyLongAttributeNames)->Arg (254)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StateRestoreOneLongAttributeValue)->Arg (254)->Arg (1000)->Unit (benchmark::kMillisecond);
