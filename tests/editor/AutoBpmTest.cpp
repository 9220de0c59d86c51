#include <gtest/gtest.h>

#include "editor/AutoBpm.h"

TEST (AutoBpmTest, FindsTheTempoAfterTheKeywordsOrBeforeBpm)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    const Case cases[] = {
        // No digit follows the BPM of the default instructions: the digits before it count.
        { "lead melody for uplifting house. 128 BPM, A minor, syncopated rhythm, stuttering phrasing, memorable hook, medium "
          "complexity, suitable for a supersaw lead.",
          128 },
        { "slow groove, tempo 95, dark", 95 },
        { "bpm: 1200", 120 },              // three digits at most
        { "fast bpm 30", 0 },              // out of range, nothing before it
        { "bpm and no digits at all", 0 }, // at position 0: no fallback
        { "BPM 140 tempo 90", 140 },       // "bpm" is tried first
        { "bpm 30 tempo 90", 90 },         // then "tempo"
        { "Tempo: 300", 300 },
        { "tempo 301", 0 },
        { "at 40bpm", 40 },
        { "at 39 bpm", 0 },
        { "played at 12345 bpm", 0 }, // any number of digits before, still out of range
        { "0120 bpm", 120 },          // leading zeros do not count against the digits
        { "at 000000000000000095 BPM", 95 },
        { "at 99999999999999999999 bpm", 0 },
        { "at 000 bpm", 0 },
        { "", 0 },
        { "no speed words 128", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoBpm::findBpmInText (juce::String (c.text)), c.expected) << c.text;
}

TEST (AutoBpmTest, EnhanceAnswerTempoComesBeforeTheTextAndFallsBackToIt)
{
    struct Case
    {
        const char* json;
        const char* text;
        double expected;
    };

    const Case cases[] = {
        { R"({"bpm": 0, "finalSpecification": {"bpm": 140}})", "", 140.0 },
        { R"({"bpm": 500})", "tempo 100", 100.0 },
        { R"({"bpm": 500})", "no tempo", 0.0 },
        { R"({"bpm": 96.5})", "tempo 100", 96.5 },
        { R"({"finalSpecification": {"bpm": "150"}})", "", 150.0 },
        { R"({"bpm": -3, "finalSpecification": {"bpm": 20}})", "tempo 110", 110.0 },
        { "", "tempo 100", 100.0 }, // not an object: the text alone
        { "[1, 2]", "tempo 100", 100.0 },
    };

    for (const auto& c : cases)
    {
        const auto json = juce::String (c.json).isEmpty() ? juce::var() : juce::JSON::parse (juce::String (c.json));
        EXPECT_DOUBLE_EQ (AutoBpm::resolve (c.text, json), c.expected) << c.json;
    }
}
