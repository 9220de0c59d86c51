/*
 * Checks EnhanceAnswer::read, which turns a model's reply into a structured answer: a JSON object
 * found inside fences or prose gives the rewritten prompt, a correction flag and a summary, and a
 * reply with no readable object stays prose. One table covers the reply shapes, one test pins the
 * trimmed prose the caller gets, and one feeds deep nesting to show it ends as prose.
 */
#include <gtest/gtest.h>

#include "editor/EnhanceAnswer.h"

TEST (EnhanceAnswerTest, ReadsEveryShapeAModelAnswersIn)
{
    struct Case
    {
        const char* name;
        const char* answer;
        bool isObject;
        const char* rewritten;
        bool needsCorrection;
        const char* summary;
    };

    // The rows set the precedence: a prompt inside finalSpecification beats the top-level one,
    // whether the specification is an object or a JSON string; plain text there is taken as it
    // stands; a specification without a prompt falls back to the top-level one; a prompt that is
    // not text leaves the text empty but still counts as an object.
    const Case cases[] = {
        { "fence with a language tag", "```json\n{\"prompt\":\"Lead in A minor\",\"summary\":\"ok\"}\n```", true, "Lead in A minor", false, "ok" },
        { "fence without a tag", "```\n{\"prompt\":\"Pad\"}\n```", true, "Pad", false, "" },
        { "prose around the JSON", "Sure! Here it is: {\"prompt\":\"Bass in E\",\"needsCorrection\":true} Hope it helps.", true, "Bass in E", true, "" },
        { "plain prose", "A dreamy pad that swells slowly.", false, "", false, "" },
        { "finalSpecification as an object", R"({"finalSpecification":{"prompt":"From spec","bpm":140},"prompt":"Top"})", true, "From spec", false, "" },
        { "finalSpecification as a JSON string", R"({"finalSpecification":"{\"prompt\":\"Inner\"}","prompt":"Top"})", true, "Inner", false, "" },
        { "finalSpecification as plain text", R"({"finalSpecification":"Plain spec","prompt":"Top"})", true, "Plain spec", false, "" },
        { "finalSpecification object without prompt", R"({"finalSpecification":{"bpm":90},"prompt":"Top"})", true, "Top", false, "" },
        { "only a top-level prompt", R"({"prompt":"Only top","needsCorrection":false})", true, "Only top", false, "" },
        { "neither", R"({"summary":"nothing to say","needsCorrection":true})", true, "", true, "nothing to say" },
        { "the whole answer as a JSON string", R"("{\"prompt\":\"Quoted\"}")", true, "Quoted", false, "" },
        { "a prompt that is not text", R"({"prompt":{"a":1}})", true, "", false, "" },
        { "empty", "   \n ", false, "", false, "" },
    };

    for (const auto& c : cases)
    {
        // All rows run in one test, so this names the failing row.
        SCOPED_TRACE (c.name);
        const auto answer = EnhanceAnswer::read (juce::String::fromUTF8 (c.answer));
        EXPECT_EQ (answer.isObject(), c.isObject);
        EXPECT_EQ (answer.rewrittenText, juce::String (c.rewritten));
        EXPECT_EQ (answer.needsCorrection, c.needsCorrection);
        EXPECT_EQ (answer.summary, juce::String (c.summary));
    }
}

TEST (EnhanceAnswerTest, ProseIsKeptWordForWordForTheCaller)
{
    EXPECT_EQ (EnhanceAnswer::read ("  I cannot help with that.  ").text, "I cannot help with that.");
    EXPECT_EQ (EnhanceAnswer::read ("```text\nJust prose\n```").text, "Just prose");
    EXPECT_EQ (EnhanceAnswer::read ("").text, "");
}

TEST (EnhanceAnswerTest, ATextNestedBeyondReasonIsProseNotACrash)
{
    // Two hundred thousand opening brackets and no closers: the expected result is no object and
    // no rewritten text.
    const auto deep = "{\"prompt\":" + juce::String::repeatedString ("[", 200000) + "}";
    const auto answer = EnhanceAnswer::read (deep);
    EXPECT_FALSE (answer.isObject());
    EXPECT_TRUE (answer.rewrittenText.isEmpty());
}
