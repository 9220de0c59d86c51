// AI Enhance and Random end to end, against the fake provider on 127.0.0.1.

#include "AiWorkflowFixture.h"

#include "editor/EnhancePrompts.h"
#include "support/AiExchangeWait.h"

using nuvel::test::AiWorkflowFixture;
using nuvel::test::pumpMessages;
using nuvel::test::pumpUntil;
using nuvel::test::waitUntilAiExchangesEnd;

namespace
{
// Builds the provider's JSON reply for an Enhance request on one line, with "correctionApplied"
// mirroring "needsCorrection" and an empty issues list, so each test only chooses the rewritten
// text, the correction flag and the status summary.
juce::String enhanceAnswer (const juce::String& prompt, bool needsCorrection, const juce::String& summary = {})
{
    // The var built below takes a reference to this object and keeps it alive, so no delete is
    // needed.
    auto* o = new juce::DynamicObject();
    o->setProperty ("prompt", prompt);
    o->setProperty ("needsCorrection", needsCorrection);
    o->setProperty ("correctionApplied", needsCorrection);
    o->setProperty ("issues", juce::Array<juce::var>());
    o->setProperty ("summary", summary);
    return juce::JSON::toString (juce::var (o), true);
}

// Adds shortcuts for the controls the Enhance tests touch. The Only prompt toggle notifies
// synchronously so its listeners react before the next step, while the instructions text is set
// without a change notification.
struct MainComponentEnhanceTest : public AiWorkflowFixture
{
    void setOnlyPrompt (bool on) { child<juce::Button> ("freePromptToggle").setToggleState (on, juce::sendNotificationSync); }
    void setInstructions (const juce::String& text) { child<juce::TextEditor> ("styleBox").setText (text, juce::dontSendNotification); }
    juce::String instructions() { return child<juce::TextEditor> ("styleBox").getText(); }
    void clickEnhance() { child<juce::Button> ("aiEnhanceButton").triggerClick(); }
};
} // namespace

//==============================================================================
TEST_F (MainComponentEnhanceTest, OneRoundAsksTheFastModelOnceWithTheDeterministicRules)
{
    setOnlyPrompt (true);
    setInstructions ("dark bass, 4 bars");
    // The answer comes wrapped in a fenced json block, so the reply parser has to accept that
    // wrapping.
    enqueueAnswer ("```json\n" + enhanceAnswer ("Bass line in E minor, 4 bars, 126 BPM.", false, "Checked.") + "\n```");

    clickEnhance();
    // Still inside the same message-loop turn as the first click, so the single-flight guard must
    // turn this one away.
    clickEnhance(); // a second click in the same turn sends nothing more
    ASSERT_TRUE (waitUntilIdleAfter (1));
    pumpMessages (200);
    // The overlay keeps the last round label after it hides; with no review rounds configured the
    // total reads 0.
    EXPECT_EQ (editor->getOverlayStatusText(), "AI Enhance - round 1/0");

    ASSERT_EQ (server.getRequestCount(), 1u);
    const auto b = body (0);
    EXPECT_EQ (b["model"].toString(), "fast-model");
    EXPECT_EQ (b["prompt_cache_key"].toString(), "nuvel-enhance");
    EXPECT_EQ (b["text"]["format"]["name"].toString(), "nuvel_prompt_response");
    // The fixture's system text is compared with the prompt builder's output after trimming
    // trailing whitespace.
    EXPECT_EQ (systemText (b), EnhancePrompts::systemPrompt (true).trimEnd()) << "the front end trims the system text";
    EXPECT_TRUE (systemText (b).startsWith ("Required output rules:\n"));
    EXPECT_TRUE (userText (b).startsWith ("Rewrite the musical instruction below into a concise, deterministic MIDI specification."));
    EXPECT_FALSE (userText (b).contains ("Current project constraints:")) << "Only prompt leaves the musical frame out";
    EXPECT_TRUE (userText (b).contains ("Creative level: 50 out of 100. In deterministic mode"));
    EXPECT_TRUE (userText (b).endsWith ("Original instruction:\ndark bass, 4 bars"));
    EXPECT_FALSE (userText (b).contains ("strict validation pass"));

    EXPECT_EQ (instructions(), "Bass line in E minor, 4 bars, 126 BPM.");
    EXPECT_EQ (editor->getStatusText(), "Checked.");
    // The accepted rewrite must reach the processor's saved state, not only the text box.
    EXPECT_EQ (processor->copyState()["style"].toString(), instructions()) << "the rewritten text is saved";
    EXPECT_FALSE (editor->isEnhanceReviewPass());
    // The round counter goes back to 0 once the operation ends.
    EXPECT_EQ (editor->getEnhanceRound(), 0);
    EXPECT_FALSE (editor->getCommunicationOverlay()->isVisible());
}

TEST_F (MainComponentEnhanceTest, TheInstructionsReachTheRequestExactlyAsTyped)
{
    // A 148-character line with no spaces, used to check that long unbroken text is not wrapped or
    // split before it is sent.
    const juce::String address ("https://example.com/sounds/uplifting-house/very-long-path-segment-without-any-break-in-it/"
                                "and-another-very-long-path-segment-that-goes-on/lead42.mid");
    // Guards the literal, so an edit to the address cannot silently shorten the case.
    ASSERT_EQ (address.length(), 148);

    // Covers a bare long line, line breaks including an empty line, a long line of spaced words
    // after 240 characters of padding, and 300 characters with no break.
    const juce::String cases[] = {
        address,
        "first line\nsecond line, after a break\n\nafter an empty line\n" + address + "\nlast line",
        juce::String::repeatedString ("pad ", 60) + "and one long line of spaced words that goes well past a hundred characters",
        juce::String::repeatedString ("z", 300),
    };

    setOnlyPrompt (true);
    auto& box = child<juce::TextEditor> ("styleBox");

    for (const auto& typed : cases)
    {
        SCOPED_TRACE (typed.substring (0, 40));
        // Each case starts from an empty box so the typed text is the whole content.
        box.setText ({}, juce::dontSendNotification);

        for (const auto c : typed)
        {
            // Newlines are sent as the return key and every other character as a key press that
            // carries the character itself, so the text arrives the way a user would type it.
            const auto key = c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress ((int) c, {}, c);
            ASSERT_TRUE (box.keyPressed (key));
        }

        // Checks that the editor kept exactly what was typed before any request is made.
        ASSERT_EQ (box.getText(), typed);

        // The server counts requests across all cases, so this case's request sits at index
        // before.
        const auto before = server.getRequestCount();
        enqueueAnswer (enhanceAnswer ("Rewritten.", false));
        clickEnhance();
        ASSERT_TRUE (waitUntilIdleAfter (before + 1));
        ASSERT_EQ (server.getRequestCount(), before + 1);

        // The provider server's own copy of what arrived.
        const auto user = userText (body (before));
        const juce::String tail ("Original instruction:\n");
        ASSERT_TRUE (user.contains (tail)) << user;
        // Everything after the last "Original instruction:" marker must equal the typed text
        // character for character.
        EXPECT_EQ (user.fromLastOccurrenceOf (tail, false, false), typed) << "the instructions were changed on their way to the provider";
    }
}

TEST_F (MainComponentEnhanceTest, CreativeModeUsesTheDescriptionRulesAndTheMusicalFrameWhenNotOnlyPrompt)
{
    // Switching deterministic mode off selects the creative prompt rules.
    child<juce::Button> ("deterministicToggle").setToggleState (false, juce::sendNotificationSync);
    child<juce::ComboBox> ("keyBox").setText ("F#", juce::sendNotificationSync);
    child<juce::ComboBox> ("barsBox").setText ("8", juce::sendNotificationSync);
    child<juce::Slider> ("bpmSlider").setValue (97.0, juce::sendNotificationSync);
    setInstructions ("sunny pluck");
    enqueueAnswer (enhanceAnswer ("A sunny, bouncing pluck.", false));

    // With Only prompt off the button is hidden; the operation itself still reads the frame.
    editor->enhancePrompt();
    ASSERT_TRUE (waitUntilIdleAfter (1));

    const auto b = body (0);
    EXPECT_EQ (systemText (b), EnhancePrompts::systemPrompt (false).trimEnd());
    EXPECT_TRUE (systemText (b).startsWith ("You expand a short musical idea"));
    EXPECT_TRUE (userText (b).startsWith ("Expand the musical idea below into a richer stylistic and emotional description"));
    // Scale and octave are not set by this test; the editor's current values are sent alongside
    // the key, bars and BPM chosen above.
    EXPECT_TRUE (userText (b).contains ("\nCurrent project constraints: key/root=F#, scale/mode=major, octave=4, bars=8, BPM=97.\n"));
    EXPECT_TRUE (userText (b).contains ("Creative level: 50 out of 100 - 0 stays close"));
    EXPECT_EQ (instructions(), "A sunny, bouncing pluck.");
}

// Table-driven check of how many requests the rewrite and the review passes make, given the round
// limit and each answer's correction flag.
TEST_F (MainComponentEnhanceTest, RequestCountsFollowTheRoundsAndTheModelsAnswers)
{
    struct Case
    {
        const char* name;
        int rounds;
        // Read one per request in the order they are sent; the first answer belongs to the
        // rewrite, the rest to review passes.
        std::vector<bool> needsCorrection; // one per answer, in order
        size_t expectedRequests;
        const char* finalStatus;
    };

    // Traced cases: with 0 rounds only the rewrite runs. With 2 rounds, a first review that finds
    // nothing stops after 2 requests, while a review that keeps correcting runs until the limit,
    // giving 3. With 3 rounds, {false, true, false} gives the rewrite, one correcting review and
    // one validating review, so 3. The final status follows the last answer's flag.
    const Case cases[] = {
        { "no review", 0, { true }, 1, "AI corrected the specification." },
        { "review passes at once", 2, { false, false }, 2, "AI specification validated." },
        { "always corrects", 2, { true, true, true }, 3, "AI corrected the specification." },
        { "corrects once", 3, { false, true, false }, 3, "AI specification validated." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reopens the editor with this case's number of review rounds.
        reopenWithChecks (c.rounds, false);
        setOnlyPrompt (true);
        setInstructions ("idea");
        const auto before = server.getRequestCount();

        for (size_t i = 0; i < c.needsCorrection.size(); ++i)
            enqueueAnswer (enhanceAnswer ("pass " + juce::String ((int) i + 1), c.needsCorrection[i]));

        clickEnhance();
        ASSERT_TRUE (waitUntilIdleAfter (before + c.expectedRequests));
        pumpMessages (300);

        EXPECT_EQ (server.getRequestCount() - before, c.expectedRequests);
        // Each answer is applied in turn, so the box ends with the text of the last request, "pass
        // N" for N requests.
        EXPECT_EQ (instructions(), "pass " + juce::String ((int) c.expectedRequests));
        EXPECT_EQ (editor->getStatusText(), c.finalStatus);
        EXPECT_FALSE (editor->isEnhanceReviewPass());

        // The first pass rewrites, every later one reviews the text the previous pass wrote.
        for (size_t i = 1; i < c.expectedRequests; ++i)
        {
            const auto user = userText (body (before + i));
            EXPECT_TRUE (user.contains ("You are now the strict validation pass.")) << user;
            // Review pass i must be given the text pass i wrote as its original instruction.
            EXPECT_TRUE (user.endsWith ("Original instruction:\npass " + juce::String ((int) i))) << user;
            EXPECT_EQ (body (before + i)["prompt_cache_key"].toString(), "nuvel-enhance");
        }
    }
}

// A reply that is not JSON is still applied as the new text, and the status says it could not be
// validated.
TEST_F (MainComponentEnhanceTest, AProseAnswerReplacesTheTextButOneUndoBringsItBack)
{
    setOnlyPrompt (true);
    setInstructions ("my careful idea");
    enqueueAnswer ("I'm sorry, I can't help with that.");

    clickEnhance();
    ASSERT_TRUE (waitUntilIdleAfter (1));
    pumpMessages (100);

    EXPECT_EQ (instructions(), "I'm sorry, I can't help with that.");
    EXPECT_EQ (editor->getStatusText(), "AI response received; JSON validation was unavailable.");
    EXPECT_TRUE (bannerText().startsWith ("AI response received; JSON validation was unavailable.")) << bannerText();

    auto& box = child<juce::TextEditor> ("styleBox");
    // A single undo step restores the text the user had before the enhance.
    ASSERT_TRUE (box.undo());
    EXPECT_EQ (instructions(), "my careful idea");
}

TEST_F (MainComponentEnhanceTest, AnAnswerLongerThanTheInstructionsTakeLeavesTheUsersTextAndSaysSo)
{
    setOnlyPrompt (true);
    setInstructions ("dark bass, 4 bars");
    // One character over the text box limit, so the answer cannot be taken; the expected status
    // implies a limit of 1,000,000.
    enqueueAnswer (enhanceAnswer (juce::String::repeatedString ("x", tovrin::ui::TovrinMemoEditor::maximumLength + 1), false, "Checked."));

    clickEnhance();
    ASSERT_TRUE (waitUntilIdleAfter (1));
    pumpMessages (200);

    EXPECT_EQ (instructions(), "dark bass, 4 bars");
    EXPECT_TRUE (editor->getStatusText().startsWith ("The AI's instructions hold 1,000,001 characters")) << editor->getStatusText();
    EXPECT_EQ (server.getRequestCount(), 1u) << "no review of a text that was not taken";
}

TEST_F (MainComponentEnhanceTest, FailuresAndRefusalsSayWhy)
{
    setOnlyPrompt (true);
    // Whitespace only counts as empty, so no request is sent.
    setInstructions ("   ");
    clickEnhance();
    pumpMessages (100);
    EXPECT_EQ (bannerText(), "Type something in AI instructions first.");
    EXPECT_EQ (server.getRequestCount(), 0u);

    setInstructions ("idea");
    // Selects a provider whose key is blank to hit the missing-key path before any network use.
    AiProviderSettings::setSelectedProvider ("anthropic");
    AiProviderSettings::setApiKey ("anthropic", "");
    clickEnhance();
    pumpMessages (100);
    EXPECT_EQ (bannerText(), "The Anthropic API key is missing. Please open Settings and add one.");
    // The refusal is also written to the AI connection log under the logs folder, tagged with the
    // operation name.
    EXPECT_TRUE (tovrin::network::AiService::getLogsFolder().getChildFile ("ai_connection.log").loadFileAsString().contains (
        "event=missing_api_key | enhancePrompt | The Anthropic API key is missing."));
    EXPECT_EQ (server.getRequestCount(), 0u);

    AiProviderSettings::setSelectedProvider ("openai");

    // Four error replies are queued so that any request this enhance sends meets a 500.
    for (int i = 0; i < 4; ++i)
        server.enqueueJson (500, nuvel::test::FakeProviderServer::errorBody ("the provider is down"));

    clickEnhance();
    ASSERT_TRUE (waitUntilIdleAfter (1));
    pumpMessages (100);
    EXPECT_TRUE (bannerText().startsWith ("AI enhance failed - server error: ")) << bannerText();
    // The failure banner gets no hide time.
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u);
    EXPECT_EQ (instructions(), "idea");
}

TEST_F (MainComponentEnhanceTest, ACancelDropsTheLateAnswerAndKeepsALaterGenerateGuarded)
{
    reopenWithChecks (2, false);
    setOnlyPrompt (true);
    setInstructions ("keep me");
    // The held answer is only released when the test signals it, so the cancel can land while the
    // request is open.
    const auto lateEnhance = enqueueHeldAnswer (enhanceAnswer ("late rewrite", true));

    clickEnhance();
    // Waits until the request has reached the server before cancelling it.
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    editor->cancelRequest();
    EXPECT_FALSE (editor->isRequestInFlight());

    // A Generate started after the cancel keeps its single-flight guard while the late Enhance
    // answer arrives and is dropped.
    const auto slowGenerate = enqueueHeldAnswer (goodAnswer);
    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 2; }));
    lateEnhance->signal();
    // Waits until only one exchange, the held Generate, is still open.
    ASSERT_TRUE (waitUntilAiExchangesEnd (1)); // the Enhance answer arrived and was dropped; the Generate is held

    EXPECT_EQ (instructions(), "keep me");
    EXPECT_TRUE (editor->isRequestInFlight()) << "the Generate still holds the guard";
    EXPECT_FALSE (editor->isEnhanceReviewPass()) << "no further pass was started";

    // The phrase arrives, and one self-check round (the model finds nothing to correct) ends it.
    slowGenerate->signal();
    // Three requests in all: the cancelled Enhance, the Generate and its single self-check.
    ASSERT_TRUE (waitUntilIdleAfter (3));
    pumpMessages (300);
    EXPECT_EQ (server.getRequestCount(), 3u);
    EXPECT_EQ (body (2)["prompt_cache_key"].toString(), "nuvel-selfcheck");
    EXPECT_FALSE (editor->getCurrentResult().notes.isEmpty());
    EXPECT_EQ (instructions(), "keep me");
}

TEST_F (MainComponentEnhanceTest, AutoBpmReadsTheTempoOfTheAnswer)
{
    child<juce::Button> ("autoBpmToggle").setToggleState (true, juce::dontSendNotification);
    setOnlyPrompt (true);
    setInstructions ("fast trance lead");
    // The top-level prompt and a bpm of 0 differ from the nested final specification, so the test
    // shows which one is applied.
    enqueueAnswer (R"({"prompt":"Trance lead in A minor","bpm":0,"finalSpecification":{"prompt":"Trance lead, 138 BPM","bpm":138}})");

    clickEnhance();
    ASSERT_TRUE (waitUntilIdleAfter (1));
    EXPECT_EQ (instructions(), "Trance lead, 138 BPM");
    // With Auto BPM on, the tempo slider takes the bpm from the final specification.
    EXPECT_DOUBLE_EQ (child<juce::Slider> ("bpmSlider").getValue(), 138.0);
}

//==============================================================================
TEST_F (MainComponentEnhanceTest, RandomTextIsRepeatableForASeedWithATempoFrom100To140)
{
    // Two generators with the same seed must give the same text for each of 300 seeds.
    for (juce::int64 seed = 1; seed <= 300; ++seed)
    {
        juce::Random a (seed), b (seed);
        const auto text = MainComponent::makeRandomStyleText (a);
        ASSERT_EQ (text, MainComponent::makeRandomStyleText (b));

        // The tempo is the text between the first ". " and the first " BPM, ".
        const auto tempo = text.fromFirstOccurrenceOf (". ", false, false).upToFirstOccurrenceOf (" BPM, ", false, false);
        ASSERT_TRUE (tempo.containsOnly ("0123456789")) << text;
        EXPECT_GE (tempo.getIntValue(), 100) << text;
        EXPECT_LE (tempo.getIntValue(), 140) << text;
        // The first " for " must fall in the first sentence, which keeps the role ahead of the
        // context.
        EXPECT_EQ (text.upToFirstOccurrenceOf (". ", false, false).indexOf (" for "), text.indexOf (" for ")) << "role, then context";
    }

    // Different seeds are expected to give different text, at least for 7 and 8.
    juce::Random c (7), d (8);
    EXPECT_NE (MainComponent::makeRandomStyleText (c), MainComponent::makeRandomStyleText (d));
}

TEST_F (MainComponentEnhanceTest, TheRandomButtonWritesAFreshStartingPointTheUserCanUndo)
{
    setInstructions ("my own words");
    child<juce::Button> ("randomizeButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return instructions() != "my own words"; }));
    pumpMessages (100); // the knobs and boxes notify asynchronously

    EXPECT_TRUE (instructions().contains (" BPM, "));
    EXPECT_EQ (processor->copyState()["style"].toString(), instructions());

    // Each randomised knob must land on a whole number from -10 to 10.
    for (const char* knob : { "spicyKnob", "spaceKnob", "complexityKnob", "densityKnob" })
    {
        const auto v = child<juce::Slider> (knob).getValue();
        EXPECT_GE (v, -10.0);
        EXPECT_LE (v, 10.0);
        EXPECT_EQ (v, std::round (v));
    }

    // The random text replaces the user's words in one undoable step.
    EXPECT_TRUE (child<juce::TextEditor> ("styleBox").undo());
    EXPECT_EQ (instructions(), "my own words");
}

TEST_F (MainComponentEnhanceTest, AnAnswerForAClosedEditorIsDroppedAndTheNextEditorIsIdle)
{
    setOnlyPrompt (true);
    setInstructions ("before closing");
    const auto answer = enqueueHeldAnswer (enhanceAnswer ("never applied", false));

    clickEnhance();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    // Destroys the editor while its request is still held at the server.
    editor.reset();
    answer->signal();
    ASSERT_TRUE (waitUntilAiExchangesEnd()); // the answer is delivered to nobody

    // A fresh editor reads the saved text and must start with no request in flight and the overlay
    // hidden.
    openEditor();
    EXPECT_EQ (instructions(), "before closing");
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (editor->getCommunicationOverlay()->isVisible());
}
