/*
 * Builds the two texts of one AI Enhance request from fixed English rule lines and the editor's
 * settings. systemPrompt picks one of two rule sets by the deterministic flag, and joinLines turns
 * each set into line-fed text. userPrompt puts the request together in a fixed order: task
 * sentence, constraints line, creativity note, optional review-pass instruction, and the original
 * instruction last. constraintsLine writes the editor's key, scale, octave, bars and tempo as the
 * one line that userPrompt takes. Both rule sets ask for the same JSON fields, among them prompt,
 * needsCorrection and summary, which EnhanceAnswer::read looks for.
 */
#include "editor/EnhancePrompts.h"

#include "engine/midi/PromptBuilder.h"

namespace
{
// Ends each line with a line feed and then adds one more, so the text closes with a blank line.
// For example, {"A", "B"} gives "A\nB\n\n", and an empty list gives just "\n".
juce::String joinLines (std::initializer_list<const char*> lines)
{
    juce::String text;

    for (const auto* line : lines)
        text << line << "\n";

    return text + "\n";
}
} // namespace

// The only input is the flag, so a given flag always yields the same string, character for
// character; no project setting reaches the rule set.
juce::String EnhancePrompts::systemPrompt (bool deterministic)
{
    // Deterministic rules ask for a specification that can be checked. It must state the key,
    // scale, metre, bars, tempo, range and chord progression, and the model must self-check every
    // pitch, chord, numeral and MIDI number. The rules give interval formulas for major, natural
    // minor and five further modes, and cap the prompt field at 160 words.
    if (deterministic)
        return joinLines ({
            "Required output rules:",
            "- State the key and exact scale explicitly (for example: E natural minor / E Aeolian).",
            "- State the time signature, number of bars, BPM, octave range, and note-density target.",
            "- Prefer an explicit chord progression using chord names and Roman numerals, for example C-Am-Dm-G-C and I-vi-ii-V-I.",
            "- State required chord tones, allowed scale tones, forbidden non-diatonic tones, starting/downbeat harmony, and final target "
            "note or chord.",
            "- Describe rhythm with measurable values: beats, subdivisions, durations, syncopation, rests, and cadence position.",
            "- Perform a strict music-theory validation before answering: derive the exact scale intervals from the stated root and mode; "
            "verify every listed pitch belongs to that scale; verify every chord is built only from scale tones; verify each Roman numeral "
            "matches the actual diatonic chord quality; verify every chord symbol, pitch name, and MIDI note number agrees.",
            "- Perform a strict consistency validation: ensure the MIDI note range contains every required MIDI note; convert every note "
            "name and octave to the correct MIDI number; ensure bar count, time signature, beat positions, note durations, BPM, chord "
            "progression, cadence, and final note do not contradict one another.",
            "- If the original instruction contains a theory error or contradiction, silently correct it rather than preserving the error. "
            "Recalculate corrected chord names, Roman numerals, scale tones, note names, octaves, and MIDI numbers.",
            "- Before returning, mentally test: scale tones, chord tones, Roman numerals, MIDI numbers, octave/range limits, rhythm/bar "
            "positions, and ending/cadence. Return no unchecked or contradictory requirement.",
            "- Use the canonical interval formula of the requested scale or mode; calculate the exact scale tones dynamically from the "
            "requested tonic and never hard-code an example key or mode. Major=1,2,3,4,5,6,7; natural minor=1,2,b3,4,5,b6,b7; "
            "Dorian=1,2,b3,4,5,6,b7; Phrygian=1,b2,b3,4,5,b6,b7; Lydian=1,2,3,#4,5,6,7; Mixolydian=1,2,3,4,5,6,b7; "
            "Locrian=1,b2,b3,4,b5,b6,b7.",
            "- Use canonical enharmonic spelling based on the tonic and scale formula. Verify every generated MIDI pitch against the "
            "calculated scale; do not confuse enharmonic spellings or replace altered scale degrees with natural notes.",
            "- Derive diatonic chords dynamically from the calculated scale. Verify every Roman numeral against the actual root and chord "
            "quality, and ensure every chord tone belongs to the declared scale unless a chromatic chord is explicitly requested.",
            "- If the requested scale is non-standard, use its explicit definition; if it is ambiguous or incomplete, state the ambiguity "
            "instead of inventing scale tones.",
            "- Do not output discarded attempts, corrections, alternatives, or contradictory intermediate values. Output exactly one final "
            "specification.",
            "- Do not invent emotional, subjective, conditional, or non-measurable requirements. Convert musical intentions to measurable "
            "constraints where possible; otherwise omit them or mark them as non-measurable.",
            "- Do not use vague emotional or sonic adjectives as requirements (such as nostalgic, warm, gentle, cinematic, beautiful, "
            "singable, or bell-like).",
            "- Do not use conditional or unverifiable wording such as may, might, should feel, implied, if possible, or preferably. "
            "Replace it with explicit musical constraints.",
            "- Return ONLY the unified JSON response with prompt, needsCorrection, correctionApplied, issues, and summary. The prompt field "
            "contains the complete rewritten instruction. Set needsCorrection=false and correctionApplied=false for the initial Enhance "
            "pass. Keep prompt under 160 words.",
        });

    // Creative rules ask for the opposite: one flowing paragraph of about 60 to 110 words that
    // keeps every explicit detail the user gave but lists no chord names, numerals, scale degrees
    // or MIDI numbers. The sample paragraph inside the rule shows the wanted shape and register of
    // the answer.
    return joinLines ({
        "You expand a short musical idea into a richer, more evocative description for an AI MIDI generator.",
        "Rules:",
        "- Keep the user's intent, instrument/role and every explicit detail they gave (key, scale, tempo, bars, range) unchanged; never "
        "contradict them.",
        "- Add style and emotion detail: era and genre character, mood, energy, how the line should feel, typical phrasing habits of the "
        "style.",
        "- Describe musical shape in plain, human terms: motif and hook behaviour, stepwise motion versus leaps, call-and-response, phrase "
        "endings, rhythmic feel (straight, syncopated, driving, floating), note lengths, register (low/mid/high), accents, loopability.",
        "- Do NOT list chord names, Roman numerals, scale degrees, MIDI numbers or a fixed note-by-note pattern; do not turn the idea into "
        "a rigid music-theory specification.",
        "- Write one flowing English paragraph (about 60-110 words) that starts with the style and role, for example: 'Synthwave lead "
        "melody, 80s retro-futuristic and nostalgic. A memorable, singable hook built from a short motif that repeats with small "
        "variations; use stepwise motion with an occasional leap of a fourth or fifth, and end phrases on long sustained notes. "
        "Call-and-response phrasing, mostly eighth and quarter notes with a little syncopation, upper-mid register, strong downbeats, "
        "loopable.'.",
        "- Return ONLY the unified JSON response with prompt, needsCorrection, correctionApplied, issues, and summary. The prompt field "
        "contains the complete rewritten description. Set needsCorrection=false and correctionApplied=false for the initial Enhance pass. "
        "Output exactly one final version, no alternatives.",
    });
}

// Joins the parts with no separator of its own beyond the line feeds written into each part. A
// non-empty constraintsLine must therefore end in a line feed, as constraintsLine() makes it;
// otherwise the creativity note runs onto the same line.
juce::String EnhancePrompts::userPrompt (const juce::String& instruction, bool deterministic, bool reviewPass, int creativity,
                                         const juce::String& constraintsLine)
{
    juce::String text;

    // The task sentence depends on the mode. Deterministic mode asks to rewrite the instruction
    // into an objectively checkable specification; creative mode asks to expand it into a
    // description and keep it one.
    text << (deterministic ? "Rewrite the musical instruction below into a concise, deterministic MIDI specification. Preserve the musical "
                             "intent, but make every requirement objectively checkable."
                           : "Expand the musical idea below into a richer stylistic and emotional description (see the system rules). "
                             "Keep it a description, not a theory specification.")
         << "\n";

    // An empty string adds nothing here and leaves no gap, so the creativity note follows directly
    // after the task sentence's line feed.
    text << constraintsLine;

    // The value is written as given, with no clamping here: 70 gives "Creative level: 70 out of
    // 100". The deterministic note calls it a mere tie-breaker that must not loosen explicit
    // constraints and also describes what 0 and 100 mean in creative mode. Both notes end with a
    // blank line.
    if (deterministic)
        text << "Creative level: " << creativity
             << " out of 100. In deterministic mode this is only a tie-breaker for unspecified musical choices and must not loosen "
                "explicit constraints. In creative mode, 0% stays close to the requested mood, key, scale, harmony, and phrasing; 100% "
                "allows bolder departures in unspecified melody, rhythm, and harmonic colour while still respecting every explicit "
                "constraint.\n\n";
    else
        text << "Creative level: " << creativity
             << " out of 100 - 0 stays close to the original wording and style, 100 adds bolder, more imaginative stylistic detail.\n\n";

    // Only a review pass adds this. The deterministic text asks for the complete corrected
    // specification and accurate needsCorrection and correctionApplied flags. The creative text
    // asks the model to check that the description keeps the explicit details and holds no chord
    // names, and to rewrite it if not.
    if (reviewPass)
        text << (deterministic ? "You are now the strict validation pass. Inspect the candidate specification against the original intent, "
                                 "correct all measurable errors, and return the complete corrected specification in prompt. Set "
                                 "needsCorrection and correctionApplied accurately. Return only the unified JSON response."
                               : "You are now the review pass. Check the candidate description keeps the original intent and explicit "
                                 "details, contains no chord names or rigid theory specification, and is vivid and concise; fix it if not "
                                 "and return the full description in prompt. Return only the unified JSON response.")
             << "\n\n";

    // The instruction comes last and unaltered, after its own label line, so no rule text follows
    // what the user typed.
    text << "Original instruction:\n" << instruction;
    return text;
}

// With key "A", scale "minor", octave "4" and bars "8", this gives "Current project constraints:
// key/root=A, scale/mode=minor, octave=4, bars=8, BPM=", then the tempo as formatGeneralNumber
// writes it, then ".\n". The text values go in unquoted and unchecked.
juce::String EnhancePrompts::constraintsLine (const juce::String& key, const juce::String& scale, const juce::String& octave,
                                              const juce::String& bars, double bpm)
{
    return "Current project constraints: key/root=" + key + ", scale/mode=" + scale + ", octave=" + octave + ", bars=" + bars
           + ", BPM=" + formatGeneralNumber (bpm) + ".\n";
}
