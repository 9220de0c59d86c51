/*
 * Pins the text that PromptBuilder produces from GenerationParameters: the exact length and line
 * layout of the system text, the user text with its parameter list and closing style line, the
 * prompt-only variant, the combined prompt, the Markdown parameter block, and formatGeneralNumber.
 * Each test builds parameters, calls one static builder function and compares whole strings or
 * telling fragments. Any change in wording, spacing or order therefore fails here first. The
 * choice between deterministic and creative mode is the main branch, and several tests check both
 * sides of it.
 */
#include <gtest/gtest.h>

#include "engine/midi/PromptBuilder.h"

namespace
{
// Ends every deterministic style line. It starts with a space because the builder appends it
// straight after the last sentence, as in "Spicy: 2." followed by " Deterministic mode:".
const juce::String deterministicSentence =
    " Deterministic mode: produce a concrete specification-first MIDI result, obey all explicit constraints "
    "exactly, and self-validate scale membership, chord quality, note range, MIDI numbers, timing, density, "
    "bar count, and cadence before returning JSON. Do not add subjective or unspecified requirements.";

// Parameters for the prompt-only path. The style becomes the "Prompt:" text, and creativity 70
// shows up only in the creative sentence as "Creative level: 70%".
GenerationParameters promptOnly (bool deterministic)
{
    GenerationParameters p;
    p.onlyPrompt = true;
    p.deterministic = deterministic;
    p.creativity = 70;
    p.style = "dreamy pad";
    return p;
}
} // namespace

TEST (PromptBuilderTest, SystemTextsHaveTheirExactLengthsAndShapes)
{
    const auto promptOnlyText = PromptBuilder::buildPrompt (promptOnly (true)).systemText;
    // Exact lengths catch any edit to the wording. The prompt-only system text is a single line,
    // while the full system text below spans several lines.
    EXPECT_EQ (promptOnlyText.length(), 989);
    EXPECT_FALSE (promptOnlyText.containsChar ('\n'));
    EXPECT_TRUE (promptOnlyText.startsWith ("Return ONLY JSON with fields needsCorrection"));
    EXPECT_TRUE (promptOnlyText.contains ("like \"C4\"),startBeat,durationBeats,velocity. midi_name"));
    EXPECT_TRUE (promptOnlyText.endsWith ("clearly MIDI-oriented. No extra text."));

    // Default parameters take the full path, whose system text opens with a header line and then
    // lists parameter meanings and rules.
    const auto parameterText = PromptBuilder::buildPrompt (GenerationParameters()).systemText;
    EXPECT_EQ (parameterText.length(), 3272);

    juce::StringArray lines;
    lines.addTokens (parameterText, "\n", {});
    ASSERT_EQ (lines.size(), 19);
    EXPECT_EQ (lines[0], "SYSTEM INSTRUCTIONS:");
    EXPECT_TRUE (lines[1].contains ("like \"C4\"),startBeat,durationBeats,velocity. midi_name"));
    EXPECT_TRUE (lines[1].endsWith ("Parameter meanings:"));
    EXPECT_EQ (lines[6], "- bass: Should there be a bass note with the melody?");
    EXPECT_EQ (lines[14], "Important rules:");
    EXPECT_EQ (lines[17], "- Keep the structure DAW-friendly and loopable.");
    EXPECT_TRUE (lines[18].endsWith ("Use the requested bar length exactly. No extra text."));
}

TEST (PromptBuilderTest, WorkedExampleGivesTheTwelveLineUserText)
{
    // Only style and spicy differ from the defaults. Every other list line shows a default value,
    // and the style line gains "Spicy: 2." because spicy is non-zero.
    GenerationParameters p;
    p.style = "warm lofi chords";
    p.spicy = 2;

    // Twelve lines in all: the "Parameters:" header, eleven "name: value" lines in fixed order,
    // and the style line with its appended sentences. The deterministic sentence follows directly
    // because deterministic defaults to true.
    const juce::String expected = "Parameters:\n"
                                  "key: C\n"
                                  "scale: major\n"
                                  "octave: 4\n"
                                  "length: 4\n"
                                  "bass: true\n"
                                  "spicy: 2\n"
                                  "space: 0\n"
                                  "complexity: 0\n"
                                  "creativity: 50 (0 = close to source, 100 = bold unspecified variation)\n"
                                  "density: 0\n"
                                  "style: warm lofi chords. Spicy: 2." +
                                  deterministicSentence;

    EXPECT_EQ (PromptBuilder::buildPrompt (p).userText, expected);
}

TEST (PromptBuilderTest, ParameterListSentencesFollowTheValues)
{
    // Each row gives one combination of values, the expected start of the last line (the style
    // line), and a fragment that must appear somewhere in the user text.
    struct Case
    {
        int spicy, space, density, complexity;
        bool deterministic;
        int creativity;
        const char* styleLineStart;
        const char* mustContain;
    };

    // Traced by the rows: density -2 adds no sentence; positive spicy, space and density add
    // theirs in that order; complexity appears only in the lowercase list, even at 9. Creativity
    // is always listed, but only the deterministic flag changes the mode sentence on the style
    // line.
    const Case cases[] = {
        { 0, 0, 0, 0, true, 50, "style: . Deterministic mode:", "\ncomplexity: 0\n" },
        { 0, 0, -2, -4, true, 50, "style: . Deterministic mode:", "\ncomplexity: -4\ncreativity: 50" },
        { 3, 1, 5, 0, true, 50, "style: . Spicy: 3. Space: 1. Density: 5. Deterministic mode:", "\ndensity: 5\n" },
        { 0, 0, 0, 9, false, 80, "style: . Creative mode: preserve all explicit constraints",
          "\ncreativity: 80 (0 = close to source, 100 = bold unspecified variation)\n" },
        { 0, 0, 0, 0, true, 80, "style: . Deterministic mode:", "\ncreativity: 80 (0 = close" },
    };

    for (const auto& c : cases)
    {
        GenerationParameters p;
        p.spicy = c.spicy;
        p.space = c.space;
        p.density = c.density;
        p.complexity = c.complexity;
        p.deterministic = c.deterministic;
        p.creativity = c.creativity;

        const auto user = PromptBuilder::buildPrompt (p).userText;
        // The style line is taken as the text after the last newline, because it is always the
        // final line of the user text.
        const auto styleLine = user.fromLastOccurrenceOf ("\n", false, false);
        SCOPED_TRACE (user);
        EXPECT_TRUE (styleLine.startsWith (c.styleLineStart));
        EXPECT_TRUE (user.contains (c.mustContain));
        // Whatever the values, complexity never gets a capitalised sentence and the user text
        // never mentions tempo.
        EXPECT_FALSE (user.contains ("Complexity:"));
        EXPECT_FALSE (user.contains ("bpm") || user.contains ("BPM"));
    }
}

TEST (PromptBuilderTest, OnlyPromptModeLeavesOutTheMusicalFrame)
{
    // With onlyPrompt set, the user text is one paragraph: the prompt, then a mode sentence.
    // Creative mode also adds the creativity percentage.
    const auto creative = PromptBuilder::buildPrompt (promptOnly (false));
    EXPECT_EQ (creative.userText,
               "Prompt: dreamy pad. CREATIVE MODE: preserve every explicit constraint, but leave unspecified melody, "
               "rhythm, and voicing choices open for musical interpretation. Never violate explicit key, scale, "
               "range, timing, or role constraints. Creative level: 70% (0 = close to source, 100 = bold variation "
               "in unspecified choices).");

    const auto deterministic = PromptBuilder::buildPrompt (promptOnly (true));
    EXPECT_EQ (deterministic.userText,
               "Prompt: dreamy pad. DETERMINISTIC MODE: convert all stated constraints into explicit, measurable "
               "MIDI data; validate the JSON before returning and do not invent unspecified creative detail.");

    // Checked case-insensitively, so neither list lines nor capitalised sentences for these fields
    // may appear in the prompt-only text.
    for (const auto* word : { "octave", "bass", "spicy", "space:", "complexity", "density" })
        EXPECT_FALSE (creative.userText.containsIgnoreCase (word)) << word;

    // The combined prompt is the system text, a blank line, then the user text. Its first blank
    // line therefore sits at index 989, the length of the prompt-only system text.
    const auto combined = PromptBuilder::buildCombinedPrompt (promptOnly (false));
    EXPECT_EQ (combined, creative.systemText + "\n\n" + creative.userText);
    EXPECT_EQ (combined.indexOf ("\n\n"), 989);

    // In prompt-only mode the parameter block stops after the preset line, which shows "(none)"
    // when no preset name is set.
    EXPECT_EQ (PromptBuilder::getParameterBlock (promptOnly (false)),
               "# Tovrin Nuvel MIDI generator\n\n- Prompt: dreamy pad\n- OnlyPrompt: true\n- Preset name: (none)\n");
}

TEST (PromptBuilderTest, ParameterBlockCases)
{
    // Defaults fill every line. No Creativity line is written because deterministic is on.
    GenerationParameters defaults;
    defaults.style = "warm";
    EXPECT_EQ (PromptBuilder::getParameterBlock (defaults),
               "# Tovrin Nuvel MIDI generator\n\n"
               "- Prompt: warm\n- OnlyPrompt: false\n- Preset name: (none)\n"
               "- Key: C\n- Scale: major\n- Octave: 4\n- Bars: 4\n- BPM: 120\n- Bass: true\n"
               "- Spicy: 0\n- Space: 0\n- Complexity: 0\n- Density: 0\n- Deterministic: true\n");

    // In creative mode a Creativity line follows Deterministic. BPM 92.5 is printed in the general
    // number form and complexity -3 as given.
    GenerationParameters creative;
    creative.deterministic = false;
    creative.creativity = 80;
    creative.bpm = 92.5;
    creative.presetName = "Night Keys";
    creative.complexity = -3;
    const auto block = PromptBuilder::getParameterBlock (creative);
    EXPECT_TRUE (block.contains ("- Preset name: Night Keys\n"));
    EXPECT_TRUE (block.contains ("- BPM: 92.5\n"));
    EXPECT_TRUE (block.contains ("- Complexity: -3\n"));
    EXPECT_TRUE (block.endsWith ("- Deterministic: false\n- Creativity: 80\n"));

    // Prepared text replaces the generated block. Trailing whitespace is trimmed and one newline
    // added, so "abc \n\n" gives "abc\n". Appended text then follows after one more newline,
    // giving "abc\n\nxyz".
    GenerationParameters prepared;
    prepared.preparedText = "abc \n\n";
    EXPECT_EQ (PromptBuilder::getParameterBlock (prepared), "abc\n");
    prepared.appendedText = "xyz";
    EXPECT_EQ (PromptBuilder::getParameterBlock (prepared), "abc\n\nxyz");

    // Without prepared text, appended text follows the generated block after a blank line, behind
    // the final Deterministic line.
    GenerationParameters appended;
    appended.appendedText = "- Modified parameters: x";
    EXPECT_TRUE (PromptBuilder::getParameterBlock (appended).endsWith ("- Deterministic: true\n\n- Modified parameters: x"));
}

TEST (PromptBuilderTest, GeneralNumberFormHasSixSignificantDigitsAndNoTrailingZeros)
{
    // Six significant digits with trailing zeros dropped: 128.123456 rounds to 128.123, 0.25 stays
    // as is, and 120.0 and 16.0 lose their decimal point entirely.
    EXPECT_EQ (formatGeneralNumber (120.0), "120");
    EXPECT_EQ (formatGeneralNumber (92.5), "92.5");
    EXPECT_EQ (formatGeneralNumber (128.123456), "128.123");
    EXPECT_EQ (formatGeneralNumber (0.25), "0.25");
    EXPECT_EQ (formatGeneralNumber (16.0), "16");
}
