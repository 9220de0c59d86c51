/*
 * Tests the helpers behind the AI check exchanges with literal JSON and no editor or network. They
 * cover reading a checker's answer out of a wrapper or prose, rounding and bounding scores, and
 * building the MIDI descriptor for a self-check or an accuracy check. They also turn an accuracy
 * answer into a stored result, that result into readable details, check the prompt texts, and read
 * a correction back into notes. One test runs under a Turkish locale to show that status words
 * compare the same whatever the case mapping.
 */
#include <gtest/gtest.h>

#include "editor/CheckAnswers.h"
#include "support/ProcessLocale.h"

namespace
{
// Reads the bytes as UTF-8 so that the multibyte mark sequences in the expected texts compare
// equal to what describeDetails writes.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The second note has a fractional start (1.5) and a short duration (0.25), so the descriptor test
// can see that doubles pass through unrounded.
MidiResult twoNotes()
{
    MidiResult phrase;
    phrase.title = "Dusk";
    phrase.midiName = "dusk_a";
    phrase.notes.add ({ 60, 0.0, 1.0, 100 });
    phrase.notes.add ({ 64, 1.5, 0.25, 90 });
    return phrase;
}
} // namespace

TEST (CheckAnswersTest, CheckAnswersAreReadThroughWrapperAndProse)
{
    struct Case
    {
        const char* name;
        const char* answer;
        bool isObject;
        int score;
    };

    // The JSON may sit inside a "text" string, behind prose and a code fence, or stand bare; text
    // with no object, or with the closing brace before the opening one, gives a non-object.
    const Case cases[] = {
        { "wrapped", R"({"text":"{\"scorePercent\":80}"})", true, 80 },
        { "wrapped with prose and a fence", R"({"text":"Result:\n```json\n{\"scorePercent\":71}\n```"})", true, 71 },
        { "bare", R"({"scorePercent":55})", true, 55 },
        { "prose only", R"({"text":"I could not check that."})", false, 0 },
        { "not JSON at all", "no braces here", false, 0 },
        { "braces the wrong way round", "} nothing {", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto value = parseCheckAnswer (c.answer);
        EXPECT_EQ (value.isObject(), c.isObject);

        // Only an object has a score to read; for the others value["scorePercent"] would be void.
        if (c.isObject)
        {
            EXPECT_EQ (CheckAnswers::roundScore (value["scorePercent"]), c.score);
        }
    }
}

TEST (CheckAnswersTest, ScoresRoundHalfAwayFromZeroAndAbsurdScoresStayBounded)
{
    // 72.5 goes up to 73 and 72.49 down to 72, a numeric string is read as its number, a huge
    // finite score is capped at 1000000, and infinity gives 0.
    EXPECT_EQ (CheckAnswers::roundScore (72.5), 73);
    EXPECT_EQ (CheckAnswers::roundScore (72.49), 72);
    EXPECT_EQ (CheckAnswers::roundScore ("64"), 64);
    EXPECT_EQ (CheckAnswers::roundScore (1.0e300), 1000000);
    EXPECT_EQ (CheckAnswers::roundScore (std::numeric_limits<double>::infinity()), 0);
}

TEST (CheckAnswersTest, TheDescriptorCarriesWhatEachCheckNeeds)
{
    GenerationParameters params;
    params.bars = 2;
    params.bpm = 97.5;

    const auto selfCheck = juce::JSON::parse (CheckAnswers::makeDescriptor (twoNotes(), params, true));
    ASSERT_TRUE (selfCheck.isObject());
    // The first property must be "title", so the order of the descriptor's properties is part of
    // what is tested.
    EXPECT_EQ (selfCheck.getDynamicObject()->getProperties().getName (0).toString(), "title");
    EXPECT_EQ (selfCheck["midi_name"].toString(), "dusk_a");
    EXPECT_DOUBLE_EQ ((double) selfCheck["bpm"], 97.5);
    EXPECT_EQ ((int) selfCheck["bars"], 2);
    ASSERT_EQ (selfCheck["notes"].size(), 2);
    EXPECT_EQ ((int) selfCheck["notes"][1]["midi"], 64);
    EXPECT_DOUBLE_EQ ((double) selfCheck["notes"][1]["startBeat"], 1.5);
    EXPECT_DOUBLE_EQ ((double) selfCheck["notes"][1]["durationBeats"], 0.25);
    EXPECT_EQ ((int) selfCheck["notes"][1]["velocity"], 90);

    // Passing false builds the accuracy descriptor, which keeps bars but drops midi_name and bpm.
    const auto accuracy = juce::JSON::parse (CheckAnswers::makeDescriptor (twoNotes(), params, false));
    EXPECT_FALSE (accuracy.hasProperty ("midi_name"));
    EXPECT_FALSE (accuracy.hasProperty ("bpm")) << "tempo is never scored";
    EXPECT_EQ ((int) accuracy["bars"], 2);

    // With onlyPrompt set, even the self-check descriptor leaves out both tempo and bar count,
    // while midi_name stays.
    params.onlyPrompt = true;
    const auto onlyPrompt = juce::JSON::parse (CheckAnswers::makeDescriptor (twoNotes(), params, true));
    EXPECT_FALSE (onlyPrompt.hasProperty ("bpm"));
    EXPECT_FALSE (onlyPrompt.hasProperty ("bars"));
    EXPECT_TRUE (onlyPrompt.hasProperty ("midi_name"));
}

TEST (CheckAnswersTest, TheAccuracyResultKeepsTheAnswerAndJudgesEachConstraint)
{
    // The constraints mix status spellings, one with empty evidence, one with none, and an entry
    // that is not an object, so that each way of forming a detail row is exercised.
    const auto answer = juce::JSON::parse (R"({"scorePercent":66.6,"summary":"Mostly there","constraints":[
        {"name":"Key","expected":"A minor","actual":"A minor","status":"matched","evidence":""},
        {"name":"Range","expected":"C4-C5","actual":"C4-E5","status":"Partial","evidence":"one note above"},
        {"name":"Bars","expected":4,"actual":2,"status":"failed"},
        "not an object"],"issues":["range"]})");

    const auto stored = CheckAnswers::makeAccuracyResult (answer, "openai", "fast-1");
    // The wrapper's status is "pass", and the raw answer is kept unchanged under aiAnalysis beside
    // the provider and model passed in.
    EXPECT_EQ (stored["status"].toString(), "pass");
    const auto result = stored["result"];
    EXPECT_DOUBLE_EQ ((double) result["scorePercent"], 66.6);
    EXPECT_EQ (result["summary"].toString(), "Mostly there");
    EXPECT_EQ (result["aiAnalysisStatus"].toString(), "pass");
    EXPECT_EQ (result["aiProvider"].toString(), "openai");
    EXPECT_EQ (result["aiModel"].toString(), "fast-1");
    EXPECT_EQ (juce::JSON::toString (result["aiAnalysis"]), juce::JSON::toString (answer));

    struct Row
    {
        const char* name;
        const char* status;
        const char* detail;
    };
    // "Partial" is stored as failed; a detail is "expected=..., actual=..." with the evidence
    // appended only when it is non-empty; the non-object entry is dropped, so four constraints
    // give three rows.
    const Row rows[] = { { "Key", "matched", "expected=A minor, actual=A minor" },
                         { "Range", "failed", "expected=C4-C5, actual=C4-E5, one note above" },
                         { "Bars", "failed", "expected=4, actual=2" } };
    ASSERT_EQ (result["details"].size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (result["details"][i]["name"].toString(), rows[i].name);
        EXPECT_EQ (result["details"][i]["status"].toString(), rows[i].status);
        EXPECT_EQ (result["details"][i]["detail"].toString(), rows[i].detail);
    }
}

TEST (CheckAnswersTest, TheDetailsTextExplainsEveryKindOfStoredResult)
{
    // The full result is built by makeAccuracyResult and serialised, so describeDetails reads the
    // same text that would be stored.
    const auto full = juce::JSON::toString (CheckAnswers::makeAccuracyResult (
        juce::JSON::parse (R"({"scorePercent":72.5,"summary":"Close","constraints":[
            {"name":"Key","expected":"A minor","actual":"A minor","status":"matched","evidence":"all notes diatonic"},
            {"name":"Range","expected":"C4-C5","actual":"C4-E5","status":"Partial"}],"issues":["one high note"]})"),
        "anthropic", "haiku"));

    struct Case
    {
        const char* name;
        juce::String details;
        juce::StringArray expectedParts;
        juce::StringArray absentParts;
    };

    // The 72.5 score shows as 73%. A result with no score prints "unknown%", placeholder lines for
    // its empty lists and no AI analysis section. A failure prints its message. An object without
    // the stored shape, or text that is not JSON, prints only the fallback line.
    const Case cases[] = {
        { "a full result",
          full,
          { "MIDI accuracy evaluation\n\nOverall accuracy: 73%\n", "Assessment: Close\n", "\nAI analysis: pass (anthropic/haiku)\n",
            "AI assessment: Close\n", "\nAI constraint evaluation:\n" + utf8 ("\xe2\x9c\x93 ") + "Key: expected=A minor, actual=A minor\n  all notes diatonic\n",
            "~ Range: expected=C4-C5, actual=C4-E5\n", "AI issues:\n" + utf8 ("\xe2\x80\xa2 ") + "one high note\n",
            "\nWhat matches:\n" + utf8 ("\xe2\x9c\x93 ") + "Key: expected=A minor, actual=A minor, all notes diatonic\n",
            "\nWhat needs attention:\n" + utf8 ("\xe2\x80\xa2 ") + "Range: expected=C4-C5, actual=C4-E5\n" },
          {} },
        { "a result without a score",
          R"({"status":"pass","result":{"summary":"?","details":[]}})",
          { "Overall accuracy: unknown%\n", "\nWhat matches:\nNo explicit checks were fully matched.\n",
            "\nWhat needs attention:\nNo failed checks were reported.\n" },
          { "AI analysis:" } },
        { "a failure with its message",
          juce::JSON::toString (CheckAnswers::makeAccuracyFailure ("MIDI AI accuracy check failed - server error: 500")),
          { "The MIDI checker did not return a structured evaluation.\nMessage: MIDI AI accuracy check failed - server error: 500\n" },
          { "Overall accuracy" } },
        { "an unstructured answer", R"({"verdict":"fine"})", { "The MIDI checker did not return a structured evaluation.\n" }, { "Message:" } },
        { "not JSON", "plain words", { "The MIDI checker did not return a structured evaluation.\n" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = CheckAnswers::describeDetails (c.details);
        // Whatever the input, even plain words, the text opens with the same heading.
        EXPECT_TRUE (text.startsWith ("MIDI accuracy evaluation\n\n")) << text;

        for (const auto& part : c.expectedParts)
            EXPECT_TRUE (text.contains (part)) << "missing: " << part << "\nin:\n" << text;

        for (const auto& part : c.absentParts)
            EXPECT_FALSE (text.contains (part)) << part;
    }
}

TEST (CheckAnswersTest, StatusWordsReadAlikeInAnyCaseUnderATurkishLocale)
{
    // A Qt or GTK host has set the user's locale, whose case mapping takes "I" to a dotless i.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    struct Case
    {
        const char* status;
        juce::String mark;
        const char* detailStatus;
    };

    // "FAILED" and "MATCHED" hold the letter a Turkish lower-casing would turn into a dotless i,
    // so a locale-dependent comparison would not recognise them; "PARTIAL" and "Partial" get the
    // partial mark in the AI section but are stored as failed.
    const Case cases[] = {
        { "PARTIAL", "~ ", "failed" },
        { "Partial", "~ ", "failed" },
        { "MATCHED", utf8 ("\xe2\x9c\x93 "), "matched" },
        { "FAILED", utf8 ("\xe2\x80\xa2 "), "failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // Only the status word differs between cases, spliced into an otherwise fixed answer.
        const auto answer = juce::JSON::parse (juce::String (R"({"scorePercent":50,"constraints":[{"name":"Range","expected":"C4-C5","actual":"C4-E5","status":")")
                                               + c.status + "\"}]}");
        const auto stored = CheckAnswers::makeAccuracyResult (answer, "openai", "fast-1");
        EXPECT_EQ (stored["result"]["details"][0]["status"].toString(), c.detailStatus);

        const auto text = CheckAnswers::describeDetails (juce::JSON::toString (stored));
        EXPECT_TRUE (text.contains ("\nAI constraint evaluation:\n" + c.mark + "Range: expected=C4-C5, actual=C4-E5\n")) << text;
    }
}

TEST (CheckAnswersTest, PromptsStateTheValidationModeAndTheAnswerTemplate)
{
    GenerationParameters params;
    params.style = "warm pad";
    // The default GenerationParameters give the DETERMINISTIC mode; clearing deterministic
    // switches the prompt's first line to CREATIVE.
    EXPECT_TRUE (CheckAnswers::selfCheckUserPrompt (params, "{}").startsWith ("Validation mode: DETERMINISTIC."));
    params.deterministic = false;
    EXPECT_TRUE (CheckAnswers::selfCheckUserPrompt (params, "{}").startsWith ("Validation mode: CREATIVE."));
    // The user prompt ends with the style as the original prompt, then the descriptor text exactly
    // as passed in.
    EXPECT_TRUE (CheckAnswers::selfCheckUserPrompt (params, "{D}").endsWith ("Original prompt:\nwarm pad\n\nGenerated MIDI descriptor:\n{D}"));
    // The accuracy system prompt must carry the answer template word for word, including the three
    // statuses a checker may use.
    EXPECT_TRUE (CheckAnswers::accuracySystemPrompt().contains (
        R"("status":"matched"|"failed"|"partial","score":number,"evidence":string}],"issues":[string]}. Do not include unspecified constraints.)"));
    EXPECT_TRUE (CheckAnswers::selfCheckSystemPrompt().endsWith ("summary, and midi.\n\n"));
}

TEST (CheckAnswersTest, ACorrectionInTheDescriptorsOwnFormStillGivesItsNotes)
{
    // The first note has only the descriptor's "midi" key; the second has both "note" and "midi",
    // and the expected 60 shows that "note" takes precedence.
    const auto echoed = juce::JSON::parse (R"({"title":"Fixed","notes":[{"midi":57,"startBeat":0,"durationBeats":1,"velocity":90},)"
                                           R"({"note":60,"midi":99,"startBeat":1,"durationBeats":1,"velocity":90}]})");
    const auto phrase = MidiResult::fromAiAnswer (CheckAnswers::correctionAsAnswer (echoed));
    ASSERT_EQ (phrase.notes.size(), 2);
    EXPECT_EQ (phrase.notes[0].note, 57);
    EXPECT_EQ (phrase.notes[1].note, 60) << "an explicit note number wins";
    // correctionAsAnswer leaves its input untouched: the echoed note still has "midi" and gains no
    // "note"; a non-object gives an empty result.
    EXPECT_TRUE (echoed["notes"][0].getDynamicObject()->hasProperty ("midi"));
    EXPECT_FALSE (echoed["notes"][0].getDynamicObject()->hasProperty ("note")) << "the answer itself is left as it was";
    EXPECT_TRUE (CheckAnswers::correctionAsAnswer ("not an object").isEmpty());
}
