#include <benchmark/benchmark.h>

#include "audio/SoundLibraryScanner.h"
#include "tests/support/FolderChain.h"
#include "tests/support/LinkedFolderTrees.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
/** A sounds folder of the given number of folders with one sound in the last of them: each
    folder inside the one before (a chain as deep as the count), or all side by side in the
    sounds folder. Removed afterwards.
*/
struct FolderTree
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scan-bench", "", false);
    juce::File sound;

    FolderTree (int folders, bool nested)
    {
        auto last = root;

        if (nested)
            last = nuvel::test::makeFolderChain (root, folders);
        else
        {
            for (int i = 0; i < folders; ++i)
            {
                last = root.getChildFile ("f" + juce::String (i));
                last.createDirectory();
            }
        }

        sound = last.getChildFile ("deep.wav");
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (sound);
        std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0) };

        if (writer != nullptr)
        {
            stream.release();
            juce::AudioBuffer<float> silence (1, 441);
            silence.clear();
            writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        }
    }

    ~FolderTree()
    {
        // Removed from the bottom up with rmdir: the recursive delete would walk the chain once
        // per level.
        sound.deleteFile();
        std::vector<std::string> folders;

        for (auto folder = sound.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
            folders.push_back (folder.getFullPathName().toStdString());

        for (const auto& folder : folders)
            ::rmdir (folder.c_str());

        root.deleteRecursively();
    }
};

/** One scan of the tree (the sound's header is read in the first, then cached); reports the
    folders per second and checks that the sound was found.
*/
void scanTree (benchmark::State& state, bool nested)
{
    const auto folders = (int) state.range (0);
    const FolderTree tree (folders, nested);
    const auto root = tree.root;
    tovrin::audio::SoundLibraryScanner scanner ([root] { return juce::Array<juce::File> { root }; }, {}, {});

    for (auto _ : state)
    {
        const auto list = scanner.scanNow();

        if (list == nullptr || list->size() != 1 || list->front().path != tree.sound.getFullPathName())
        {
            state.SkipWithError ("the sound at the bottom was not found");
            break;
        }
    }

    state.counters["folders"] = folders;
    state.counters["foldersPerSecond"] = benchmark::Counter ((double) folders * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

//==============================================================================
// A chain of folders, each inside the one before, with the sound at the bottom. The time of a
// scan grows with the depth as the flat folder's grows with its count of folders beside each
// other (below): the two columns side by side show whether the walk is linear in the depth.
static void BM_ScanNestedFolders (benchmark::State& state)
{
    scanTree (state, true);
}
BENCHMARK (BM_ScanNestedFolders)->Arg (200)->Arg (800)->Arg (1600)->Unit (benchmark::kMillisecond);

// As many folders side by side in the sounds folder, the sound in the last.
static void BM_ScanFlatFolders (benchmark::State& state)
{
    scanTree (state, false);
}
BENCHMARK (BM_ScanFlatFolders)->Arg (200)->Arg (800)->Arg (1600)->Unit (benchmark::kMillisecond);

//==============================================================================
namespace
{
/** A line of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1. */
double statusKilobytes (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (key + ":", 0) == 0)
            return std::atof (line.c_str() + key.size() + 1);

    return -1.0;
}

/** Starts the peak of the process's resident memory anew at what it holds now. */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** One scan of the folder "Sounds" that make fills below root (the headers are read in the
    first scan, then cached); checks that every sound was found. make returns the number of
    sounds and sets the number of real folders; "listed" counts the entries of the list.
*/
template <typename Make>
void scanLinked (benchmark::State& state, Make&& make)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scan-bench-links", "", false);
    const auto sounds = root.getChildFile ("Sounds");
    sounds.createDirectory();
    int folders = 0;
    const auto expected = make (root, folders);
    size_t listed = 0;
    const auto before = statusKilobytes ("VmRSS");
    resetPeakMemory();

    {
        tovrin::audio::SoundLibraryScanner scanner ([sounds] { return juce::Array<juce::File> { sounds }; }, {}, {});

        for (auto _ : state)
        {
            const auto list = scanner.scanNow();
            listed = list != nullptr ? list->size() : 0;

            if (expected < 0 || (int) listed < expected)
            {
                state.SkipWithError ("a sound was not found");
                break;
            }
        }
    }

    // How far the scans took the memory above what the process held before them.
    state.counters["peakGrowthMB"] = (statusKilobytes ("VmHWM") - before) / 1024.0;
    root.deleteRecursively();
    state.counters["listed"] = (double) listed;
    state.counters["folders"] = folders;
    state.counters["foldersPerSecond"] = benchmark::Counter ((double) folders * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

// N folders, each with one sound and links to the other N-1 (N! paths through them): the time
// of a scan follows the folders and links there are, as the flat and nested rows do.
static void BM_ScanLinkedFolders (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    scanLinked (state, [count] (const juce::File& root, int& folders) {
        folders = count + 2;
        return nuvel::test::makeLinkedFolders (root.getChildFile ("Sounds"), count) == juce::File() ? -1 : count;
    });
}
BENCHMARK (BM_ScanLinkedFolders)->Arg (8)->Arg (9)->Arg (10)->Arg (40)->Unit (benchmark::kMillisecond);

// A disk of 1,640 folders (40 in its top, 40 in each of those; a sound in each of the first 40)
// outside the sounds folder, with a link back to its top inside, linked into the sounds folder
// once or twice: the second link costs no second walk of the disk.
static void BM_ScanLinkedDisk (benchmark::State& state)
{
    const auto links = (int) state.range (0);
    scanLinked (state, [links] (const juce::File& root, int& folders) {
        const auto disk = root.getChildFile ("disk");
        const auto sounds = root.getChildFile ("Sounds");
        folders = nuvel::test::makeFolderTree (disk, 40, 2) + 2;
        disk.createSymbolicLink (disk.getChildFile ("t1/top"), true);

        for (int i = 0; i < links; ++i)
            disk.createSymbolicLink (sounds.getChildFile ("disk " + juce::String (i)), true);

        return folders > 0 ? 40 : -1;
    });
}
BENCHMARK (BM_ScanLinkedDisk)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// A link to a folder named by NUVEL_BENCH_LINK_TARGET (a sample disk, or "/"), once, beside a
// second link to it: the machine's own tree, so the row runs only when asked for.
static void BM_ScanLinkToOutsideFolder (benchmark::State& state)
{
    const char* target = std::getenv ("NUVEL_BENCH_LINK_TARGET");

    if (target == nullptr || *target == 0)
    {
        state.SkipWithError ("set NUVEL_BENCH_LINK_TARGET to the folder to link to");
        return;
    }

    scanLinked (state, [target] (const juce::File& root, int& folders) {
        const juce::File linked (juce::String::fromUTF8 (target));
        linked.createSymbolicLink (root.getChildFile ("Sounds/r"), true);
        linked.createSymbolicLink (root.getChildFile ("Sounds/s"), true);
        folders = 0;
        return 0;
    });
}
BENCHMARK (BM_ScanLinkToOutsideFolder)->Iterations (1)->Unit (benchmark::kMillisecond);
