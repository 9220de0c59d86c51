#include <gtest/gtest.h>

#include "engine/system/BoundedJson.h"

TEST (BoundedJsonTest, OnlyTextsNestedBeyondTheLimitAreRefused)
{
    const auto deep = juce::String::repeatedString ("[", BoundedJson::maximumNesting + 1);
    const auto atLimit = juce::String::repeatedString ("[", BoundedJson::maximumNesting) + juce::String::repeatedString ("]", BoundedJson::maximumNesting);

    const struct
    {
        juce::String text;
        bool parseable;
    } cases[] = {
        { atLimit, true },
        { deep, false },
        { "{\"a\":\"" + deep + "\"}", true }, // brackets inside a string do not count
        { "['it\\'s " + deep + "']", true },  // nor inside a single-quoted one
        { "[\"\\\"\"," + deep + "]", false }, // an escaped quote does not end the string early
        { juce::String::repeatedString ("[]", 100000), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::isNestingParseable (c.text), c.parseable) << c.text.substring (0, 40);

    EXPECT_TRUE (BoundedJson::parse (deep).isVoid());
    EXPECT_TRUE (BoundedJson::fromString (deep).isVoid());
    EXPECT_EQ (BoundedJson::parse ("{\"a\":[1,2]}")["a"].size(), 2);
    EXPECT_EQ ((int) BoundedJson::fromString ("42"), 42);
}
