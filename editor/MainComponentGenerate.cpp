// The Generate workflow of the main view: from the controls to one AI request, and from its
// answer to the current phrase. Everything here runs on the message thread.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/AutoBpm.h"
#include "editor/PhraseState.h"
#include "engine/midi/PromptBuilder.h"
#include "engine/network/AiService.h"
#include "engine/network/NetworkLog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"

void MainComponent::startGeneration()
{
    // Snapshot of every control for one request. Octave and bars go through getIntValue, so
    // non-numeric text becomes 0.
    GenerationParameters params;
    params.keyRoot = keyBox.getText();
    params.scaleMode = modeBox.getText();
    params.octave = octaveBox.getText().getIntValue();
    params.bars = barsBox.getText().getIntValue();
    params.bass = bassToggle.getToggleState();
    params.onlyPrompt = freePromptToggle.getToggleState();
    params.deterministic = deterministicMode;
    params.creativity = juce::roundToInt (creativitySlider.getValue());
    params.spicy = juce::roundToInt (spicyKnob.getValue());
    params.space = juce::roundToInt (spaceKnob.getValue());
    params.complexity = juce::roundToInt (complexityKnob.getValue());
    params.density = juce::roundToInt (densityKnob.getValue());
    params.style = styleBox.getText().trim();
    params.presetName = presetToolbar.getCurrentPresetName();

    // Auto BPM runs before the tempo is read, so a tempo found in the instructions already goes
    // into this request. The empty var means no Enhance JSON is involved.
    applyAutoBpm (params.style, {});
    params.bpm = getPreviewTempo();
    // Stored before the key and busy checks, so even a refused attempt updates lastParameters.
    lastParameters = params;

    const auto providerId = AiProviderSettings::getSelectedProvider();
    const auto* row = AiProviderRegistry::findProvider (providerId);
    const auto prompt = PromptBuilder::buildPrompt (params);
    const auto apiKey = AiProviderSettings::getApiKey (providerId).trim();
    const auto model = AiProviderSettings::getModel (providerId);
    const auto displayName = row != nullptr ? row->displayName : providerId;
    auto& log = tovrin::network::AiService::getNetworkLog();

    log.logEvent ("generate_request",
                  "provider=" + providerId + " | model=" + model + " | api_key_length=" + juce::String (apiKey.length()));

    if (apiKey.isEmpty())
    {
        refuseMissingApiKey (displayName, "generate");
        return;
    }

    // Another request holds the flag: this call returns silently and does not touch the flag.
    if (requestInFlight.exchange (true))
        return;

    // The processor refuses when a generation is already running. The flag taken above is given
    // back, so later attempts are not blocked.
    if (! processor.beginGeneration (params))
    {
        requestInFlight = false;
        statusLabel.setText ("A generation is already in progress.", juce::dontSendNotification);
        refreshStatusLine();
        return;
    }

    const auto effort = AiProviderSettings::getEffort (providerId);
    generateButton.setEnabled (false);
    overlayModelText = describeProviderModel (providerId, model, effort);
    overlayStatusText = "Generate MIDI...";
    updateCommunicationOverlay();
    statusLabel.setText ("Generating MIDI...", juce::dontSendNotification);
    saveState();

    // The weak reference lets the callback find out that the processor has been destroyed instead
    // of using a dangling pointer.
    juce::WeakReference<NuvelAudioProcessor> processorRef (&processor);
    // Snapshot of the counter. Any change to generationCounter after this point makes the callback
    // drop the answer.
    const int counter = processor.generationCounter.load();

    tovrin::network::AiService::generate (
        providerId, apiKey, model, prompt.userText, tovrin::network::AiService::midiAnswer,
        [editor = juce::Component::SafePointer<MainComponent> (this), processorRef, counter, params] (const juce::String& text) {
            auto* processorPtr = processorRef.get();

            if (processorPtr == nullptr)
                return; // the plug-in instance is gone: nobody is left to take the answer

            if (processorPtr->generationCounter.load() != counter)
                return; // cancelled: the answer belongs to no request any more

            if (editor != nullptr)
            {
                editor->handleGenerationResult (text, params.bars);
                return;
            }

            // The editor is closed but the processor lives: the answer is parked with its counter.
            // The generation ends here because no editor is left to run the follow-up checks.
            PendingGenerationResult parked;
            parked.kind = PendingGenerationResult::generationAnswer;
            parked.responseText = text;
            parked.parameters = params;
            parked.attempt = 0;
            processorPtr->storePendingResult (parked, counter);
            processorPtr->endGeneration();
        },
        false, effort, prompt.systemText, "nuvel-generate");
}

void MainComponent::handleGenerationResult (const juce::String& answer, int bars)
{
    // Released first, on every path, so a failure leaves Generate usable.
    requestInFlight = false;
    generateButton.setEnabled (true);

    // A blank answer ends the processor's generation at once, because no follow-up checks will
    // run.
    if (answer.trim().isEmpty())
    {
        processor.endGeneration();
        const auto error = tovrin::network::AiService::getLastError();
        const auto message = error.isEmpty() ? juce::String ("Generation failed: the provider returned no MIDI response.")
                                             : "Generation failed - server error: " + error;
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, error.isNotEmpty());
        refreshStatusLine();
        updateCommunicationOverlay();
        return;
    }

    // The answer is parsed and fitted to the requested number of bars.
    auto parsed = MidiResult::fromAiAnswer (answer).normalisedToBars (bars);

    // An answer may run past the longest phrase; it is cut where a restart would cut it.
    if (const auto pastTheEnd = PhraseState::keepWithinLongestPhrase (parsed.notes); pastTheEnd > 0)
        parsed.parseDiagnostics << " | capped:phrase-end-bar-" << PhraseState::maximumBars << "-dropped-" << pastTheEnd;

    clearAccuracyDetails();
    lastParameters.bars = bars;
    // The box is set silently to the bars the request used.
    barsBox.setText (juce::String (bars), juce::dontSendNotification);

    if (parsed.notes.isEmpty())
    {
        // The previous phrase stays current: the piano roll, the player, Save and the drag-out
        // all keep acting on the same notes, and the next save does not store an empty phrase.
        const juce::String message ("Generation failed: the AI's response did not contain any notes.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, true);
        refreshStatusLine();
        updateCommunicationOverlay();
        processor.endGeneration();
        return;
    }

    // The current phrase is replaced only here, after at least one note was found.
    currentResult = parsed;
    phraseChanged();
    resetTransformBaseline();
    midiFilePath.clear();

    // Each call overwrites the two diagnostic files, so they always describe the latest
    // generation.
    const auto logs = tovrin::network::AiService::getLogsFolder();
    NetworkLog::replaceFileWithText (logs.getChildFile ("ai_parse_diagnostics.txt"), currentResult.parseDiagnostics + "\n\n" + currentResult.rawJson);
    NetworkLog::replaceFileWithText (logs.getChildFile ("ai_parsed_notes.txt"), "notes=" + juce::String (currentResult.notes.size()) + "\n" + currentResult.parseDiagnostics);

    refreshAfterPhraseChange();

    // The checks chained after a phrase belong to its generation: the processor stays busy
    // until the last of them has answered. The loop goes on from the round an interrupted one
    // reached, unless the rounds were lowered below it since (it would read "3/1").
    if (selfCheckRound >= aiSelfCheckRounds)
        selfCheckRound = 0;

    selfCheckCandidate = MidiResult();

    // The processor stays in generation while a self-check or an automatic accuracy check runs. It
    // ends here only when neither is on.
    if (aiSelfCheckRounds > 0)
        runSelfCheck();
    else if (autoAccuracyCheckEnabled)
        startAccuracyCheck (true);
    else
        processor.endGeneration();

    updateCommunicationOverlay();
}

void MainComponent::applyAutoBpm (const juce::String& text, const juce::var& enhanceJson)
{
    if (! autoBpmToggle.getToggleState())
        return;

    const auto bpm = AutoBpm::resolve (text, enhanceJson);

    // A value AutoBpm rejects leaves the tempo as it was.
    if (! AutoBpm::isUsable (bpm))
        return;

    // The slider changes without notification, so the processor's preview tempo and lastParameters
    // are set directly.
    bpmSlider.setValue (bpm, juce::dontSendNotification);
    processor.setPreviewBpm (bpm);
    lastParameters.bpm = bpm;
    statusLabel.setText ("Auto BPM: " + juce::String (juce::roundToInt (bpm)), juce::dontSendNotification);
}

int MainComponent::findBpmInText (const juce::String& text)
{
    // Forwards to AutoBpm, so the detection rules live in one place.
    return AutoBpm::findBpmInText (text);
}

// Called before the busy flag is taken, so it leaves requestInFlight alone and only logs and
// informs the user.
void MainComponent::refuseMissingApiKey (const juce::String& providerName, const juce::String& operation)
{
    const auto message = "The " + providerName + " API key is missing. Please open Settings and add one.";
    tovrin::network::AiService::getNetworkLog().logEvent ("missing_api_key", operation + " | " + message);
    statusLabel.setText (message, juce::dontSendNotification);
    showValidationMessage (message, false, false);
    refreshStatusLine();
}
