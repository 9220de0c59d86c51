#include <benchmark/benchmark.h>

#include "audio/SamplePreviewPlayer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <sys/resource.h>

namespace
{
constexpr double rate = 48000.0;

/** A folder with two stereo sounds of the given length (5.6 s unless told) in it, removed
    afterwards. */
struct SoundFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preview-bench", "", false);

    explicit SoundFolder (double seconds = 5.6)
    {
        folder.createDirectory();
        const int n = (int) (seconds * rate);

        for (const char* name : { "first.wav", "second.wav" })
        {
            juce::AudioBuffer<float> sample (2, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double t = i / rate;
                    double v = 0.0;

                    for (int h = 1; h <= 6; ++h)
                        v += std::sin (juce::MathConstants<double>::twoPi * 261.6 * h * t + ch * 0.2) / h;

                    sample.setSample (ch, i, (float) (0.3 * v * std::exp (-0.3 * t)));
                }

            auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile (name));
            std::unique_ptr<juce::AudioFormatWriter> writer { juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 16, {}, 0) };
            stream.release();
            writer->writeFromAudioSampleBuffer (sample, 0, n);
        }
    }

    ~SoundFolder() { folder.deleteRecursively(); }

    std::unique_ptr<tovrin::audio::SamplePreviewPlayer> makePlayer() const
    {
        const auto f = folder;
        auto player = std::make_unique<tovrin::audio::SamplePreviewPlayer> ([f] { return juce::Array<juce::File> { f }; },
                                                                            nullptr, nullptr);
        player->prepare (rate);
        return player;
    }
};

MidiResult twelveNotePhrase()
{
    MidiResult phrase;

    for (int i = 0; i < 12; ++i)
        phrase.notes.add ({ 48 + i * 2, i * 0.5, 0.5, 100 });

    return phrase;
}
} // namespace

//==============================================================================
/** Eight held notes of a long sound, looping, at the given velocity; reports the loudest
    output sample as "peak".
*/
static void processEightVoices (benchmark::State& state, int velocity)
{
    SoundFolder sounds;
    auto player = sounds.makePlayer();
    MidiResult chord;

    for (int i = 0; i < 8; ++i)
        chord.notes.add ({ 48 + i * 3, 0.0, 64.0, velocity });

    player->setResult (chord, false);
    player->setLooping (true);
    player->play();

    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int i = 0; i < 16; ++i)
        player->processBlock (audio, midi);

    for (auto _ : state)
    {
        player->processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    for (int i = 0; i < 64; ++i)
    {
        player->processBlock (audio, midi);
        peak = juce::jmax (peak, audio.getMagnitude (0, blockSize));
    }

    state.counters["realTimeFactor"] = benchmark::Counter ((double) state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
    state.counters["peak"] = peak;
}

// The work of a full preview on the audio thread; the eight notes add up far past full scale,
// so the output limiter works on every sample.
static void BM_ProcessBlockEightVoices (benchmark::State& state)
{
    processEightVoices (state, 100);
}
BENCHMARK (BM_ProcessBlockEightVoices)->Arg (64)->Arg (512);

// The same eight notes played softly enough that their sum stays below the limiter's threshold.
static void BM_ProcessBlockEightSoftVoices (benchmark::State& state)
{
    processEightVoices (state, 20);
}
BENCHMARK (BM_ProcessBlockEightSoftVoices)->Arg (64)->Arg (512);

//==============================================================================
// The audio thread plays on while the message thread selects another sound in natural
// pitch mode (file read, twelve pitch-shifted copies, loop analysis). Reported: the longest
// processBlock call, which contains the wait for the lock.
static void BM_AudioThreadWaitWhileSelecting (benchmark::State& state)
{
    SoundFolder sounds;
    auto player = sounds.makePlayer();
    player->setResult (twelveNotePhrase(), false);
    player->setLooping (true);
    player->setPitchMode (1);
    player->play();

    double longestMicroseconds = 0.0, selectSeconds = 0.0;
    long blocks = 0;

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        double longest = 0.0;

        std::thread audioThread ([&] {
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;

            while (! done)
            {
                const auto start = std::chrono::steady_clock::now();
                player->processBlock (audio, midi);
                const auto took = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
                longest = std::max (longest, took);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

        const auto start = std::chrono::steady_clock::now();
        player->selectSound (player->getSelectedIndex() == 0 ? 1 : 0);
        selectSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        done = true;
        audioThread.join();
        longestMicroseconds = std::max (longestMicroseconds, longest);
    }

    state.counters["longestBlockMicroseconds"] = longestMicroseconds;
    state.counters["selectSeconds"] = selectSeconds;
    state.counters["blocksDuringSelect"] = (double) blocks;
}
BENCHMARK (BM_AudioThreadWaitWhileSelecting)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// Natural pitch mode switched on for a twelve-note phrase: twelve copies of a 5.6 s sample.
// The time is until the last copy is in; callReturnMilliseconds is how long the caller (the
// message thread) was held up by the switch itself.
static void BM_SyncPitchedCopiesTwelveNotes (benchmark::State& state)
{
    SoundFolder sounds;
    auto player = sounds.makePlayer();
    player->setResult (twelveNotePhrase(), false);
    double callMilliseconds = 0.0;

    for (auto _ : state)
    {
        player->setPitchMode (0);
        const auto start = std::chrono::steady_clock::now();
        player->setPitchMode (1);
        callMilliseconds = std::max (callMilliseconds, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        player->waitForPitchedCopies (600000);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    state.counters["callReturnMilliseconds"] = callMilliseconds;
    state.counters["copies"] = (double) player->getPitchedCopyNotes().size();
    state.counters["copyMegabytes"] = (double) player->getPitchedCopyBytes() / (1024.0 * 1024.0);
    state.counters["sampleMegabytes"] = (double) ((size_t) player->getLoadedSample()->getNumSamples() * 2 * sizeof (float)) / (1024.0 * 1024.0);
}
BENCHMARK (BM_SyncPitchedCopiesTwelveNotes)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// A player (a plug-in instance being unloaded, say) that goes while its worker is in the
// middle of a phrase's copies: how long the destructor waits for the worker to stop.
static void BM_PlayerGoesWhileCopying (benchmark::State& state)
{
    SoundFolder sounds;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto player = sounds.makePlayer();
        player->setPitchMode (1);
        std::atomic<bool> started { false };
        player->setCopyWorkerHook ([&started] (int) { started = true; });
        player->setResult (twelveNotePhrase(), false);

        while (! started)
            std::this_thread::yield();

        state.ResumeTiming();
        player.reset();
    }
}
BENCHMARK (BM_PlayerGoesWhileCopying)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// A 20 s sound in natural pitch mode: while the copies of a four-note phrase arrive one by one,
// another thread calls into the player over and over, as the editor's timer and controls do.
// A call counts as a wait for the lock when its thread went to sleep in it (a voluntary
// context switch), so time the busy machine merely took the thread off its core is left out.
// Reported: the longest such wait, and all of them added up per arriving copy, which is what
// one arrival holds the message side up for.
static void BM_LockHeldPerArrivingCopy (benchmark::State& state)
{
    SoundFolder sounds (20.0);
    auto player = sounds.makePlayer();
    MidiResult phrase;

    for (int i = 0; i < 4; ++i)
        phrase.notes.add ({ 50 + i * 5, i * 0.5, 0.5, 100 });

    player->setResult (phrase, false);
    double longestMilliseconds = 0.0, totalMilliseconds = 0.0;
    int copies = 0, waits = 0;

    const auto sleepsSoFar = [] {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };

    for (auto _ : state)
    {
        player->setPitchMode (0);
        player->setPitchMode (1);

        // Started once the switch has returned, so only the worker's arrivals are measured;
        // the first copy takes seconds.
        std::atomic<bool> done { false };
        double longest = 0.0, total = 0.0;
        int blocked = 0;

        std::thread prober ([&] {
            while (! done)
            {
                const auto sleptBefore = sleepsSoFar();
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize (player->getPitchMode());
                const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

                if (sleepsSoFar() == sleptBefore)
                    continue;

                longest = std::max (longest, took);
                total += took;
                ++blocked;
            }
        });

        player->waitForPitchedCopies (600000);
        done = true;
        prober.join();

        copies += player->getPitchedCopyNotes().size();
        longestMilliseconds = std::max (longestMilliseconds, longest);
        totalMilliseconds += total;
        waits += blocked;
    }

    state.counters["longestLockWaitMilliseconds"] = longestMilliseconds;
    state.counters["lockWaitMillisecondsPerCopy"] = copies > 0 ? totalMilliseconds / copies : 0.0;
    state.counters["lockWaitsPerCopy"] = copies > 0 ? (double) waits / copies : 0.0;
    state.counters["copies"] = (double) copies;
}
BENCHMARK (BM_LockHeldPerArrivingCopy)->Iterations (2)->Unit (benchmark::kMillisecond)->UseRealTime();
