// What looking up a preset's default sound costs for a stored path of many levels, against a
// path of the same length in one level. The window looks the path up on every refresh of its
// transport buttons.

#include "editor/MainComponent.h"

#include <benchmark/benchmark.h>

namespace
{
void resolve (benchmark::State& state, bool deep)
{
    const auto levels = (int) state.range (0);
    const auto path = deep ? juce::String::repeatedString ("a/", levels) + "x.wav" : juce::String::repeatedString ("a", levels * 2) + "x.wav";
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const juce::Array<juce::File> folders { folder.getFile() };

    for (auto _ : state)
        benchmark::DoNotOptimize (MainComponent::resolveDefaultSoundFile (folders, path));

    state.SetLabel (juce::String (path.length()).toStdString() + " characters");
    folder.getFile().deleteRecursively();
}

void BM_DefaultSoundPathOfManyLevels (benchmark::State& state)
{
    resolve (state, true);
}

void BM_DefaultSoundPathOfOneLevel (benchmark::State& state)
{
    resolve (state, false);
}
} // namespace

BENCHMARK (BM_DefaultSoundPathOfManyLevels)->Arg (150)->Arg (1500)->Arg (4000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DefaultSoundPathOfOneLevel)->Arg (150)->Arg (1500)->Arg (4000)->Unit (benchmark::kMillisecond);
