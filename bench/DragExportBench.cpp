#include <benchmark/benchmark.h>

#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/MainComponent.h"
#include "engine/system/ProductPaths.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The editor reads and writes the data folder: keep the benchmark's under a temporary home.
void useBenchHome()
{
    static juce::TemporaryFile home;
    static const bool done = [] {
        home.getFile().createDirectory();
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getFile().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    juce::ignoreUnused (done);
}

void writeToneSound()
{
    auto file = tovrin::audio::getSoundsDirectory().getChildFile ("a_tone.wav");
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

    if (writer == nullptr)
        return;

    stream.release();
    juce::AudioBuffer<float> buffer (1, 44100);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.06f) * std::exp (-(float) i / 30000.0f));

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** 16 bars of eighth notes with a chord on every bar: 128 + 48 notes. */
MidiResult sixteenBarPhrase()
{
    MidiResult phrase;
    phrase.midiName = "bench phrase";

    for (int i = 0; i < 128; ++i)
        phrase.notes.add ({ 60 + (i * 5) % 19, i * 0.5, 0.45, 90 });

    for (int bar = 0; bar < 16; ++bar)
        for (int n : { 48, 52, 55 })
            phrase.notes.add ({ n, bar * 4.0, 3.9, 70 });

    return phrase;
}

// The drag-out in WAV format as the editor runs it on the message thread: the MIDI file
// written, the phrase rendered with the selected sound into the WAV twin at 44.1 kHz (16 bars
// at 120 BPM: 32 seconds of stereo audio).
void BM_DragExportWavSixteenBars (benchmark::State& state)
{
    useBenchHome();
    writeToneSound();

    NuvelAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto editor = std::make_unique<MainComponent> (processor);
    editor->startExternalFileDrag = [] (const juce::File&) { return true; };

    // The phrase arrives as a file the user opened.
    const auto source = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nuvel_bench_phrase.mid");
    if (! sixteenBarPhrase().exportToFile (GenerationParameters(), source).existsAsFile())
    {
        state.SkipWithError ("could not write the phrase");
        return;
    }
    editor->loadMidiFile (source);
    editor->getMidiPreview().setDragFormatWav (true);

    const auto midiFolder = editor->getMidiFolder();
    juce::int64 bytes = 0;

    for (auto _ : state)
    {
        editor->dragCurrentMidiOut();

        state.PauseTiming();
        const auto wav = juce::File (editor->getMidiFilePath()).withFileExtension ("wav");
        bytes = wav.getSize();
        midiFolder.deleteRecursively();
        midiFolder.createDirectory();
        state.ResumeTiming();
    }

    state.SetLabel ("16 bars, " + std::to_string (bytes / 1024) + " KiB WAV");
    editor.reset();
    source.deleteFile();
}
} // namespace

BENCHMARK (BM_DragExportWavSixteenBars)->Unit (benchmark::kMillisecond)->Iterations (10);
