#include <gtest/gtest.h>

#include "engine/system/PropertiesFileText.h"

TEST (PropertiesFileTextTest, OnlyAPropertiesRootThatEndsIsAWholeFile)
{
    struct Case
    {
        const char* text;
        bool whole;
        size_t numValues;
    };

    const Case cases[] = {
        { R"(<?xml version="1.0"?><PROPERTIES><VALUE name="a" val="1"/></PROPERTIES>)", true, 1 },
        { R"(<PROPERTIES/>)", true, 0 },
        { R"(<PROPERTIES></PROPERTIES>)", true, 0 },
        { R"(<PROPERTIES><VALUE name="a" val="1"/><VALUE name="b"><x/></VALUE></PROPERTIES>)", true, 1 },
        { R"(<PROPERTIES><VALUE name="a" val="1"/><VALUE name="b" va)", false, 1 },
        { R"(<PROPERTIES><VALUE name="a" val="1"/>)", false, 1 },
        { R"(<PROPERTIES><VALUE name="a" val="1"/></PRO)", false, 1 },
        { R"(<PROPERTIES><VALUE name="a" val="1)", false, 0 },
        { R"(<?xml version="1.0"?>)", false, 0 },
        { "", false, 0 },
        { "provider = groq", false, 0 },
        { R"(<SETTINGS><VALUE name="a" val="1"/></SETTINGS>)", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        bool whole = ! c.whole;
        const auto values = PropertiesFileText::read (juce::String (c.text), &whole);
        EXPECT_EQ (whole, c.whole);
        EXPECT_EQ (values.size(), c.numValues);
    }
}
