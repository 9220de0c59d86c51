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

TEST (XmlTextCheckTest, AnInstructionStallsTheReaderOnlyWhenCharacterDataFollowsIt)
{
    const struct
    {
        const char* text;
        bool stalls;
    } cases[] = {
        { "<?pi?>text</a>", true },
        { "<?pi?> <!-- c --> <?more?>&amp;</a>", true },
        { "<?pi?></a>", false },
        { "<?pi?>\n  <b/></a>", false },
        { "<?pi?><![CDATA[x]]></a>", false },
        { "<?pi?>", false },
        { "<?unterminated text", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlTextCheck::instructionStallsTheReader (c.text, std::strlen (c.text), 0), c.stalls) << c.text;
}
