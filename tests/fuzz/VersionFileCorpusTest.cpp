#include "fuzz/VersionFileFuzzTarget.h"

#include <gtest/gtest.h>

// Replays the version file target's corpus: every input must end in a bounded result.
TEST (VersionFileCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    const auto corpus = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/VersionFile");
    const auto inputs = corpus.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_GE (inputs.size(), 5);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::versionFileOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}
