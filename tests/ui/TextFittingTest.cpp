#include "ui/TextFitting.h"

#include <gtest/gtest.h>

using tovrin::ui::TextFitting;

TEST (TextFittingTest, LinesKeepEveryCharacterAndBreakAfterBlanksHyphensAndSeparators)
{
    const juce::Font font (15.0f);

    struct Case
    {
        const char* text;
        float width;
    };
    const Case cases[] {
        { "Enter a preset name to save.", 1000.0f },
        { "Enter a preset name to save.", 80.0f },
        { "/home/someone/.config/Tovrin/Nuvel/Presets/Me/Initial/drift-arp.xml", 120.0f },
        { "Averyveryverylongwordwithoutanyplacetobreakat", 60.0f },
        { "x", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto lines = TextFitting::wrapToWidth (c.text, font, c.width);
        EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), juce::String (c.text).removeCharacters (" "));

        for (const auto& line : lines)
            EXPECT_TRUE (line.length() == 1 || font.getStringWidthFloat (line) <= c.width) << line;
    }

    EXPECT_EQ (TextFitting::wrapToWidth ("ab cd", font, font.getStringWidthFloat ("ab c")), (juce::StringArray { "ab", "cd" }));
    EXPECT_EQ (TextFitting::wrapToWidth ("ab/cd", font, font.getStringWidthFloat ("ab/c")), (juce::StringArray { "ab/", "cd" }));
}

TEST (TextFittingTest, ATextTooLongForItsLinesLosesItsMiddleAndKeepsBothEnds)
{
    const juce::Font font (14.0f);
    const auto path = "Could not write the preset file /home/someone/.config/Tovrin/Nuvel/Presets/Me/Pack/" + juce::String::repeatedString ("long", 75) + ".xml";
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    struct Case
    {
        float width;
        int maxLines;
        const juce::String* text;
    };
    const auto huge = "Could not" + juce::String::repeatedString ("/long", 40000) + ".xml";
    const Case cases[] { { 400.0f, 1, &path }, { 400.0f, 2, &path }, { 180.0f, 3, &path }, { 900.0f, 1, &path }, { 400.0f, 2, &huge } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.maxLines) + " " + juce::String (c.text->length()));
        const auto lines = TextFitting::fitLines (*c.text, font, c.width, c.maxLines);
        ASSERT_GE (lines.size(), 1);
        EXPECT_LE (lines.size(), c.maxLines);

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), c.width) << line;

        const auto shown = lines.joinIntoString (" ");
        EXPECT_TRUE (shown.startsWith ("Could not")) << shown;
        EXPECT_TRUE (shown.endsWith ("long.xml")) << shown;
        EXPECT_LT (shown.length(), 400);
        EXPECT_TRUE (shown.contains (ellipsis)) << shown;
    }

    // What fits is left whole.
    EXPECT_EQ (TextFitting::fitLines ("Enter a preset name to save.", font, 400.0f, 1), juce::StringArray ("Enter a preset name to save."));
    EXPECT_EQ (TextFitting::fitLines ("Enter a preset name to save.", font, 10.0f, 1), juce::StringArray (ellipsis));
}
