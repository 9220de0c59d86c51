#include <benchmark/benchmark.h>

#include "editor/MidiPreviewComponent.h"

namespace
{
using tovrin::ui::MidiPreviewComponent;

// 2000 notes over 256 beats and all 128 rows, the largest phrase the roll is expected to show.
juce::Array<MidiPreviewComponent::PreviewNote> makeNotes()
{
    juce::Array<MidiPreviewComponent::PreviewNote> notes;
    juce::Random random (12345);

    for (int i = 0; i < 2000; ++i)
        notes.add ({ random.nextInt (128), 256.0 * i / 2000.0, 0.25 + random.nextInt (8) * 0.25 });

    notes.add ({ 64, 255.0, 1.0 }); // the phrase ends at beat 256
    return notes;
}

// state.range(0): horizontal zoom in hundredths (100 = the default 28 px per beat, 8 = the whole
// phrase in view, which draws every note).
void BM_MidiPreviewPaint (benchmark::State& state)
{
    MidiPreviewComponent roll;
    roll.setControlsVisible (true);
    roll.setSize (900, 360);
    roll.setFitToNoteRange (false);
    roll.setHorizontalZoom ((float) state.range (0) / 100.0f);
    roll.setNotes (makeNotes());
    roll.setPlayheadBeat (2.0);

    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }

    state.SetLabel ("128 rows x 256 beats x 2000 notes, " + std::to_string (roll.getPixelsPerBeat()) + " px/beat");
}
} // namespace

BENCHMARK (BM_MidiPreviewPaint)->Arg (100)->Arg (8)->Unit (benchmark::kMillisecond);

namespace
{
// A frame of the refresh timer while a phrase plays: the longest phrase a state holds (65,536
// notes over 4,096 beats) against one of 1,024 notes, both with 16 notes a beat, so the same
// number of notes is in view at the default zoom.
void BM_MidiPreviewFrame (benchmark::State& state)
{
    MidiPreviewComponent roll;
    roll.setControlsVisible (true);
    roll.setSize (900, 360);

    juce::Array<MidiPreviewComponent::PreviewNote> notes;
    juce::Random random (2468);
    const auto count = (int) state.range (0);

    for (int i = 0; i < count; ++i)
        notes.add ({ 36 + random.nextInt (48), i / 16.0, 0.25 + random.nextInt (4) * 0.25 });

    roll.setNotes (notes);
    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true);
    double beat = 8.0;

    for (auto _ : state)
    {
        beat = beat > count / 16.0 - 32.0 ? 8.0 : beat + 0.1;
        roll.setPlayheadBeat (beat);
        juce::Graphics g (image);
        roll.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }

    state.SetLabel (std::to_string (count) + " notes");
}
} // namespace

BENCHMARK (BM_MidiPreviewFrame)->Arg (1024)->Arg (65536)->Unit (benchmark::kMillisecond);
