/*
 * Measures how long making a sound package takes, and compares the package's Ogg encoding with the
 * oggenc command-line encoder on the same rendered sounds. Each benchmark runs one iteration on
 * wall-clock time and reports CPU seconds from getrusage as counters. All output goes to a fresh
 * scratch folder in the temp directory, which is deleted at the end. The Ogg comparison renders
 * every sound and writes WAV copies for oggenc before the timed loop, then times our writer on the
 * buffers and oggenc as a child process.
 */
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFileWriter.h"
#include "audio/SoundPackageGenerator.h"

namespace
{
// Adds user and system CPU time for `who` (RUSAGE_SELF or RUSAGE_CHILDREN), summing the
// microsecond parts before scaling them to seconds.
double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

juce::File makeScratchFolder (const juce::String& name)
{
    // getNonexistentChildFile picks an unused name, so leftovers from an earlier run are never
    // overwritten or measured.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "");
    folder.createDirectory();
    return folder;
}

/** One whole package, rendered and written: what a user waits for. */
void BM_FullPackage (benchmark::State& state)
{
    // range(0) becomes the package's format argument, so the rows ogg:0 and ogg:1 compare the two
    // formats.
    auto format = (int) state.range (0);
    auto folder = makeScratchFolder ("nuvel-bench-package");

    for (auto _ : state)
    {
        juce::String message;
        auto before = cpuSeconds (RUSAGE_SELF);

        // A failed generation skips the row and reports the generator's message instead of a time.
        if (! tovrin::audio::generateSoundPackage (folder, message, 1234, 10, format))
            state.SkipWithError (message.toRawUTF8());

        state.counters["cpu_s"] = cpuSeconds (RUSAGE_SELF) - before;
    }

    folder.deleteRecursively();
}
// One iteration per row, because a whole package takes seconds to make.
BENCHMARK (BM_FullPackage)->ArgName ("ogg")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

/** Encoding only: the package's Ogg files written from rendered buffers, against oggenc
    encoding the same sounds from WAV files at the same quality (6).
*/
void BM_OggEncodeAgainstOggenc (benchmark::State& state)
{
    using tovrin::audio::ProceduralSoundGenerator;
    using tovrin::audio::SoundFileWriter;

    auto folder = makeScratchFolder ("nuvel-bench-ogg");
    const ProceduralSoundGenerator generator (44100.0);
    std::vector<juce::AudioBuffer<float>> buffers;
    // -Q silences oggenc's output and -q 6 sets the quality; the loop below appends every WAV
    // path, so one oggenc run encodes them all.
    juce::StringArray oggencCommand { "oggenc", "-Q", "-q", "6" };
    double seconds = 0.0;

    for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
    {
        auto spec = definition.spec;
        // Gives each sound the seed that getPackageSoundSeed derives from package seed 1234 and
        // the file name.
        spec.seed = tovrin::audio::getPackageSoundSeed (1234, definition.fileName);
        buffers.push_back (generator.renderSound (spec));
        // Running total of audio length; for example, 88200 samples add 2.0 seconds.
        seconds += buffers.back().getNumSamples() / 44100.0;

        auto wav = folder.getChildFile (definition.fileName);
        juce::String error;
        SoundFileWriter::writeSoundFile (buffers.back(), 44100.0, wav, error, 16, spec.rootNote, 0);
        oggencCommand.add (wav.getFullPathName());
    }

    for (auto _ : state)
    {
        auto before = cpuSeconds (RUSAGE_SELF);
        const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();

        for (size_t i = 0; i < buffers.size(); ++i)
        {
            juce::String error;
            // Our files go to the "ours" subfolder with an .ogg extension, so they never replace
            // the WAV inputs that oggenc reads.
            auto ogg = folder.getChildFile ("ours").getChildFile (definitions[(int) i].fileName).withFileExtension ("ogg");
            SoundFileWriter::writeSoundFile (buffers[i], 44100.0, ogg, error, 16, 48, 1);
        }

        auto ours = cpuSeconds (RUSAGE_SELF) - before;

        // oggenc's CPU time is counted under RUSAGE_CHILDREN, which covers only child processes
        // that have already been waited for.
        auto childrenBefore = cpuSeconds (RUSAGE_CHILDREN);
        juce::ChildProcess oggenc;

        if (! oggenc.start (oggencCommand, 0) || ! oggenc.waitForProcessToFinish (600000) || oggenc.getExitCode() != 0)
            state.SkipWithError ("oggenc could not encode the sounds");

        auto theirs = cpuSeconds (RUSAGE_CHILDREN) - childrenBefore;

        state.counters["audio_s"] = seconds;
        state.counters["ours_cpu_s"] = ours;
        state.counters["oggenc_cpu_s"] = theirs;
        // A ratio below 1 means our encoder used less CPU than oggenc; the result is 0 when oggenc
        // reported no CPU time.
        state.counters["ours_per_oggenc"] = theirs > 0.0 ? ours / theirs : 0.0;
    }

    folder.deleteRecursively();
}
BENCHMARK (BM_OggEncodeAgainstOggenc)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

} // namespace
