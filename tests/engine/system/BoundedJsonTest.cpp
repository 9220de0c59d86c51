/*
 * Exercises BoundedJson, which stands in front of the framework's JSON reader. It refuses text
 * nested deeper than maximumNesting, text that is not valid UTF-8, and text naming more than
 * maximumMemberNames different members. It also rewrites number literals whose digits or exponents
 * would overflow, and it can read under Limits that cut the result short and report the cut. Table
 * cases pair an input with the expected verdict or rewritten text. Later assertions check that
 * parse, fromString and the Limits overload agree on every refusal, and that refused names never
 * reach the shared name pool.
 */
#include <gtest/gtest.h>

#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"
#include "support/HostileReaderInputs.h"
#include "support/NamePoolSize.h"

#include <algorithm>
#include <cmath>

TEST (BoundedJsonTest, OnlyTextsNestedBeyondTheLimitAreRefused)
{
    // One bracket past maximumNesting, never closed. atLimit opens and closes exactly
    // maximumNesting brackets, the deepest text still accepted.
    const auto deep = juce::String::repeatedString ("[", BoundedJson::maximumNesting + 1);
    const auto atLimit = juce::String::repeatedString ("[", BoundedJson::maximumNesting) + juce::String::repeatedString ("]", BoundedJson::maximumNesting);

    // Only brackets outside strings count toward depth. That holds for double- and single-quoted
    // strings, and a backslash-escaped quote does not close the string. The 100,000 sibling pairs
    // stay at depth one, so length alone is no reason to refuse.
    const struct
    {
        juce::String text;
        bool parseable;
    } cases[] = {
        { atLimit, true },
        { deep, false },
        { "{\"a\":\"" + deep + "\"}", true }, // brackets inside a string do not count
        { "['it\\'s " + deep + "']", true },  // nor inside a single-quoted one
        { "[\"\\\"\"," + deep + "]", false }, // an escaped quote does not end the string early
        { juce::String::repeatedString ("[]", 100000), true },
    };

    // The label is cut to 40 characters because some inputs are hundreds of brackets long.
    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::isNestingParseable (c.text), c.parseable) << c.text.substring (0, 40);

    // Refused text gives a void var from both entry points, never a partial value.
    EXPECT_TRUE (BoundedJson::parse (deep).isVoid());
    EXPECT_TRUE (BoundedJson::fromString (deep).isVoid());
    EXPECT_EQ (BoundedJson::parse ("{\"a\":[1,2]}")["a"].size(), 2);
    EXPECT_EQ ((int) BoundedJson::fromString ("42"), 42);
}

TEST (BoundedJsonTest, NumbersTheFrameworkWouldOverflowOnAreClampedOutsideStrings)
{
    // Integers longer than 18 significant digits become 18 digits with an exponent; twenty 9s
    // become 9.99999999999999999e19. Digits before a written exponent shift it, so -1234...901.5e3
    // (21 whole digits) becomes ...e23. Oversized exponents become 400 or -400, and text inside
    // strings is left alone. A minus followed, after optional white space, by no number gets "-0 "
    // written in its place.
    const struct
    {
        const char* text;
        const char* clamped;
    } cases[] = {
        { "[99999999999999999999]", "[9.99999999999999999e19]" },
        { "[-123456789012345678901.5e3]", "[-1.23456789012345678e23]" },
        { "[1e-99999999999]", "[1e-400]" },
        { "[2.5E+0000000000000000000012]", "[2.5E+0000000000000000000012]" }, // leading zeros never accumulate
        { "[1e99999]", "[1e400]" },
        { "[1234567890123456789]", "[1.23456789012345678e18]" },
        { "[123456789012345678, 1.5e300, 0.000001]", "[123456789012345678, 1.5e300, 0.000001]" },
        { "{\"a\":\"99999999999999999999 1e-99999999999\"}", "{\"a\":\"99999999999999999999 1e-99999999999\"}" },
        { "['it\\'s 1e99999999999']", "['it\\'s 1e99999999999']" },
        { "[-7, - 8, -\t9e2]", "[-7, - 8, -\t9e2]" },
        { "{\"a\":-{111111111131111111]}", "{\"a\":-0 {111111111131111111]}" }, // "-{" would start at 75
        { "[-x1]", "[-0 x1]" },
        { "[-e9199999999]", "[-0 e9199999999]" },
        { "[1,-", "[1,-0 " },
    };

    // The clamped text is compared whole, so any byte changed outside the number being rewritten
    // shows up here.
    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::clampNumbers (c.text), juce::String (c.clamped)) << c.text;

    // The clamped literals read as 1e20, zero and infinity: the values the huge originals stand
    // for.
    EXPECT_EQ ((double) BoundedJson::parse ("[99999999999999999999]")[0], 1e20);
    EXPECT_EQ ((double) BoundedJson::parse ("[1e-99999999999]")[0], 0.0);
    EXPECT_TRUE (std::isinf ((double) BoundedJson::parse ("[1e99999999999]")[0]));

    juce::var result;
    // "-0 {" is still not JSON, so the bad text fails as a parse error instead of being misread. A
    // minus separated from its digits by a space still reads as -8.
    EXPECT_TRUE (BoundedJson::parse ("{\"a\":-{111111111131111111]}", result).failed());
    EXPECT_EQ ((int) BoundedJson::parse ("[- 8]")[0], -8);
}

TEST (BoundedJsonTest, TextThatIsNotValidUtf8IsRefusedBeforeParsing)
{
    // The third byte can never appear in UTF-8. All three entry points must refuse the text rather
    // than hand it to the framework.
    const auto invalid = juce::String::fromUTF8 ("[\"\xff", 3);
    EXPECT_TRUE (BoundedJson::parse (invalid).isVoid());
    EXPECT_TRUE (BoundedJson::fromString (invalid).isVoid());

    juce::var result;
    EXPECT_TRUE (BoundedJson::parse (invalid, result).failed());
}

TEST (BoundedJsonTest, TheNestingCheckStaysInsideTextThatIsNotValidUtf8)
{
    // The bytes exactly as they are, taken over without any check or repair.
    const auto raw = [] (const std::string& bytes)
    { return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size())); };

    // Appended after invalid bytes to show that the depth count carries on past them instead of
    // stopping.
    const auto deep = std::string ((size_t) BoundedJson::maximumNesting + 1, '[');

    // A lead byte at the very end, after a quote or after a backslash, must not carry the scan
    // past the text. The bytes a lead byte announces are still scanned, so brackets hidden there
    // count. A quote right after a stray lead byte still opens a string, so the brackets inside it
    // do not count.
    const struct
    {
        std::string bytes;
        bool parseable;
    } cases[] = {
        { "\xf0", true },                // a lead byte announcing three more, at the very end
        { "[\"\xf4", true },             // the same inside a string
        { "[\"\\\xc3", true },          // after an escape
        { "\xf0" + deep, false },        // the bytes a lead byte announces are still looked at
        { "\xc3\"" + deep + "\"", true }, // a quote after a stray lead byte still opens a string
        { "\xff\xfe" + deep, false },
    };

    for (const auto& c : cases)
    {
        const auto text = raw (c.bytes);
        // Makes sure each case really is invalid UTF-8; otherwise it would only repeat the
        // valid-text test.
        ASSERT_FALSE (Utf8Text::isValid (text));
        EXPECT_EQ (BoundedJson::isNestingParseable (text), c.parseable) << c.bytes.substr (0, 8);
    }
}

TEST (BoundedJsonTest, NumberTextsAndValuesBecomeDoublesWithoutOverflow)
{
    const struct
    {
        juce::var value;
        double expected;
    } cases[] = {
        { juce::var ("1e-99999999999"), 0.0 },
        { juce::var ("  -2.5e3 beats"), -2500.0 },
        { juce::var (".5"), 0.5 },
        { juce::var ("99999999999999999999"), 1e20 },
        { juce::var ("beats"), 0.0 },
        { juce::var (42), 42.0 },
        { juce::var (2.25), 2.25 },
        { juce::var (true), 1.0 },
        { juce::var(), 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::toDouble (c.value), c.expected) << c.value.toString();

    // readNumber passes infinity and NaN through unchanged instead of turning them into zero.
    EXPECT_TRUE (std::isinf (BoundedJson::readNumber ("1e99999999999")));
    EXPECT_TRUE (std::isnan (BoundedJson::readNumber ("nan")));
}

TEST (BoundedJsonTest, WhatLiesPastTheLimitsIsLeftOutAndTheRestReadsAsWritten)
{
    struct Case
    {
        const char* text;
        BoundedJson::Limits limits;
        const char* expected; // the value read, written back on one line
        bool cut;
    };

    // The three limits cap, in order: the items of one array, the members of one object, and the
    // values counted across the text. For example {3, 3, 100} keeps three of four items, and {8,
    // 2, 100} keeps two of three members. With a total of 4 the counted values are the first inner
    // array, 1, 2 and the second inner array, which stays empty. With 2 only the first inner array
    // and its 1 remain.
    const Case cases[] = {
        { R"([1, 2, 3])", { 3, 3, 100 }, "[1, 2, 3]", false },
        { R"([1, 2, 3, 4])", { 3, 3, 100 }, "[1, 2, 3]", true },
        { R"({"a": [{}, {}, {}], "b": 1})", { 2, 8, 100 }, R"({"a": [{}, {}], "b": 1})", true },
        { R"({"a": 1, "b": 2, "c": 3})", { 8, 2, 100 }, R"({"a": 1, "b": 2})", true },
        // Brackets and commas inside strings are text, in either quote.
        { R"(["x,]", 'y,}', "z\"],"])", { 2, 2, 100 }, R"(["x,]", "y,}"])", true },
        { R"([[1, 2], [3, 4]])", { 2, 2, 100 }, "[[1, 2], [3, 4]]", false },
        // Past the values in all: what follows is left out, a container already begun stays empty.
        { R"([[1, 2], [3, 4]])", { 10, 10, 4 }, "[[1, 2], []]", true },
        { R"([[1, 2], [3, 4]])", { 10, 10, 2 }, "[[1]]", true },
        { R"([])", { 0, 0, 1 }, "[]", false },
    };

    for (const auto& c : cases)
    {
        bool cut = false;
        const auto value = BoundedJson::parse (c.text, c.limits, cut);
        // The result is written back on one line so it compares as text. A value read from a
        // single-quoted string comes back double-quoted.
        EXPECT_EQ (juce::JSON::toString (value, true), juce::String (c.expected)) << c.text;
        EXPECT_EQ (cut, c.cut) << c.text;
    }

    // Refused as by parse.
    bool cut = true;
    // The nesting check still applies when limits are given, so 300 open brackets give a void var
    // however the limits are set.
    EXPECT_TRUE (BoundedJson::parse (juce::String::repeatedString ("[", 300), { 10, 10, 10 }, cut).isVoid());
}

namespace
{
/** A JSON text holding @p count different strings, each "m" and seven digits, in the places
    @p before and @p after put them.
*/
juce::String withStrings (int count, const char* open, const char* before, const char* after, const char* close)
{
    juce::MemoryOutputStream out;
    out << open;

    // Each member is the before text, a name and the after text, with commas between members. For
    // 2 members with "{", "\"", "\":0" and "}" that gives {"name0":0,"name1":0}.
    for (int i = 0; i < count; ++i)
        out << (i == 0 ? "" : ",") << before << nuvel::test::hostile::memberName (i) << after;

    out << close;
    return out.toUTF8();
}
} // namespace

TEST (BoundedJsonTest, TextsNamingMoreDifferentMembersThanTheLimitAreRefusedBeforeAnyNameIsPooled)
{
    const auto limit = BoundedJson::maximumMemberNames;

    // Only different names in member position count. Strings used as values, one name repeated,
    // and names inside a string value all stay within the limit. A name reached after white space,
    // control bytes or a multi-byte space still counts.
    const struct
    {
        const char* shape;
        juce::String text;
        bool withinLimit;
    } cases[] = {
        { "members at the limit", withStrings (limit, "{", "\"", "\":0", "}"), true },
        { "members past it", withStrings (limit + 1, "{", "\"", "\":0", "}"), false },
        { "in objects of an array", withStrings (limit + 1, "[", "{\"", "\":[]}", "]"), false },
        { "after white space and control bytes", withStrings (limit + 1, "{", " \n\t\x1f\"", "\" :0", "}"), false },
        { "after a multi-byte space", withStrings (limit + 1, "{", "\xe2\x80\xa8\"", "\":0", "}"), false },
        { "values, not names", withStrings (limit + 1, "{\"a\": [", "\"", "\"", "]}"), true },
        { "values of one name", withStrings (limit + 1, "{", "\"a\": \"", "\"", "}"), true },
        { "names inside a string", "{\"a\": \"" + withStrings (limit + 1, "{", "'", "':0", "}") + "\"}", true },
        { "one name many times", "{" + juce::String::repeatedString ("\"a\":0,", limit * 2) + "\"b\":0}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        EXPECT_EQ (BoundedJson::memberNamesAreWithinLimit (c.text), c.withinLimit);
    }

    // A text at the limit reads as the framework reads it.
    const auto& atLimit = cases[0].text;
    // At the limit there is no rewrite or loss: BoundedJson's value matches the framework's own
    // reading byte for byte.
    EXPECT_EQ (juce::JSON::toString (BoundedJson::parse (atLimit), true), juce::JSON::toString (juce::JSON::parse (atLimit), true));

    // Past it, no reader lets the framework see the text: not one of its names enters the pool.
    for (const auto* shape : { "members past it", "in objects of an array", "after a multi-byte space" })
    {
        SCOPED_TRACE (shape);
        // Picks the case by its shape label. Each label in the list above exists in cases, so
        // find_if never returns the end.
        const auto& text = std::find_if (std::begin (cases), std::end (cases), [&] (const auto& c) { return juce::String (c.shape) == shape; })->text;
        // Taken before any reader runs, so the check below proves that none of the refused text's
        // names were added.
        const auto poolBefore = nuvel::test::namePoolSize();

        juce::var result;
        const auto parsed = BoundedJson::parse (text, result);
        EXPECT_TRUE (parsed.failed());
        // The refusal carries a reason naming the member limit, and the out-parameter stays void.
        EXPECT_TRUE (parsed.getErrorMessage().contains ("more than 1024 different members")) << parsed.getErrorMessage();
        EXPECT_TRUE (result.isVoid());
        EXPECT_TRUE (BoundedJson::parse (text).isVoid());
        EXPECT_TRUE (BoundedJson::fromString (text).isVoid());

        bool cut = false;
        // Even limits far above the text's size do not get the text past the member-name check.
        EXPECT_TRUE (BoundedJson::parse (text, { 100000, 100000, 1000000 }, cut).isVoid());
        EXPECT_EQ (nuvel::test::namePoolSize(), poolBefore);
    }

    // Only what a limit keeps counts.
    bool cut = false;
    // cases[2] is an array of limit + 1 objects with one different name each. Keeping limit items
    // drops the last object, so the names kept fit and the text is read, not refused.
    const auto kept = BoundedJson::parse (cases[2].text, { limit, 8, 100000 }, cut);
    EXPECT_TRUE (cut);
    EXPECT_EQ (kept.size(), limit);
}
