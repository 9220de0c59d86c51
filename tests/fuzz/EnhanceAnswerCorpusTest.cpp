/*
 * Replays every EnhanceAnswer corpus file through the fuzz target. Then it checks which rewritten
 * text EnhanceAnswer::read takes from each named seed, the last four being expected to yield
 * nothing.
 */
#include "fuzz/EnhanceAnswerFuzzTarget.h"

#include <gtest/gtest.h>

namespace
{
juce::File corpusFolder()
{
    return juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/EnhanceAnswer");
}
} // namespace

// Replays the Enhance answer target's corpus: every input must end in a bounded result.
TEST (EnhanceAnswerCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    const auto inputs = corpusFolder().findChildFiles (juce::File::findFiles, false, "*");
    // Requiring five seeds makes a missing or emptied corpus folder fail.
    ASSERT_GE (inputs.size(), 5);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::enhanceAnswerOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}

TEST (EnhanceAnswerCorpusTest, TheCorpusSeedsReadAsExpected)
{
    const std::pair<const char*, const char*> cases[] = {
        { "fenced-with-tag.txt", "Lead in A minor, 4 bars" }, { "prose-around.txt", "Bass in E" },
        { "final-text-as-string.txt", "Inner" },              { "whole-answer-quoted.txt", "Quoted" },
        { "plain-prose.txt", "" },                            { "deep-nesting.txt", "" },
        { "fence-only.txt", "" },                             { "braces-reversed.txt", "" },
    };

    for (const auto& [name, rewritten] : cases)
        EXPECT_EQ (EnhanceAnswer::read (corpusFolder().getChildFile (name).loadFileAsString()).rewrittenText, juce::String (rewritten)) << name;
}
