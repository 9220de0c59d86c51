/*
 * Replays every file in the CheckAnswer corpus through the fuzz target, then checks that named
 * seeds read as intended. These cover a usable accuracy answer, a refused infinite score, deep and
 * non-JSON text not read as objects, and an echoed correction turned into notes. They also cover
 * stored results shown in the details text.
 */
#include "fuzz/CheckAnswerFuzzTarget.h"

#include <gtest/gtest.h>

namespace
{
juce::File corpusFolder()
{
    return juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/CheckAnswer");
}
} // namespace

// Replays the model-check answer target's corpus: every input must end in a bounded result.
TEST (CheckAnswerCorpusTest, EveryCorpusInputEndsWithoutACrash)
{
    const auto inputs = corpusFolder().findChildFiles (juce::File::findFiles, false, "*");
    // At least five seeds are required, so an emptied or misplaced folder fails instead of passing
    // with nothing replayed.
    ASSERT_GE (inputs.size(), 5);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        nuvel::fuzz::checkAnswerOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    }
}

TEST (CheckAnswerCorpusTest, TheCorpusSeedsReadAsExpected)
{
    auto read = [] (const char* name) { return parseCheckAnswer (corpusFolder().getChildFile (name).loadFileAsString()); };

    EXPECT_TRUE (CheckAnswers::isUsableAccuracyAnswer (read ("accuracy.json")));
    EXPECT_FALSE (CheckAnswers::isUsableAccuracyAnswer (read ("huge-score.json"))) << "an infinite score is no score";
    EXPECT_FALSE (read ("deep.json").isObject());
    EXPECT_FALSE (read ("prose.txt").isObject());

    const auto echoed = MidiResult::fromAiAnswer (CheckAnswers::correctionAsAnswer (read ("selfcheck-echoed.json")["midi"]));
    ASSERT_FALSE (echoed.notes.isEmpty());
    EXPECT_EQ (echoed.notes[0].note, 57);

    const auto report = CheckAnswers::describeDetails (
        juce::JSON::toString (CheckAnswers::makeAccuracyResult (read ("accuracy.json"), "openai", "model")));
    // The report is built from the JSON text of the stored result, so writing the result and
    // reading it back are both covered.
    EXPECT_TRUE (report.contains ("Overall accuracy: 87%")) << report;
    EXPECT_TRUE (CheckAnswers::describeDetails (corpusFolder().getChildFile ("failure-message.json").loadFileAsString())
                     .contains ("Message: server error"));
}
