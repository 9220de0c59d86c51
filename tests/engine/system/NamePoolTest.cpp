/*
 * Checks that names read from JSON and XML texts do not pile up in the shared name pool. Each
 * reader reads 40 texts of 1,000 fresh names, and the pool may grow by at most
 * NamePool::collectAfterNames plus one text's worth of names.
 */
#include <gtest/gtest.h>

#include "engine/system/BoundedJson.h"
#include "engine/system/NamePool.h"
#include "engine/system/XmlTextCheck.h"
#include "support/NamePoolSize.h"

#include <functional>

namespace
{
/** 1,000 names no other text uses: "n<text>_<i>". */
juce::String freshName (int text, int i)
{
    // The text number and the index together make every name different from the names of every
    // other read.
    return "n" + juce::String (text) + "_" + juce::String (i);
}
} // namespace

TEST (NamePoolTest, NamesThatOutsideTextsLeaveBehindAreCollectedSoThePoolStopsGrowing)
{
    const struct
    {
        const char* reader;
        std::function<void (int)> readText;
    } readers[] = {
        { "JSON",
          [] (int text) {
              juce::String json ("{");

              for (int i = 0; i < 1000; ++i)
                  json << (i == 0 ? "\"" : ",\"") << freshName (text, i) << "\":0";

              ASSERT_TRUE (BoundedJson::parse (json + "}").isObject());
          } },
        { "XML",
          [] (int text) {
              juce::String xml ("<STATE");

              for (int i = 0; i < 1000; ++i)
                  xml << " " << freshName (text, i) << "=\"0\"";

              xml << "/>";
              juce::String whyRefused;
              // On refusal the reader returns nullptr and explains why in whyRefused, which is
              // printed with the failure.
              ASSERT_NE (XmlTextCheck::readPlainXml (xml.toRawUTF8(), xml.getNumBytesAsUTF8(), 8, whyRefused), nullptr) << whyRefused;
          } },
    };

    // Keeps counting across both readers, so no XML name repeats a JSON one and every read brings
    // only new names.
    int text = 0;

    for (const auto& r : readers)
    {
        SCOPED_TRACE (r.reader);
        const auto poolBefore = nuvel::test::namePoolSize();

        // Each text brings 1,000 names and is gone after its read; the framework alone would
        // keep them all for 30 seconds.
        for (int i = 0; i < 40; ++i)
            r.readText (text++);

        // Allows up to collectAfterNames new names plus the 1,000 names of one text. Without
        // collection, 40 texts would add 40,000 names.
        EXPECT_LE (nuvel::test::namePoolSize() - poolBefore, NamePool::collectAfterNames + 1000);
    }
}
