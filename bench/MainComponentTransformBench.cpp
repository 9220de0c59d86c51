#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "settings/RegenSoundPanel.h"
#include "audio/ProceduralSoundGenerator.h"

#include <benchmark/benchmark.h>

namespace
{
/** 64 bars, 1000 notes, written as a real MIDI file and opened by the editor. */
juce::File writeLongPhrase()
{
    juce::Random random (64);
    juce::MidiMessageSequence seq;

    for (int i = 0; i < 1000; ++i)
    {
        const int note = 40 + random.nextInt (48);
        const double start = random.nextInt (64 * 16 - 8) * 0.25;
        const double length = 0.25 * (1 + random.nextInt (8));
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (40 + random.nextInt (88))), start * 480.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, note), (start + length) * 480.0);
    }

    seq.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (seq);
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nuvel-bench-transform.mid");
    target.deleteFile();
    juce::FileOutputStream out (target);
    file.writeTo (out);
    return target;
}

juce::Slider* findSlider (MainComponent& editor, const char* id)
{
    return dynamic_cast<juce::Slider*> (editor.getTransformPanel().findChildWithID (id));
}
} // namespace

// One live-change step as a slider drag makes it: the panel's callbacks, the transform of the
// base phrase, the piano roll and the player updated, and (Arg 1) the state written back as
// well, as if every step were the last of its burst.
static void BM_TransformLiveChangeStep (benchmark::State& state)
{
    NuvelAudioProcessor processor;
    auto editor = std::make_unique<MainComponent> (processor);

    if (! editor->loadMidiFile (writeLongPhrase()))
    {
        state.SkipWithError ("the phrase did not load");
        return;
    }

    auto* mood = findSlider (*editor, "transformMoodSlider");
    const bool writeEveryStep = state.range (0) != 0;
    int step = 0;

    for (auto _ : state)
    {
        mood->setValue ((step++ % 200) - 100, juce::sendNotificationSync);

        if (writeEveryStep)
            editor->flushPendingStateWrite();
    }

    state.counters["notes"] = (double) editor->getCurrentResult().notes.size();
    editor.reset();
}
BENCHMARK (BM_TransformLiveChangeStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One render of the sound regeneration panel per role, as Generate runs it on its thread:
// render at 48 kHz and write the Ogg Vorbis file. Args: sound type, role item.
static void BM_RegenRenderPerRole (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nuvel-bench-regen");
    RegenSoundPanel panel;
    panel.setSelectedSound (folder.getChildFile ("x.ogg"), folder, 10);
    panel.getTypeOrStyleBox().setSelectedId ((int) state.range (0) + 1, juce::sendNotificationSync);
    panel.getRoleBox().setSelectedId ((int) state.range (1), juce::sendNotificationSync);
    panel.getSeedSlider().setValue (17, juce::sendNotificationSync);
    const auto plan = panel.planRender();
    const tovrin::audio::ProceduralSoundGenerator generator (RegenSoundPanel::renderSampleRate);
    const auto target = folder.getChildFile ("bench.ogg");

    for (auto _ : state)
    {
        const auto buffer = generator.renderSound (plan.spec);
        juce::String error;
        benchmark::DoNotOptimize (tovrin::audio::ProceduralSoundGenerator::writeSoundFile (buffer, RegenSoundPanel::renderSampleRate, target,
                                                                                          error, 16, plan.spec.rootNote, 1));
    }

    state.SetLabel ((panel.getTypeOrStyleBox().getText() + " / " + panel.getRoleBox().getText()).toStdString());
    folder.deleteRecursively();
}
// Synth (bass, lead, high) and Taiko Drum (big, middle, small).
BENCHMARK (BM_RegenRenderPerRole)->Args ({ 1, 1 })->Args ({ 1, 2 })->Args ({ 1, 3 })->Args ({ 15, 1 })->Args ({ 15, 2 })->Args ({ 15, 3 })->Unit (benchmark::kMillisecond);
