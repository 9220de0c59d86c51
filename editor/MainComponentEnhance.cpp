// AI Enhance and Random of the main view: the fast model rewrites the AI instructions in one
// or more passes, and Random writes a fresh starting point. Everything here runs on the
// message thread.

#include "editor/MainComponent.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/EnhanceAnswer.h"
#include "editor/EnhancePrompts.h"
#include "engine/network/AiService.h"
#include "engine/network/NetworkLog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/BoundedJson.h"

namespace
{
// Returns one entry chosen uniformly at random. N is deduced from the array, so nextInt(N) gives
// an index of 0..N-1 and never runs past the end; for keys, nextInt(12) gives 0..11.
template <size_t N>
juce::String pick (juce::Random& random, const char* const (&list)[N])
{
    return list[random.nextInt ((int) N)];
}

// Word lists for makeRandomStyleText. Each pick call draws from one list independently of the
// others, so any combination can come out.
const char* const roles[] { "lead melody", "chord progression", "arpeggio",    "bass line",      "pad progression", "hook motif",
                            "ostinato",    "topline melody",    "counter-melody", "riff",        "sequence",        "pulse motif" };

const char* const contexts[] { "for uplifting house",  "for sad ambient pop",    "for modern progressive house", "for cinematic tension",
                               "for a supersaw lead",  "for a lush synth pad",   "for a warm bass patch",        "for a pluck pattern",
                               "for a festival drop",  "for a chilled intro",    "for an emotional breakdown",   "for an energetic groove" };

const char* const keys[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const char* const scales[] { "major",         "minor",         "dorian",          "phrygian",         "lydian",
                             "mixolydian",    "aeolian",       "locrian",         "harmonic minor",   "melodic minor",
                             "hungarian minor", "pentatonic major", "pentatonic minor", "blues" };

const char* const moods[] { "uplifting", "melancholic", "sad",  "hopeful", "euphoric",   "introspective", "dreamy",     "tense",
                            "nostalgic", "urgent",      "warm", "mysterious", "playful", "cinematic",     "reflective", "inspiring" };

const char* const phrasings[] { "simple and catchy",          "loopable",
                                "stuttering phrasing",        "syncopated",
                                "with a memorable hook",      "with clear call and response",
                                "with a strong downbeat",     "with repeated motif development",
                                "with short phrases and pauses", "with evolving tension",
                                "with smooth voice leading",  "with an understated arrangement" };

const char* const complexities[] { "minimal complexity",  "simple",            "medium complexity",
                                   "moderately detailed", "slightly busier",   "layered but clear",
                                   "high complexity",     "expressive but concise", "dense but still loopable" };

const char* const textures[] { "lush extended chords", "syncopated rhythm",   "stuttering syncopation", "soft legato phrasing",
                               "tight rhythmic pattern", "wide voicings",     "arpeggiated motion",     "breathing space",
                               "rhythmic repetition",  "smooth voice leading", "punchy accents",        "melodic contour" };
} // namespace

//==============================================================================
void MainComponent::enhancePrompt()
{
    // Trimmed, so text of only spaces or newlines counts as empty.
    const auto text = styleBox.getText().trim();

    // Nothing to rewrite: the message goes to both the status line and the validation popup, and
    // no request state is touched.
    if (text.isEmpty())
    {
        const juce::String message ("Type something in AI instructions first.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, false);
        return;
    }

    const auto providerId = AiProviderSettings::getSelectedProvider();
    const auto apiKey = AiProviderSettings::getApiKey (providerId).trim();
    // Enhance uses the provider's fast model and fast effort, not the model used for MIDI
    // generation.
    const auto model = AiProviderSettings::getFastModel (providerId);
    const auto* row = AiProviderRegistry::findProvider (providerId);
    // Falls back to the raw provider id when the registry has no row for it.
    const auto displayName = row != nullptr ? row->displayName : providerId;
    auto& log = tovrin::network::AiService::getNetworkLog();

    // Only the key's length is logged, not its text. The log entry is written before the
    // missing-key check, so a refused attempt is still recorded.
    log.logEvent ("prompt_request", "provider=" + providerId + " | model=" + model + " | api_key_length=" + juce::String (apiKey.length()));

    if (apiKey.isEmpty())
    {
        refuseMissingApiKey (displayName, "enhancePrompt");
        return;
    }

    // exchange sets the flag and returns its old value. If another request already holds it, this
    // call returns silently and the flag stays set for that request. The chained rounds in
    // applyEnhanceAnswer clear it first for this reason.
    if (requestInFlight.exchange (true))
        return;

    independentRequestRunning = true;
    const auto effort = AiProviderSettings::getFastEffort (providerId);
    const int rounds = aiSelfCheckRounds;
    // Round shown in the overlay. The first pass has no review and enhanceRound 0, so it shows 1.
    // A review pass shows enhanceRound, at least 1. With 2 rounds the overlay reads 1/2, then 1/2
    // for the first review, then 2/2 for a correction pass.
    const int round = enhanceReviewPass ? juce::jmax (1, enhanceRound) : enhanceRound + 1;
    overlayModelText = describeProviderModel (providerId, model, effort);
    overlayStatusText = "AI Enhance - round " + juce::String (round) + "/" + juce::String (rounds);
    updateCommunicationOverlay();

    const int creativity = (int) creativitySlider.getValue();
    // In only-prompt mode the model gets no key, mode, octave, bars or tempo constraints, only the
    // user's text.
    const auto constraints = onlyPromptMode ? juce::String()
                                            : EnhancePrompts::constraintsLine (keyBox.getText(), modeBox.getText(), octaveBox.getText(),
                                                                               barsBox.getText(), getPreviewTempo());
    const auto systemPrompt = EnhancePrompts::systemPrompt (deterministicMode);
    const auto userPrompt = EnhancePrompts::userPrompt (text, deterministicMode, enhanceReviewPass, creativity, constraints);
    // Each request gets a new number. The callback compares it with enhanceSequence, so any later
    // change to that counter makes this answer be dropped.
    const int sequence = ++enhanceSequence;

    tovrin::network::AiService::generate (
        providerId, apiKey, model, userPrompt, tovrin::network::AiService::promptAnswer,
        [editor = juce::Component::SafePointer<MainComponent> (this), sequence] (const juce::String& answer) {
            // Gone, cancelled or overtaken: the answer belongs to nothing the user still waits for.
            if (editor != nullptr && editor->enhanceSequence == sequence)
                editor->handleEnhanceResponse (answer);
        },
        false, effort, systemPrompt, "nuvel-enhance");
}

void MainComponent::handleEnhanceResponse (const juce::String& answer)
{
    // Both flags are released before the answer is handled, so a failed answer never leaves the
    // Enhance and Generate paths blocked.
    requestInFlight = false;
    independentRequestRunning = false;

    const auto wrapper = BoundedJson::parse (answer);
    // The service answer is a JSON wrapper whose text property holds the model's reply. A
    // non-object or a missing property leaves this empty and takes the failure branch.
    const auto text = wrapper.isObject() ? wrapper.getProperty ("text", {}).toString() : juce::String();

    if (text.isNotEmpty())
    {
        applyEnhanceAnswer (text);
    }
    else
    {
        const auto error = tovrin::network::AiService::getLastError();
        // The service's last error, when present, is shown and also decides the third argument of
        // the popup call.
        const auto message = error.isNotEmpty() ? "AI enhance failed - server error: " + error : juce::String ("AI enhance request failed.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message, false, error.isNotEmpty());
    }

    // The info line would replace the workflow's message at once; the message stays until the
    // next refresh.
    const auto message = statusLabel.getText();
    saveState();
    refreshStatusLine();
    statusLabel.setText (message, juce::dontSendNotification);
    updateCommunicationOverlay();
}

void MainComponent::applyEnhanceAnswer (const juce::String& text)
{
    // EnhanceAnswer::read yields either a JSON object with fields or only plain text when no
    // object could be read.
    const auto answer = EnhanceAnswer::read (text);

    if (! answer.isObject())
    {
        // Empty reply: the instructions stay untouched and only the status line reports it, with
        // no popup.
        if (answer.text.isEmpty())
        {
            statusLabel.setText ("AI enhance request returned no content.", juce::dontSendNotification);
            return;
        }

        // Prose may be a usable rewrite or a refusal; either way the user's own text stays one
        // undo away.
        if (! replaceInstructionsUndoably (answer.text))
            return;

        // The prose path ends here, with no self-check round and no Auto BPM.
        const juce::String message ("AI response received; JSON validation was unavailable.");
        statusLabel.setText (message, juce::dontSendNotification);
        showValidationMessage (message + " Undo (Ctrl+Z) in AI instructions brings your previous text back.", false, false);
        return;
    }

    // An empty rewrittenText keeps the current instructions and still goes on to Auto BPM and the
    // rounds. A replacement refused for length ends the loop and resets the round state, so the
    // next Enhance starts again at round 1.
    if (answer.rewrittenText.isNotEmpty() && ! replaceInstructionsUndoably (answer.rewrittenText))
    {
        enhanceReviewPass = false;
        enhanceRound = 0;
        return;
    }

    // Gets both the new text and the parsed JSON, so a tempo can come from either; it does nothing
    // when Auto BPM is off.
    applyAutoBpm (answer.rewrittenText, answer.value);

    const int rounds = aiSelfCheckRounds;

    // The first answer always gets one review pass when rounds are set, whatever needsCorrection
    // says. requestInFlight is cleared because enhancePrompt's exchange would otherwise return at
    // once.
    if (! enhanceReviewPass && rounds > 0)
    {
        enhanceReviewPass = true;
        enhanceRound = 1;
        requestInFlight = false;
        statusLabel.setText ("AI self-check round 1 / " + juce::String (rounds) + "...", juce::dontSendNotification);
        enhancePrompt();
    }
    else if (answer.needsCorrection && enhanceRound < rounds)
    {
        ++enhanceRound;
        enhanceReviewPass = true;
        requestInFlight = false;
        statusLabel.setText ("AI correction pass " + juce::String (enhanceRound) + " / " + juce::String (rounds) + "...",
                             juce::dontSendNotification);
        enhancePrompt();
    }
    else
    {
        // End of the loop: the state is reset for the next Enhance. The status shows a correction
        // note first, then the model's summary, then a generic validation message.
        enhanceReviewPass = false;
        enhanceRound = 0;
        statusLabel.setText (answer.needsCorrection     ? juce::String ("AI corrected the specification.")
                             : answer.summary.isNotEmpty() ? answer.summary
                                                           : juce::String ("AI specification validated."),
                             juce::dontSendNotification);
    }
}

// Returns false, and leaves the box unchanged, only when the text is longer than the editor's
// maximum length. Callers use that result to stop.
bool MainComponent::replaceInstructionsUndoably (const juce::String& text)
{
    // An answer is outside input: one longer than the box takes leaves the user's words as they are.
    if (const auto length = text.length(); length > tovrin::ui::TovrinMemoEditor::maximumLength)
    {
        showRefusal ("The AI's instructions hold " + tovrin::ui::TovrinMemoEditor::describeOverLimit (length) + "; your instructions are unchanged.");
        return false;
    }

    // The user's own typing is closed as one undo step and the whole replacement becomes the
    // next, so one undo in the box brings back exactly what was there before.
    styleBox.moveCaretToEnd (false);
    // With the caret at the end, moving it to the top with selection on selects the whole text, so
    // the insert replaces everything.
    styleBox.moveCaretToTop (true);
    styleBox.insertTextAtCaret (text);
    // Drops the selection and puts the caret at the start, so the box shows the beginning of the
    // new text.
    styleBox.moveCaretToTop (false);
    return true;
}

//==============================================================================
juce::String MainComponent::makeRandomStyleText (juce::Random& random)
{
    // nextInt(41) gives 0..40, so the tempo is 100..140 BPM inclusive.
    const int tempo = 100 + random.nextInt (41);
    const auto key = pick (random, keys);
    const auto scale = pick (random, scales);
    const auto role = pick (random, roles);
    const auto context = pick (random, contexts);
    const auto mood = pick (random, moods);
    const auto phrasing = pick (random, phrasings);
    const auto complexity = pick (random, complexities);
    const auto texture = pick (random, textures);
    // Drawn independently of phrasing, so both may be the same words.
    const auto secondPhrasing = pick (random, phrasings);

    // A result looks like: "riff for a chilled intro. 120 BPM, D dorian, dreamy, loopable, simple,
    // punchy accents, syncopated".
    return role + " " + context + ". " + juce::String (tempo) + " BPM, " + key + " " + scale + ", " + mood + ", " + phrasing + ", "
           + complexity + ", " + texture + ", " + secondPhrasing;
}

void MainComponent::randomizeSettings (juce::Random& random)
{
    // Item ids are 1-based, so 1 + nextInt(12) gives 1..12. The async notifications let the boxes'
    // listeners run later on the message thread, while the bass toggle changes silently.
    keyBox.setSelectedId (1 + random.nextInt (12), juce::sendNotificationAsync);
    modeBox.setSelectedId (1 + random.nextInt (14), juce::sendNotificationAsync);
    bassToggle.setToggleState (random.nextBool(), juce::dontSendNotification);

    // Each knob gets a whole value from -10 to +10, because nextInt(21) gives 0..20 before the
    // shift.
    for (auto* knob : { &spicyKnob, &spaceKnob, &complexityKnob, &densityKnob })
        knob->setValue ((double) (random.nextInt (21) - 10), juce::sendNotificationAsync);

    // A fresh starting point, but the user's own words stay one undo away.
    replaceInstructionsUndoably (makeRandomStyleText (random));
    saveState();
    refreshStatusLine();
}
