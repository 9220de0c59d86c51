// The model's checks of a phrase: the self-check loop after a generation (the main model
// corrects the phrase up to the configured number of rounds), the accuracy check (the fast
// model scores the phrase against the instructions) and the details window. Everything here
// runs on the message thread.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/CheckAnswers.h"
#include "editor/DetailsAlertWindow.h"
#include "editor/PhraseState.h"
#include "engine/midi/PromptBuilder.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"

namespace
{
juce::String displayNameOf (const juce::String& providerId)
{
    const auto* row = AiProviderRegistry::findProvider (providerId);
    return row != nullptr ? row->displayName : providerId;
}
} // namespace

//==============================================================================
// Self-check

void MainComponent::runSelfCheck()
{
    const auto& phrase = selfCheckCandidate.notes.isEmpty() ? currentResult : selfCheckCandidate;

    // Rounds turned off (or the phrase gone) between two rounds: the loop is over, and the
    // generation must not stay busy.
    if (phrase.notes.isEmpty() || aiSelfCheckRounds <= 0)
    {
        endSelfCheckLoop ("MIDI self-check ended.", false, false, true);
        return;
    }

    const auto providerId = AiProviderSettings::getSelectedProvider();
    const auto apiKey = AiProviderSettings::getApiKey (providerId).trim();

    if (apiKey.isEmpty())
    {
        endSelfCheckLoop ("MIDI self-check skipped: API key missing for " + displayNameOf (providerId) + ".", false, false, false);
        return;
    }

    const auto model = AiProviderSettings::getModel (providerId);
    const auto effort = AiProviderSettings::getEffort (providerId);
    const auto systemPrompt = CheckAnswers::selfCheckSystemPrompt();
    const auto userPrompt = CheckAnswers::selfCheckUserPrompt (lastParameters, CheckAnswers::makeDescriptor (phrase, lastParameters, true));

    requestInFlight = true;
    generateButton.setEnabled (false);
    overlayModelText = describeProviderModel (providerId, model, effort);
    overlayStatusText = "Generate MIDI - self-check " + juce::String (selfCheckRound + 1) + "/" + juce::String (aiSelfCheckRounds);
    updateCommunicationOverlay();

    juce::WeakReference<NuvelAudioProcessor> processorRef (&processor);
    const int counter = processor.generationCounter.load();
    const int revision = processor.phraseRevision.load();

    tovrin::network::AiService::generate (
        providerId, apiKey, model, userPrompt, tovrin::network::AiService::midiAnswer,
        [editor = juce::Component::SafePointer<MainComponent> (this), processorRef, counter, revision, params = lastParameters,
         checked = phrase, round = selfCheckRound] (const juce::String& answer) {
            auto* processorPtr = processorRef.get();

            if (processorPtr == nullptr || processorPtr->generationCounter.load() != counter)
                return; // the plug-in is gone, or the generation was cancelled

            if (editor != nullptr)
            {
                if (processorPtr->phraseRevision.load() != revision)
                    editor->dropCheckAnswer (PendingGenerationResult::selfCheckAnswer, true);
                else
                    editor->handleSelfCheckResponse (answer);

                return;
            }

            // Parked even when the phrase has changed meanwhile: an editor opened since may be
            // waiting for this generation, and the one that takes the answer drops it.
            PendingGenerationResult parked;
            parked.kind = PendingGenerationResult::selfCheckAnswer;
            parked.responseText = answer;
            parked.parameters = params;
            parked.result = checked;
            parked.attempt = round;
            parked.phraseRevision = revision;
            processorPtr->storePendingResult (parked, counter);
            processorPtr->endGeneration();
        },
        false, effort, systemPrompt, "nuvel-selfcheck");
}

void MainComponent::handleSelfCheckResponse (const juce::String& answer)
{
    requestInFlight = false;
    generateButton.setEnabled (true);

    if (answer.trim().isEmpty())
    {
        const auto error = tovrin::network::AiService::getLastError();
        endSelfCheckLoop (error.isEmpty() ? juce::String ("MIDI self-check failed: the provider returned no response.")
                                          : "MIDI self-check failed - server error: " + error,
                          true, error.isNotEmpty(), false);
        return;
    }

    const auto value = parseCheckAnswer (answer);

    if (! value.isObject())
    {
        endSelfCheckLoop ("MIDI self-check returned invalid JSON.", false, false, false);
        return;
    }

    const bool needsCorrection = (bool) value.getProperty ("needsCorrection", false);
    const auto midi = value.getProperty ("midi", {});
    bool corrected = false;
    bool unusableCorrection = false;

    if (needsCorrection)
    {
        auto candidate = midi.isObject() ? MidiResult::fromAiAnswer (CheckAnswers::correctionAsAnswer (midi)).normalisedToBars (lastParameters.bars)
                                         : MidiResult();

        if (const auto pastTheEnd = PhraseState::keepWithinLongestPhrase (candidate.notes); pastTheEnd > 0)
            candidate.parseDiagnostics << " | capped:phrase-end-bar-" << PhraseState::maximumBars << "-dropped-" << pastTheEnd;

        if (candidate.notes.isEmpty())
        {
            unusableCorrection = true;
        }
        else
        {
            const auto& checked = selfCheckCandidate.notes.isEmpty() ? currentResult : selfCheckCandidate;

            if (candidate.midiName.isEmpty())
                candidate.midiName = checked.midiName;

            selfCheckCandidate = candidate;
            corrected = true;

            if (++selfCheckRound < aiSelfCheckRounds)
            {
                runSelfCheck();
                return;
            }
        }
    }

    const auto summary = value.getProperty ("summary", {});
    juce::String message;

    if (unusableCorrection)
        message = selfCheckCandidate.notes.isEmpty()
                      ? "MIDI self-check asked for a correction but sent no usable notes; the phrase was kept unchanged."
                      : "MIDI self-check asked for another correction but sent no usable notes; the earlier correction was kept.";
    else if (summary.isString() && summary.toString().isNotEmpty())
        message = summary.toString();
    else if (corrected)
        message = "MIDI corrected; self-check limit reached.";
    else
        message = "MIDI self-check passed.";

    // Only a loop that ends with an answer starts the next one from its first round; after a
    // failed request (or a cancel) the next generation's loop goes on from the round it reached.
    selfCheckRound = 0;
    endSelfCheckLoop (message, unusableCorrection, false, true);
}

void MainComponent::adoptSelfCheckCorrection()
{
    if (selfCheckCandidate.notes.isEmpty())
        return;

    currentResult = selfCheckCandidate;
    selfCheckCandidate = MidiResult();
    phraseChanged();
    resetTransformBaseline();
    midiFilePath.clear();
    refreshAfterPhraseChange();
}

void MainComponent::endSelfCheckLoop (const juce::String& message, bool showBanner, bool persistentBanner, bool thenAccuracy)
{
    adoptSelfCheckCorrection();
    requestInFlight = false;
    generateButton.setEnabled (true);

    saveState();
    showOutcomeAfterPreviewReport (message);

    if (showBanner)
        showValidationMessage (message, false, persistentBanner);

    if (thenAccuracy && autoAccuracyCheckEnabled)
        startAccuracyCheck (true);
    else
        processor.endGeneration();

    updateCommunicationOverlay();
}

//==============================================================================
// Accuracy check

void MainComponent::runAccuracyCheck()
{
    startAccuracyCheck (false);
}

void MainComponent::startAccuracyCheck (bool partOfGeneration)
{
    const juce::String busyMessage ("An AI request is already in progress.");

    // A manual check waits its turn: it never runs beside a generation or another request.
    if (! partOfGeneration && requestInFlight.load())
    {
        statusLabel.setText (busyMessage, juce::dontSendNotification);
        return;
    }

    auto endIfPartOfGeneration = [this, partOfGeneration] {
        if (partOfGeneration)
        {
            requestInFlight = false;
            processor.endGeneration();
            updateCommunicationOverlay();
        }
    };

    if (currentResult.notes.isEmpty())
    {
        statusLabel.setText ("Generate or load a MIDI file first.", juce::dontSendNotification);
        endIfPartOfGeneration();
        return;
    }

    const auto providerId = AiProviderSettings::getSelectedProvider();
    const auto apiKey = AiProviderSettings::getApiKey (providerId).trim();

    if (apiKey.isEmpty())
    {
        statusLabel.setText ("MIDI AI check skipped: API key missing for " + displayNameOf (providerId) + ".", juce::dontSendNotification);
        endIfPartOfGeneration();
        return;
    }

    if (partOfGeneration)
    {
        requestInFlight = true;
    }
    else if (requestInFlight.exchange (true))
    {
        statusLabel.setText (busyMessage, juce::dontSendNotification);
        return;
    }

    independentRequestRunning = ! partOfGeneration;

    const auto model = AiProviderSettings::getFastModel (providerId);
    const auto effort = AiProviderSettings::getFastEffort (providerId);
    auto originalPrompt = styleBox.getText().trim();

    if (originalPrompt.isEmpty())
        originalPrompt = PromptBuilder::buildCombinedPrompt (lastParameters);

    const auto systemPrompt = CheckAnswers::accuracySystemPrompt();
    const auto userPrompt = CheckAnswers::accuracyUserPrompt (originalPrompt, CheckAnswers::makeDescriptor (currentResult, lastParameters, false));

    checkResponseButton.setEnabled (false);
    detailsButton.setEnabled (false);
    overlayModelText = describeProviderModel (providerId, model, effort);
    overlayStatusText = "MIDI AI Accuracy - " + displayNameOf (providerId);
    updateCommunicationOverlay();

    juce::WeakReference<NuvelAudioProcessor> processorRef (&processor);
    const int counter = processor.generationCounter.load();
    const int revision = processor.phraseRevision.load();

    tovrin::network::AiService::generate (
        providerId, apiKey, model, userPrompt, tovrin::network::AiService::freeAnswer,
        [editor = juce::Component::SafePointer<MainComponent> (this), processorRef, counter, revision, params = lastParameters,
         checked = currentResult, providerId, model, partOfGeneration] (const juce::String& answer) {
            auto* processorPtr = processorRef.get();

            if (processorPtr == nullptr || processorPtr->generationCounter.load() != counter)
                return; // the plug-in is gone, or the check was cancelled

            if (editor != nullptr)
            {
                if (processorPtr->phraseRevision.load() != revision)
                    editor->dropCheckAnswer (PendingGenerationResult::accuracyCheckAnswer, partOfGeneration);
                else
                    editor->handleAccuracyResponse (answer, providerId, model, partOfGeneration);

                return;
            }

            // A manual check's report about an older phrase must not land in a generation that
            // a later editor has started since.
            if (! partOfGeneration && processorPtr->generationInFlight.load())
                return;

            PendingGenerationResult parked;
            parked.kind = PendingGenerationResult::accuracyCheckAnswer;
            parked.responseText = answer;
            parked.checkProvider = providerId;
            parked.checkModel = model;
            parked.parameters = params;
            parked.result = checked;
            parked.phraseRevision = revision;
            processorPtr->storePendingResult (parked, counter);

            if (partOfGeneration)
                processorPtr->endGeneration();
        },
        false, effort, systemPrompt, "nuvel-accuracy");
}

void MainComponent::handleAccuracyResponse (const juce::String& answer, const juce::String& providerId, const juce::String& model,
                                            bool endsGeneration)
{
    // A failed check replaces the result, so an earlier score must not stay beside it.
    accuracyLabel.setText ({}, juce::dontSendNotification);

    if (answer.trim().isEmpty())
    {
        const auto error = tovrin::network::AiService::getLastError();
        const auto message = error.isEmpty() ? juce::String ("MIDI AI accuracy check failed: the provider returned no response.")
                                             : "MIDI AI accuracy check failed - server error: " + error;
        accuracyDetails = juce::JSON::toString (CheckAnswers::makeAccuracyFailure (message, tovrin::network::AiService::getLastErrorDetail()));
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, true);
    }
    else
    {
        const auto value = parseCheckAnswer (answer);

        if (! CheckAnswers::isUsableAccuracyAnswer (value))
        {
            const juce::String message ("MIDI AI checker returned invalid structured JSON.");
            accuracyDetails = value.isObject() ? juce::JSON::toString (value) : juce::JSON::toString (CheckAnswers::makeAccuracyFailure (message));
            statusLabel.setText (message, juce::dontSendNotification);
        }
        else
        {
            accuracyDetails = juce::JSON::toString (CheckAnswers::makeAccuracyResult (value, providerId, model));
            const auto score = juce::String (CheckAnswers::roundScore (value.getProperty ("scorePercent", {})));
            const auto summary = value.getProperty ("summary", {});
            statusLabel.setText ("MIDI AI check: " + score + "% - " + (summary.isString() ? summary.toString() : juce::String()),
                                 juce::dontSendNotification);
            accuracyLabel.setText ("Accuracy: " + score + "%", juce::dontSendNotification);
        }
    }

    detailsButton.setVisible (true);
    detailsButton.setEnabled (true);
    checkResponseButton.setEnabled (true);
    requestInFlight = false;
    independentRequestRunning = false;

    if (endsGeneration)
        processor.endGeneration();

    updateCommunicationOverlay();
}

//==============================================================================
// Details and the accuracy report

void MainComponent::showResponseDetails()
{
    if (accuracyDetails.isEmpty())
        return;

    transientWindows.add (DetailsAlertWindow::show (CheckAnswers::describeDetails (accuracyDetails), this));
}

void MainComponent::phraseChanged()
{
    ++processor.phraseRevision;
    clearAccuracyDetails();
}

void MainComponent::dropCheckAnswer (int kind, bool endsGeneration)
{
    const bool selfCheck = kind == PendingGenerationResult::selfCheckAnswer;

    // The loop's correction is of the earlier phrase too; the round stays, as after a cancel.
    if (selfCheck)
        selfCheckCandidate = MidiResult();

    requestInFlight = false;
    independentRequestRunning = false;
    generateButton.setEnabled (true);
    checkResponseButton.setEnabled (true);
    detailsButton.setEnabled (accuracyDetails.isNotEmpty());

    if (endsGeneration)
        processor.endGeneration();

    showOutcomeAfterPreviewReport (selfCheck ? "MIDI self-check dropped: the phrase changed while it was being checked."
                                             : "MIDI AI check dropped: the phrase changed while it was being checked.");
    updateCommunicationOverlay();
}

void MainComponent::showOutcomeAfterPreviewReport (const juce::String& message)
{
    refreshStatusLine();
    statusLabel.setText (message, juce::dontSendNotification);

    // A phrase just handed to the player reports itself ("Preview ready: ...") through a posted
    // message; the outcome is written again after it, so that it stays readable.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<MainComponent> (this), message] {
        if (editor != nullptr)
            editor->statusLabel.setText (message, juce::dontSendNotification);
    });
}

void MainComponent::clearAccuracyDetails()
{
    // The footer's score belongs to the result as much as the details do.
    detailsButton.setEnabled (false);
    accuracyDetails.clear();
    accuracyLabel.setText ({}, juce::dontSendNotification);
}

//==============================================================================
// Answers parked while no editor was open, and cancels

void MainComponent::takeOverParkedCheck (const PendingGenerationResult& parked)
{
    // This editor's own Enhance or accuracy check is running; the parked answer waits for the
    // next refresh tick rather than taking that request's single-flight place.
    if (independentRequestRunning)
    {
        processor.storePendingResult (parked, processor.generationCounter.load());
        return;
    }

    // The phrase was changed after the check was asked for (in the editor that asked, or in
    // this one while it waited): the answer is about a phrase nobody sees any more. Parking
    // ended the generation it belonged to already.
    if (parked.phraseRevision != processor.phraseRevision.load())
    {
        dropCheckAnswer (parked.kind, false);
        return;
    }

    lastParameters = parked.parameters;
    currentResult = parked.result;
    selfCheckCandidate = MidiResult();
    resetTransformBaseline();
    midiFilePath.clear();
    updateMidiPreview();
    processor.setPreviewResult (currentResult, false);

    if (parked.kind == PendingGenerationResult::selfCheckAnswer)
    {
        // The loop goes on in this editor: it holds the generation again until its last answer.
        selfCheckRound = parked.attempt;
        processor.beginGeneration (parked.parameters);
        handleSelfCheckResponse (parked.responseText);
        return;
    }

    handleAccuracyResponse (parked.responseText, parked.checkProvider, parked.checkModel, false);
}

void MainComponent::abandonAiChains()
{
    ++enhanceSequence;
    independentRequestRunning = false;
    selfCheckCandidate = MidiResult();
}
