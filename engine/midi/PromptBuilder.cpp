/*
 * Builds the system and user texts sent to the model for one generation request, and the parameter
 * summary stored in written MIDI files. buildPrompt picks one of two modes by onlyPrompt: the
 * prompt-only mode pairs a short fixed system text with the style and a mode sentence, while the
 * parameter mode pairs a long instruction text with a user text listing every parameter.
 * buildCombinedPrompt joins whichever pair buildPrompt returns, and getParameterBlock builds the
 * file summary on its own, without the prompt texts. Every function reads only its argument and
 * constant strings.
 */
#include "engine/midi/PromptBuilder.h"

#include <charconv>

namespace
{
// The model is told the answer format here; the parser and the answer schema read exactly it.
const char* const promptOnlySystemText =
    "Return ONLY JSON with fields needsCorrection, correctionApplied, issues, summary, and midi. "
    "The midi object must contain title, midi_name, and notes. Each note needs note (an INTEGER MIDI "
    "number 0-127, e.g. 60 = middle C - never a note name like \"C4\"),startBeat,durationBeats,velocity. "
    "midi_name is a short (2-5 word), filename-safe name for this specific result, based on the "
    "style/prompt and musical parameters (e.g. \"Dusty Lofi Groove\", \"Tense Phrygian Riser\") - plain "
    "words and spaces only, no punctuation, not a restatement of the key/scale/tempo. Create a "
    "DAW-friendly MIDI phrase based only on the prompt the user gives. If the prompt mentions a musical "
    "role, follow it exactly: lead melody, chord progression, arpeggio, bass line, pad, hook, or "
    "counter-melody. If it names emotions, phrasing, structure, use case, instrument, key, or scale, obey "
    "those details exactly. Use the current musical context to make the result playable, loopable, and "
    "clearly MIDI-oriented. No extra text.";

// parameterSystemText joins these entries with newlines, so each entry becomes exactly one line of
// the system text and adding an entry adds a line.
const char* const parameterSystemLines[] = {
    "SYSTEM INSTRUCTIONS:",
    "You are a MIDI composition engine. Return ONLY JSON with fields needsCorrection, correctionApplied, "
    "issues, summary, and midi. The midi object must contain title, midi_name, and notes. Set "
    "needsCorrection=false and correctionApplied=false for the initial generation. Each note must include "
    "note (an INTEGER MIDI number 0-127, e.g. 60 = middle C - never a note name like \"C4\"),startBeat,"
    "durationBeats,velocity. midi_name is a short (2-5 word), filename-safe name for this specific result, "
    "based on the style/prompt and musical parameters (e.g. \"Dusty Lofi Groove\", \"Tense Phrygian "
    "Riser\") - plain words and spaces only, no punctuation, not a restatement of the key/scale/tempo "
    "already given below. Use every provided parameter carefully and obey them exactly. Interpret the "
    "request musically, not literally. Prefer concrete MIDI roles such as lead melody, chord progression, "
    "arpeggio, bass line, pad, hook, or counter-melody. If the user asks for melody, create a real melody "
    "with hook and phrasing instead of only chords or only arpeggios. If the user asks for chords, use "
    "chord voicings and progressions instead of single notes. If the user asks for arpeggio, use an "
    "arpeggio and avoid plain block chords. If the user requests a style, infer common emotions, chord "
    "colours, note choices, rhythmic shape, and structural behavior from that style. If an instrument or "
    "use case is requested, choose note ranges, durations, harmony density, and rhythmic patterns that "
    "fit it. Parameter meanings:",
    "- key: Song key, required to use",
    "- scale: Song scale, required to use",
    "- octave: Which octave to centre the material around",
    "- length: How many bars long the MIDI should be",
    "- bass: Should there be a bass note with the melody?",
    "- spicy: Extra notes for the simple melody, 0 = no extra notes, 5 = many extra notes",
    "- space: Rests and gaps between notes, 0 = little or no gaps, 5 = more rests",
    "- complexity: from -10 to +10. 0 is the normal baseline. Negative values must make the result "
    "simpler, with fewer notes, more regular rhythms, and less variation than normal. Positive values "
    "must make the result more varied, with more note changes, more rhythmic variation, and more "
    "harmonic colour. At the positive extreme, use the most varied melody, arpeggio, chords, and pitch "
    "movement.",
    "- density: from -10 to +10. 0 is the normal baseline. Negative values must make the result less "
    "dense, with fewer notes per bar and more space. Positive values must make the result denser, with "
    "more notes per bar and busier phrasing. At the positive extreme, use the highest note density.",
    "- role: The musical function of the part, such as melody, chord progression, arpeggio, bass, pad, "
    "or hook.",
    "- emotion: The desired emotional character, such as sad, uplifting, tense, dreamy, or euphoric.",
    "- structure: Keep the phrasing simple, catchy, loopable, or whatever the request asks for.",
    "Important rules:",
    "- Respect the requested bar length exactly, even when it is below 4 bars.",
    "- Do not silently force a minimum of 4 bars.",
    "- Keep the structure DAW-friendly and loopable.",
    "Spicy only adds melodic jumps, passing tones, chord extensions, and ornament notes when above 0. "
    "Space only adds rests, dropouts, and breathing room when above 0. Use the requested bar length "
    "exactly. No extra text.",
};

// Only one of this and creativePromptOnly reaches the prompt-only user text, chosen by the
// deterministic flag.
const char* const deterministicPromptOnly =
    "DETERMINISTIC MODE: convert all stated constraints into explicit, measurable MIDI data; validate the "
    "JSON before returning and do not invent unspecified creative detail.";

const char* const creativePromptOnly =
    "CREATIVE MODE: preserve every explicit constraint, but leave unspecified melody, rhythm, and voicing "
    "choices open for musical interpretation. Never violate explicit key, scale, range, timing, or role "
    "constraints.";

// The leading space matters: this sentence is appended straight after the style line's closing "."
// or the last optional sentence, with no separator of its own.
const char* const deterministicSentence =
    " Deterministic mode: produce a concrete specification-first MIDI result, obey all explicit "
    "constraints exactly, and self-validate scale membership, chord quality, note range, MIDI numbers, "
    "timing, density, bar count, and cadence before returning JSON. Do not add subjective or unspecified "
    "requirements.";

// Also begins with a space for the same reason; it refers to the Creative percentage that the
// parameter list always carries.
const char* const creativeSentence =
    " Creative mode: preserve all explicit constraints, but use the Creative percentage to control how far "
    "unspecified melodic, rhythmic, and harmonic choices may depart from the source intent: 0% stays close "
    "and conventional; 100% permits bolder variation. Never violate explicit key, scale, range, timing, "
    "role, or structure constraints.";

juce::String boolText (bool value)
{
    return value ? "true" : "false";
}

// The text is rebuilt from the table on every call rather than kept.
juce::String parameterSystemText()
{
    juce::StringArray lines;

    for (auto* line : parameterSystemLines)
        lines.add (line);

    return lines.joinIntoString ("\n");
}

PromptTexts buildPromptOnly (const GenerationParameters& p)
{
    juce::String user;
    // For style "lofi" in deterministic mode this gives "Prompt: lofi. DETERMINISTIC MODE: ..."
    // with the mode text right after the style's full stop.
    user << "Prompt: " << p.style << ". " << (p.deterministic ? deterministicPromptOnly : creativePromptOnly);

    // Only creative requests carry the percentage; a deterministic prompt-only request ends with
    // the mode text.
    if (! p.deterministic)
        user << " Creative level: " << p.creativity
             << "% (0 = close to source, 100 = bold variation in unspecified choices).";

    return { promptOnlySystemText, user };
}

PromptTexts buildParameterPrompt (const GenerationParameters& p)
{
    juce::String user;
    // One "name: value" line per parameter, in the order the system text explains them. Creativity
    // is listed here in both modes. The style line ends with "." so the optional sentences below
    // continue on that same line.
    user << "Parameters:\nkey: " << p.keyRoot
         << "\nscale: " << p.scaleMode
         << "\noctave: " << p.octave
         << "\nlength: " << p.bars
         << "\nbass: " << boolText (p.bass)
         << "\nspicy: " << p.spicy
         << "\nspace: " << p.space
         << "\ncomplexity: " << p.complexity
         << "\ncreativity: " << p.creativity << " (0 = close to source, 100 = bold unspecified variation)"
         << "\ndensity: " << p.density
         << "\nstyle: " << p.style << ".";

    // These three repeat a value as a sentence only when it is above zero; zero or negative adds
    // nothing. With spicy 3, space 0 and density -2 only " Spicy: 3." is added.
    if (p.spicy > 0)
        user << " Spicy: " << p.spicy << ".";

    if (p.space > 0)
        user << " Space: " << p.space << ".";

    if (p.density > 0)
        user << " Density: " << p.density << ".";

    // The mode sentence always closes the user text, after any optional sentences.
    user << (p.deterministic ? deterministicSentence : creativeSentence);

    return { parameterSystemText(), user };
}
} // namespace

//==============================================================================
juce::String formatGeneralNumber (double value)
{
    // to_chars, not printf: the text must not follow the process locale's decimal mark.
    char buffer[64] = {};
    // One byte of the zeroed buffer is kept back, so the text stays terminated. With six
    // significant digits in general form, 1234567.0 becomes "1.23457e+06" and 0.1 becomes "0.1".
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value, std::chars_format::general, 6);
    // The length comes from the end pointer that to_chars returns, not from searching for the
    // terminator.
    return juce::String (buffer, (size_t) (written.ptr - buffer));
}

//==============================================================================
PromptTexts PromptBuilder::buildPrompt (const GenerationParameters& params)
{
    // The two builders share nothing; a change to one mode's wording does not reach the other.
    return params.onlyPrompt ? buildPromptOnly (params) : buildParameterPrompt (params);
}

juce::String PromptBuilder::buildCombinedPrompt (const GenerationParameters& params)
{
    // Going through buildPrompt keeps the combined text in step with the mode chosen by
    // onlyPrompt.
    const auto texts = buildPrompt (params);
    return texts.systemText + "\n\n" + texts.userText;
}

juce::String PromptBuilder::getParameterBlock (const GenerationParameters& p)
{
    juce::String block;

    // A prepared text replaces the whole generated summary. Its trailing whitespace is trimmed and
    // one newline is added, so it ends the same way as the generated form.
    if (p.preparedText.isNotEmpty())
    {
        block << p.preparedText.trimEnd() << "\n";
    }
    else
    {
        // An empty preset name is written as "(none)" so that the line is never left without a
        // value.
        block << "# Tovrin Nuvel MIDI generator\n\n"
              << "- Prompt: " << p.style << "\n"
              << "- OnlyPrompt: " << boolText (p.onlyPrompt) << "\n"
              << "- Preset name: " << (p.presetName.isEmpty() ? juce::String ("(none)") : p.presetName) << "\n";

        // Prompt-only requests send none of the musical parameters, so their summary lists only
        // the prompt, the mode flag and the preset.
        if (! p.onlyPrompt)
        {
            // BPM is the only fractional value here; it goes through formatGeneralNumber, so 92.5
            // is written "92.5" whatever the process locale. The integer parameters are streamed
            // as they are.
            block << "- Key: " << p.keyRoot << "\n"
                  << "- Scale: " << p.scaleMode << "\n"
                  << "- Octave: " << p.octave << "\n"
                  << "- Bars: " << p.bars << "\n"
                  << "- BPM: " << formatGeneralNumber (p.bpm) << "\n"
                  << "- Bass: " << boolText (p.bass) << "\n"
                  << "- Spicy: " << p.spicy << "\n"
                  << "- Space: " << p.space << "\n"
                  << "- Complexity: " << p.complexity << "\n"
                  << "- Density: " << p.density << "\n"
                  << "- Deterministic: " << boolText (p.deterministic) << "\n";

            // As in the prompt texts, creativity is recorded only for creative requests.
            if (! p.deterministic)
                block << "- Creativity: " << p.creativity << "\n";
        }
    }

    // Both branches end with a newline, so this extra newline leaves an empty line before the
    // appended text in either case. The appended text is added unchanged, with no newline after
    // it.
    if (p.appendedText.isNotEmpty())
        block << "\n"
              << p.appendedText;

    return block;
}
