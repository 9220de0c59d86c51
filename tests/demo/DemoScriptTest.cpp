/*
 * Tests cover script validation, parsing from text or bytes, action parsing, narration splitting
 * and colour parsing, mostly through tables of cases. Errors are compared as "path: message"
 * entries joined by "; " through errorsToText. Parsing must leave the script untouched on failure.
 * Parsing also expands top-level tts actions into one timed action per narration chunk. Text input
 * is guarded by UTF-8 and nesting checks, and numbers given as text must be finite and
 * non-negative.
 */
#include "demo/DemoScript.h"

#include <gtest/gtest.h>

using namespace tovrin::demo;

namespace
{
// An empty error array gives an empty string, so an expected text of "" means the script was
// accepted.
juce::String errorsToText (const juce::Array<DemoScriptError>& errors)
{
    juce::StringArray lines;
    for (const auto& e : errors)
        lines.add (e.path + ": " + e.message);
    return lines.joinIntoString ("; ");
}
} // namespace

//==============================================================================
TEST (DemoScriptTest, ValidationReportsEachFaultWithItsPathAndMessage)
{
    struct Case
    {
        const char* json;
        const char* expected; // "path: message; ..."
    };

    // The validator reports every fault rather than stopping at the first. A non-object entry and
    // an empty type both give "type: required", and a caption needs no keys beyond its type.
    // Unknown action types and unknown keys are accepted.
    const Case cases[] = {
        { "[]", "$: root must be an object" },
        { "{}", "actions: required" },
        { R"({"actions": {}})", "actions: must be an array" },
        { R"({"actions": {}, "duration": -1})", "actions: must be an array; duration: must be non-negative" },
        { R"({"actions": [], "duration": -0.5})", "duration: must be non-negative" },
        { R"({"actions": [1, {"type": ""}, {"type": "caption"}]})", "actions[0].type: required; actions[1].type: required" },
        { R"({"actions": [{"at": 1}, {"type": "caption"}, {"type": "caption"}, {"text": "x"}]})",
          "actions[0].type: required; actions[3].type: required" },
        { R"({"actions": [{"type": "somethingNew", "unknownKey": 3}], "extra": true})", "" },
    };

    for (const auto& c : cases)
    {
        const auto root = juce::JSON::parse (c.json);
        // The JSON text is parsed first, so "[]" reaches the validator as an array value rather
        // than an object.
        EXPECT_EQ (errorsToText (validateDemoScript (root)), juce::String (c.expected)) << c.json;
    }
}

TEST (DemoScriptTest, ParserRejectsBadTextsAndLeavesTheScriptUntouched)
{
    // Each text is empty, blank, truncated, not an object, or has a bad action. Each must yield at
    // least one error with a message and leave script.id as "kept", which shows the script is
    // written only on success.
    const char* bad[] = { "", "   \n ", "{", "42", R"({"actions": 5})", R"({"actions": [{"type": ""}]})" };

    for (const auto* text : bad)
    {
        DemoScript script;
        script.id = "kept";
        juce::Array<DemoScriptError> errors;
        EXPECT_FALSE (parseDemoScript (text, script, errors)) << text;
        EXPECT_FALSE (errors.isEmpty()) << text;
        EXPECT_FALSE (errors.getReference (0).message.isEmpty()) << text;
        EXPECT_EQ (script.id, "kept") << text;
    }
}

TEST (DemoScriptTest, ParserFillsTheScriptFromTheRootObject)
{
    DemoScript script;
    // Errors start with a stale entry, which shows that success does not depend on the error array
    // being empty beforehand.
    juce::Array<DemoScriptError> errors { DemoScriptError { "old", "old" } };
    const auto ok = parseDemoScript (R"({"id": "intro", "version": 2, "duration": 12.5,
        "localization": {"de": 1}, "openai": {"voice": "v"}, "tts": {"show": false},
        "highlight": {}, "mouse": {"size": 2}, "progress": {"show": true},
        "actions": [{"type": "caption", "text": "Hi", "at": 1}]})",
                                     script, errors);

    ASSERT_TRUE (ok) << errorsToText (errors);
    EXPECT_EQ (script.id, "intro");
    // The numeric version 2 is stored as the text "2". Each settings block is kept as an object
    // value, even "tts" with show set to false.
    EXPECT_EQ (script.version, "2");
    EXPECT_DOUBLE_EQ (script.duration, 12.5);
    EXPECT_TRUE (script.localization.isObject());
    EXPECT_EQ (script.openai.getProperty ("voice", {}).toString(), "v");
    EXPECT_TRUE (script.tts.isObject());
    EXPECT_TRUE (script.highlight.isObject());
    EXPECT_EQ ((int) script.mouse.getProperty ("size", 0), 2);
    EXPECT_TRUE (script.progress.isObject());
    ASSERT_EQ (script.actions.size(), 1);
    EXPECT_EQ (script.actions[0].text, "Hi");
}

TEST (DemoScriptTest, AScriptWithoutVersionOrDurationIsValid)
{
    DemoScript script;
    juce::Array<DemoScriptError> errors;
    ASSERT_TRUE (parseDemoScript (R"({"actions": []})", script, errors));
    // A missing version gives an empty text, and a missing duration gives 0.
    EXPECT_EQ (script.version, "");
    EXPECT_DOUBLE_EQ (script.duration, 0.0);
}

TEST (DemoScriptTest, ActionKeysAreReadWithTheirDefaults)
{
    // The numeric id 7 is read as the text "7". The nested actions array keeps both entries,
    // including the non-object 4.
    const auto action = parseDemoAction (juce::JSON::parse (R"({"type": "setParameter", "id": 7, "target": "knob",
        "parameter": "gain", "text": "t", "command": "c", "preset": "p", "easing": "sine", "voice": "v",
        "instructions": "i", "value": 0.5, "arguments": {"x": 1}, "duration": 2, "at": 3,
        "normalized": true, "notifyHost": false, "bypassed": true, "actions": [{"type": "caption"}, 4]})"));

    EXPECT_EQ (action.type, "setParameter");
    EXPECT_EQ (action.id, "7");
    EXPECT_EQ (action.target, "knob");
    EXPECT_EQ (action.parameter, "gain");
    EXPECT_EQ (action.easing, "sine");
    EXPECT_EQ (action.voice, "v");
    EXPECT_EQ (action.instructions, "i");
    EXPECT_DOUBLE_EQ ((double) action.value, 0.5);
    EXPECT_EQ ((int) action.arguments.getProperty ("x", 0), 1);
    EXPECT_DOUBLE_EQ (action.duration, 2.0);
    EXPECT_DOUBLE_EQ (action.at, 3.0);
    EXPECT_TRUE (action.normalized);
    EXPECT_FALSE (action.notifyHost);
    EXPECT_TRUE (action.bypassed);
    EXPECT_EQ (action.actions.size(), 2);

    // An object missing these keys gives normalized false, notifyHost true, bypassed false and a
    // void value.
    const auto bare = parseDemoAction (juce::JSON::parse (R"({"type": "caption"})"));
    EXPECT_FALSE (bare.normalized);
    EXPECT_TRUE (bare.notifyHost);
    EXPECT_FALSE (bare.bypassed);
    EXPECT_TRUE (bare.value.isVoid());

    // A non-object input gives different defaults: an empty type, easing "linear" and normalized
    // true. This differs from the bare-object case above in normalized.
    const auto notAnObject = parseDemoAction (juce::var (3));
    EXPECT_TRUE (notAnObject.type.isEmpty());
    EXPECT_EQ (notAnObject.easing, "linear");
    EXPECT_TRUE (notAnObject.normalized);
}

//==============================================================================
TEST (DemoScriptTest, NarrationSplitsIntoSentencesAtStopsAndBars)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> chunks;
    };

    // Splits come after '.', '!' or '?' followed by whitespace, including a newline, and at '|'.
    // "1.0" and "here.Really" have no following space, so they do not split. Bars with no other
    // text are kept as the only chunk after trimming.
    const Case cases[] = {
        { "Hello there. This is a demo! | Next part", { "Hello there.", "This is a demo!", "Next part" } },
        { "Version 1.0 is here.Really", { "Version 1.0 is here.Really" } },
        { "|", { "|" } },
        { "  ||  ", { "||" } },
        { "Why? Because.", { "Why?", "Because." } },
        { "One.\nTwo.", { "One.", "Two." } },
        { "No stop at all", { "No stop at all" } },
    };

    for (const auto& c : cases)
    {
        // A limit of 110 is longer than every sentence here, so only punctuation and bars decide
        // the chunks.
        const auto chunks = splitNarrationText (c.text, 110);
        ASSERT_EQ (chunks.size(), (int) c.chunks.size()) << c.text << " -> " << chunks.joinIntoString (" / ");

        for (int i = 0; i < chunks.size(); ++i)
            EXPECT_EQ (chunks[i], juce::String (c.chunks[(size_t) i])) << c.text;
    }
}

TEST (DemoScriptTest, ALongSentenceSplitsIntoNearEqualGroupsOfWords)
{
    // 69 characters of short words with a limit of 20: four groups of at most 18 characters.
    const juce::String sentence ("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv xyz");
    // Twenty-two two-letter words and "xyz" give 47 letters plus 22 spaces, which is 69.
    ASSERT_EQ (sentence.length(), 69);

    const auto chunks = splitNarrationText (sentence, 20);
    ASSERT_EQ (chunks.size(), 4) << chunks.joinIntoString (" / ");

    // The first three chunks stay at or under 18 characters, below the limit of 20. The last chunk
    // holds the rest.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE (chunks[i].length(), 18) << chunks[i];

    // Joining with single spaces must give back the sentence exactly, so no word is lost or split.
    EXPECT_EQ (chunks.joinIntoString (" "), sentence);
}

TEST (DemoScriptTest, TheCaptionLimitIsRaisedToTwenty)
{
    const juce::String sentence ("one two three four five six seven");
    // A limit of 5 splits the same way as 20, so limits below 20 are raised to 20. The
    // 33-character sentence then needs two chunks.
    EXPECT_EQ (splitNarrationText (sentence, 5), splitNarrationText (sentence, 20));
    EXPECT_EQ (splitNarrationText (sentence, 20).size(), 2);
}

TEST (DemoScriptTest, SplitNarrationBecomesOneActionPerChunkSpacedBySixTenths)
{
    DemoScript script;
    juce::Array<DemoScriptError> errors;
    ASSERT_TRUE (parseDemoScript (R"({"actions": [
        {"type": "caption", "text": "First. Second.", "at": 1},
        {"type": "tts", "text": "One. Two. Three.", "at": 5, "voice": "x"},
        {"type": "group", "actions": [{"type": "tts", "text": "Nested. Stays whole."}]}]})",
                                 script, errors));

    // The caption stays one action, and the top-level tts becomes three. The tts nested in the
    // group is not split, which gives 1 + 3 + 1 = 5 actions.
    ASSERT_EQ (script.actions.size(), 5);
    EXPECT_EQ (script.actions[0].text, "First. Second.");

    // Chunks start at the action's "at" and are spaced 0.6 apart, and each keeps the voice.
    const double expectedAt[] = { 5.0, 5.6, 6.2 };
    const char* expectedText[] = { "One.", "Two.", "Three." };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (script.actions[i + 1].type, "tts");
        EXPECT_EQ (script.actions[i + 1].text, juce::String (expectedText[i]));
        EXPECT_NEAR (script.actions[i + 1].at, expectedAt[i], 1e-9);
        EXPECT_EQ (script.actions[i + 1].voice, "x");
    }

    EXPECT_EQ (script.actions[4].actions.size(), 1);
}

TEST (DemoScriptTest, MaxCaptionCharsComesFromTheTtsBlock)
{
    // The text is 62 characters long. maxcaptionchars of 0, a missing key, or a tts block that is
    // not an object all leave the limit at 110, which gives one chunk. A value of 5 is raised to
    // 20, which gives four chunks, and 40 gives two.
    const auto countFor = [] (const juce::String& ttsBlock) {
        DemoScript script;
        juce::Array<DemoScriptError> errors;
        const auto text = juce::String ("one two three four five six seven eight nine ten eleven twelve");
        const auto json = "{\"tts\": " + ttsBlock + ", \"actions\": [{\"type\": \"tts\", \"text\": \"" + text + "\"}]}";
        EXPECT_TRUE (parseDemoScript (json, script, errors)) << json;
        return script.actions.size();
    };

    EXPECT_EQ (countFor ("{}"), 1);                        // 110
    EXPECT_EQ (countFor ("{\"maxcaptionchars\": 0}"), 1);  // 110
    EXPECT_EQ (countFor ("{\"maxcaptionchars\": 5}"), 4);  // 20
    EXPECT_EQ (countFor ("{\"maxcaptionchars\": 40}"), 2);
    EXPECT_EQ (countFor ("7"), 1);
}

//==============================================================================
TEST (DemoScriptTest, StyleColoursAreReadFromHexTexts)
{
    // The fallback is returned whenever a value is rejected.
    const juce::Colour fallback (0xff123456);

    struct Case
    {
        juce::var value;
        juce::uint32 expected;
    };

    // A "#" or "0x" prefix is required, and surrounding spaces are trimmed. Six digits get full
    // alpha, and eight digits carry their own alpha. Non-text values fall back.
    const Case cases[] = {
        { "#33CCFF", 0xff33ccff },
        { "#8033CCFF", 0x8033ccff },
        { "0x8033ccff", 0x8033ccff },
        { "  #33ccff  ", 0xff33ccff },
        { "33CCFF", 0xff123456 },   // no alpha: fallback
        { "blue", 0xff123456 },     // no hex digits in the right place: alpha 0
        { "", 0xff123456 },
        { 42, 0xff123456 },         // not a text
        { juce::var(), 0xff123456 },
        { "#00000000", 0xff123456 }, // the last eight digits count: alpha 0
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseStyleColour (c.value, fallback).getARGB(), c.expected) << c.value.toString();
}

//==============================================================================
TEST (DemoScriptTest, ScriptBytesMustBeValidUtf8)
{
    DemoScript script;
    juce::Array<DemoScriptError> errors;

    // The byte 0xC3 must be followed by a continuation byte, which 0x28 is not, so the bytes are
    // rejected with exactly one error that mentions UTF-8.
    const char invalid[] = "{\"actions\": [{\"type\": \"caption\", \"text\": \"\xc3\x28\"}]}";
    EXPECT_FALSE (parseDemoScriptBytes (juce::MemoryBlock (invalid, sizeof (invalid) - 1), script, errors));
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].message.contains ("UTF-8"));

    // A leading byte order mark is accepted, and multi-byte UTF-8 text reaches the action
    // unchanged.
    const char valid[] = "\xef\xbb\xbf{\"actions\": [{\"type\": \"caption\", \"text\": \"Gr\xc3\xbc\xc3\x9f" "e\"}]}";
    errors.clear();
    ASSERT_TRUE (parseDemoScriptBytes (juce::MemoryBlock (valid, sizeof (valid) - 1), script, errors)) << errorsToText (errors);
    EXPECT_EQ (script.actions[0].text, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")));
}

TEST (DemoScriptTest, DeeplyNestedScriptsAreRefusedBeforeParsing)
{
    // Two hundred thousand opening brackets are refused with a single error rather than being
    // handed to the parser.
    const auto text = "{\"actions\": " + juce::String::repeatedString ("[", 200000) + "}";
    DemoScript script;
    juce::Array<DemoScriptError> errors;
    EXPECT_FALSE (parseDemoScript (text, script, errors));
    EXPECT_EQ (errors.size(), 1);
}

TEST (DemoScriptTest, NumbersTooLongForAnIntegerReadAsTheirValueInsteadOfWrappingAround)
{
    DemoScript script;
    juce::Array<DemoScriptError> errors;
    // Twenty nines exceed the range of a 64-bit integer, so the value must be read as the double
    // 1e20.
    ASSERT_TRUE (parseDemoScript (R"({"actions": [{"type": "caption", "text": "t", "at": 99999999999999999999}]})", script, errors))
        << errorsToText (errors);
    ASSERT_EQ (script.actions.size(), 1);
    EXPECT_DOUBLE_EQ (script.actions[0].at, 1e20);
}

TEST (DemoScriptTest, NumbersGivenAsTextAreCheckedLikeNumbers)
{
    struct Case
    {
        const char* duration; // as it stands in the script
        const char* expected; // "path: message; ...", empty when the script is accepted
        double parsedDuration = 0.0;
    };

    // Quoted numbers go through the same checks as plain ones. NaN, infinity and overflowing
    // exponents, quoted or not, count as not finite. "-1" is negative, and spaces inside the
    // quotes are trimmed.
    const Case cases[] = {
        { "\"nan\"", "duration: must be a finite number" },
        { "\"NaN\"", "duration: must be a finite number" },
        { "\"1e999\"", "duration: must be a finite number" },
        { "\"inf\"", "duration: must be a finite number" },
        { "\"-inf\"", "duration: must be a finite number" },
        { "\"1e99999999999999999999\"", "duration: must be a finite number" },
        { "1e999", "duration: must be a finite number" },
        { "\"-1\"", "duration: must be non-negative" },
        { "\"7.5\"", "", 7.5 },
        { "7.5", "", 7.5 },
        { "\" 12 \"", "", 12.0 },
    };

    for (const auto& c : cases)
    {
        const auto json = juce::String (R"({"actions": [{"type": "caption", "text": "t"}], "duration": )") + c.duration + "}";
        DemoScript script;
        juce::Array<DemoScriptError> errors;
        const auto parsed = parseDemoScript (json, script, errors);

        EXPECT_EQ (errorsToText (errors), juce::String (c.expected)) << json;
        // Parsing succeeds exactly when no error is reported.
        EXPECT_EQ (parsed, juce::String (c.expected).isEmpty()) << json;

        if (parsed)
        {
            EXPECT_DOUBLE_EQ (script.duration, c.parsedDuration) << json;
        }
    }
}
