/*
 * Replays every DemoScript corpus file through the fuzz target, each of which must return, and
 * then checks, for a list of named seeds, whether parseDemoScriptBytes accepts it.
 */
#include "fuzz/DemoScriptFuzzTarget.h"

#include <gtest/gtest.h>

// Replays the demo-script target's corpus: every input must end without a crash or a hang.
TEST (DemoScriptCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    ::setenv ("PATH", "/nonexistent", 1); // no narration program may run

    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/DemoScript");
    const auto inputs = corpus.findChildFiles (juce::File::findFiles, false, "*");
    // At least five seeds must be found, so an empty or misplaced corpus folder fails rather than
    // passing with nothing replayed.
    ASSERT_GE (inputs.size(), 5);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::demoScriptOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}

TEST (DemoScriptCorpusTest, TheCorpusSeedsParseAsExpected)
{
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/DemoScript");

    const std::pair<const char*, bool> cases[] = {
        { "full.json", true },          { "odd-types.json", true }, { "huge-numbers.json", true }, { "escaped-nul.json", false },
        { "invalid-utf8.json", false }, { "deep-nesting.json", false }, { "empty.json", false },     { "bom-only.json", false },
        { "text-nan-duration.json", false }, { "text-number-infinite-duration.json", false }, { "numeric-infinite-duration.json", false },
        { "text-numbers-everywhere.json", true },
    };

    for (const auto& [name, parses] : cases)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (corpus.getChildFile (name).loadFileAsData (data)) << name;
        tovrin::demo::DemoScript script;
        juce::Array<tovrin::demo::DemoScriptError> errors;
        // Each file is parsed from its raw bytes, so the UTF-8 check and a leading byte order mark
        // are part of what is tested; errors gathers the reasons, but only the overall result is
        // compared.
        EXPECT_EQ (tovrin::demo::parseDemoScriptBytes (data, script, errors), parses) << name;
    }
}
