/*
 * Checks the text-fitting helpers against a real font. wrapToWidth breaks a string into lines no
 * wider than a width. fitLines shortens a text to at most a given number of such lines and puts an
 * ellipsis where it cuts. Each test runs a table of cases through the same checks (line widths,
 * line count, which ends of the text survive) and then pins a few exact results. The refusal test
 * first proves with wrapToWidth that each case needs more lines than it is given, so fitLines
 * really has to shorten it.
 */
#include "ui/TextFitting.h"

#include <gtest/gtest.h>

using tovrin::ui::TextFitting;

// The cases run from a width that holds the whole sentence down to 1 pixel, narrower than any
// glyph. They include a path that can only break at its separators and a word with no break point
// at all.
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
        // Blanks are removed on both sides before comparing, because a break may drop the blank it
        // falls on. Joining with no separator then requires every other character to come back
        // once and in order.
        EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), juce::String (c.text).removeCharacters (" "));

        // A line of one character may be wider than the width: at 1 pixel not even "x" fits, and
        // the wrap still has to place it somewhere.
        for (const auto& line : lines)
            EXPECT_TRUE (line.length() == 1 || font.getStringWidthFloat (line) <= c.width) << line;
    }

    // The width is that of "ab c", so "ab cd" cannot fit on one line; the break falls at the
    // blank, and the blank belongs to neither line.
    EXPECT_EQ (TextFitting::wrapToWidth ("ab cd", font, font.getStringWidthFloat ("ab c")), (juce::StringArray { "ab", "cd" }));
    // At a separator the break falls after it, so "/" ends the first line instead of starting the
    // second.
    EXPECT_EQ (TextFitting::wrapToWidth ("ab/cd", font, font.getStringWidthFloat ("ab/c")), (juce::StringArray { "ab/", "cd" }));
}

TEST (TextFittingTest, ATextTooLongForItsLinesLosesItsMiddleAndKeepsBothEnds)
{
    const juce::Font font (14.0f);
    // The path holds 75 repeats of "long", so no line budget below holds it whole and every case
    // has to cut it.
    const auto path = "Could not write the preset file /home/someone/.config/Tovrin/Nuvel/Presets/Me/Pack/" + juce::String::repeatedString ("long", 75) + ".xml";
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    struct Case
    {
        float width;
        int maxLines;
        const juce::String* text;
    };
    // Five characters times 40000 repeats give a text of 200000 characters. It is fitted to the
    // same two lines as the shorter path, and the shown result must still stay under 400
    // characters.
    const auto huge = "Could not" + juce::String::repeatedString ("/long", 40000) + ".xml";
    const Case cases[] { { 400.0f, 1, &path }, { 400.0f, 2, &path }, { 180.0f, 3, &path }, { 900.0f, 1, &path }, { 400.0f, 2, &huge } };

    for (const auto& c : cases)
    {
        // Width, line budget and source length identify the failing case, since the texts
        // themselves are too long to print usefully.
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.maxLines) + " " + juce::String (c.text->length()));
        const auto lines = TextFitting::fitLines (*c.text, font, c.width, c.maxLines);
        ASSERT_GE (lines.size(), 1);
        EXPECT_LE (lines.size(), c.maxLines);

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), c.width) << line;

        // The lines are joined with a blank, as they would read. The text starts with "Could not"
        // and ends with "long.xml", and the ellipsis shows that the part removed was the middle.
        const auto shown = lines.joinIntoString (" ");
        EXPECT_TRUE (shown.startsWith ("Could not")) << shown;
        EXPECT_TRUE (shown.endsWith ("long.xml")) << shown;
        EXPECT_LT (shown.length(), 400);
        EXPECT_TRUE (shown.contains (ellipsis)) << shown;
    }

    // What fits is left whole.
    EXPECT_EQ (TextFitting::fitLines ("Enter a preset name to save.", font, 400.0f, 1), juce::StringArray ("Enter a preset name to save."));
    // At 10 pixels not even the first word fits, so the whole result is the ellipsis alone.
    EXPECT_EQ (TextFitting::fitLines ("Enter a preset name to save.", font, 10.0f, 1), juce::StringArray (ellipsis));
}

// Each case gives the text, the reason that must survive, and the font height, width and line
// count that one status area uses.
TEST (TextFittingTest, ARefusalTooLongForItsLinesKeepsItsStartAndItsWholeReason)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::String home = "/home/someone/.config/Tovrin/Nuvel/";

    struct Case
    {
        juce::String text;
        juce::String reason;
        float fontHeight;
        float width;
        int maxLines;
    };
    const Case cases[] {
        // The Sounds window's status, two lines in its header.
        { "sound-extensible-channel-mask.wav was left out of the preview: the \"fmt \" chunk declares 13311 channels for 3 speaker positions.",
          "the \"fmt \" chunk declares 13311 channels for 3 speaker positions.", 12.5f, 330.0f, 2 },
        // The preset browser's status, a refused save with the path of the file.
        { "Could not write the preset file " + home + "Presets/MyPreset.xml: it would take 2100000 bytes, more than a preset file may hold (2097152 bytes); shorten the description or the instructions",
          "it would take 2100000 bytes, more than a preset file may hold (2097152 bytes); shorten the description or the instructions", 12.5f, 420.0f, 2 },
        // The editor's status line: a path and then the reason; the path gives way.
        { "Unable to open preview sound: " + home + "Sounds/" + juce::String::repeatedString ("deep/", 30) + "empty.wav: the file is empty.",
          "the file is empty.", 14.0f, 400.0f, 1 },
        // A reason inside a reason: as much of it as fits.
        { juce::String::repeatedString ("very ", 40) + "long.wav was left out of the preview: the \"iXML\" chunk is refused: the text holds a document type",
          "the \"iXML\" chunk is refused: the text holds a document type", 14.0f, 300.0f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::Font font (c.fontHeight);
        // This guards the premise: if the text already wrapped into its lines, fitLines could pass
        // without shortening anything.
        ASSERT_GT (TextFitting::wrapToWidth (c.text, font, c.width).size(), c.maxLines) << "the case must be too long for its lines";

        const auto lines = TextFitting::fitLines (c.text, font, c.width, c.maxLines);
        ASSERT_GE (lines.size(), 1);
        EXPECT_LE (lines.size(), c.maxLines);

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), c.width) << line;

        const auto shown = lines.joinIntoString (" ");
        // The shown text must end with ": " and then the full reason, so the cut falls somewhere
        // before the reason and never inside it.
        EXPECT_TRUE (shown.endsWith (": " + c.reason)) << shown;
        // Only the first eight characters of the text are required to survive at its start.
        EXPECT_TRUE (shown.startsWith (c.text.substring (0, 8))) << shown;
        EXPECT_TRUE (shown.contains (ellipsis)) << shown;
    }

    // Where the reason itself takes more than the lines, the start of the text and the start of
    // the reason are kept, as much of it as fits.
    const juce::Font font (12.5f);
    // At 230 pixels on two lines the reason alone is longer than the room. The kept end is
    // therefore the start of the reason, up to the byte count, followed by the ellipsis.
    const auto endless = "sound-smpl-4gb.wav was left out of the preview: the \"smpl\" chunk declares 4294967280 bytes, but the file ends 52 bytes after its start.";
    const auto lines = TextFitting::fitLines (endless, font, 230.0f, 2);
    ASSERT_LE (lines.size(), 2);
    const auto shown = lines.joinIntoString (" ");
    EXPECT_TRUE (shown.startsWith ("sound-smpl")) << shown;
    EXPECT_TRUE (shown.contains (": the \"smpl\" chunk declares 4294967280 bytes")) << shown;
    EXPECT_TRUE (shown.endsWith (ellipsis)) << shown;

    // A text with no reason to keep loses its middle.
    const auto noReason = TextFitting::fitLines ("Could not save " + juce::String::repeatedString ("because ", 200) + "the end.", font, 300.0f, 2).joinIntoString (" ");
    // Without a ": " reason to protect, the text falls back to losing its middle, as in the
    // previous test.
    EXPECT_TRUE (noReason.startsWith ("Could not")) << noReason;
    EXPECT_TRUE (noReason.endsWith ("the end.")) << noReason;
}
