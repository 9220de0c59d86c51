#include "audio/ProceduralSoundGenerator.h"
#include "audio/SoundFolders.h"
#include "support/ProcessOfItsOwn.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tovrin::audio::ProceduralSoundGenerator;

// A host ends the process with exit() on its own thread (its X library handler does, once
// its display is gone) while the plug-in's threads still run: every static object those
// threads use must still be whole while the process's static objects go. Each case is a
// process of its own whose thread keeps using one kind of such object, checking that it still
// holds what it held, while the main thread calls exit (1).
namespace
{
constexpr const char* readyMark = "child: the thread is under way";
constexpr int foundItChangedStatus = 2;

/** Starts a thread that runs check until it says the object changed (the thread then ends the
    process with its own status, before exit's end does), and ends the process with exit (1)
    once the thread is well under way. */
[[noreturn]] void keepCheckingWhileTheProcessEnds (std::function<bool()> stillWhole)
{
    std::atomic<int> rounds { 0 };

    std::thread ([&rounds, stillWhole] {
        for (;;)
        {
            if (! stillWhole())
            {
                std::fprintf (stderr, "child: a static object changed under the thread\n");
                std::fflush (stderr);
                ::_exit (foundItChangedStatus);
            }

            ++rounds;
        }
    }).detach();

    while (rounds.load() < 1000)
        std::this_thread::sleep_for (1ms);

    std::fprintf (stderr, "%s\n", readyMark);
    std::fflush (stderr);
    std::exit (1);
}
} // namespace

//==============================================================================
TEST (ProcessEndTest, DISABLED_ThreadMakingIdentifiers)
{
    // Parsing a preset makes an identifier of every attribute name; the framework's pool of
    // them answers the same text with the same string.
    const juce::Identifier first ("presetNameForTheProcessEnd");
    const auto* text = first.getCharPointer().getAddress();

    keepCheckingWhileTheProcessEnds ([text] {
        return juce::Identifier ("presetNameForTheProcessEnd").getCharPointer().getAddress() == text;
    });
}

/** The bytes a table holds now, to be compared with what it holds later: a table destroyed
    gives its storage back, which the allocator writes its own bookkeeping into (or unmaps). */
struct TableBytes
{
    template <typename Table>
    explicit TableBytes (const Table& table)
        : start (reinterpret_cast<const char*> (table.data())),
          bytes (start, start + sizeof (*table.data()) * (size_t) table.size())
    {
    }

    [[nodiscard]] bool unchanged() const { return std::memcmp (start, bytes.data(), bytes.size()) == 0; }

    const char* start;
    std::vector<char> bytes;
};

TEST (ProcessEndTest, DISABLED_ThreadReadingTheSoundTables)
{
    const std::vector<TableBytes> tables { TableBytes (ProceduralSoundGenerator::getSoundDefinitions()),
                                           TableBytes (ProceduralSoundGenerator::getStyles()),
                                           TableBytes (ProceduralSoundGenerator::getSoundTypeIds()),
                                           TableBytes (ProceduralSoundGenerator::getVariantIds()),
                                           TableBytes (tovrin::audio::packageSoundTypeTable()),
                                           TableBytes (tovrin::audio::packageVariantTable()) };

    keepCheckingWhileTheProcessEnds ([tables] {
        return std::all_of (tables.begin(), tables.end(), [] (const TableBytes& t) { return t.unchanged(); });
    });
}

TEST (ProcessEndTest, WhatAPluginThreadUsesStaysWholeWhileAHostEndsTheProcess)
{
    struct Case
    {
        const char* child;
        const char* what;
    };

    const Case cases[] {
        { "ProcessEndTest.DISABLED_ThreadMakingIdentifiers", "the framework's identifier pool" },
        { "ProcessEndTest.DISABLED_ThreadReadingTheSoundTables", "the sound tables" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::TemporaryFile log (".log");
        const auto child = nuvel::test::startCaseInAProcessOfItsOwn (c.child, log.getFile());

        ASSERT_GT (child, 0);
        int status = 0;
        bool ended = false;

        for (const auto giveUp = std::chrono::steady_clock::now() + 60s; ! ended && std::chrono::steady_clock::now() < giveUp;)
            if (! (ended = ::waitpid (child, &status, WNOHANG) == child))
                std::this_thread::sleep_for (10ms);

        const auto said = log.getFile().loadFileAsString();

        if (! ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            ADD_FAILURE() << "the process did not end: " << said;
            continue;
        }

        EXPECT_TRUE (said.contains (readyMark)) << said;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1)
            << "the process ended with status " << status << " (signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0) << "): " << said;
    }
}
