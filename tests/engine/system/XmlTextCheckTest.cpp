/*
 * Tests the XML text checks against the framework's own reader. allReferencesAreWellFormed accepts
 * only references the reader consumes exactly, and anyInstructionStallsTheReader finds processing
 * instructions followed by character data. checkPlainXml combines these with depth, structure and
 * document-type rules and returns a Result whose message says why. readPlainXml builds an element
 * tree that must match what parseXML builds, refusing the same inputs plus those with too many
 * names. In both, the number argument is the depth limit.
 */
#include <gtest/gtest.h>

#include "engine/system/XmlTextCheck.h"

#include <cstring>

// A reference passes only if the reader would stop exactly at its ";". One that runs on over
// markup fails, as does one without ";" and a number longer than the reader takes: 12 decimal
// digits pass, but 13 decimal or 9 hex digits fail.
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

// The check follows the reader's view rather than the document's, so an instruction inside an
// attribute or comment still counts. Character data or a reference after it stalls; an element,
// CDATA, white space before markup, the end of input or an unterminated instruction does not.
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
    // Five nested elements, one more than the limit of 4 that the checks below pass.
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
        // Bytes and byte count are given, not characters, so the byte order mark and other
        // non-ASCII text are measured in UTF-8.
        const auto result = XmlTextCheck::checkPlainXml (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), 4);
        EXPECT_EQ (result.wasOk(), c.plain) << c.text << ": " << result.getErrorMessage();
        // Each case also requires the message to name its reason, so a refusal for the wrong cause
        // fails.
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.text << ": " << result.getErrorMessage();
    }
}

namespace
{
/** The element as a value tree sees it: tag, attributes (the first of each name) and child
    elements, text left out.
*/
juce::String describe (const juce::XmlElement& e)
{
    juce::String d = "<" + e.getTagName();
    juce::StringArray seen;

    // addIfNotAlreadyThere returns false for a repeated name, so later duplicates are left out of
    // the description.
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (seen.addIfNotAlreadyThere (e.getAttributeName (i)))
            d << " " << e.getAttributeName (i) << "=[" << e.getAttributeValue (i) << "]";

    d << ">";

    // Text children are skipped and every other child is described recursively, so white space,
    // CDATA and character data never affect the comparison.
    for (const auto* child : e.getChildIterator())
        if (! child->isTextElement())
            d << describe (*child);

    return d + "</>";
}
} // namespace

TEST (XmlTextCheckTest, ThePlainXmlReaderReadsElementsAndAttributesAsTheFrameworksReaderDoes)
{
    const juce::String texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NUVEL_UI keyRoot=\"C\" style=\"a &amp; b &quot;c&quot;&#10;d\"/>",
        "<R a=\"&AMP;&Quot;&apos;&lt;&gT;\" b=\"x&#0;y&#x41;&#66;&#4294967361;&#233;&#x1F3B5;\" c=\"&unknown;\" a=\"second\" d='single \"q\"'>"
        "text &amp; more<C e=\"1\"/><![CDATA[<x>]]><!-- c --><?pi x?><C e=\"2\"><G/></C>\n</R>",
        "<R><S><T a=\"1\"/><T a=\"2\"/></S><S/></R>",
        "<R  a = 'raw\nline\r\n' b=\"<>\" >  <S/>\t<S x=\"\"/></R>",
        juce::String (juce::CharPointer_UTF8 ("<!-- before --><R v=\"\xe2\x99\xab &#x266B;\"/><!-- after -->\n")),
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        // The framework's parser is the reference: where it returns nothing, ours must also, and
        // otherwise the two descriptions must be equal.
        const auto theirs = juce::parseXML (text);
        juce::String why;
        // A limit of 8 is deeper than any of these texts nests, so depth never decides here.
        const auto ours = XmlTextCheck::readPlainXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), 8, why);

        if (theirs == nullptr)
        {
            EXPECT_EQ (ours, nullptr);
            continue;
        }

        ASSERT_NE (ours, nullptr) << why;
        EXPECT_EQ (describe (*ours), describe (*theirs));
    }
}

TEST (XmlTextCheckTest, ThePlainXmlReaderRefusesWhatTheCheckRefusesAndTooManyNames)
{
    // Builds one element with count attributes named a0, a1 and so on, each name distinct.
    const auto manyAttributes = [] (int count) {
        juce::String text ("<R");

        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";

        return text + "/>";
    };

    const struct
    {
        juce::String text;
        const char* reason;
    } cases[] = {
        { juce::String::repeatedString ("<a>", 5) + juce::String::repeatedString ("</a>", 5), "deeper than 4" },
        { "<R x=\"1\" y></R>", "\"=\" expected" },
        { "<R>&e <![CDATA[ ;</R>", "malformed reference" },
        { "<R><?pi?>text</R>", "instruction before text" },
        { "", "empty" },
        { manyAttributes (XmlTextCheck::maximumNamesRead), "more than 4096" },
    };

    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_EQ (XmlTextCheck::readPlainXml (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), 4, why), nullptr) << c.text.substring (0, 80);
        EXPECT_TRUE (why.contains (c.reason)) << c.text.substring (0, 80) << ": " << why;
    }

    juce::String why;
    // One attribute fewer than the refused case is read in full, so the limit falls exactly
    // between maximumNamesRead - 1 and maximumNamesRead attributes.
    const auto justEnough = manyAttributes (XmlTextCheck::maximumNamesRead - 1);
    const auto read = XmlTextCheck::readPlainXml (justEnough.toRawUTF8(), justEnough.getNumBytesAsUTF8(), 4, why);
    ASSERT_NE (read, nullptr) << why;
    EXPECT_EQ (read->getNumAttributes(), XmlTextCheck::maximumNamesRead - 1);
}

TEST (XmlTextCheckTest, ACharacterReferenceToNoCharacterReadsAsTheReplacementCharacter)
{
    // The framework's reader would put bytes into the text that are no UTF-8.
    const juce::String text ("<R a=\"&#xD800;|&#x110000;|&#xDFFF;\"/>");
    juce::String why;
    // Each of the three references names no character, and each must come out as the same
    // three-byte sequence, with the "|" separators kept.
    const auto read = XmlTextCheck::readPlainXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), 4, why);
    ASSERT_NE (read, nullptr) << why;
    EXPECT_EQ (read->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbd")));
}
