#include <gtest/gtest.h>

#include "engine/system/PropertiesFileText.h"
#include "support/EndsWithin.h"
#include "support/HostileReaderInputs.h"

#include <memory>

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

TEST (PropertiesFileTextTest, ValuesReadBackExactlyWithEveryEntityDecoded)
{
    const struct
    {
        const char* attribute; // as the file holds it
        const char* value;     // as read, UTF-8
    } cases[] = {
        { "plain", "plain" },
        { "&amp;&quot;&apos;&lt;&gt;&AMP;", "&\"'<>&" },
        { "&#233;&#xe9;&#X1F600;&#9;", "\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80\t" },
        { "caf\xc3\xa9 \xe2\x99\xaf \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xe2\x99\xaf \xf0\x9f\x8e\xb9" },
        { "&#0;&#xD800;&#x110000;&#123456789;&nbsp;&#x;&", "&#0;&#xD800;&#x110000;&#123456789;&nbsp;&#x;&" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        const auto text = juce::String::fromUTF8 ("<PROPERTIES><VALUE name=\"k\xc3\xa9y\" val=\"") + juce::String::fromUTF8 (c.attribute)
                          + "\"/></PROPERTIES>";
        const auto values = PropertiesFileText::read (text);
        ASSERT_EQ (values.size(), 1u);
        EXPECT_EQ (values[0].first, juce::String::fromUTF8 ("k\xc3\xa9y"));
        EXPECT_EQ (values[0].second, juce::String::fromUTF8 (c.value));

        // And what is written reads back as it was.
        EXPECT_EQ (PropertiesFileText::read (PropertiesFileText::write (values)), values);
    }

    EXPECT_EQ (PropertiesFileText::write ({ { "a<b", "x\"&\n\x01y" } }),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
               "  <VALUE name=\"a&lt;b\" val=\"x&quot;&amp;&#10;&#1;y\"/>\n</PROPERTIES>\n");
}

TEST (PropertiesFileTextTest, AValueOfMegabytesTakesTimeInProportionToItsLength)
{
    // 16 MB in one value, of letters and of escaped ampersands: growing a text one character at
    // a time took minutes at 2 MB and would take hours here.
    for (const bool ampersands : { false, true })
    {
        SCOPED_TRACE (ampersands ? "ampersands" : "letters");
        const auto text = nuvel::test::hostile::settingsWithLongValue (16 * 1024 * 1024, ampersands);
        auto result = std::make_shared<PropertiesFileText::Values>();

        ASSERT_TRUE (nuvel::test::endsWithin (std::chrono::seconds (120), [text, result] { *result = PropertiesFileText::read (text); }));
        ASSERT_EQ (result->size(), 1u);
        EXPECT_EQ ((*result)[0].second.length(), ampersands ? 16 * 1024 * 1024 / 5 : 16 * 1024 * 1024);
        EXPECT_EQ ((*result)[0].second.getLastCharacter(), ampersands ? '&' : 'v');
    }
}
