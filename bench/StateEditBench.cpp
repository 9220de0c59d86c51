// What one edit in the open editor costs (a knob step writes the whole state back) with a short
// and with the longest phrase shown.

#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "editor/PhraseState.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_EditorEdit (benchmark::State& state)
{
    NuvelAudioProcessor processor;
    MidiResult phrase;
    juce::Random random (99);

    for (int i = 0; i < (int) state.range (0); ++i)
        phrase.notes.add ({ 36 + random.nextInt (48), (i % 4096) * 0.25, 0.25, 1 + random.nextInt (127) });

    auto tree = processor.copyState();
    tree.setProperty ("midiPreviewResult", PhraseState::toStoredForm (phrase), nullptr);
    processor.replaceState (tree);

    MainComponent editor (processor);
    auto* knob = dynamic_cast<juce::Slider*> (editor.findChildWithID ("spicyKnob"));

    if (knob == nullptr || editor.getCurrentResult().notes.size() != phrase.notes.size())
    {
        state.SkipWithError ("the editor did not show the phrase");
        return;
    }

    int step = 0;

    for (auto _ : state)
        knob->setValue ((double) (++step % 2), juce::sendNotificationSync);

    state.SetLabel (std::to_string (phrase.notes.size()) + " notes");
}
} // namespace

BENCHMARK (BM_EditorEdit)->Arg (10)->Arg (65536)->Unit (benchmark::kMicrosecond);
