#include "fuzz/PackageZipFuzzTarget.h"

#include <gtest/gtest.h>

// Replays the content package target's corpus: every input must end in a bounded result.
TEST (PackageZipCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PackageZip");
    const auto inputs = corpus.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_GE (inputs.size(), 4);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::packageZipOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}
