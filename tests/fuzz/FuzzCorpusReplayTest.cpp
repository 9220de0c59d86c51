#include <gtest/gtest.h>

#include "FuzzTarget.h"

#include <juce_core/juce_core.h>

// Every file in tests/fuzz/corpus/<Target>/ is replayed through its target as a test case of
// its own, so an input the fuzzer once found (or a hostile file someone sent) stays fixed.

namespace
{
struct CorpusInput
{
    std::string target;
    std::string path;
    std::string testName;
};

/** How the input reads in the test list: "<Target>/<file>". */
void PrintTo (const CorpusInput& input, std::ostream* os)
{
    *os << input.target << "/" << juce::File (input.path).getFileName();
}

juce::File getCorpusRoot()
{
    return juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz").getChildFile ("corpus");
}

/** Letters and digits of the file name, everything else "_", so it can name a test. */
std::string testNameFor (const std::string& target, const juce::String& fileName)
{
    std::string name = target + "_";

    for (auto c : fileName.toStdString())
        name += (std::isalnum ((unsigned char) c) != 0) ? c : '_';

    return name;
}

std::vector<CorpusInput> findCorpusInputs()
{
    std::vector<CorpusInput> inputs;

    for (const auto& [target, function] : nuvel::fuzz::getFuzzTargets())
    {
        juce::ignoreUnused (function);
        auto files = getCorpusRoot().getChildFile (target).findChildFiles (juce::File::findFiles, false, "*");
        files.sort();

        for (const auto& file : files)
            inputs.push_back ({ target, file.getFullPathName().toStdString(), testNameFor (target, file.getFileName()) });
    }

    return inputs;
}

class FuzzCorpusReplayTest : public ::testing::TestWithParam<CorpusInput>
{
};
} // namespace

TEST_P (FuzzCorpusReplayTest, TheInputEndsWithoutAFault)
{
    const auto& input = GetParam();
    const auto function = nuvel::fuzz::getFuzzTargets().at (input.target);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (input.path).loadFileAsData (bytes)) << input.path;

    // Copied into a block of exactly its size, as the fuzzer hands inputs over, so a read past
    // the end is a read past the allocation.
    std::vector<std::uint8_t> exact (static_cast<const std::uint8_t*> (bytes.getData()),
                                     static_cast<const std::uint8_t*> (bytes.getData()) + bytes.getSize());
    function (exact.data(), exact.size());
}

INSTANTIATE_TEST_SUITE_P (Corpus, FuzzCorpusReplayTest, ::testing::ValuesIn (findCorpusInputs()),
                          [] (const ::testing::TestParamInfo<CorpusInput>& input) { return input.param.testName; });

TEST (FuzzCorpusTest, EveryTargetHasACorpusAndEveryCorpusATarget)
{
    const auto& targets = nuvel::fuzz::getFuzzTargets();
    EXPECT_FALSE (targets.empty());

    for (const auto& [target, function] : targets)
    {
        juce::ignoreUnused (function);
        EXPECT_GT (getCorpusRoot().getChildFile (target).getNumberOfChildFiles (juce::File::findFiles), 0) << target;
    }

    for (const auto& folder : getCorpusRoot().findChildFiles (juce::File::findDirectories, false, "*"))
        EXPECT_EQ (targets.count (folder.getFileName().toStdString()), 1u) << "no target for " << folder.getFileName();
}
