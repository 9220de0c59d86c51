#include <gtest/gtest.h>

#include "engine/system/JsonWriter.h"

TEST (JsonWriterTest, BellIsWrittenAsAUnicodeEscapeAndEverythingElseAsTheFrameworkWritesIt)
{
    const struct
    {
        juce::String value;
        juce::String written;
    } cases[] = {
        { "a\ab", "\"a\\u0007b\"" },
        { "\a\a", "\"\\u0007\\u0007\"" },
        { "back\\a", "\"back\\\\a\"" },        // a backslash followed by "a" is no bell
        { "back\\\a", "\"back\\\\\\u0007\"" }, // a backslash, then a bell
        { "tab\tesc\x1b", "\"tab\\tesc\\u001b\"" },
        { "plain", "\"plain\"" },
    };

    for (const auto& c : cases)
    {
        // The var takes over the reference-counted DynamicObject, so no delete is needed.
        auto* object = new juce::DynamicObject();
        object->setProperty ("k", c.value);
        const auto text = JsonWriter::toString (juce::var (object), true);
        EXPECT_EQ (text, "{\"k\": " + c.written + "}") << c.written;
        EXPECT_EQ (juce::JSON::parse (text)["k"].toString(), c.value) << c.written;
    }
}
