/*
 * Checks that the text folding helpers give the same answers whichever host locale the process
 * runs under. Each case and comparison is repeated inside a loop over the locales, and each
 * failure names the locale it happened under.
 */
#include <gtest/gtest.h>

#include "engine/system/TextFolding.h"
#include "support/ProcessLocale.h"

namespace
{
// Builds the string from its bytes read explicitly as UTF-8, so the escaped non-ASCII cases are
// taken as UTF-8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (TextFoldingTest, AQueryFindsTheSameTextsUnderEveryLocale)
{
    struct Case
    {
        juce::String text, query;
        bool found;
    };

    const Case cases[] = {
        { "gemini-2.5-flash", "GEMINI", true },
        { "GPT-5 Mini", "mini", true },
        { utf8 ("\xc4\xb0stanbul Pad"), utf8 ("\xc4\xb0stanbul"), true },
        { utf8 ("\xc4\xb0STANBUL PAD"), utf8 ("\xc4\xb0stanbul pad"), true },
        { utf8 ("\xc3\x84rger"), utf8 ("\xc3\xa4RGER"), true },
        { utf8 ("\xce\xa3\xce\x9f\xce\xa6\xce\x9f\xce\xa3"), utf8 ("\xcf\x83\xce\xbf\xcf\x86\xce\xbf\xcf\x82"), true },
        { "gemini", "gemma", false },
    };

    for (const auto* locale : nuvel::test::hostLocales)
    {
        // Every check below in this loop body runs with this locale in force.
        NUVEL_UNDER_LOCALE (locale);

        // The last case is a near miss that must not match, so a fold that matched everything
        // would fail.
        for (const auto& c : cases)
            EXPECT_EQ (TextFolding::contains (c.text, c.query), c.found) << locale << ": \"" << c.query << "\" in \"" << c.text << "\"";
    }
}

TEST (TextFoldingTest, NamesSortAlikeUnderEveryLocale)
{
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        EXPECT_EQ (TextFolding::compare ("intro", "INTRO"), 0) << locale;
        EXPECT_LT (TextFolding::compare ("Intro", "jazz"), 0) << locale;
        EXPECT_LT (TextFolding::compare ("ab", "a_b"), 0) << locale << ": \"_\" after the letters, as the framework orders names";
        EXPECT_EQ (TextFolding::compare (utf8 ("\xc3\x84rger"), utf8 ("\xc3\xa4rger")), 0) << locale;
    }
}
