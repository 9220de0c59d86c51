// How long a paste into the instructions box holds the message thread, which in a plug-in is
// the host's GUI thread: for text copied in a host, which serves its clipboard from that same
// thread, against text copied in another program, which serves it from a thread of its own.
// Only the key press is timed; the text then comes in as the loop runs on.
//
// A reader that waited for the answer on the message thread held a host's GUI thread until it
// gave up (a second and more, and pasted nothing). Host over other program should stay near 1.

#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/TovrinMemoEditor.h"

#include <benchmark/benchmark.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void measure (benchmark::State& state, bool servedFromTheGuiThread)
{
    if (! nuvel::test::prepareBareXServer())
    {
        state.SkipWithError ("no X display");
        return;
    }

    nuvel::test::X11SelectionOwner owner ({ juce::MemoryBlock ("Bass 2", 6), true, 0, true, -1, servedFromTheGuiThread });
    tovrin::ui::TovrinMemoEditor box;
    box.setSize (420, 120);
    const juce::KeyPress ctrlV ('v', juce::ModifierKeys::commandModifier, 0);
    int pasted = 0;

    for (auto _ : state)
    {
        box.selectAll();
        box.keyPressed (ctrlV);

        state.PauseTiming();
        const auto end = juce::Time::getMillisecondCounter() + 60000;

        while (box.isPasting() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        if (box.getText() == "Bass 2")
            ++pasted;

        box.setText ({}, false);
        state.ResumeTiming();
    }

    // 1 where every paste brought the text in.
    state.counters["pasted"] = benchmark::Counter ((double) pasted / (double) state.iterations());
}

void BM_PasteHoldsTheGuiThreadTextFromAHost (benchmark::State& state)
{
    measure (state, true);
}

void BM_PasteHoldsTheGuiThreadTextFromAnotherProgram (benchmark::State& state)
{
    measure (state, false);
}
} // namespace

BENCHMARK (BM_PasteHoldsTheGuiThreadTextFromAHost)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_PasteHoldsTheGuiThreadTextFromAnotherProgram)->Unit (benchmark::kMillisecond)->Iterations (20);
