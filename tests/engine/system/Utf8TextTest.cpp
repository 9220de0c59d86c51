/*
 * Checks the UTF-8 helpers. isValid judges byte ranges. fromBytes keeps valid text and replaces
 * malformed bytes. loadFile reads a file only within a byte limit, drops a leading byte order mark
 * and repairs the rest.
 */
#include <gtest/gtest.h>

#include "engine/system/Utf8Text.h"

#include <string>

TEST (Utf8TextTest, OnlyWellFormedSequencesCountAsValid)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain ascii", true },
        { "\xc3\xa9t\xc3\xa9 \xe2\x99\xaf \xf0\x9f\x8e\xb9", true }, // été ♯ 🎹
        { "\xff", false },                                            // never a UTF-8 byte
        { "<N\xea", false },                                          // a lead byte at the very end
        { "a\x8e\x8f", false },                                       // stray continuation bytes
        { "\xc0\xaf", false },                                        // over-long "/"
        { "\xe0\x80\xaf", false },                                    // over-long, three bytes
        { "\xed\xa0\x80", false },                                    // a surrogate half
        { "\xf4\x90\x80\x80", false },                                // beyond U+10FFFF
        { "\xe2\x99", false },                                        // cut short
        { std::string ("a\0b", 3), false },                           // a zero byte would end the text
    };

    // Sizes are passed explicitly, so the case with an embedded zero byte is judged whole rather
    // than cut short at the zero.
    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST (Utf8TextTest, RepairReplacesEachMalformedByteAndKeepsValidText)
{
    const std::string valid ("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ (Utf8Text::fromBytes (valid.data(), valid.size()), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")));

    const std::string broken ("a\xff" "b\xe2\x99");
    const auto repaired = Utf8Text::fromBytes (broken.data(), broken.size());
    // The lone bad byte after "a" gives one replacement, and the two bytes cut short after "b"
    // give two, one per byte rather than one per broken sequence.
    EXPECT_TRUE (Utf8Text::isValid (repaired));
    EXPECT_EQ (repaired, juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd")));

    // A null pointer with zero length counts as empty input and yields an empty string.
    EXPECT_TRUE (Utf8Text::fromBytes (nullptr, 0).isEmpty());
}

TEST (Utf8TextTest, AFileIsLoadedRepairedWithoutItsByteOrderMarkAndNotBeyondItsLimit)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("text.json");
    const std::string bytes ("\xef\xbb\xbf{\"a\":\"\xff\"}");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (Utf8Text::loadFile (file, 1000), juce::String (juce::CharPointer_UTF8 ("{\"a\":\"\xef\xbf\xbd\"}")));
    // The file holds 12 bytes, so a limit of 4 yields nothing at all rather than a truncated
    // prefix; a missing file also yields empty text.
    EXPECT_TRUE (Utf8Text::loadFile (file, 4).isEmpty());
    EXPECT_TRUE (Utf8Text::loadFile (file.getSiblingFile ("missing"), 1000).isEmpty());
}
