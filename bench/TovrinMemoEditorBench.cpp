// What the instructions box costs to take a text: an unbroken run against spaced text of the
// same length. The framework lays out a run without spaces again from its start for every
// line it wraps onto; the box breaks such runs before they reach the layout.

#include "ui/TovrinMemoEditor.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String textOf (int length, bool spaced)
{
    juce::String text;
    text.preallocateBytes ((size_t) length + 1);

    for (int i = 0; i < length; ++i)
        text << (spaced && i % 8 == 7 ? ' ' : 'x');

    return text;
}

/** The box at the width the editor gives it takes the text, and lays it out as a paint would. */
void takeText (benchmark::State& state, bool spaced, bool throughTheBox)
{
    const auto text = textOf ((int) state.range (0), spaced);
    tovrin::ui::TovrinMemoEditor box;
    box.setSize (420, 120);

    for (auto _ : state)
    {
        if (throughTheBox)
            box.setTextBreakingLongRuns (text, false);
        else
            box.setText (text, false);

        benchmark::DoNotOptimize (box.getTextHeight());
        box.clear();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * state.range (0));
}

void BM_MemoEditorTakesSpacedText (benchmark::State& state)
{
    takeText (state, true, true);
}

void BM_MemoEditorTakesUnbrokenText (benchmark::State& state)
{
    takeText (state, false, true);
}

// The framework's own editor given the unbroken run as it is: what the box avoids.
void BM_FrameworkEditorTakesUnbrokenText (benchmark::State& state)
{
    takeText (state, false, false);
}
} // namespace

BENCHMARK (BM_MemoEditorTakesSpacedText)->Arg (5000)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MemoEditorTakesUnbrokenText)->Arg (5000)->Arg (20000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FrameworkEditorTakesUnbrokenText)->Arg (5000)->Arg (20000)->Unit (benchmark::kMillisecond);
