// The self-check loop, the accuracy check and the details window end to end, against the fake
// provider on 127.0.0.1.

#include "AiWorkflowFixture.h"

#include "editor/CheckAnswers.h"
#include "editor/DetailsAlertWindow.h"
#include "editor/PhraseState.h"
#include "settings/GeneralTab.h"
#include "support/AiExchangeWait.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"

using nuvel::test::AiWorkflowFixture;
using nuvel::test::FakeProviderServer;
using nuvel::test::pumpMessages;
using nuvel::test::pumpUntil;
using nuvel::test::waitUntilAiExchangesEnd;

namespace
{
/** A self-check answer; with a note the correction is a one-note phrase of that note. */
juce::String selfCheckAnswer (bool needsCorrection, int correctedNote = -1, const juce::String& summary = {})
{
    // Stays empty when no note is given, so the answer carries an empty notes array: the
    // "correction without usable notes" that the loop must survive.
    juce::String notes;

    // One note at beat 0, two beats long, so a corrected phrase is recognised by its first note
    // alone, which is what firstNote() reads.
    if (correctedNote >= 0)
        notes = R"({"note":)" + juce::String (correctedNote) + R"(,"startBeat":0,"durationBeats":2,"velocity":96})";

    // correctionApplied always mirrors needsCorrection, and midi_name is left empty so the editor
    // has to carry the phrase's own name into the next round (checked as "dusk" further down).
    return juce::String (R"({"needsCorrection":)") + (needsCorrection ? "true" : "false") + R"(,"correctionApplied":)"
           + (needsCorrection ? "true" : "false") + R"(,"issues":[],"summary":")" + summary + R"(","midi":{"title":"Fixed","midi_name":"","notes":[)"
           + notes + "]}}";
}

// The JSON follows a prose lead-in, so the checker has to find the object inside the text. The
// score 86.5 is expected on screen as 87%, and the "Partial" status of the second constraint is
// expected to be stored as "failed".
const juce::String accuracyAnswer (R"(Here you go: {"scorePercent":86.5,"summary":"Key and range match","needsCorrection":false,)"
                                   R"("constraints":[{"name":"Key","specified":true,"expected":"A minor","actual":"A minor","status":"matched","score":100,"evidence":"all diatonic"},)"
                                   R"({"name":"Range","specified":true,"expected":"C4-C5","actual":"D4-A4","status":"Partial","score":50,"evidence":""}],"issues":["short"]})");

// Every check here runs against the fixture's fake provider and editor; the helpers below only
// read or drive the editor as a user would.
struct MainComponentSelfCheckTest : public AiWorkflowFixture
{
    // Returns -1 for an empty phrase, a value no MIDI note can take, so "no phrase" never compares
    // equal to a real note.
    int firstNote() const { return editor->getCurrentResult().notes.isEmpty() ? -1 : editor->getCurrentResult().notes[0].note; }

    /** The piano roll, the player's phrase (as a host would save it) and the current phrase agree. */
    void expectOnePhraseEverywhere()
    {
        // The editor's current phrase is the reference that the piano roll and the processor's
        // saved state are both compared against.
        const auto& current = editor->getCurrentResult().notes;
        const auto& shown = editor->getMidiPreview().getNotes();
        // ASSERT stops before the loop indexes past the shorter list when the sizes differ.
        ASSERT_EQ (shown.size(), current.size());

        for (int i = 0; i < current.size(); ++i)
            EXPECT_EQ (shown[i].note, current[i].note);

        MidiResult stored;
        // Reads the phrase the way a host would get it back: from the processor's copied state
        // under "midiPreviewResult", decoded by PhraseState::fromStoredForm, which must succeed.
        ASSERT_TRUE (PhraseState::fromStoredForm (processor->copyState()["midiPreviewResult"].toString(), stored));
        ASSERT_EQ (stored.notes.size(), current.size());
        // Only the first note is compared; every corrected phrase in these tests is one note long.
        EXPECT_EQ (stored.notes[0].note, current[0].note);
    }

    /** Idle, with the round counter where the last loop left it. */
    void expectNothingBusy (int selfCheckRound = 0)
    {
        // Both the editor flag and the processor's atomic flag must be clear; a dropped or parked
        // answer that left either set would block the next request.
        EXPECT_FALSE (editor->isRequestInFlight());
        EXPECT_FALSE (processor->generationInFlight.load());
        EXPECT_TRUE (child<juce::Button> ("generateButton").isEnabled());
        EXPECT_TRUE (child<juce::Button> ("checkResponseButton").isEnabled());
        // A communication overlay still showing after the chain ends would mean some step never
        // reported its end.
        EXPECT_FALSE (editor->getCommunicationOverlay()->isVisible());
        // The round counter is not always zero when idle: a loop cut short by a failure leaves it
        // at the last finished round so the next Generate can go on from there.
        EXPECT_EQ (editor->getSelfCheckRound(), selfCheckRound);
    }

    /** The settings dialog's self-check rounds, changed and saved as a user would. */
    void saveSelfCheckRounds (int rounds)
    {
        // Goes through the real settings button and dialog rather than a setter, so the saved
        // value takes the same path as a user's change.
        child<juce::Button> ("settingsButton").triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible(); }));
        auto& dialog = editor->getSettingsDialog();
        // sendNotificationSync makes the slider's listeners run before Save is pressed, so Save
        // sees the new value.
        dialog.getGeneralTab().selfCheckSlider.setValue (rounds, juce::sendNotificationSync);
        dialog.getSaveButton().triggerClick();
        // Saving is not assumed to reach the editor at once; the messages are pumped until the
        // editor reports the new round count.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getAiSelfCheckRounds() == rounds; }));
    }
};
} // namespace

//==============================================================================
TEST_F (MainComponentSelfCheckTest, TheLoopSendsOneRequestPerRoundUntilTheModelIsSatisfied)
{
    // One row per way a self-check loop can end, with what the server should have seen and what
    // the user should see.
    struct Case
    {
        const char* name;
        int rounds;
        std::vector<juce::String> answers;
        // Self-check requests only; the generation request comes on top of these.
        size_t selfCheckRequests;
        int finalNote;
        const char* status;
        // -1 in rows with a single self-check request, where no second round is sent and the field
        // is never read.
        int secondRoundChecks; // the first note of the phrase the second round is sent
    };

    // Trace of "corrects once, then passes": the phrase starts at 62, round one corrects it to 55,
    // round two checks 55 and passes, so there are two self-check requests, 55 stays and the
    // status says the check passed. In "always corrects" the limit of three rounds is reached
    // after 50, 51 and 52, leaving 52. A row with a summary shows the summary as the status
    // instead of the stock text.
    const Case cases[] = {
        { "always corrects", 3, { selfCheckAnswer (true, 50), selfCheckAnswer (true, 51), selfCheckAnswer (true, 52) }, 3, 52,
          "MIDI corrected; self-check limit reached.", 50 },
        { "always corrects, with a summary", 2, { selfCheckAnswer (true, 50), selfCheckAnswer (true, 53, "Fixed the cadence") }, 2, 53,
          "Fixed the cadence", 50 },
        { "corrects once, then passes", 3, { selfCheckAnswer (true, 55), selfCheckAnswer (false) }, 2, 55, "MIDI self-check passed.", 55 },
        { "passes at once", 2, { selfCheckAnswer (false, -1, "All constraints hold") }, 1, 62, "All constraints hold", -1 },
        { "a correction without notes", 2, { selfCheckAnswer (true) }, 1, 62,
          "MIDI self-check asked for a correction but sent no usable notes; the phrase was kept unchanged.", -1 },
        { "a usable, then an empty correction", 3, { selfCheckAnswer (true, 57), selfCheckAnswer (true) }, 2, 57,
          "MIDI self-check asked for another correction but sent no usable notes; the earlier correction was kept.", 57 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row reopens the editor with its own round count; the second argument is false in
        // every row here, and no row counts an accuracy request.
        reopenWithChecks (c.rounds, false);
        // The fake server's count runs across rows, so every count and request index in a row is
        // taken relative to this baseline.
        const auto before = server.getRequestCount();
        // The generation answer is queued first because answers are served in the order they are
        // queued.
        enqueueAnswer (goodAnswer);

        for (const auto& a : c.answers)
            enqueueAnswer (a);

        // Waits for the generation request plus every expected self-check request.
        generateAndWait (1 + c.selfCheckRequests);
        EXPECT_EQ (server.getRequestCount() - before, 1 + c.selfCheckRequests);
        EXPECT_EQ (firstNote(), c.finalNote);
        EXPECT_EQ (editor->getStatusText(), c.status);
        expectOnePhraseEverywhere();
        expectNothingBusy();

        // before + 1 is the first request after this row's generation, its first self-check round.
        const auto check = body (before + 1);
        // The self-check goes to the main model; the accuracy check further down expects the fast
        // model instead.
        EXPECT_EQ (check["model"].toString(), "main-model") << "the self-check asks the main model";
        EXPECT_EQ (check["prompt_cache_key"].toString(), "nuvel-selfcheck");
        // The self-check is sent with the MIDI answer schema so its correction can be read as a
        // phrase.
        EXPECT_EQ (check["text"]["format"]["name"].toString(), "nuvel_midi_response");
        EXPECT_EQ (systemText (check), CheckAnswers::selfCheckSystemPrompt().trimEnd());
        EXPECT_TRUE (userText (check).startsWith ("Validation mode: DETERMINISTIC."));

        // Each round checks the latest correction.
        const auto descriptor = userText (check).fromFirstOccurrenceOf ("Generated MIDI descriptor:\n", false, false);
        // The first round always checks the freshly generated phrase, whose first note is 62 and
        // whose name is "dusk".
        EXPECT_EQ ((int) juce::JSON::parse (descriptor)["notes"][0]["midi"], 62);
        EXPECT_EQ (juce::JSON::parse (descriptor)["midi_name"].toString(), "dusk");

        // Only rows with a second round can show that each round checks the previous round's
        // correction.
        if (c.selfCheckRequests > 1)
        {
            const auto second = userText (body (before + 2)).fromFirstOccurrenceOf ("Generated MIDI descriptor:\n", false, false);
            EXPECT_EQ ((int) juce::JSON::parse (second)["notes"][0]["midi"], c.secondRoundChecks);
            // The corrections carry an empty midi_name, so the second round must still send
            // "dusk".
            EXPECT_EQ (juce::JSON::parse (second)["midi_name"].toString(), "dusk") << "an empty name takes the phrase's";
        }
    }
}

TEST_F (MainComponentSelfCheckTest, AFailedRoundKeepsItsCorrectionAndTheNextGenerationGoesOnFromTheFollowingRound)
{
    // Three rounds and no accuracy check; round one corrects to 48 and round two hits an HTTP 500.
    reopenWithChecks (3, false);
    enqueueAnswer (goodAnswer);
    enqueueAnswer (selfCheckAnswer (true, 48));
    server.enqueueJson (500, FakeProviderServer::errorBody ("overloaded"));

    // One generation request and two self-check requests; the failure of the last one must not
    // undo the correction to 48.
    generateAndWait (3);
    EXPECT_EQ (firstNote(), 48) << "the correction is current, shown, played and saved together";
    expectOnePhraseEverywhere();
    // The counter stays at 1: one round finished before the failure.
    expectNothingBusy (1);
    // A server error is reported in the banner, starting with the stock text and followed by the
    // provider's message.
    EXPECT_TRUE (bannerText().startsWith ("MIDI self-check failed - server error: ")) << bannerText();

    // The next generation's loop goes on at round two; an answer ends it and starts the count over.
    enqueueAnswer (goodAnswer);
    // With the counter at 1, this loop resumes at round two, so one passing answer ends it after a
    // single self-check request.
    enqueueAnswer (selfCheckAnswer (false));
    generateAndWait (2);
    // The overlay keeps the last round's label, which shows where the resumed loop began.
    EXPECT_EQ (editor->getOverlayStatusText(), "Generate MIDI - self-check 2/3");
    // A passing answer ends the loop, so the counter goes back to 0.
    expectNothingBusy (0);

    // A loop cut short in its third round, then fewer rounds in the settings than it reached:
    // the next loop starts from its first round rather than showing "3/1".
    enqueueAnswer (goodAnswer);
    // From round one: corrections to 49 and 50, then a third round that cannot be read, leaving
    // the counter at 2.
    enqueueAnswer (selfCheckAnswer (true, 49));
    enqueueAnswer (selfCheckAnswer (true, 50));
    enqueueAnswer ("not JSON");
    generateAndWait (4);
    expectNothingBusy (2);
    // Rounds are lowered to 1, below the stored counter of 2.
    saveSelfCheckRounds (1);

    enqueueAnswer (goodAnswer);
    enqueueAnswer (selfCheckAnswer (false));
    generateAndWait (2);
    // The stored counter is at or past the new limit, so the loop starts over at round one and
    // shows "1/1" rather than "3/1".
    EXPECT_EQ (editor->getOverlayStatusText(), "Generate MIDI - self-check 1/1");
    expectNothingBusy (0);
}

TEST_F (MainComponentSelfCheckTest, InvalidJsonEndsTheLoopWithoutLosingTheCorrection)
{
    // Here the accuracy check is on, to prove that a broken self-check does not go on to it.
    reopenWithChecks (3, true);
    enqueueAnswer (goodAnswer);
    enqueueAnswer (selfCheckAnswer (true, 47));
    enqueueAnswer ("I am not able to validate this.");

    generateAndWait (3);
    // Extra pumping gives a wrongly started accuracy request time to reach the server before the
    // count is read.
    pumpMessages (300);
    EXPECT_EQ (server.getRequestCount(), 3u) << "no accuracy check after a broken self-check";
    EXPECT_EQ (editor->getStatusText(), "MIDI self-check returned invalid JSON.");
    EXPECT_EQ (firstNote(), 47);
    expectOnePhraseEverywhere();
    // As with the HTTP 500, one finished round leaves the counter at 1.
    expectNothingBusy (1); // an unreadable answer ends the loop as a failure does
}

TEST_F (MainComponentSelfCheckTest, AMissingKeyBetweenRequestAndAnswerSkipsTheCheckAndEndsTheGeneration)
{
    reopenWithChecks (2, false);
    // A held answer stays at the server until signal() releases it, so the key can be removed
    // while the generation request is still open.
    const auto phrase = enqueueHeldAnswer (goodAnswer);
    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    // The key is cleared after the generation request went out but before its answer arrives, so
    // the self-check that would follow has no key.
    AiProviderSettings::setApiKey ("openai", "");
    phrase->signal();

    // Only the generation request is sent; the self-check is skipped, not attempted.
    ASSERT_TRUE (waitUntilIdleAfter (1));
    pumpMessages (200);
    EXPECT_EQ (server.getRequestCount(), 1u);
    // The skip names the provider as the user knows it, "OpenAI", not its settings id.
    EXPECT_EQ (editor->getStatusText(), "MIDI self-check skipped: API key missing for OpenAI.");
    // The generated phrase (first note 62) is kept as it was.
    EXPECT_EQ (firstNote(), 62);
    expectNothingBusy();
}

//==============================================================================
TEST_F (MainComponentSelfCheckTest, TheAutomaticAccuracyCheckScoresThePhraseWithTheFastModel)
{
    // One self-check round, then the automatic accuracy check, so three requests in all.
    reopenWithChecks (1, true);
    enqueueAnswer (goodAnswer);
    enqueueAnswer (selfCheckAnswer (false));
    enqueueAnswer (accuracyAnswer);

    // The style box text becomes the "Original prompt" quoted to the checker.
    child<juce::TextEditor> ("styleBox").setText ("lead in A minor", juce::dontSendNotification);
    generateAndWait (3);

    // Request index 2 is the accuracy check, after the generation and the one self-check round.
    const auto check = body (2);
    EXPECT_EQ (check["model"].toString(), "fast-model");
    EXPECT_EQ (check["prompt_cache_key"].toString(), "nuvel-accuracy");
    // Unlike the self-check, the accuracy request has no answer schema, which is why its answer
    // may arrive wrapped in prose.
    EXPECT_FALSE (check["text"]["format"].isObject()) << "no answer schema";
    EXPECT_EQ (systemText (check), CheckAnswers::accuracySystemPrompt().trimEnd());
    EXPECT_TRUE (userText (check).startsWith ("Original prompt:\nlead in A minor\n\nCurrent MIDI Preview descriptor JSON:\n"));
    // The tempo is left out of the descriptor sent to the checker.
    EXPECT_FALSE (userText (check).contains ("\"bpm\""));

    // 86.5 is shown as 87%, so the score is rounded to the nearest whole percent, not truncated.
    EXPECT_EQ (editor->getStatusText(), "MIDI AI check: 87% - Key and range match");
    EXPECT_EQ (editor->getAccuracyText(), "Accuracy: 87%");
    EXPECT_TRUE (child<juce::Button> ("detailsButton").isVisible());
    EXPECT_TRUE (child<juce::Button> ("detailsButton").isEnabled());
    expectNothingBusy();

    // The stored report records which provider and model produced the score.
    const auto stored = juce::JSON::parse (editor->getAccuracyDetails());
    EXPECT_EQ (stored["result"]["aiProvider"].toString(), "openai");
    EXPECT_EQ (stored["result"]["aiModel"].toString(), "fast-model");
    // Entry 1 is the Range constraint, whose "Partial" status is stored as "failed".
    EXPECT_EQ (stored["result"]["details"][1]["status"].toString(), "failed");

    // A new phrase clears the report.
    enqueueAnswer (goodAnswer);
    enqueueAnswer (selfCheckAnswer (false));
    // The accuracy check is off for this generation, so the earlier report can only have gone
    // because the phrase was replaced.
    reopenWithChecks (1, false);
    generateAndWait (2);
    EXPECT_TRUE (editor->getAccuracyDetails().isEmpty());
    EXPECT_FALSE (child<juce::Button> ("detailsButton").isEnabled());
}

TEST_F (MainComponentSelfCheckTest, AccuracyOutcomesAreReportedInStatusBannerAndDetails)
{
    // One row per kind of failed accuracy answer, with the status it must produce, whether the
    // banner must stay up, and a piece of text the details must contain.
    struct Case
    {
        const char* name;
        std::function<void (FakeProviderServer&)> answer;
        const char* status;
        // Server-side failures keep the banner up; unreadable answers only set the status.
        bool persistentBanner;
        const char* detailsPart;
    };

    // The "web page" row gives an HTML body with HTTP 200: the status must describe it in words,
    // and the page text may appear only in the details.
    const Case cases[] = {
        { "server error", [] (FakeProviderServer& s) { s.enqueueJson (500, FakeProviderServer::errorBody ("down")); },
          "MIDI AI accuracy check failed - server error: ", true, "Message: MIDI AI accuracy check failed - server error: " },
        { "no score", [] (FakeProviderServer& s) { s.enqueue (FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (R"({"summary":"ok","constraints":[]})"))); },
          "MIDI AI checker returned invalid structured JSON.", false, "The MIDI checker did not return a structured evaluation." },
        { "prose", [] (FakeProviderServer& s) { s.enqueue (FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer ("Looks fine to me."))); },
          "MIDI AI checker returned invalid structured JSON.", false, "Message: MIDI AI checker returned invalid structured JSON." },
        // What came instead of an answer is said in words; the page itself is only in the details.
        { "web page", [] (FakeProviderServer& s) { s.enqueue (FakeProviderServer::Response::text ("<html><title>502 Bad Gateway</title></html>")); },
          "MIDI AI accuracy check failed - server error: the provider sent a web page instead of an answer (HTTP 200)", true,
          "What the provider sent (its start):\n<html><title>502 Bad Gateway</title></html>\n" },
    };

    // One phrase serves every row; only accuracy checks run after this.
    generateAndWait (1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A score from an earlier check of the same phrase, which the failed check replaces.
        enqueueAnswer (accuracyAnswer);
        const auto scored = server.getRequestCount();
        child<juce::Button> ("checkResponseButton").triggerClick();
        ASSERT_TRUE (waitUntilIdleAfter (scored + 1));
        ASSERT_EQ (editor->getAccuracyText(), "Accuracy: 87%");

        // The banner from the successful check is hidden so the banner read below can only come
        // from the failed one.
        editor->hideValidationMessage();
        const auto before = server.getRequestCount();
        c.answer (server);
        child<juce::Button> ("checkResponseButton").triggerClick();
        ASSERT_TRUE (waitUntilIdleAfter (before + 1));
        // A little more pumping lets the banner and details settle after the request ends.
        pumpMessages (100);

        EXPECT_TRUE (editor->getStatusText().startsWith (c.status)) << editor->getStatusText();
        // No row may put raw HTML into the status line.
        EXPECT_FALSE (editor->getStatusText().contains ("<html")) << editor->getStatusText();

        if (c.persistentBanner)
        {
            EXPECT_TRUE (bannerText().startsWith (c.status));
            // The test expects a hide time of 0 for a banner that stays.
            EXPECT_EQ (editor->getValidationHideAtMs(), 0u);
        }

        EXPECT_TRUE (CheckAnswers::describeDetails (editor->getAccuracyDetails()).contains (c.detailsPart));
        EXPECT_TRUE (child<juce::Button> ("detailsButton").isEnabled());
        // The footer's score goes with the report it belonged to, even though the report itself
        // now describes the failure.
        EXPECT_EQ (editor->getAccuracyText(), juce::String()) << "the footer's score went with the result it showed";
        expectNothingBusy();
    }
}

TEST_F (MainComponentSelfCheckTest, AccuracyPressedDuringAGenerateIsRefusedAndTheGenerateCompletes)
{
    generateAndWait (1);
    // A different second phrase (first note 40), held so the Generate is still running when the
    // check is pressed.
    const auto second = enqueueHeldAnswer (R"({"midi":{"title":"Second","notes":[{"note":40,"startBeat":0,"durationBeats":4,"velocity":90}]}})");

    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 2; }));
    child<juce::Button> ("checkResponseButton").triggerClick();
    // The refusal is reported in the status while the Generate goes on.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getStatusText() == "An AI request is already in progress."; })) << editor->getStatusText();
    EXPECT_TRUE (editor->isRequestInFlight());
    EXPECT_TRUE (processor->generationInFlight.load());

    second->signal();
    ASSERT_TRUE (waitUntilIdleAfter (2));
    // Time for any request the refused press might have queued to reach the server; none may.
    pumpMessages (300);
    EXPECT_EQ (server.getRequestCount(), 2u) << "the refused check sent nothing";
    EXPECT_EQ (firstNote(), 40);
    expectNothingBusy();

    // Once idle, the same button works; a missing key is reported by the provider's name and
    // touches no generation.
    enqueueAnswer (accuracyAnswer);
    child<juce::Button> ("checkResponseButton").triggerClick();
    ASSERT_TRUE (waitUntilIdleAfter (3));
    EXPECT_EQ (editor->getAccuracyText(), "Accuracy: 87%");

    // With the key cleared, the check is skipped locally: no request is sent and the count stays
    // at 3.
    AiProviderSettings::setApiKey ("openai", "");
    child<juce::Button> ("checkResponseButton").triggerClick();
    pumpMessages (100);
    EXPECT_EQ (editor->getStatusText(), "MIDI AI check skipped: API key missing for OpenAI.");
    EXPECT_EQ (server.getRequestCount(), 3u);
    expectNothingBusy();
}

TEST_F (MainComponentSelfCheckTest, ACancelMidChainDropsEveryLaterAnswerAndLeavesNothingBusy)
{
    // Three rounds and an accuracy check, so a cancel must stop both the later rounds and the
    // check.
    reopenWithChecks (3, true);
    enqueueAnswer (goodAnswer);
    // The round-one answer is held so the cancel lands while it is open.
    const auto correction = enqueueHeldAnswer (selfCheckAnswer (true, 44));

    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 2; }));
    EXPECT_EQ (editor->getOverlayStatusText(), "Generate MIDI - self-check 1/3");
    // Cancelling leaves the editor idle at once, before the open answer arrives.
    editor->cancelRequest();
    expectNothingBusy();

    correction->signal();
    // Waits for the released answer to be delivered; it must then change nothing.
    ASSERT_TRUE (waitUntilAiExchangesEnd()); // the self-check answer arrived and was dropped
    EXPECT_EQ (server.getRequestCount(), 2u) << "no further round and no accuracy check";
    // The correction to 44 is not applied; the generated 62 remains.
    EXPECT_EQ (firstNote(), 62);
    expectOnePhraseEverywhere();
    expectNothingBusy();
}

//==============================================================================
TEST_F (MainComponentSelfCheckTest, ASelfCheckAnswerParkedWhileNoEditorWasOpenIsTakenOverByTheNextEditor)
{
    reopenWithChecks (2, false);
    enqueueAnswer (goodAnswer);
    const auto correction = enqueueHeldAnswer (selfCheckAnswer (true, 45));
    enqueueAnswer (selfCheckAnswer (false, -1, "Now it holds"));

    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 2; }));
    // Destroying the editor while round one is open makes its answer arrive with no editor to
    // receive it.
    editor.reset();
    correction->signal();
    // The processor ends its in-flight state once the answer arrives, even with no editor open.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->generationInFlight.load(); }, 20000));

    // A new editor picks up the parked correction and goes on to round two, the third request.
    openEditor(); // takes the parked answer over and runs the second round
    ASSERT_TRUE (waitUntilIdleAfter (3));
    pumpMessages (200);
    EXPECT_EQ (server.getRequestCount(), 3u);
    const auto descriptor = userText (body (2)).fromFirstOccurrenceOf ("Generated MIDI descriptor:\n", false, false);
    // Request index 2 is round two; it must check the parked correction, 45.
    EXPECT_EQ ((int) juce::JSON::parse (descriptor)["notes"][0]["midi"], 45) << "the second round checks the parked correction";
    EXPECT_EQ (firstNote(), 45);
    EXPECT_EQ (editor->getStatusText(), "Now it holds");
    expectOnePhraseEverywhere();
    expectNothingBusy();
}

TEST_F (MainComponentSelfCheckTest, AnAccuracyAnswerParkedWhileNoEditorWasOpenIsTakenOverByTheNextEditor)
{
    // Zero self-check rounds with the accuracy check on, so the second request is the accuracy
    // check.
    reopenWithChecks (0, true);
    enqueueAnswer (goodAnswer);
    const auto score = enqueueHeldAnswer (accuracyAnswer);

    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 2; }));
    // The editor is gone when the held score is released, so the score is parked.
    editor.reset();
    score->signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->generationInFlight.load(); }, 20000));

    // The new editor shows the parked score without sending anything.
    openEditor();
    pumpMessages (100);
    EXPECT_EQ (editor->getAccuracyText(), "Accuracy: 87%");
    EXPECT_EQ (firstNote(), 62);
    EXPECT_TRUE (child<juce::Button> ("detailsButton").isEnabled());
    expectOnePhraseEverywhere();
    expectNothingBusy();
}

//==============================================================================
TEST_F (MainComponentSelfCheckTest, TheDetailsWindowOpensWithTheReportAndEscapeClosesIt)
{
    // Prepares the test display so the details window can become a real desktop window with a
    // peer.
    nuvel::test::prepareBareXServer();

    // With no report yet, asking for details opens no modal window.
    editor->showResponseDetails();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "nothing to show yet";

    generateAndWait (1);
    enqueueAnswer (accuracyAnswer);
    child<juce::Button> ("checkResponseButton").triggerClick();
    ASSERT_TRUE (waitUntilIdleAfter (2));

    child<juce::Button> ("detailsButton").triggerClick();
    // The window opens asynchronously, hence the wait for the modal count to reach 1.
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    // A SafePointer becomes null when the window is deleted, which is how its closing is detected
    // below.
    juce::Component::SafePointer<DetailsAlertWindow> window (
        dynamic_cast<DetailsAlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "MIDI Response Details");
    EXPECT_EQ (window->getWidth(), 900);
    EXPECT_EQ (window->getHeight(), 650);
    EXPECT_TRUE (window->isOnDesktop());

    auto* details = window->getTextEditor ("details");
    ASSERT_NE (details, nullptr);
    EXPECT_TRUE (details->isReadOnly());
    EXPECT_TRUE (details->getText().startsWith ("MIDI accuracy evaluation\n\nOverall accuracy: 87%\n"));
    // 24 px margins left and right (24 + 852 = 876 = 900 - 24); the text area ends at y 590.
    EXPECT_EQ (details->getBounds(), juce::Rectangle<int> (24, 62, 852, 528));

    // The Close button itself, below the report, and what a click there reaches.
    juce::TextButton* close = nullptr;
    for (auto* c : window->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == "Close")
            close = b;
    ASSERT_NE (close, nullptr);
    // Close sits 10 px from the right and bottom edges (790 + 100 = 890, 606 + 34 = 640) and below
    // the text area's bottom at 590.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (790, 606, 100, 34));
    EXPECT_GE (close->getY(), details->getBottom());
    // Hit-testing at each centre must reach the control itself, so no other child covers it.
    EXPECT_EQ (window->getComponentAt (close->getBounds().getCentre()), close);
    EXPECT_EQ (window->getComponentAt (details->getBounds().getCentre()), details);

    // One picture of the window per review theme.
    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        const auto picture = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "details-window-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }

    // Escape through the window system's own key path, from whatever holds the focus.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // Focus is put in the read-only text area first, so Escape must close the window even when a
    // child holds the focus.
    details->grabKeyboardFocus();
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (MainComponentSelfCheckTest, EveryNewPhraseClearsTheAccuracyLineWithTheResultItShows)
{
    struct Case
    {
        const char* name;
        // Each row replaces the phrase in a different way once a score is shown.
        std::function<void (MainComponentSelfCheckTest&)> replacePhrase;
    };

    // A one-note file, written as the editor's own Save MIDI writes one.
    const auto midiFile = juce::File::createTempFile (".mid");
    {
        MidiResult phrase;
        phrase.notes.add ({ 55, 0.0, 2.0, 100 });
        juce::FileOutputStream out (midiFile);
        // The file is written with the same MidiResult::buildMidiFile used for saving, with
        // default generation parameters.
        ASSERT_TRUE (out.openedOk() && phrase.buildMidiFile (GenerationParameters()).midiFile.writeTo (out));
    }

    const Case cases[] = {
        { "a new Generate", [] (MainComponentSelfCheckTest& t) { t.generateAndWait (1); } },
        { "an opened MIDI file", [&midiFile] (MainComponentSelfCheckTest& t) { ASSERT_TRUE (t.editor->loadMidiFile (midiFile)); } },
        { "a transform", [] (MainComponentSelfCheckTest& t) {
             auto settings = t.editor->getTransformPanel().getSettings();
             // A brightness of 80 makes applyTransform change the phrase.
             settings.brightness = 80;
             t.editor->getTransformPanel().setSettings (settings);
             t.editor->applyTransform();
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every row starts from a fresh generation and a fresh 87% score.
        generateAndWait (1);
        enqueueAnswer (accuracyAnswer);
        const auto before = server.getRequestCount();
        child<juce::Button> ("checkResponseButton").triggerClick();
        ASSERT_TRUE (waitUntilIdleAfter (before + 1));
        ASSERT_EQ (editor->getAccuracyText(), "Accuracy: 87%");

        // The checks below run right after the change with no message pumping, so the report must
        // be cleared within the call itself.
        c.replacePhrase (*this);

        EXPECT_EQ (editor->getAccuracyText(), juce::String());
        EXPECT_TRUE (editor->getAccuracyDetails().isEmpty());
        EXPECT_FALSE (child<juce::Button> ("detailsButton").isEnabled());
    }

    // Removes the temp file after every row has used it.
    midiFile.deleteFile();
}

//==============================================================================
TEST_F (MainComponentSelfCheckTest, AnAccuracyAnswerAboutAPhraseChangedWhileItRanIsDropped)
{
    using Control = tovrin::ui::MidiPreviewComponent::Control;
    // One drop message is expected for every kind of change.
    const juce::String dropped ("MIDI AI check dropped: the phrase changed while it was being checked.");

    const auto midiFile = juce::File::createTempFile (".mid");
    {
        MidiResult phrase;
        phrase.notes.add ({ 55, 0.0, 2.0, 100 });
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (out.openedOk() && phrase.buildMidiFile (GenerationParameters()).midiFile.writeTo (out));
    }

    const auto transform = [] (MainComponentSelfCheckTest& t) {
        auto settings = t.editor->getTransformPanel().getSettings();
        settings.brightness = 80;
        t.editor->getTransformPanel().setSettings (settings);
        t.editor->applyTransform();
    };

    struct Case
    {
        const char* name;
        // before runs ahead of the check request (only the undo row needs a transform to undo);
        // change runs while the held answer is still open.
        std::function<void (MainComponentSelfCheckTest&)> before, change;
    };

    const Case cases[] = {
        { "octave up", {}, [] (MainComponentSelfCheckTest& t) { t.editor->getMidiPreview().getControlButton (Control::octaveUp).triggerClick(); } },
        { "octave down", {}, [] (MainComponentSelfCheckTest& t) { t.editor->getMidiPreview().getControlButton (Control::octaveDown).triggerClick(); } },
        { "clear", {}, [] (MainComponentSelfCheckTest& t) { t.editor->getMidiPreview().getControlButton (Control::clear).triggerClick(); } },
        { "an opened MIDI file", {}, [&midiFile] (MainComponentSelfCheckTest& t) { ASSERT_TRUE (t.editor->loadMidiFile (midiFile)); } },
        { "a transform", {}, transform },
        { "a transform undone", transform, [] (MainComponentSelfCheckTest& t) { t.editor->revertTransform(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        generateAndWait (1);

        // Empty in every row but "a transform undone".
        if (c.before)
            c.before (*this);

        const auto score = enqueueHeldAnswer (accuracyAnswer);
        const auto before = server.getRequestCount();
        child<juce::Button> ("checkResponseButton").triggerClick();
        // The check must have reached the server before the phrase is changed, so its answer
        // really does describe the old phrase.
        ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() >= before + 1; }, 20000));

        // The piano roll's controls act on their click message.
        const auto phraseText = [this] {
            juce::String text;

            for (const auto& n : editor->getCurrentResult().notes)
                text << n.note << "@" << n.startBeat << "+" << n.durationBeats << " ";

            return text;
        };
        const auto unchanged = phraseText();
        c.change (*this);
        // The piano-roll buttons act on a posted message, so the test waits until the phrase
        // actually differs.
        ASSERT_TRUE (pumpUntil ([&] { return phraseText() != unchanged; }));
        // The changed phrase is kept to show that the dropped answer leaves it as the user made
        // it.
        const auto changed = editor->getCurrentResult().notes;

        score->signal();
        ASSERT_TRUE (pumpUntil ([&] { return ! editor->isRequestInFlight(); }, 20000));
        // Lets any late work from the dropped answer run before the state is read.
        pumpMessages (50);

        EXPECT_EQ (editor->getAccuracyText(), juce::String());
        EXPECT_TRUE (editor->getAccuracyDetails().isEmpty());
        EXPECT_FALSE (child<juce::Button> ("detailsButton").isEnabled());
        EXPECT_EQ (editor->getStatusText(), dropped);
        // ASSERT keeps the loop below from indexing past the end if the sizes differ.
        ASSERT_EQ (editor->getCurrentResult().notes.size(), changed.size());

        for (int i = 0; i < changed.size(); ++i)
            EXPECT_EQ (editor->getCurrentResult().notes[i].note, changed[i].note);

        expectNothingBusy();
    }

    midiFile.deleteFile();
}

TEST_F (MainComponentSelfCheckTest, ASelfCheckAnswerAboutAPhraseChangedWhileItRanIsDroppedAndEndsTheGeneration)
{
    using Control = tovrin::ui::MidiPreviewComponent::Control;
    // Two rounds and an accuracy check; neither may follow once the phrase has changed under round
    // one.
    reopenWithChecks (2, true);
    enqueueAnswer (goodAnswer);
    const auto correction = enqueueHeldAnswer (selfCheckAnswer (true, 44));

    child<juce::Button> ("generateButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() >= 2; }, 20000));
    // The generated phrase must be on screen before it is shifted.
    ASSERT_TRUE (pumpUntil ([&] { return firstNote() == 62; }));
    editor->getMidiPreview().getControlButton (Control::octaveUp).triggerClick();
    // An octave up moves the first note from 62 to 74.
    ASSERT_TRUE (pumpUntil ([&] { return firstNote() == 74; }));

    correction->signal();
    // Both flags must clear; the dropped answer ends the whole generation, not just the round.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->generationInFlight.load() && ! editor->isRequestInFlight(); }, 20000));
    pumpMessages (300);

    // Only the generation request and round one reach the server.
    EXPECT_EQ (server.getRequestCount(), 2u) << "no second round and no accuracy check of the old phrase";
    EXPECT_EQ (firstNote(), 74) << "the correction of the unshifted phrase does not replace the shifted one";
    EXPECT_EQ (editor->getStatusText(), "MIDI self-check dropped: the phrase changed while it was being checked.");
    expectOnePhraseEverywhere();
    expectNothingBusy();
}

TEST_F (MainComponentSelfCheckTest, AParkedAccuracyAnswerAboutAPhraseChangedSinceIsDroppedByTheEditorThatTakesItOver)
{
    using Control = tovrin::ui::MidiPreviewComponent::Control;

    // The change is made in the editor that asked, before it closes, or in the next one while
    // the answer is still on its way.
    for (const bool changeInNextEditor : { false, true })
    {
        // Either way the answer arrives parked and must be judged against the phrase as it is
        // then.
        SCOPED_TRACE (changeInNextEditor ? "changed in the next editor" : "changed before closing");
        generateAndWait (1);
        ASSERT_EQ (firstNote(), 62);
        const auto score = enqueueHeldAnswer (accuracyAnswer);
        const auto before = server.getRequestCount();
        child<juce::Button> ("checkResponseButton").triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() >= before + 1; }, 20000));

        // Shifts the phrase up an octave (62 to 74) and waits for the posted click to take effect.
        const auto shiftUp = [this] {
            editor->getMidiPreview().getControlButton (Control::octaveUp).triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return firstNote() == 74; }));
        };

        if (! changeInNextEditor)
            shiftUp();

        // Closing the editor that asked, with the score still held, is what makes the answer park.
        editor.reset();
        openEditor();

        if (changeInNextEditor)
            shiftUp();

        // The answer finds the editor that asked gone: it is parked, and the open editor's
        // refresh tick takes it over.
        score->signal();
        const juce::String dropped ("MIDI AI check dropped: the phrase changed while it was being checked.");

        // The parked answer is taken over by a later tick, hence the wait on the status instead of
        // a fixed pump.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getStatusText() == dropped; }, 20000)) << editor->getStatusText();
        // The shift survives; the stale score changes nothing.
        EXPECT_EQ (firstNote(), 74);
        EXPECT_EQ (editor->getAccuracyText(), juce::String());
        EXPECT_FALSE (child<juce::Button> ("detailsButton").isEnabled());
        expectOnePhraseEverywhere();
        expectNothingBusy();
    }
}

TEST_F (MainComponentSelfCheckTest, TheDetailsOfAFailedCheckShowWhatTheProviderSentBelowTheMessage)
{
    nuvel::test::prepareBareXServer();
    generateAndWait (1);
    // An HTML error page sent as plain text with HTTP 200 instead of a provider answer.
    server.enqueue (FakeProviderServer::Response::text ("<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>"));
    child<juce::Button> ("checkResponseButton").triggerClick();
    ASSERT_TRUE (waitUntilIdleAfter (2));
    // The banner explains the page in words and ends with advice to retry; none of the HTML
    // appears in it.
    EXPECT_EQ (bannerText(), "MIDI AI accuracy check failed - server error: the provider sent a web page instead of an answer (HTTP 200); try "
                             "again in a moment.");

    child<juce::Button> ("detailsButton").triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    juce::Component::SafePointer<DetailsAlertWindow> window (
        dynamic_cast<DetailsAlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)));
    ASSERT_NE (window, nullptr);
    auto* details = window->getTextEditor ("details");
    ASSERT_NE (details, nullptr);
    // The details window adds the start of what the provider sent, after the message.
    EXPECT_TRUE (details->getText().contains ("What the provider sent (its start):\n<html><head><title>502 Bad Gateway</title>")) << details->getText();

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
        const auto picture = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "details-window-failed-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
        // A picture of the main editor with the failure banner, for each theme.
        const auto main = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (main, "accuracy-failed-banner-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }

    // Closes the window directly, without Escape, and waits until it is deleted.
    window->exitModalState (1);
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }));
}
