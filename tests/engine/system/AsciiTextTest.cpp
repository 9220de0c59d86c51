/*
 * Checks that AsciiText changes case, compares, searches and matches file extensions by ASCII
 * letters alone while the process runs under a Turkish locale, where the framework's own case
 * mapping behaves differently. Each test sets the locale first and then runs table-driven cases,
 * labelling every failure with its input so one bad entry does not hide the others.
 */
#include <gtest/gtest.h>

#include "engine/system/AsciiText.h"
#include "support/ProcessLocale.h"

namespace
{
// Decodes the bytes as UTF-8; the narrow-string constructor would not read the multi-byte letters
// in the cases as single characters.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (AsciiTextTest, OnlyAsciiLettersChangeCaseUnderATurkishLocale)
{
    // Every assertion below means something only while this locale is in effect, so it comes
    // before any call under test.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    // The framework's own mapping follows the locale here: what this class is for.
    ASSERT_EQ (juce::String ("i").toUpperCase(), utf8 ("\xc4\xb0"));

    struct Case
    {
        juce::String text, upper, lower;
    };

    // The third case mixes ASCII with non-ASCII letters: only the ASCII ones change and the rest
    // come back byte for byte. The empty text must stay empty in both directions.
    const Case cases[] = {
        { "openai", "OPENAI", "openai" },
        { "Intro Idea Two", "INTRO IDEA TWO", "intro idea two" },
        { utf8 ("\xc4\xb0stanbul \xc3\xa4rger \xc4\xb1"), utf8 ("\xc4\xb0STANBUL \xc3\xa4RGER \xc4\xb1"), utf8 ("\xc4\xb0stanbul \xc3\xa4rger \xc4\xb1") },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (AsciiText::toUpperCase (c.text), c.upper) << c.text;
        EXPECT_EQ (AsciiText::toLowerCase (c.text), c.lower) << c.text;
    }
}

TEST (AsciiTextTest, ComparisonsFoldOnlyAsciiLettersUnderATurkishLocale)
{
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    // The second pair differs only in length, so the comparison checks the whole text, not just a
    // shared prefix.
    EXPECT_TRUE (AsciiText::equalsIgnoreCase ("AIP_OPENAI", "aip_openai"));
    EXPECT_FALSE (AsciiText::equalsIgnoreCase ("AIP_OPENAI", "aip_opena"));
    // A letter that some locale folds onto an ASCII one is not that letter: "ſ" (long s) is no "s".
    EXPECT_FALSE (AsciiText::equalsIgnoreCase (utf8 ("localho\xc5\xbft"), "localhost"));
    EXPECT_FALSE (AsciiText::equalsIgnoreCase (utf8 ("\xc4\xb0"), "i"));

    EXPECT_TRUE (AsciiText::startsWithIgnoreCase ("HTTP://127.0.0.1", "http://"));
    EXPECT_FALSE (AsciiText::startsWithIgnoreCase ("HTTP", "http://"));
    EXPECT_TRUE (AsciiText::endsWithIgnoreCase ("Song.MID", ".mid"));
    EXPECT_FALSE (AsciiText::endsWithIgnoreCase ("mid", ".mid"));
    EXPECT_EQ (AsciiText::indexOfIgnoreCase ("x UNRECOGNIZED request", "unrecognized"), 2);
    EXPECT_TRUE (AsciiText::containsIgnoreCase ("Instrument/Percussion", "PERCUSSION"));
    EXPECT_EQ (AsciiText::indexOfIgnoreCase (juce::StringArray { "C", "D", "Minor" }, "MINOR"), 2);

    // Capitals order, as the framework's own comparison gives ASCII names: "_" after the letters.
    EXPECT_LT (AsciiText::compareIgnoreCase ("ab", "A_B"), 0);
    EXPECT_EQ (AsciiText::compareIgnoreCase ("Intro", "INTRO"), 0);

    struct ExtensionCase
    {
        const char* file;
        const char* extensions;
        bool matches;
    };

    // Extensions may be given with or without the leading dot and several may be joined by ";".
    // Only the last path part's real extension counts, so "Song.midi", a file named "mid" and a
    // folder named "a.mid" all fail to match ".mid".
    const ExtensionCase extensions[] = {
        { "/a/Song.MID", ".mid", true },
        { "/a/Song.mid", "mid", true },
        { "/a/Loop.WAV", ".wav;.ogg", true },
        { "/a/Loop.Ogg", "wav;ogg", true },
        { "/a/Loop.midi", ".mid", false },
        { "/a/mid", ".mid", false },
        { "/a.mid/Song", ".mid", false },
    };

    for (const auto& c : extensions)
        EXPECT_EQ (AsciiText::hasFileExtension (juce::File (c.file), c.extensions), c.matches) << c.file << " " << c.extensions;
}
