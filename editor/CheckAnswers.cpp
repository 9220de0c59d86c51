/*
 * Builds the JSON descriptor of a generated phrase and the fixed prompts for the self-check and
 * the accuracy check. It reads model answers leniently and turns an accuracy answer into the
 * stored {"status", "result"} form. describeDetails reads that stored form, or the error form,
 * back into a plain-text report. It depends on the member names that makeAccuracyResult and
 * makeAccuracyFailure write, so renaming one side breaks the other. The anonymous-namespace
 * helpers turn any member into display text, so a missing member gives an empty string rather than
 * an error.
 */
#include "editor/CheckAnswers.h"

#include "engine/system/BoundedJson.h"
#include "engine/system/JsonWriter.h"
#include "engine/system/AsciiText.h"

#include <cmath>

namespace
{
juce::String utf8 (const char* text)
{
    // Decodes the literal as UTF-8, so multi-byte marks are kept as single characters rather than
    // split into bytes.
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A member as text for the report: strings as they are, numbers and flags written out, lists
    and objects as compact JSON (never the framework's object placeholder).
*/
juce::String plainText (const juce::var& value)
{
    // A missing member gives an empty string instead of any text the framework would print for a
    // void value.
    if (value.isVoid() || value.isUndefined())
        return {};

    // allOnOneLine is true, so lists and objects take up a single line of the report.
    if (value.isObject() || value.isArray())
        return juce::JSON::toString (value, true);

    return value.toString();
}

juce::String member (const juce::var& object, const char* name)
{
    return plainText (object.getProperty (name, {}));
}

juce::String statusOf (const juce::var& object)
{
    // Lower-cased, so "Matched" and "MATCHED" both compare equal to "matched".
    return AsciiText::toLowerCase (member (object, "status"));
}

juce::var makeObject()
{
    return juce::var (new juce::DynamicObject());
}
} // namespace

//==============================================================================
juce::var CheckAnswers::parse (const juce::String& answer)
{
    auto text = answer;
    // The first parse catches a wrapper object whose "text" member holds the model's actual reply.
    const auto wrapper = BoundedJson::parse (answer);

    if (wrapper.isObject() && wrapper.hasProperty ("text"))
        text = wrapper.getProperty ("text", {}).toString();

    // Cutting from the first brace to the last strips prose or fences around the object; for
    // example, "Sure: {"a":1} done" parses as {"a":1}. Text without such a pair is parsed as it
    // stands.
    const int first = text.indexOfChar ('{');
    const int last = text.lastIndexOfChar ('}');

    if (first >= 0 && last > first)
        text = text.substring (first, last + 1);

    return BoundedJson::parse (text);
}

juce::var parseCheckAnswer (const juce::String& answer)
{
    return CheckAnswers::parse (answer);
}

juce::String CheckAnswers::makeDescriptor (const MidiResult& phrase, const GenerationParameters& params, bool forSelfCheck)
{
    auto descriptor = makeObject();
    auto* d = descriptor.getDynamicObject();
    d->setProperty ("title", phrase.title);

    // midi_name and bpm appear only in the self-check form; the accuracy prompt tells the model to
    // ignore tempo.
    if (forSelfCheck)
        d->setProperty ("midi_name", phrase.midiName);

    // With onlyPrompt set, both bpm and bars are left out and only the notes describe the phrase.
    if (! params.onlyPrompt)
    {
        if (forSelfCheck)
            d->setProperty ("bpm", params.bpm);

        d->setProperty ("bars", params.bars);
    }

    juce::Array<juce::var> notes;

    for (const auto& n : phrase.notes)
    {
        auto note = makeObject();
        auto* o = note.getDynamicObject();
        // Each note is sent under "midi", not "note"; correctionAsAnswer maps that name back when
        // the model echoes it.
        o->setProperty ("midi", n.note);
        o->setProperty ("startBeat", n.startBeat);
        o->setProperty ("durationBeats", n.durationBeats);
        o->setProperty ("velocity", n.velocity);
        notes.add (note);
    }

    d->setProperty ("notes", notes);
    return JsonWriter::toString (descriptor, false, 15);
}

juce::String CheckAnswers::correctionAsAnswer (const juce::var& midi)
{
    if (! midi.isObject())
        return {};

    // clone() makes a deep copy, so adding "note" members never alters the caller's answer.
    auto copy = midi.clone();

    if (auto* notes = copy.getProperty ("notes", {}).getArray())
        for (auto& n : *notes)
            if (auto* o = n.getDynamicObject(); o != nullptr && ! o->hasProperty ("note") && o->hasProperty ("midi"))
                o->setProperty ("note", o->getProperty ("midi"));

    return juce::JSON::toString (copy, true);
}

//==============================================================================
juce::String CheckAnswers::selfCheckSystemPrompt()
{
    return juce::String ("You are a strict music-theory and MIDI validator.\n")
           + "Compare the original prompt with the generated MIDI descriptor. Check key, scale, chord tones, Roman numerals, MIDI numbers, "
             "octaves, range, tempo, bars, rhythm, durations, and cadence.\n"
           + "If an error exists, return a corrected complete descriptor in midi and set needsCorrection=true and correctionApplied=true. "
             "If valid, return the unchanged descriptor with both flags false. midi_name is just a filename label, not a musical property "
             "- always echo it back unchanged in your midi descriptor. Return only valid JSON with fields needsCorrection, "
             "correctionApplied, issues, summary, and midi.\n\n";
}

juce::String CheckAnswers::selfCheckUserPrompt (const GenerationParameters& params, const juce::String& descriptor)
{
    juce::String text (params.deterministic
                           ? "Validation mode: DETERMINISTIC. Every explicit constraint is mandatory; unspecified properties are not errors "
                             "and must not reduce the score.\n"
                           : "Validation mode: CREATIVE. Validate every explicit constraint, but do not penalize unspecified melody, "
                             "rhythm, voicing, or expressive choices.\n");
    // params.style serves as the original prompt here, placed between the mode line and the
    // descriptor.
    text << "Original prompt:\n" << params.style << "\n\nGenerated MIDI descriptor:\n" << descriptor;
    return text;
}

juce::String CheckAnswers::accuracySystemPrompt()
{
    return juce::String ("You are a strict music-theory and MIDI compliance analyst.\n")
           + "Compare the original prompt with the current MIDI preview descriptor. Evaluate only explicitly stated constraints; do not "
             "invent requirements or penalize unspecified properties. Treat ranges, averages, at-least constraints, durations, rests, grid "
             "positions, tonic/mode, chord qualities, MIDI values, and cadence precisely.\n"
           + "Do not evaluate, score, or mention tempo/BPM under any circumstances, even if the original prompt states one - the MIDI "
             "descriptor carries no tempo of its own here, since a hosted plugin's actual tempo always comes from the DAW's own transport, "
             "not from this generation.\n"
           + "Return ONLY valid JSON: "
             R"({"scorePercent":number,"summary":string,"needsCorrection":boolean,"constraints":[{"name":string,"specified":true,)"
             R"("expected":string,"actual":string,"status":"matched"|"failed"|"partial","score":number,"evidence":string}],)"
             R"("issues":[string]})"
             ". Do not include unspecified constraints.\n\n";
}

juce::String CheckAnswers::accuracyUserPrompt (const juce::String& originalPrompt, const juce::String& descriptor)
{
    return "Original prompt:\n" + originalPrompt + "\n\nCurrent MIDI Preview descriptor JSON:\n" + descriptor;
}

//==============================================================================
juce::var CheckAnswers::makeAccuracyResult (const juce::var& answer, const juce::String& providerId, const juce::String& model)
{
    // Expects an answer that passed isUsableAccuracyAnswer; score and summary are copied as they
    // stand, without rounding.
    auto result = makeObject();
    auto* r = result.getDynamicObject();
    r->setProperty ("scorePercent", answer.getProperty ("scorePercent", {}));
    r->setProperty ("summary", answer.getProperty ("summary", {}));
    // This path always stores "pass"; failures are stored by makeAccuracyFailure instead.
    r->setProperty ("aiAnalysisStatus", "pass");
    r->setProperty ("aiProvider", providerId);
    r->setProperty ("aiModel", model);
    // The whole answer is kept under aiAnalysis, so describeDetails can list its constraints and
    // issues.
    r->setProperty ("aiAnalysis", answer);

    juce::Array<juce::var> details;

    if (const auto* constraints = answer.getProperty ("constraints", {}).getArray())
    {
        for (const auto& c : *constraints)
        {
            if (! c.isObject())
                continue;

            auto detail = makeObject();
            auto* o = detail.getDynamicObject();
            o->setProperty ("name", c.getProperty ("name", {}));
            // Any status but "matched" is stored as "failed", including "partial" and a missing
            // status; for example, "Partial" becomes "failed".
            o->setProperty ("status", statusOf (c) == "matched" ? "matched" : "failed");

            // Example: expected "C major", actual "A minor" and evidence "tonic A" give
            // "expected=C major, actual=A minor, tonic A".
            auto text = "expected=" + member (c, "expected") + ", actual=" + member (c, "actual");
            const auto evidence = member (c, "evidence");

            if (evidence.isNotEmpty())
                text << ", " << evidence;

            o->setProperty ("detail", text);
            details.add (detail);
        }
    }

    r->setProperty ("details", details);

    // The wrapper carries "result", which describeDetails looks for first; the error form has no
    // "result" and so takes the other branch there.
    auto stored = makeObject();
    stored.getDynamicObject()->setProperty ("status", "pass");
    stored.getDynamicObject()->setProperty ("result", result);
    return stored;
}

bool CheckAnswers::isUsableAccuracyAnswer (const juce::var& answer)
{
    // A score of 1e999 reads as infinity, which the JSON writer cannot store.
    return answer.isObject() && answer.hasProperty ("scorePercent") && std::isfinite ((double) answer.getProperty ("scorePercent", {}));
}

juce::var CheckAnswers::makeAccuracyFailure (const juce::String& message, const juce::String& answerStart)
{
    auto stored = makeObject();
    stored.getDynamicObject()->setProperty ("status", "error");
    stored.getDynamicObject()->setProperty ("message", message);

    // An empty start is left out, so the report shows no provider section.
    if (answerStart.isNotEmpty())
        stored.getDynamicObject()->setProperty ("response", answerStart);

    return stored;
}

int CheckAnswers::roundScore (const juce::var& score)
{
    const auto value = (double) score;

    if (! std::isfinite (value))
        return 0;

    // Clamping before lround keeps the result inside int; for example, 1e12 reports as 1000000,
    // 87.5 as 88 and -2.5 as -3, while an infinite value or NaN gives 0.
    return (int) std::lround (juce::jlimit (-1.0e6, 1.0e6, value));
}

//==============================================================================
juce::String CheckAnswers::describeDetails (const juce::String& accuracyDetails)
{
    juce::String text ("MIDI accuracy evaluation\n\n");
    // An empty or malformed stored text parses to a non-object, whose "result" is not an object,
    // so it takes the unstructured branch.
    const auto details = BoundedJson::parse (accuracyDetails);
    const auto result = details.getProperty ("result", {});

    if (! result.isObject())
    {
        text << "The MIDI checker did not return a structured evaluation.\n";
        const auto message = member (details, "message");

        // The message and response lines appear only for the error form, an object carrying those
        // members.
        if (details.isObject() && message.isNotEmpty())
            text << "Message: " << message << "\n";

        if (const auto response = member (details, "response"); details.isObject() && response.isNotEmpty())
            text << "\nWhat the provider sent (its start):\n" << response << "\n";

        return text;
    }

    // A missing score prints "unknown"; a present one goes through roundScore, so an infinite
    // value prints 0.
    text << "Overall accuracy: "
         << (result.hasProperty ("scorePercent") ? juce::String (roundScore (result.getProperty ("scorePercent", {}))) : juce::String ("unknown"))
         << "%\n";

    if (const auto summary = member (result, "summary"); summary.isNotEmpty())
        text << "Assessment: " << summary << "\n";

    if (const auto status = member (result, "aiAnalysisStatus"); status.isNotEmpty())
    {
        text << "\nAI analysis: " << status;

        if (const auto provider = member (result, "aiProvider"); provider.isNotEmpty())
            text << " (" << provider << "/" << member (result, "aiModel") << ")";

        text << "\n";
    }

    if (const auto analysis = result.getProperty ("aiAnalysis", {}); analysis.isObject())
    {
        if (const auto summary = member (analysis, "summary"); summary.isNotEmpty())
            text << "AI assessment: " << summary << "\n";

        if (const auto* constraints = analysis.getProperty ("constraints", {}).getArray())
        {
            text << "\nAI constraint evaluation:\n";

            for (const auto& c : *constraints)
            {
                if (! c.isObject())
                    continue;

                const auto status = statusOf (c);
                // Three marks: one for matched, "~" for partial, and one shared by failed, unknown
                // and missing statuses.
                const auto mark = status == "matched" ? utf8 ("\xe2\x9c\x93 ") : status == "partial" ? juce::String ("~ ") : utf8 ("\xe2\x80\xa2 ");
                text << mark << member (c, "name") << ": expected=" << member (c, "expected") << ", actual=" << member (c, "actual") << "\n";

                if (const auto evidence = member (c, "evidence"); evidence.isNotEmpty())
                    text << "  " << evidence << "\n";
            }
        }

        // The heading is printed only when the issues list has at least one entry.
        if (const auto* issues = analysis.getProperty ("issues", {}).getArray(); issues != nullptr && ! issues->isEmpty())
        {
            text << "AI issues:\n";

            for (const auto& issue : *issues)
                text << utf8 ("\xe2\x80\xa2 ") << plainText (issue) << "\n";
        }
    }

    // These entries were normalised to matched or failed by makeAccuracyResult, so every
    // non-matched line goes under attention.
    if (const auto* detailList = result.getProperty ("details", {}).getArray())
    {
        juce::String matched, attention;

        for (const auto& d : *detailList)
        {
            if (! d.isObject())
                continue;

            auto line = member (d, "name");

            if (const auto detail = member (d, "detail"); detail.isNotEmpty())
                line << ": " << detail;

            if (statusOf (d) == "matched")
                matched << utf8 ("\xe2\x9c\x93 ") << line << "\n";
            else
                attention << utf8 ("\xe2\x80\xa2 ") << line << "\n";
        }

        // Both headings are always printed when the list exists, each with a fallback sentence
        // when it is empty.
        text << "\nWhat matches:\n" << (matched.isNotEmpty() ? matched : juce::String ("No explicit checks were fully matched.\n"));
        text << "\nWhat needs attention:\n" << (attention.isNotEmpty() ? attention : juce::String ("No failed checks were reported.\n"));
    }

    return text;
}
