/*
 * Checks the helpers in PresetPackageAnswer against tables of inputs. They pull a JSON object out
 * of answer text however it is wrapped, turn free text into one file name of bounded length, and
 * read loose JSON values as clamped integers and switches. Each failing row prints its input so it
 * can be found.
 */
#include "editor/PresetPackageAnswer.h"

#include <gtest/gtest.h>

#include <limits>

TEST (PresetPackageAnswerTest, TheObjectIsFoundInWrappersFencesAndProse)
{
    struct Case
    {
        juce::String answer;
        juce::String expectedName; // empty: no object
    };

    // In the second row the object sits as an escaped string inside a "text" field. The third
    // row's fenced block wins over the later "{not json}" in prose. The last three rows must give
    // no object at all.
    const Case cases[] {
        { R"({"name":"Plain","prompt":"p"})", "Plain" },
        { R"({"text":"{\"name\":\"Wrapped\"}"})", "Wrapped" },
        { "Sure! Here it is:\n```json\n{\"name\": \"Fenced\"}\n```\nHope it helps {not json}", "Fenced" },
        { "```JSON\n{\"name\": \"Upper tag\"}\n```", "Upper tag" },
        { "Prose first {\"name\": \"Braces\"} prose after", "Braces" },
        { R"({"text":"I cannot help with that."})", "" },
        { "} reversed {", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto value = PresetPackageAnswer::parsePackageAnswer (c.answer);

        // An empty expected name means the result must not be an object at all, not merely an
        // object without a name.
        if (c.expectedName.isEmpty())
            EXPECT_FALSE (value.isObject()) << c.answer;
        else
            EXPECT_EQ (value["name"].toString(), c.expectedName) << c.answer;
    }
}

TEST (PresetPackageAnswerTest, NamesBecomeOneVisibleFileNameOfBoundedLength)
{
    struct Case
    {
        juce::String text;
        juce::String expected;
    };

    // Characters illegal in file names and control characters each become "_". Leading dots,
    // blanks and tildes are stripped first, so "../../etc" keeps only its inner ".." and "~/Music"
    // becomes "_Music". Input that leaves nothing gives the fallback.
    const Case cases[] {
        { "  Night Drive  ", "Night Drive" },
        { "a/b:c*d?e\"f<g>h|i\\j", "a_b_c_d_e_f_g_h_i_j" },
        { "Line\nbreak\ttab", "Line_break_tab" },
        { "", "Fallback" },
        { "   ", "Fallback" },
        { ".", "Fallback" },
        { "..", "Fallback" },
        { "...", "Fallback" },
        { ".hidden", "hidden" },
        { ". .", "Fallback" },
        { " . .. name", "name" },
        { "../../etc", "_.._etc" },
        { "~root", "root" },
        { "~/Music", "_Music" },
        { ". ~ .~x", "x" },
        { "Tilde~Inside", "Tilde~Inside" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", PresetPackageAnswer::maximumNameLength) },
        { juce::String::repeatedString ("é", 300), juce::String::repeatedString ("é", PresetPackageAnswer::maximumNameLength) },
    };

    for (const auto& c : cases)
    {
        const auto name = PresetPackageAnswer::sanitiseFileName (c.text, "Fallback");
        EXPECT_EQ (name, c.expected) << c.text;
        // The 300 "é" row must pass this too, so maximumNameLength two-byte characters plus 8
        // bytes have to fit in 255.
        EXPECT_LE ((int) name.getNumBytesAsUTF8() + 8, 255) << "room for \" 99.xml\" within one name";
    }
}

TEST (PresetPackageAnswerTest, NumbersAndSwitchesAreReadWithoutSurprises)
{
    struct Case
    {
        juce::var value;
        int expected;
    };

    // Bounds are 2 to 6, with 0 for unreadable input. 9 clamps to 6, 4.9 truncates to 4 and
    // "-1e999" lands at 2. NaN, void, empty text and arrays fall through to the 0.
    const Case cases[] {
        { 4, 4 },
        { 9, 6 },
        { -3, 2 },
        { 4.9, 4 },
        { "5", 5 },
        { " 3 ", 3 },
        { "99999999999999999999999", 6 },
        { "-1e999", 2 },
        { std::numeric_limits<double>::infinity(), 6 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { juce::var(), 0 },
        { "", 0 },
        { juce::Array<juce::var> { 1 }, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetPackageAnswer::clampedInt (c.value, 2, 6, 0), c.expected) << c.value.toString();

    // Text and numbers count as well as bools: "TRUE" in any case and 1 or "1" are true, while
    // "false", "no", 0.0 and void are not.
    EXPECT_TRUE (PresetPackageAnswer::isTrue (true));
    EXPECT_TRUE (PresetPackageAnswer::isTrue ("TRUE"));
    EXPECT_TRUE (PresetPackageAnswer::isTrue (1));
    EXPECT_TRUE (PresetPackageAnswer::isTrue ("1"));
    EXPECT_FALSE (PresetPackageAnswer::isTrue ("false"));
    EXPECT_FALSE (PresetPackageAnswer::isTrue ("no"));
    EXPECT_FALSE (PresetPackageAnswer::isTrue (0.0));
    EXPECT_FALSE (PresetPackageAnswer::isTrue (juce::var()));
}
