#pragma once

// The real editor on a real processor, the real AI front end and HTTP exchange, and a fake
// provider on 127.0.0.1: the fixture of the AI workflow tests.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "support/FakeProviderServer.h"
#include "support/MessagePump.h"

namespace nuvel::test
{
struct AiWorkflowFixture : public ::testing::Test
{
    inline static const juce::String testKey { "sk-test-key-4711" };

    inline static const juce::String goodAnswer { R"({"midi":{"title":"Dusk","midi_name":"dusk","notes":[)"
                                                  R"({"note":62,"startBeat":0,"durationBeats":1,"velocity":100},)"
                                                  R"({"note":65,"startBeat":1,"durationBeats":0.5,"velocity":90},)"
                                                  R"({"note":69,"startBeat":2,"durationBeats":2,"velocity":80}]}})" };

    FakeProviderServer server;
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;

    void SetUp() override
    {
        ASSERT_TRUE (writeToneSound());
        ASSERT_TRUE (server.start());

        for (const auto& p : AiProviderRegistry::getProviders())
            ASSERT_TRUE (AiProviderRegistry::setAddressOverride (p.id, server.getBaseUrl() + "/" + p.id + "/v1"));

        AiProviderSettings::setSelectedProvider ("openai");
        AiProviderSettings::setApiKey ("openai", testKey);
        AiProviderSettings::setModel ("openai", "main-model");
        AiProviderSettings::setFastModel ("openai", "fast-model");
        server.setAnswerText (goodAnswer);

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<NuvelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay (44100.0, 512);
        openEditor();
    }

    void TearDown() override
    {
        for (auto& gate : heldAnswers)
            gate->signal();

        editor.reset();
        processor.reset();
        AiProviderRegistry::clearAddressOverrides();
    }

    void openEditor()
    {
        editor = std::make_unique<MainComponent> (*processor);
        editor->startExternalFileDrag = [] (const juce::File&) { return true; };
        pumpMessages (30); // the combo boxes' defaults arrive asynchronously
    }

    /** The settings of the checks, as the settings dialog would leave them in the tree. */
    void reopenWithChecks (int selfCheckRounds, bool autoAccuracy)
    {
        editor.reset();
        auto tree = processor->copyState();
        tree.setProperty ("aiSelfCheckRounds", selfCheckRounds, nullptr);
        tree.setProperty ("autoAccuracyCheckEnabled", autoAccuracy, nullptr);
        processor->replaceState (tree);
        openEditor();
        ASSERT_EQ (editor->getAiSelfCheckRounds(), selfCheckRounds);
    }

    template <typename T>
    T& child (const char* id)
    {
        auto* c = dynamic_cast<T*> (editor->findChildWithID (id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    /** Answers the next request (Responses dialect) with this model text. */
    void enqueueAnswer (const juce::String& modelText, int delayMs = 0)
    {
        auto response = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (modelText));
        response.delayMs = delayMs;
        server.enqueue (response);
    }

    /** Answers the next request with this model text once the returned gate is signalled; the
        request stays in flight until then. TearDown releases whatever is still held. */
    std::shared_ptr<juce::WaitableEvent> enqueueHeldAnswer (const juce::String& modelText)
    {
        auto response = FakeProviderServer::Response::json (FakeProviderServer::responsesAnswer (modelText));
        response.heldUntil = holdAnswer();
        server.enqueue (response);
        return response.heldUntil;
    }

    /** A new gate for a held response (released by TearDown at the latest). */
    std::shared_ptr<juce::WaitableEvent> holdAnswer()
    {
        heldAnswers.push_back (std::make_shared<juce::WaitableEvent> (true));
        return heldAnswers.back();
    }

    std::vector<std::shared_ptr<juce::WaitableEvent>> heldAnswers;

    /** Waits until n requests were made and the editor is idle again. */
    bool waitUntilIdleAfter (size_t requests)
    {
        return pumpUntil ([&] { return server.getRequestCount() >= requests && ! editor->isRequestInFlight() && ! processor->generationInFlight.load(); },
                          20000);
    }

    /** The parsed body of request i. */
    juce::var body (size_t i) const
    {
        const auto requests = server.getRequests();
        return i < requests.size() ? juce::JSON::parse (requests[i].body) : juce::var();
    }

    static juce::String userText (const juce::var& b) { return b["input"][0]["content"][0]["text"].toString(); }
    static juce::String systemText (const juce::var& b) { return b["instructions"].toString(); }

    juce::String bannerText() const
    {
        auto* banner = editor->getValidationOverlay();
        return banner != nullptr && banner->isVisible() ? banner->message : juce::String();
    }

    void generateAndWait (size_t expectedRequests)
    {
        const auto before = server.getRequestCount();
        child<juce::Button> ("generateButton").triggerClick();
        ASSERT_TRUE (waitUntilIdleAfter (before + expectedRequests));
        pumpMessages (100);
    }
};
} // namespace nuvel::test
