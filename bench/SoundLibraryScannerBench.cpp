#include <benchmark/benchmark.h>

#include "audio/SoundLibraryScanner.h"
#include "tests/support/FolderChain.h"

#include <juce_audio_formats/juce_audio_formats.h>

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
