// The Generate road end to end: the real editor on a real processor, the real AI front end and
// HTTP exchange, and a fake provider on 127.0.0.1 in place of the provider's service.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "editor/MainComponent.h"
#include "editor/PhraseState.h"
#include "engine/midi/PromptBuilder.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/ProductPaths.h"
#include "support/AiExchangeWait.h"
#include "support/FakeProviderServer.h"
#include "support/MessagePump.h"
#include "support/TestPictures.h"

#include <cmath>

using nuvel::test::FakeProviderServer;

namespace
{
// The key stored for the selected provider. Tests check that it arrives in the request's
// authorization header and that its length appears in the connection log.
const juce::String testKey ("sk-test-key-4711");

// The answer the fake provider sends by default (set in SetUp). Its first note is 62, which tests
// use to recognise this answer's phrase.
const juce::String goodAnswer (R"({"midi":{"title":"Dusk","notes":[)"
                               R"({"note":62,"startBeat":0,"durationBeats":1,"velocity":100},)"
                               R"({"note":65,"startBeat":1,"durationBeats":0.5,"velocity":90},)"
                               R"({"note":69,"startBeat":2,"durationBeats":2,"velocity":80}]}})");

// A one-note answer whose first note is 48. Tests use it for held or slow answers, so a phrase
// from it would not be mistaken for goodAnswer's.
const juce::String otherAnswer (R"({"midi":{"title":"Other","notes":[)"
                                R"({"note":48,"startBeat":0,"durationBeats":4,"velocity":70}]}})");

// Passes the fixed bound of 15000 to the shared helper. Callers assert the result, so a condition
// that never holds fails the test instead of hanging it.
bool pumpUntil (const std::function<bool()>& done)
{
    return nuvel::test::pumpUntil (done, 15000);
}

// Reads a file from the AI service's log folder; a missing file gives an empty string.
juce::String readLog (const juce::String& name)
{
    return tovrin::network::AiService::getLogsFolder().getChildFile (name).loadFileAsString();
}

// Each test gets a new fake server, a processor and an editor on it. The editor refers to the
// processor, so it is always destroyed first.
struct MainComponentGenerateTest : public ::testing::Test
{
    FakeProviderServer server;
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;
    // Files the editor handed to startExternalFileDrag, recorded in place of a real drag.
    juce::Array<juce::File> dragged;

    void SetUp() override
    {
        ASSERT_TRUE (nuvel::test::writeToneSound());
        // The server must be running before the address overrides, because they are built from its
        // base URL.
        ASSERT_TRUE (server.start());

        // Every registered provider is pointed at the fake server under "/<id>/v1", so each
        // request's target shows which provider it was sent for.
        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));

        // OpenAI with the test key is the starting provider; a test that empties the key or picks
        // another provider changes this setting.
        AiProviderSettings::setSelectedProvider ("openai");
        AiProviderSettings::setApiKey ("openai", testKey);
        server.setAnswerText (goodAnswer);

        // The standalone program shows the tempo row; the Auto BPM cases need it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<NuvelAudioProcessor>();
        // The wrapper type is reset right after construction, so only this processor is built as
        // the standalone kind.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // Prepared at 44100 Hz with 512-sample blocks, matching the buffers the playback check
        // hands to processBlock.
        processor->prepareToPlay (44100.0, 512);
        openEditor();
    }

    void TearDown() override
    {
        // The editor goes before the processor it refers to, and the overrides are cleared so no
        // provider address is left pointing at this server.
        editor.reset();
        processor.reset();
        AiProviderRegistry::clearAddressOverrides();
    }

    void openEditor()
    {
        editor = std::make_unique<MainComponent> (*processor);
        // The drag hook records the file and reports success, so an export completes without a
        // drag session.
        editor->startExternalFileDrag = [this] (const juce::File& f) {
            dragged.add (f);
            return true;
        };
        nuvel::test::pumpMessages (30); // the combo boxes' defaults arrive asynchronously
    }

    // Finds a child of the editor by component ID and casts it to the wanted type. When no such
    // child exists, the expectation fails with the ID as its message.
    template <typename T>
    T& child (const char* id)
    {
        auto* c = dynamic_cast<T*> (editor->findChildWithID (id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    void clickGenerate() { child<juce::Button> ("generateButton").triggerClick(); }

    // Waits for both a new request on the server and the editor's in-flight flag to clear.
    // Checking the flag alone could end the wait before the click's request was even sent.
    bool generateAndWait()
    {
        const auto before = server.getRequestCount();
        clickGenerate();
        return pumpUntil ([&] { return server.getRequestCount() > before && ! editor->isRequestInFlight(); });
    }

    // Empty means no banner is showing, so a test can compare the result with an exact message or
    // with nothing.
    juce::String bannerText() const
    {
        auto* banner = editor->getValidationOverlay();
        return banner != nullptr && banner->isVisible() ? banner->message : juce::String();
    }
};
} // namespace

//==============================================================================
TEST_F (MainComponentGenerateTest, OneClickSendsOneRequestAndTheAnswerBecomesThePlayingDraggablePhrase)
{
    // The combo boxes and the knob notify synchronously, so the editor has taken their values
    // before Generate is clicked.
    child<juce::ComboBox> ("keyBox").setText ("D#", juce::sendNotificationSync);
    child<juce::ComboBox> ("modeBox").setText ("harmonic minor", juce::sendNotificationSync);
    child<juce::ComboBox> ("barsBox").setText ("2", juce::sendNotificationSync);
    child<juce::Slider> ("spicyKnob").setValue (3.0, juce::sendNotificationSync);
    child<juce::Button> ("bassToggle").setToggleState (false, juce::dontSendNotification);

    // Two clicks in one turn of the message loop: one request.
    clickGenerate();
    clickGenerate();
    // Waits for the phrase, then pumps 200 more times so a second request, if one had gone out,
    // would have reached the server before it is counted.
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getCurrentResult().notes.isEmpty(); }));
    nuvel::test::pumpMessages (200);
    ASSERT_EQ (server.getRequestCount(), 1u);

    // The request: the Responses dialect with the MIDI schema, the cache key and the prompt texts.
    const auto request = server.getRequest (0);
    EXPECT_EQ (FakeProviderServer::dialectOf (request), "responses");
    // The target prefix comes from the address override made in SetUp.
    EXPECT_TRUE (request.target.startsWith ("/openai/v1/"));
    EXPECT_EQ (request.header ("authorization"), "Bearer " + testKey);
    const auto body = juce::JSON::parse (request.body);
    // The prompt is rebuilt from the parameters the editor actually used, so the body is compared
    // with what PromptBuilder gives for those parameters.
    const auto prompt = PromptBuilder::buildPrompt (editor->getLastParameters());
    EXPECT_EQ (body["prompt_cache_key"].toString(), "nuvel-generate");
    EXPECT_EQ (body["text"]["format"]["name"].toString(), "nuvel_midi_response");
    // Both schemas are compared as serialized JSON text, so any difference in content fails.
    EXPECT_EQ (juce::JSON::toString (body["text"]["format"]["schema"]),
               juce::JSON::toString (tovrin::network::AiService::getMidiAnswerSchema()));
    EXPECT_EQ (body["instructions"].toString(), prompt.systemText);
    EXPECT_EQ (body["input"][0]["content"][0]["text"].toString(), prompt.userText);
    EXPECT_TRUE (prompt.userText.contains ("D#"));
    EXPECT_TRUE (prompt.userText.contains ("harmonic minor"));
    EXPECT_EQ (editor->getLastParameters().spicy, 3);
    EXPECT_EQ (editor->getLastParameters().bars, 2);

    // The phrase: parsed, looped to the two requested bars, in the piano roll and the player.
    const auto& phrase = editor->getCurrentResult();
    ASSERT_FALSE (phrase.notes.isEmpty());
    EXPECT_EQ (phrase.notes[0].note, 62);
    // The piano roll must show the same notes as the result, in the same order and at the same
    // start beats.
    const auto& shown = editor->getMidiPreview().getNotes();
    ASSERT_EQ (shown.size(), phrase.notes.size());

    for (int i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ (shown[i].note, phrase.notes[i].note);
        EXPECT_DOUBLE_EQ (shown[i].startBeat, phrase.notes[i].startBeat);
    }

    EXPECT_EQ (child<juce::ComboBox> ("barsBox").getText(), "2");
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (processor->generationInFlight.load());

    // The diagnostics files, with CR LF line ends.
    const auto parsedNotes = readLog ("ai_parsed_notes.txt");
    // The count in the first line is whatever the phrase holds after looping to two bars, not the
    // three notes of the answer.
    EXPECT_TRUE (parsedNotes.startsWith ("notes=" + juce::String (phrase.notes.size()) + "\r\n")) << parsedNotes;
    const auto diagnostics = readLog ("ai_parse_diagnostics.txt");
    EXPECT_TRUE (diagnostics.contains ("Dusk"));
    // The log begins with the phrase's own parse diagnostics, with every \n turned into \r\n,
    // followed by a blank line.
    EXPECT_TRUE (diagnostics.startsWith (phrase.parseDiagnostics.replace ("\n", "\r\n") + "\r\n\r\n"));
    EXPECT_TRUE (readLog ("ai_connection.log").contains ("event=generate_request | provider=openai | model="));
    EXPECT_TRUE (readLog ("ai_connection.log").contains ("api_key_length=" + juce::String (testKey.length())));

    // Playback through the processor.
    processor->playPreview();
    EXPECT_EQ (processor->getPreviewTransportState(), 1);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    // With an empty MIDI buffer, any sound must come from the preview player. 40 blocks of 512
    // samples is 20480 samples, about 0.46 s at 44100 Hz, and the loudest peak over all blocks
    // must pass 0.01.
    for (int block = 0; block < 40; ++block)
    {
        processor->processBlock (buffer, midi);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }

    EXPECT_GT (loudest, 0.01f);
    EXPECT_GT (processor->getPreviewPlayheadBeats(), 0.0);
    processor->stopPreview();

    // Drag-out as MIDI: a new file in the data folder's "Midi" folder, read back independently.
    const auto midiFolder = ProductPaths::getInstance().getDataDirectory().getChildFile ("Midi");
    // Goes through the editor's drag hook, so the file lands in dragged instead of starting a
    // drag.
    editor->getMidiPreview().onDragOut();
    ASSERT_EQ (dragged.size(), 1);
    // The first export into the folder gets serial 001; the name also carries the mode, the two
    // bars and 120 BPM.
    EXPECT_EQ (dragged[0], midiFolder.getChildFile ("nuvel_d4_harmonic_minor_2_120bpm_001.mid"));
    {
        juce::FileInputStream in (dragged[0]);
        juce::MidiFile file;
        ASSERT_TRUE (file.readFrom (in));
        // The written file uses 480 ticks per quarter note.
        EXPECT_EQ (file.getTimeFormat(), 480);
        int noteOns = 0;

        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* e : *file.getTrack (t))
                noteOns += e->message.isNoteOn() ? 1 : 0;

        EXPECT_EQ (noteOns, phrase.notes.size());
    }

    // Drag-out as WAV (the user's choice is kept in the state): the MIDI file and its twin.
    editor->getMidiPreview().getDragFormatButton().triggerClick();
    nuvel::test::pumpMessages (50);
    ASSERT_TRUE (editor->getMidiPreview().isDragFormatWav());
    editor->getMidiPreview().onDragOut();
    ASSERT_EQ (dragged.size(), 2);
    // One WAV drag takes serial 002 for both files: the WAV that is dragged and a MIDI file of the
    // same name beside it.
    EXPECT_EQ (dragged[1], midiFolder.getChildFile ("nuvel_d4_harmonic_minor_2_120bpm_002.wav"));
    EXPECT_TRUE (midiFolder.getChildFile ("nuvel_d4_harmonic_minor_2_120bpm_002.mid").existsAsFile());
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (dragged[1]), true));
        ASSERT_NE (reader, nullptr);
        // The WAV is read back with the framework's own reader: stereo, 16 bits, not empty.
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_GT (reader->lengthInSamples, 0);
    }

    // Close and reopen: the same settings and phrase.
    const auto notesBefore = phrase.notes;
    // Only the editor is rebuilt; the settings and the phrase come back from the processor that
    // stayed.
    editor.reset();
    openEditor();
    EXPECT_EQ (child<juce::ComboBox> ("keyBox").getText(), "D#");
    EXPECT_EQ (child<juce::ComboBox> ("modeBox").getText(), "harmonic minor");
    EXPECT_EQ (child<juce::ComboBox> ("barsBox").getText(), "4") << "a restored phrase has at least four bars";
    EXPECT_DOUBLE_EQ (child<juce::Slider> ("spicyKnob").getValue(), 3.0);
    EXPECT_TRUE (editor->getMidiPreview().isDragFormatWav());
    ASSERT_EQ (editor->getCurrentResult().notes.size(), notesBefore.size());
    EXPECT_EQ (editor->getMidiPreview().getNotes().size(), notesBefore.size());

    for (int i = 0; i < notesBefore.size(); ++i)
    {
        EXPECT_EQ (editor->getCurrentResult().notes[i].note, notesBefore[i].note);
        EXPECT_EQ (editor->getCurrentResult().notes[i].velocity, notesBefore[i].velocity);
    }

    // And through a host's project: the blob into a fresh processor (every value comes back as
    // text from the XML) and a fresh editor on it.
    juce::MemoryBlock blob;
    // The state blob goes into a processor built the same standalone way, so the reopened editor
    // has the same controls.
    processor->getStateInformation (blob);
    editor.reset();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<NuvelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    openEditor();
    EXPECT_EQ (child<juce::ComboBox> ("keyBox").getText(), "D#");
    EXPECT_DOUBLE_EQ (child<juce::Slider> ("spicyKnob").getValue(), 3.0);
    EXPECT_EQ (editor->getCurrentResult().notes.size(), notesBefore.size());
    EXPECT_TRUE (editor->getMidiPreview().isDragFormatWav());
}

TEST_F (MainComponentGenerateTest, MissingKeySendsNothingAndSaysSoInTheBannerAndTheLog)
{
    // An empty key for the selected provider must stop the request before anything is sent.
    AiProviderSettings::setApiKey ("openai", "");
    clickGenerate();
    // 300 pumps give a request, if one were made, time to reach the server before the count is
    // checked.
    nuvel::test::pumpMessages (300);

    EXPECT_EQ (server.getRequestCount(), 0u);
    const juce::String expected ("The OpenAI API key is missing. Please open Settings and add one.");
    EXPECT_EQ (bannerText(), expected);
    // A non-zero hide time means the banner is timed.
    EXPECT_NE (editor->getValidationHideAtMs(), 0u) << "the banner hides by itself";
    EXPECT_FALSE (editor->isRequestInFlight());
    EXPECT_FALSE (processor->generationInFlight.load());
    EXPECT_TRUE (readLog ("ai_connection.log").contains ("event=missing_api_key | generate | " + expected));
}

TEST_F (MainComponentGenerateTest, ServerErrorLeavesAPersistentBannerAndClearsBothFlags)
{
    // Four errors are queued so that any request this generation makes meets the same error.
    for (int i = 0; i < 4; ++i)
        server.enqueueJson (500, FakeProviderServer::errorBody ("the provider is down"));

    ASSERT_TRUE (generateAndWait());
    EXPECT_TRUE (bannerText().startsWith ("Generation failed - server error: ")) << bannerText();
    // A zero hide time means the banner has no timeout and stays until it is closed.
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u) << "a server error stays until closed";
    EXPECT_FALSE (processor->generationInFlight.load());
    EXPECT_TRUE (editor->getCurrentResult().notes.isEmpty());
    // After a failure, the Generate button is enabled again.
    EXPECT_TRUE (child<juce::Button> ("generateButton").isEnabled());
}

TEST_F (MainComponentGenerateTest, AnOlderBannerWaitsBehindTheRequestPanelAndComesBackAfter)
{
    auto* banner = editor->getValidationOverlay();
    auto* panel = editor->getCommunicationOverlay();
    // Queues an answer whose sending waits on a manual-reset event and returns that event. The
    // test signals it once the editor's state during the wait has been checked.
    const auto heldAnswer = [this] {
        auto held = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (otherAnswer));
        held.heldUntil = std::make_shared<juce::WaitableEvent> (true);
        server.enqueue (held);
        return held.heldUntil;
    };
    // Returns only after the request has reached the server, so the request is in flight and its
    // panel is up.
    const auto startHeld = [&] {
        const auto gate = heldAnswer();
        const auto before = server.getRequestCount();
        clickGenerate();
        EXPECT_TRUE (pumpUntil ([&] { return server.getRequestCount() > before; }));
        return gate;
    };

    // A failed generation leaves its banner until it is closed.
    server.enqueueJson (500, FakeProviderServer::errorBody ("the provider is down"));
    ASSERT_TRUE (generateAndWait());
    ASSERT_EQ (server.getRequestCount(), 1u) << "a server error is not retried";
    const auto failure = bannerText();
    ASSERT_TRUE (failure.startsWith ("Generation failed - server error: ")) << failure;

    // The next request's see-through panel shows alone; cancelled, the failure is back as it was.
    auto gate = startHeld();
    ASSERT_TRUE (panel->isVisible());
    EXPECT_FALSE (banner->isVisible());
    nuvel::test::saveTestPicture (editor->createComponentSnapshot (editor->getLocalBounds()), "request-panel-after-a-failure.png");
    panel->closeButton.triggerClick();
    nuvel::test::pumpMessages (20);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (bannerText(), failure);
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u) << "still until it is closed";
    // The held answer is released only after the cancel, so it arrives for a request that is no
    // longer wanted.
    gate->signal();

    // A timed message keeps the time it had left while it waits, and only then counts down.
    editor->showValidationMessage ("Saved", true, false);
    const auto timeLeft = editor->getValidationHideAtMs() - juce::Time::getMillisecondCounter();
    gate = startHeld();
    EXPECT_FALSE (banner->isVisible());
    // A check far past the due time while the panel is up must not hide the waiting message.
    editor->hideValidationMessageIfDue (juce::Time::getMillisecondCounter() + 100000);
    gate->signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isRequestInFlight(); }));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (bannerText(), "Saved") << "the failure was replaced while the panel showed, and the panel ended without a message";
    // After the panel closes, the message has about the time it had left when it started waiting;
    // 1000 is the tolerance for time spent in the test.
    EXPECT_GE (editor->getValidationHideAtMs(), juce::Time::getMillisecondCounter() + timeLeft - 1000);

    // A banner closed by the person stays closed through the next request.
    banner->closeButton.triggerClick();
    nuvel::test::pumpMessages (20);
    gate = startHeld();
    gate->signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isRequestInFlight(); }));
    EXPECT_FALSE (banner->isVisible());
}

TEST_F (MainComponentGenerateTest, AnAnswerThatIsNoAnswerIsNamedInWordsWithoutItsText)
{
    // A complete answer in the Responses dialect. Cutting it before its first "startBeat" gives
    // JSON that ends part-way through.
    const auto cut = FakeProviderServer::responsesAnswer (goodAnswer);

    // Each case pairs a response with the exact banner text. That text names the kind of fault and
    // the HTTP status but quotes none of the response body.
    const struct
    {
        FakeProviderServer::Response response;
        juce::String message;
    } cases[] = {
        { FakeProviderServer::Response::text ("<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>"),
          "Generation failed - server error: the provider sent a web page instead of an answer (HTTP 200); try again in a moment." },
        { FakeProviderServer::Response::json (cut.substring (0, cut.indexOf ("startBeat"))),
          "Generation failed - server error: the answer was cut off before it was complete (HTTP 200); try again." },
        { FakeProviderServer::Response::json ({}), "Generation failed - server error: the provider sent an empty answer (HTTP 200); try again in a moment." },
    };

    for (const auto& c : cases)
    {
        server.enqueue (c.response);
        ASSERT_TRUE (generateAndWait());
        EXPECT_EQ (bannerText(), c.message);
        EXPECT_EQ (editor->getValidationHideAtMs(), 0u) << "a server error stays until closed";
    }
}

TEST_F (MainComponentGenerateTest, AnAnswerWithoutNotesKeepsThePreviousPhraseEverywhere)
{
    // The first generation uses goodAnswer, so there is a phrase to keep.
    ASSERT_TRUE (generateAndWait());
    const auto before = editor->getCurrentResult().notes;
    ASSERT_FALSE (before.isEmpty());

    // Valid JSON with an empty note list, which the editor must treat as a failure.
    server.setAnswerText (R"({"midi":{"title":"Empty","notes":[]}})");
    ASSERT_TRUE (generateAndWait());

    EXPECT_EQ (bannerText(), "Generation failed: the AI's response did not contain any notes.");
    EXPECT_EQ (editor->getValidationHideAtMs(), 0u);
    EXPECT_FALSE (processor->generationInFlight.load());
    EXPECT_EQ (editor->getCurrentResult().notes.size(), before.size());
    EXPECT_EQ (editor->getMidiPreview().getNotes().size(), before.size());

    // What a host would save now still holds the notes.
    MidiResult stored;
    ASSERT_TRUE (PhraseState::fromStoredForm (processor->copyState()["midiPreviewResult"].toString(), stored));
    EXPECT_EQ (stored.notes.size(), before.size());
}

TEST_F (MainComponentGenerateTest, ACancelledSlowAnswerIsDroppedAndTheNextRequestApplies)
{
    // The slow answer is held until the test signals it, after the second request has been
    // answered.
    auto slow = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (otherAnswer));
    slow.heldUntil = std::make_shared<juce::WaitableEvent> (true);
    server.enqueue (slow);

    clickGenerate();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    ASSERT_TRUE (editor->isRequestInFlight());
    // Cancelling clears the processor's flag at once, without waiting for the held answer.
    editor->cancelRequest();
    EXPECT_FALSE (processor->generationInFlight.load());

    // The queued response was taken by the first request, so this one gets goodAnswer as set in
    // SetUp.
    clickGenerate();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getCurrentResult().notes.isEmpty(); }));
    slow.heldUntil->signal();
    // waitUntilAiExchangesEnd returns after the released slow answer has been handled; the phrase
    // must still be the second request's.
    ASSERT_TRUE (nuvel::test::waitUntilAiExchangesEnd()); // the slow answer arrived and was dropped

    EXPECT_EQ (server.getRequestCount(), 2u);
    EXPECT_EQ (editor->getCurrentResult().notes[0].note, 62) << "the second request's phrase";
    EXPECT_FALSE (editor->isRequestInFlight());
}

TEST_F (MainComponentGenerateTest, AnAnswerArrivingWhileTheEditorIsClosedIsShownByTheNextEditor)
{
    auto held = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (goodAnswer));
    held.heldUntil = std::make_shared<juce::WaitableEvent> (true);
    server.enqueue (held);

    // Eight bars are chosen before the click; the next editor must show the same eight bars with
    // the phrase.
    child<juce::ComboBox> ("barsBox").setText ("8", juce::sendNotificationSync);
    clickGenerate();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    // The editor is destroyed while the answer is held, so the answer can only reach the
    // processor.
    editor.reset();
    held.heldUntil->signal();

    // The processor clears its flag without any editor present.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->generationInFlight.load(); }));
    openEditor();
    ASSERT_FALSE (editor->getCurrentResult().notes.isEmpty());
    EXPECT_EQ (editor->getCurrentResult().notes[0].note, 62);
    EXPECT_EQ (child<juce::ComboBox> ("barsBox").getText(), "8");
    EXPECT_EQ (editor->getMidiPreview().getNotes().size(), editor->getCurrentResult().notes.size());
}

TEST_F (MainComponentGenerateTest, AnAnswerArrivingAfterTheHostDeletedThePluginTouchesNothing)
{
    auto slow = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (otherAnswer));
    slow.heldUntil = std::make_shared<juce::WaitableEvent> (true);
    server.enqueue (slow);

    clickGenerate();
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() == 1; }));
    // Both editor and processor are gone before the answer is released.
    editor.reset();
    processor.reset();
    slow.heldUntil->signal();

    // The answer is delivered on the message thread after both are gone; it must be dropped.
    ASSERT_TRUE (nuvel::test::waitUntilAiExchangesEnd());
    // The test passes if handling the late answer ends without a crash.
    SUCCEED();
}

TEST_F (MainComponentGenerateTest, AutoBpmTakesTheTempoFromTheInstructionsIntoTheRequest)
{
    // Auto BPM is turned on without a notification, only changing the toggle's state.
    child<juce::Button> ("autoBpmToggle").setToggleState (true, juce::dontSendNotification);
    // The style text names a tempo of 132, which must reach both the request parameters and the
    // tempo slider.
    child<juce::TextEditor> ("styleBox").setText ("dark techno roller, tempo 132, driving", juce::dontSendNotification);

    ASSERT_TRUE (generateAndWait());
    EXPECT_DOUBLE_EQ (editor->getLastParameters().bpm, 132.0);
    EXPECT_DOUBLE_EQ (child<juce::Slider> ("bpmSlider").getValue(), 132.0);
    // The static parser also reads a tempo written as a number followed by BPM.
    EXPECT_EQ (MainComponent::findBpmInText ("128 BPM"), 128);
}

TEST_F (MainComponentGenerateTest, ALongAddressTypedIntoTheInstructionsReachesTheProviderAndTheStateAsTyped)
{
    const juce::String address ("https://example.com/sounds/uplifting-house/very-long-path-segment-without-any-break-in-it/"
                                "and-another-very-long-path-segment-that-goes-on/lead42.mid");
    // The length check makes sure the address is as long as the test relies on.
    ASSERT_EQ (address.length(), 148);
    auto& box = child<juce::TextEditor> ("styleBox");
    box.setText ({}, juce::dontSendNotification);

    // Each character is typed as a key press, so the text passes through the text editor's own
    // input handling and not through setText.
    for (const auto c : address)
        ASSERT_TRUE (box.keyPressed (juce::KeyPress ((int) c, {}, c)));

    EXPECT_EQ (box.getText(), address);
    child<juce::Button> ("autoBpmToggle").setToggleState (false, juce::dontSendNotification);
    ASSERT_TRUE (generateAndWait());

    const auto request = server.getLastRequest();
    // A JSON encoder may escape '/' as '\/', so both spellings are accepted.
    EXPECT_TRUE (request.body.contains (address) || request.body.contains (address.replace ("/", "\\/"))) << request.body;
    EXPECT_EQ (editor->getLastParameters().style, address);
    // The stored style may update after the request, so the state is polled.
    EXPECT_TRUE (pumpUntil ([&] { return processor->copyState()["style"].toString() == address; }));
}

TEST_F (MainComponentGenerateTest, EachProviderFamilyIsAskedInItsOwnDialectWithItsKey)
{
    struct Case
    {
        const char* provider;
        const char* dialect;
    };
    // One provider for each dialect the fake server tells apart.
    const Case cases[] = { { "anthropic", "messages" }, { "gemini", "gemini" }, { "deepseek", "chat" }, { "groq", "responses" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.provider);
        AiProviderSettings::setSelectedProvider (c.provider);
        AiProviderSettings::setApiKey (c.provider, testKey);
        child<juce::Button> ("autoBpmToggle").setToggleState (false, juce::dontSendNotification);
        // Clearing the phrase makes sure the notes checked below come from this case's answer.
        editor->getMidiPreview().onControl (tovrin::ui::MidiPreviewComponent::Control::clear);

        ASSERT_TRUE (generateAndWait());
        const auto request = server.getLastRequest();
        EXPECT_EQ (FakeProviderServer::dialectOf (request), c.dialect);
        EXPECT_TRUE (request.target.startsWith ("/" + juce::String (c.provider) + "/v1"));
        // Depending on the provider, the key travels in the URL, the authorization header or the
        // x-api-key header.
        EXPECT_TRUE (request.target.contains (testKey) || request.header ("authorization").contains (testKey) || request.header ("x-api-key") == testKey);
        const auto prompt = PromptBuilder::buildPrompt (editor->getLastParameters());
        // The prompt is JSON-encoded to match the escaping in the body. Its quotes are removed and
        // only the first 40 characters are compared.
        EXPECT_TRUE (request.body.contains (juce::JSON::toString (prompt.userText).removeCharacters ("\"").substring (0, 40)))
            << "the user prompt travels in the body";
        EXPECT_FALSE (editor->getCurrentResult().notes.isEmpty());
        EXPECT_EQ (editor->getCurrentResult().notes[0].note, 62);
    }
}

TEST_F (MainComponentGenerateTest, AGenerationStillRunningWhenAStateLoadsLeavesTheLoadedPhraseInPlaceAndSaved)
{
    // A project whose phrase is one low C, as a host (or Options > Load a saved state) loads it.
    MidiResult loadedPhrase;
    loadedPhrase.title = "Loaded";
    loadedPhrase.notes.add ({ 48, 0.0, 4.0, 70 });
    // A copy of the current state with the phrase swapped, turned into the binary XML form a host
    // hands to setStateInformation.
    auto project = processor->copyState();
    project.setProperty ("midiPreviewResult", PhraseState::toJson (loadedPhrase), nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*project.createXml(), blob);

    // -1 stands for an empty phrase, so an empty result never matches 48 or 62.
    const auto firstNote = [] (const MidiResult& phrase) { return phrase.notes.isEmpty() ? -1 : phrase.notes[0].note; };
    // Reads the phrase the processor would save now, not the one the editor shows.
    const auto savedFirstNote = [&] {
        MidiResult saved;
        PhraseState::fromStoredForm (processor->copyState()["midiPreviewResult"].toString(), saved);
        return firstNote (saved);
    };

    // The same run is made once with the editor open at the load and once with it closed.
    for (const auto editorOpenAtTheLoad : { true, false })
    {
        SCOPED_TRACE (editorOpenAtTheLoad ? "editor open" : "editor closed");

        // The previous run ended by destroying the editor, so it is reopened here.
        if (editor == nullptr)
            openEditor();

        auto held = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (goodAnswer));
        held.heldUntil = std::make_shared<juce::WaitableEvent> (true);
        server.enqueue (held);
        const auto before = server.getRequestCount();

        clickGenerate();
        ASSERT_TRUE (pumpUntil ([&] { return server.getRequestCount() > before; }));
        ASSERT_TRUE (editor->isRequestInFlight());

        if (! editorOpenAtTheLoad)
            editor.reset();

        // The state loads while the generation is still held at the server.
        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        if (editor != nullptr)
        {
            // An open editor must show the loaded phrase before the late answer arrives.
            ASSERT_TRUE (pumpUntil ([&] { return firstNote (editor->getCurrentResult()) == 48; }));
        }

        // The held answer holds goodAnswer, so a first note of 62 afterwards would mean it
        // replaced the loaded phrase.
        held.heldUntil->signal();
        ASSERT_TRUE (nuvel::test::waitUntilAiExchangesEnd());

        if (editor == nullptr)
            openEditor();

        EXPECT_EQ (firstNote (editor->getCurrentResult()), 48) << "the late answer replaced the loaded phrase";
        EXPECT_EQ (savedFirstNote(), 48) << "the late answer was saved over the loaded phrase";
        EXPECT_FALSE (editor->isRequestInFlight());
        EXPECT_FALSE (processor->generationInFlight.load());
        EXPECT_TRUE (child<juce::Button> ("generateButton").isEnabled());

        // Generate works again at once, and its answer is taken.
        ASSERT_TRUE (generateAndWait());
        EXPECT_EQ (firstNote (editor->getCurrentResult()), 62);

        // Destroying the editor lets the next run choose whether the editor is open at the load.
        editor.reset();
    }
}
