#include <gtest/gtest.h>

#include "engine/system/XmlReferenceCheck.h"

#include <cstring>

TEST (XmlReferenceCheckTest, OnlyPredefinedEntitiesAndCompleteCharacterReferencesPass)
{
    const struct
    {
        const char* text;
        bool wellFormed;
    } cases[] = {
        { "<a b=\"x &amp; y &lt;&gt; &quot;&apos;\">&#13;&#10;&#x1F3B5;</a>", true },
        { "<a>&AMP;&Lt;</a>", true }, // the reader takes the names in any case
        { "<a>no references</a>", true },
        { "<a>&#123456789012;</a>", true },
        { "<a>&e <![CDATA[ ; <b></a>", false },   // runs to the next ";" over the markup
        { "<a>&nbsp;</a>", false },                // no document type, so no such entity
        { "<a>&#1<?pi?>t</a>", false },            // digits that are not digits
        { "<a>&#x<!-- -->;</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#1234567890123;</a>", false },      // more digits than the reader takes
        { "<a>&#x123456789;</a>", false },
        { "<a>&amp</a>", false },
        { "<a>&", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlReferenceCheck::allReferencesAreWellFormed (c.text, std::strlen (c.text)), c.wellFormed) << c.text;
}
