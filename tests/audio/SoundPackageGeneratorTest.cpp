#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "audio/SoundPackageGenerator.h"
#include "support/ExternalReaders.h"

using namespace tovrin::audio;

namespace
{
// Environment variable that carries the shared folder's path from the parent test to both child
// processes.
const char* const sharedFolderVariable = "NUVEL_TEST_SHARED_SOUNDS_FOLDER";
// Environment variable that carries the wall-clock millisecond at which both child processes begin
// writing.
const char* const startTimeVariable = "NUVEL_TEST_START_AT_MS";
// Packages each process or thread writes; the concurrency tests expect 2 × 4 = 8 folders numbered
// Package_1 to Package_8.
constexpr int packagesPerProcess = 4;

/** Renders the real sounds, cut short so that a package takes a fraction of a second. */
PackageSoundRenderer shortRenderer (double seconds = 0.05)
{
    // Captures the length by value, so the renderer stays valid after this function returns. Only
    // the length is overridden; seed, type, variant and variety reach the real generator exactly
    // as the package writer passed them.
    return [seconds] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
        auto shortSpec = spec;
        shortSpec.lengthSeconds = seconds;
        // A fresh 44.1 kHz generator is built for every sound, so no render state carries over
        // from one sound to the next.
        return ProceduralSoundGenerator (44100.0).tryRenderSound (shortSpec, buffer);
    };
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Null comes back when no registered format can open the file, including when the file is
    // missing.
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

juce::AudioBuffer<float> readAll (const juce::File& file)
{
    auto reader = openReader (file);

    // A missing or unreadable file yields an empty buffer. Two empty buffers compare equal in
    // sameSamples, which is why callers also check the sample count.
    if (reader == nullptr)
        return {};

    // The buffer is sized to the whole file, with the 64-bit length narrowed to int.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Shape must match before the byte comparison, or memcmp could read past the shorter buffer.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // memcmp compares raw bit patterns, so equality here is exact: a one-bit difference in any
    // sample fails.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

juce::File expectedFile (const juce::File& package, const SoundDefinition& definition, const juce::String& extension)
{
    return package.getChildFile (packageSoundTypeTable()[(size_t) definition.spec.soundType].displayName)
        .getChildFile (packageVariantTable()[(size_t) definition.spec.variant].displayName)
        .getChildFile (definition.fileName)
        .withFileExtension (extension);
}

/** Checks that the package holds exactly the 135 expected files and nothing else. */
void expectCompletePackage (const juce::File& package, const juce::String& extension)
{
    // 27 sound-type folders directly under the package.
    EXPECT_EQ (package.getNumberOfChildFiles (juce::File::findDirectories), 27) << package.getFullPathName();
    // Counted recursively, so any stray file anywhere in the tree breaks the total of 135 (27
    // types × 5 variants × 1 file).
    EXPECT_EQ (package.findChildFiles (juce::File::findFiles, true).size(), 135) << package.getFullPathName();

    for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
        EXPECT_TRUE (expectedFile (package, definition, extension).existsAsFile()) << definition.fileName;
}
} // namespace

//==============================================================================
TEST (SoundPackageGeneratorTest, WritesAFullPackageOf135TaggedSoundsInTheSoundsFolder)
{
    juce::String message;
    // Uses the real full-length renderer with seed 1234, variety 10 and format 0, which gives WAV.
    ASSERT_TRUE (generateSoundPackage (getSoundsDirectory(), message, 1234, 10, 0)) << message;
    EXPECT_EQ (message, "Generated 135 sounds in package \"Package_1\"");

    auto package = getSoundsDirectory().getChildFile ("Package_1");
    expectCompletePackage (package, "wav");
    // The writability probe files the generator may leave in the sounds folder must all be gone
    // after a successful run.
    EXPECT_TRUE (getSoundsDirectory().findChildFiles (juce::File::findFiles, false, ".nuvel-write-check*").isEmpty());

    const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();
    ASSERT_EQ (definitions.size(), 135);

    // Every type folder holds exactly the five variant folders, and each variant folder holds
    // exactly one entry.
    for (int i = 0; i < 27; ++i)
    {
        auto typeFolder = package.getChildFile (packageSoundTypeTable()[(size_t) i].displayName);
        EXPECT_EQ (typeFolder.getNumberOfChildFiles (juce::File::findDirectories), 5) << typeFolder.getFileName();

        for (const auto& variant : packageVariantTable())
            EXPECT_EQ (typeFolder.getChildFile (variant.displayName).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    for (const auto& definition : definitions)
    {
        SCOPED_TRACE (definition.fileName);
        auto reader = openReader (expectedFile (package, definition, "wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        // Expected length is 44100 × lengthSeconds rounded to whole samples, and never less than
        // one sample.
        EXPECT_EQ (reader->lengthInSamples,
                   juce::jmax (1, ProceduralSoundGenerator::roundSampleCount (44100.0 * definition.spec.lengthSeconds)));
        // The root note is stored as the WAV's MIDI unity note.
        EXPECT_EQ (reader->metadataValues["MidiUnityNote"], juce::String (definition.spec.rootNote));
    }

    // An independent reader agrees on one sound, taiko tagged with the note it is rendered at.
    auto taiko = package.getChildFile ("Taiko Drum/Reverbed/taiko_reverbed.wav");
    // readWavChunksIndependently and soxi parse the file without JUCE, so a writer bug that JUCE's
    // own reader would mask still shows up here.
    EXPECT_TRUE (nuvel::test::readWavChunksIndependently (taiko).contains ("unity=48\n"));
    EXPECT_EQ (nuvel::test::soxiValue (taiko, "r"), "44100");
    EXPECT_EQ (nuvel::test::soxiValue (taiko, "c"), "2");
    EXPECT_EQ (nuvel::test::soxiValue (taiko, "b"), "16");
}

TEST (SoundPackageGeneratorTest, FormatOneWritesOggAndEveryOtherValueWav)
{
    auto folder = getSoundsDirectory();
    // Only format 1 selects Ogg. Zero, an unknown positive value and a negative value all fall
    // back to WAV.
    const std::pair<int, const char*> cases[] = { { 1, "ogg" }, { 0, "wav" }, { 2, "wav" }, { -1, "wav" } };
    int packageNumber = 0;

    for (const auto& [format, extension] : cases)
    {
        juce::String message;
        // The folder must start empty, since the four runs are expected to produce Package_1 to
        // Package_4 in order.
        ASSERT_TRUE (generateSoundPackageWith (folder, message, 5, 10, format, shortRenderer())) << message;
        auto package = folder.getChildFile ("Package_" + juce::String (++packageNumber));
        expectCompletePackage (package, extension);

        auto first = openReader (package.getChildFile ("Bass/Normal/bass_normal").withFileExtension (extension));
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getFormatName(), format == 1 ? "Ogg-Vorbis file" : "WAV file");
    }

    // Package_1 is the Ogg package because the Ogg case comes first in the list.
    auto ogg = folder.getChildFile ("Package_1/Taiko Drum/Normal/taiko_normal.ogg");
    // vorbiscomment lists the Ogg tags, which must open with the root note and software name.
    auto tags = nuvel::test::runProgram ({ "vorbiscomment", "-l", ogg.getFullPathName() });
    EXPECT_TRUE (tags.startsWith ("COMMENT=RootNote=48;Software=Tovrin Sound Generator;")) << tags;
}

TEST (SoundPackageGeneratorTest, EverySoundGetsThePackageSeedPlusItsFileNameHashAndTheVariety)
{
    juce::Array<SoundRenderSpec> specs;
    // Records every spec handed to the renderer and returns a tiny silent buffer, so only the
    // seeding is exercised and no real sound is rendered.
    auto recorder = [&specs] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
        specs.add (spec);
        buffer.setSize (2, 10);
        buffer.clear();
        return true;
    };

    juce::String message;
    ASSERT_TRUE (generateSoundPackageWith (getSoundsDirectory(), message, -7, 42, 1, recorder)) << message;

    const auto& definitions = ProceduralSoundGenerator::getSoundDefinitions();
    // One render per definition, in definition order, so specs[i] lines up with definitions[i].
    ASSERT_EQ (specs.size(), definitions.size());

    for (int i = 0; i < specs.size(); ++i)
    {
        const auto& fileName = definitions[i].fileName;
        // Seed rule: package seed plus the file name's 64-bit hash, summed in 64 bits, truncated
        // to the low 32 bits and reinterpreted as int.
        auto expectedSeed = (int) (juce::uint32) (-7 + (juce::int64) fileName.hashCode64());
        EXPECT_EQ (specs[i].seed, expectedSeed) << fileName;
        EXPECT_EQ (specs[i].variety, 42);
        EXPECT_EQ (specs[i].soundType, definitions[i].spec.soundType);
        EXPECT_EQ (specs[i].variant, definitions[i].spec.variant);
    }

    // Ogg packages hash the ".wav" name too, so both formats render the same sounds.
    EXPECT_EQ (getPackageSoundSeed (0, "a"), 97);
    // The hash of "ab" is 101 × 97 + 98 = 9895; adding seed 1 gives 9896.
    EXPECT_EQ (getPackageSoundSeed (1, "ab"), 101 * 97 + 98 + 1);
    // Wraparound case: INT_MAX + 97 equals 2^31 + 96, which truncates to INT_MIN + 96.
    EXPECT_EQ (getPackageSoundSeed (std::numeric_limits<int>::max(), "a"), std::numeric_limits<int>::min() + 96);
}

TEST (SoundPackageGeneratorTest, TheSameSeedRendersTheSameSoundsInANewFolder)
{
    auto folder = getSoundsDirectory();
    juce::String message;
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 99, 30, 0, shortRenderer (0.2))) << message;
    // The second run with the same seed and variety goes to Package_2, so the two folders can be
    // compared sound by sound.
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 99, 30, 0, shortRenderer (0.2))) << message;
    EXPECT_EQ (message, "Generated 135 sounds in package \"Package_2\"");

    for (const auto& definition : ProceduralSoundGenerator::getSoundDefinitions())
    {
        if (definition.spec.soundType == 24) // water seeds itself afresh on every rendering
            continue;

        auto a = readAll (expectedFile (folder.getChildFile ("Package_1"), definition, "wav"));
        auto b = readAll (expectedFile (folder.getChildFile ("Package_2"), definition, "wav"));
        // Guards against both files failing to open, since two empty buffers would pass
        // sameSamples.
        EXPECT_GT (a.getNumSamples(), 0);
        EXPECT_TRUE (sameSamples (a, b)) << definition.fileName;
    }
}

TEST (SoundPackageGeneratorTest, TakesTheFirstFreePackageNumber)
{
    struct Case
    {
        juce::StringArray folders;
        const char* expected;
    };

    // Cases: an empty folder gets 1; taken 1 and 2 give 3; a gap at 1 is filled first;
    // "package_2x" does not count as Package_2, so 2 is still free.
    const Case cases[] = { { {}, "Package_1" },
                           { { "Package_1", "Package_2" }, "Package_3" },
                           { { "Package_2" }, "Package_1" },
                           { { "Package_1", "Package_3", "package_2x" }, "Package_2" } };

    auto root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("naming");
    int run = 0;

    for (const auto& c : cases)
    {
        // Each case gets its own folder, so one case's packages do not affect the next case's
        // numbering.
        auto folder = root.getChildFile (juce::String (++run));

        for (const auto& name : c.folders)
            ASSERT_TRUE (folder.getChildFile (name).createDirectory());

        juce::String message;
        ASSERT_TRUE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01))) << message;
        EXPECT_EQ (message, "Generated 135 sounds in package \"" + juce::String (c.expected) + "\"");
        expectCompletePackage (folder.getChildFile (c.expected), "wav");
    }
}

TEST (SoundPackageGeneratorTest, FolderAndWriteFailuresStopTheRunWithTheirReason)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // A plain file does not take a package name, so the run picks it and cannot go on.
    auto folder = home.getChildFile ("plainfile");
    // A plain file named Package_1 sits where the first package would go.
    ASSERT_TRUE (folder.getChildFile ("Package_1").create());
    juce::String message;
    EXPECT_FALSE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01)));
    EXPECT_EQ (message, "Unable to create " + folder.getChildFile ("Package_1/Bass/Normal").getFullPathName());

    // The failed run leaves no partial folder behind and does not touch the blocking plain file.
    EXPECT_FALSE (folder.getChildFile (".Package_1.partial").exists());
    EXPECT_TRUE (folder.getChildFile ("Package_1").existsAsFile());

    // A folder standing where the third sound's file belongs makes the writer fail, and the
    // sounds written before it go with the unfinished package.
    auto blocked = home.getChildFile ("blocked");
    // The third sound is Bass/Delayed, the sound rendered right after Bass/Normal in this run.
    auto third = blocked.getChildFile (".Package_1.partial/Bass/Delayed/bass_delayed.wav");
    auto blocker = [&] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
        // While the variant-1 sound renders, a directory is created at the exact path its file
        // needs; creating the child also creates that path as a folder, so opening it for writing
        // fails.
        if (spec.variant == 1)
            third.getChildFile ("inside").createDirectory();

        return shortRenderer (0.01) (spec, buffer);
    };

    EXPECT_FALSE (generateSoundPackageWith (blocked, message, 1, 10, 0, blocker));
    EXPECT_EQ (message, "Could not open " + third.getFullPathName() + " for writing");
    // Hidden files are ignored here, so zero means no visible package folder was put in place.
    EXPECT_EQ (blocked.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_FALSE (blocked.getChildFile (".Package_1.partial").exists());
}

TEST (SoundPackageGeneratorTest, APackageIsCompleteOrNotThereEvenWhenTheRunIsStopped)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("stopped");
    const auto package = folder.getChildFile ("Package_1");
    const auto partial = folder.getChildFile (".Package_1.partial");

    // Stopped between two sounds, as a closing program stops it: nothing stays behind.
    int rendered = 0;
    // Checked on every render: the final name never exists while sounds are still being written,
    // and the partial folder always does.
    auto stopAfterThirty = [&] (const SoundRenderSpec& spec, juce::AudioBuffer<float>& buffer) {
        EXPECT_FALSE (package.exists()) << "nothing is in place before the package is complete";
        EXPECT_TRUE (partial.isDirectory());
        // The 31st call returns false without rendering, because && stops before shortRenderer is
        // called.
        return ++rendered <= 30 && shortRenderer (0.01) (spec, buffer);
    };

    juce::String message;
    EXPECT_FALSE (generateSoundPackageWith (folder, message, 1, 10, 0, stopAfterThirty));
    EXPECT_TRUE (message.startsWith ("Unable to render ")) << message;
    EXPECT_FALSE (package.exists());
    EXPECT_FALSE (partial.exists());

    // The next run takes the same name and puts the whole package in place at once.
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01))) << message;
    EXPECT_EQ (message, "Generated 135 sounds in package \"Package_1\"");
    expectCompletePackage (package, "wav");
    EXPECT_FALSE (partial.exists());
    EXPECT_FALSE (isIncompletePackage (package));
}

TEST (SoundPackageGeneratorTest, AnotherRunsUnfinishedPackageTakesItsNameUntilItIsStale)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("unfinished");
    const auto running = folder.getChildFile (".Package_1.partial");
    // A freshly made partial folder stands in for another run that is still writing Package_1.
    ASSERT_TRUE (running.getChildFile ("Bass/Normal").createDirectory());

    juce::String message;
    // While that partial folder is fresh, its number counts as taken, so this run takes Package_2.
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01))) << message;
    EXPECT_EQ (message, "Generated 135 sounds in package \"Package_2\"");
    EXPECT_TRUE (running.isDirectory()) << "a run in progress is left alone";

    // Untouched for longer than any run takes: what a killed process left. It goes, and its
    // name is free again.
    ASSERT_TRUE (running.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01))) << message;
    EXPECT_EQ (message, "Generated 135 sounds in package \"Package_1\"");
    EXPECT_FALSE (running.exists());

    // running no longer exists here, so the check goes by the path's name alone. A non-numeric
    // number such as x is rejected.
    EXPECT_TRUE (isUnfinishedPackageFolder (running));
    EXPECT_FALSE (isUnfinishedPackageFolder (folder.getChildFile ("Package_1")));
    EXPECT_FALSE (isUnfinishedPackageFolder (folder.getChildFile (".Package_x.partial")));
}

TEST (SoundPackageGeneratorTest, OnlyAPackageFolderWithFewerSoundsThanAPackageIsIncomplete)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("incomplete");
    juce::String message;
    ASSERT_TRUE (generateSoundPackageWith (folder, message, 1, 10, 0, shortRenderer (0.01))) << message;
    const auto package = folder.getChildFile ("Package_1");
    EXPECT_FALSE (isIncompletePackage (package));

    // What an earlier version left when it was closed mid-run: some of the sounds.
    ASSERT_TRUE (package.copyDirectoryTo (folder.getChildFile ("Package_7")));
    for (const auto& type : folder.getChildFile ("Package_7").findChildFiles (juce::File::findDirectories, false))
    {
        if (type.getFileName() != "Bass")
        {
            ASSERT_TRUE (type.deleteRecursively());
        }
    }

    EXPECT_TRUE (isIncompletePackage (folder.getChildFile ("Package_7")));
    // A type folder inside a package and an unrelated folder name are never reported as incomplete
    // packages.
    EXPECT_FALSE (isIncompletePackage (folder.getChildFile ("Package_7/Bass")));
    EXPECT_FALSE (isIncompletePackage (folder.getChildFile ("My Sounds")));
}

TEST (SoundPackageGeneratorTest, FallsBackToTheDocumentsSoundsFolderAndFailsWhenNeitherCanBeWritten)
{
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    auto plainFile = home.getChildFile ("not-a-folder");
    // With a plain file in the way, the requested Sounds folder under it cannot be created.
    ASSERT_TRUE (plainFile.create());
    auto unusable = plainFile.getChildFile ("Sounds");

    juce::String message;
    // The run still succeeds by writing into the documents sounds folder.
    ASSERT_TRUE (generateSoundPackageWith (unusable, message, 1, 10, 0, shortRenderer (0.01))) << message;
    expectCompletePackage (getDocumentsSoundsDirectory().getChildFile ("Package_1"), "wav");
    EXPECT_TRUE (getDocumentsSoundsDirectory().findChildFiles (juce::File::findFiles, false, ".nuvel-write-check*").isEmpty());

    // Replacing the documents sounds folder's parent with a plain file makes the fallback unusable
    // as well.
    ASSERT_TRUE (getDocumentsSoundsDirectory().getParentDirectory().deleteRecursively());
    ASSERT_TRUE (getDocumentsSoundsDirectory().getParentDirectory().create()); // a file where a folder belongs

    EXPECT_FALSE (generateSoundPackageWith (unusable, message, 1, 10, 0, shortRenderer (0.01)));
    EXPECT_EQ (message, "Unable to find a writable sounds folder.");
    EXPECT_FALSE (unusable.exists());
    // The failed run leaves the blocking file in place.
    EXPECT_TRUE (getDocumentsSoundsDirectory().getParentDirectory().existsAsFile());
}

//==============================================================================
// Run as a child process by the test below: writes one package into the shared folder.
TEST (SoundPackageGeneratorTest, DISABLED_WritesOnePackageIntoTheSharedFolder)
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable (sharedFolderVariable, {}));
    // Rejects a missing or relative folder path before anything is written.
    ASSERT_TRUE (juce::File::isAbsolutePath (folder.getFullPathName()));

    // Both processes start at the same clock tick, spinning rather than sleeping, so that
    // their runs overlap as closely as they can.
    auto startAt = juce::SystemStats::getEnvironmentVariable (startTimeVariable, "0").getLargeIntValue();
    // Refuses a start time more than 20 seconds ahead. If the variable is unset, the default of 0
    // is long past, so there is no wait at all.
    ASSERT_LT (startAt - juce::Time::currentTimeMillis(), 20000);

    while (juce::Time::currentTimeMillis() < startAt)
        std::this_thread::yield();

    for (int run = 0; run < packagesPerProcess; ++run)
    {
        juce::String message;
        ASSERT_TRUE (generateSoundPackageWith (folder, message, 3, 10, 0, shortRenderer (0.001))) << message;
        // The parent test reads these RESULT lines to learn which package each run took.
        std::cout << "RESULT:" << message << std::endl;
    }
}

TEST (SoundPackageGeneratorTest, TwoProcessesStartedAtOnceWriteTwoCompletePackages)
{
    // Left for the two runs to create, as on a fresh data folder.
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("shared/Sounds");
    ::setenv (sharedFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
    auto startAt = juce::String (juce::Time::currentTimeMillis() + 500); // both are past their start-up by then
    ::setenv (startTimeVariable, startAt.toRawUTF8(), 1);

    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Only the disabled test runs, and only because of the also-run-disabled flag.
    juce::StringArray command { self, "--gtest_also_run_disabled_tests",
                                "--gtest_filter=SoundPackageGeneratorTest.DISABLED_WritesOnePackageIntoTheSharedFolder" };

    juce::ChildProcess first, second;
    ASSERT_TRUE (first.start (command));
    ASSERT_TRUE (second.start (command));
    // Both children are already running, so reading the first one's output to its end does not
    // hold back the second.
    auto firstOutput = first.readAllProcessOutput();
    auto secondOutput = second.readAllProcessOutput();
    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u) << firstOutput;
    EXPECT_EQ (second.getExitCode(), 0u) << secondOutput;

    juce::StringArray results;
    // Both outputs are merged and split into lines; the order does not matter because the names
    // are sorted.
    results.addTokens (firstOutput + "\n" + secondOutput, "\n", "");
    juce::StringArray names;

    for (const auto& line : results)
        if (line.startsWith ("RESULT:"))
            names.add (line.fromFirstOccurrenceOf ("sounds in package ", false, false).unquoted());

    names.sort (true);
    // Eight results with every number from 1 to 8 present means no two runs reported the same
    // package.
    ASSERT_EQ (names.size(), 2 * packagesPerProcess) << firstOutput << secondOutput;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findDirectories), 2 * packagesPerProcess);

    for (int n = 1; n <= 2 * packagesPerProcess; ++n)
    {
        EXPECT_TRUE (names.contains ("Package_" + juce::String (n))) << names.joinIntoString (" ");
        expectCompletePackage (folder.getChildFile ("Package_" + juce::String (n)), "wav");
    }
}

TEST (SoundPackageGeneratorTest, TwoThreadsOfOneProcessNeverShareAPackage)
{
    // Two plug-in instances in one host share a process and its file locks.
    auto folder = getSoundsDirectory();
    // Atomic, because both threads increment the counter.
    std::atomic<int> failures { 0 };

    auto run = [&] {
        for (int i = 0; i < packagesPerProcess; ++i)
        {
            juce::String message;

            if (! generateSoundPackageWith (folder, message, 3, 10, 0, shortRenderer (0.001)))
                ++failures;
        }
    };

    std::thread first (run), second (run);
    first.join();
    second.join();

    EXPECT_EQ (failures.load(), 0);
    // Exactly 8 package folders means the two threads never wrote into one package and left no
    // extra folders.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findDirectories), 2 * packagesPerProcess);

    for (int n = 1; n <= 2 * packagesPerProcess; ++n)
        expectCompletePackage (folder.getChildFile ("Package_" + juce::String (n)), "wav");
}
