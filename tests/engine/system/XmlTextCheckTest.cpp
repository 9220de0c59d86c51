#include <gtest/gtest.h>

#include "engine/system/XmlTextCheck.h"

#include <cstring>

TEST (XmlTextCheckTest, ReferencesPassWhenTheReaderConsumesExactlyThem)
{
    const struct
    {
        const char* text;
        bool wellFormed;
    } cases[] = {
        { "<a b=\"x &amp; y &lt;&gt; &quot;&apos;\">&#13;&#10;&#x1F3B5;</a>", true },
        { "<a>&AMP;&Lt;&unknown;</a>", true },     // any other name reads as itself
        { "<a>no references</a>", true },
        { "<a>&#123456789012;</a>", true },
        { "<a>&e <![CDATA[ ; <b></a>", false },   // runs to the next ";" over the markup
        { "<a b=\"&e\" c=\";\"/>", false },
        { "<a>&#1<?pi?>t</a>", false },            // digits that are not digits
        { "<a>&#x<!-- -->;</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&;</a>", false },
        { "<a>&#1234567890123;</a>", false },      // more digits than the reader takes
        { "<a>&#x123456789;</a>", false },
        { "<a>&amp</a>", false },
        { "<a>&", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlTextCheck::allReferencesAreWellFormed (c.text, std::strlen (c.text)), c.wellFormed) << c.text;
}

TEST (XmlTextCheckTest, AnInstructionStallsTheReaderWhenCharacterDataFollowsIt)
{
    const struct
    {
        const char* text;
        bool stalls;
    } cases[] = {
        { "<a><?pi?>text</a>", true },
        { "<a><?pi?> <!-- c --> <?more?>&amp;</a>", true },
        { "<a x=\"<?pi?>\">t</a>", true },           // wherever the reader thinks it is
        { "<a><!-- <?pi?> --></a>", true },
        { "<?xml version=\"1.0\"?>\n<a><?pi?></a>", false },
        { "<a><?pi?>\n  <b/><?pi?><![CDATA[x]]></a>", false },
        { "<a><?pi?>", false },
        { "<a><?unterminated <?again text", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlTextCheck::anyInstructionStallsTheReader (c.text, std::strlen (c.text)), c.stalls) << c.text;
}

TEST (XmlTextCheckTest, OnlyPlainXmlWithinTheDepthPassesAndARefusalSaysWhy)
{
    const juce::String deep = juce::String::repeatedString ("<a>", 5) + juce::String::repeatedString ("</a>", 5);

    const struct
    {
        juce::String text;
        bool plain;
        const char* reason;
    } cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<R a=\"1 &amp; &#10;\"\r\n   b='<>'>t<!-- c --><![CDATA[<x>]]><c/></R>\n", true, "" },
        { juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf<R/>")), true, "" },
        { juce::String::repeatedString ("<a>", 4) + juce::String::repeatedString ("</a>", 4), true, "" },
        { deep, false, "deeper than 4" },
        // The reader stops at the stray quote and carries on with the rest as content.
        { "<R a=\"1\"b\" c=\"" + deep + "\"/>", false, "white space expected" },
        { "<R x=\"1\" y></R>", false, "\"=\" expected" },
        { "<R></S>", false, "</S> closes <R>" },
        { "<R><a></R>", false, "closes" },
        { "<R>", false, "unclosed" },
        { "<R/><S/>", false, "after the root" },
        { "<!DOCTYPE R><R/>", false, "document type" },
        { "<R>&e <![CDATA[ ;</R>", false, "malformed reference" },
        { "<R><?pi?>text</R>", false, "instruction before text" },
        { "<R><!-- open</R>", false, "unterminated comment" },
        { "<1R/>", false, "name expected" },
        { "", false, "empty" },
    };

    for (const auto& c : cases)
    {
        const auto result = XmlTextCheck::checkPlainXml (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), 4);
        EXPECT_EQ (result.wasOk(), c.plain) << c.text << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.text << ": " << result.getErrorMessage();
    }
}
