/*
 * Plays a parsed demo script against a DemoHost and draws its effects on DemoOverlay components. A
 * script comes from a file or from JSON and is installed by setScript, which copies its style
 * blocks and starts a worker thread that prepares the narration audio; start begins playback only
 * after that worker is done, and otherwise leaves the timer to take the start up later. Each tick
 * advances the timeline on a replaceable clock, holds it while narration plays and for a hold
 * afterwards, runs ranged and instant actions, and updates progress. The first overlay attached
 * carries the captions, and a covering active overlay mirrors them. Playback captures a host
 * snapshot, and stop or the timeline's end restores it.
 */
#include "demo/DemoController.h"

#include "engine/system/ProductPaths.h"
#include "ui/ControlValue.h"
#include "engine/system/AsciiText.h"

#include <cmath>
#include <limits>
#include <optional>

namespace tovrin::demo
{
namespace
{
// Only a JSON object holding the key gives true; strings, arrays, void and other values give
// false.
bool hasKey (const juce::var& object, const juce::Identifier& key)
{
    auto* dynamicObject = object.getDynamicObject();
    return isJsonObject (object) && dynamicObject != nullptr && dynamicObject->hasProperty (key);
}

/** Farther than any screen reaches, and well inside what a float holds. */
constexpr double maxPointerCoordinate = 1.0e6;

/** A number of the script as a float within +-limit, or nothing when it is not a finite
    number. Numbers may come as text ("nan", "1e999"), and an out-of-range conversion to float
    is undefined, so both are settled here in double.
*/
std::optional<float> finiteFloatOf (const juce::var& value, double limit = std::numeric_limits<float>::max())
{
    // Clamping happens in double before the cast: 1e39 becomes float max, and a pointer coordinate
    // of 2e6 becomes 1e6.
    const auto number = ControlValue::readFinite (value);
    return number.has_value() ? std::optional<float> ((float) juce::jlimit (-limit, limit, *number)) : std::nullopt;
}

/** A coordinate of a pointer move: from the arguments, else from the value, else 0. One that
    is not a finite number counts as missing, so the pointer never goes to nowhere.
*/
float coordinateOf (const DemoAction& action, const juce::Identifier& key)
{
    // Arguments come first: with arguments {"x": "nan"} and value {"x": 5}, the NaN is skipped and
    // the result is 5.
    for (const auto* source : { &action.arguments, &action.value })
        if (hasKey (*source, key))
            if (const auto coordinate = finiteFloatOf (source->getProperty (key, {}), maxPointerCoordinate))
                return *coordinate;

    return 0.0f;
}

/** A number of a style block; the fallback when the key is missing or holds no finite number. */
float styleNumberOf (const juce::var& block, const juce::Identifier& key, float fallback)
{
    return hasKey (block, key) ? finiteFloatOf (block.getProperty (key, {})).value_or (fallback) : fallback;
}
} // namespace

//==============================================================================
DemoController::DemoController (DemoHost& hostToUse, DemoTargetRegistry& registryToUse, const juce::String& applicationName,
                                const juce::File& logsFolder)
    : host (hostToUse)
    , registry (registryToUse)
    , appName (applicationName)
    , logTarget { applicationName, logsFolder }
    , clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    log ("DemoController constructed");
}

DemoController::~DemoController()
{
    stop();
    cancelTts = true;

    if (ttsThread.joinable())
        ttsThread.join();

    log ("DemoController destroyed");
}

void DemoController::log (const juce::String& message, const juce::String& detail) const
{
    writeRuntimeLog (logTarget, message, detail);
}

void DemoController::logActionFailure (const juce::String& reason)
{
    // A ranged action runs on every tick: one on a parameter the editor lacks would write a
    // line sixty times a second for as long as its range lasts. During a run each reason is
    // written once, and how often it came again when the run ends.
    if (! running)
    {
        log ("Action failed", reason);
        return;
    }

    // The first report of a reason inserts a count of 0 and is logged; each repeat only raises the
    // count. A reason reported three times in a run is written once now and once more at the end,
    // as "(2 more times)".
    const auto [entry, isNew] = failureRepeats.try_emplace (reason, 0);

    if (isNew)
        log ("Action failed", reason);
    else
        ++entry->second;
}

void DemoController::logFailureRepeats()
{
    for (const auto& [reason, repeats] : failureRepeats)
        if (repeats > 0)
            log ("Action failed", reason + " (" + juce::String (repeats) + " more times)");

    // Cleared so the next run logs each reason afresh.
    failureRepeats.clear();
}

juce::File DemoController::getNarrationFolder() const
{
    return ProductPaths::getDefaultDataDirectoryFor (appName);
}

void DemoController::setClock (std::function<double()> millisecondCounter)
{
    // A null function brings back the real counter, so timerCallback always has a clock to call.
    clock = millisecondCounter != nullptr ? std::move (millisecondCounter) : [] { return juce::Time::getMillisecondCounterHiRes(); };
}

//==============================================================================
void DemoController::attachOverlay (DemoOverlay& overlay)
{
    // The overlay left behind is drawn no more: a highlight, progress bar or caption kept on it
    // would stand still in its window for good (a closed side window shows it again when
    // reopened).
    if (auto* previous = activeOverlay.getComponent(); previous != nullptr && previous != &overlay)
    {
        // The caption stays on the caption overlay, because it keeps showing captions after losing
        // the active role.
        clearHighlightAndProgress (*previous);

        if (previous != getCaptionOverlay())
        {
            auto state = previous->getState();
            state.captionText.clear();
            previous->setState (state);
        }
    }

    activeOverlay = &overlay;

    // primaryOverlay is a SafePointer that goes null when its component is deleted, so the next
    // overlay attached after that becomes the main one.
    if (primaryOverlay == nullptr)
        primaryOverlay = &overlay;

    if (primaryOverlay.getComponent() == &overlay)
    {
        overlay.setState (applyOverlayStyle (overlay.getState()));
    }
    else
    {
        // Secondary overlays show highlights, the pointer and progress; the caption only while
        // their window hides it on the main overlay.
        auto state = overlay.getState();
        state.captionText.clear();
        state.showCaption = false;
        overlay.setState (state);
        // Decides at once whether this secondary overlay must show the caption because it covers
        // the main one's caption area.
        mirrorCaption();
    }
}

DemoOverlay* DemoController::getCoveringOverlay() const
{
    auto* caption = getCaptionOverlay();
    auto* active = activeOverlay.getComponent();

    // No overlay covers when either is missing or hidden, or when the active overlay is the
    // caption overlay itself.
    if (caption == nullptr || active == nullptr || active == caption || ! caption->isShowing() || ! active->isShowing())
        return nullptr;

    const auto place = caption->getCaptionArea();
    // The comparison is in screen coordinates. An empty caption area never counts as covered.
    return ! place.isEmpty() && active->getScreenBounds().intersects (caption->localAreaToGlobal (place)) ? active : nullptr;
}

void DemoController::mirrorCaption()
{
    auto* active = activeOverlay.getComponent();
    auto* caption = getCaptionOverlay();

    if (active == nullptr || caption == nullptr || active == caption)
        return;

    auto state = active->getState();

    // The covering overlay takes the caption's text and its whole font and background style, so
    // the copy looks like the hidden original.
    if (getCoveringOverlay() != nullptr)
    {
        const auto& shown = caption->getState();
        state.captionText = shown.captionText;
        state.showCaption = true;
        state.fontName = shown.fontName;
        state.fontSize = shown.fontSize;
        state.fontColour = shown.fontColour;
        state.fontBorderColour = shown.fontBorderColour;
        state.fontBorderWidth = shown.fontBorderWidth;
        state.captionBackgroundOpacity = shown.captionBackgroundOpacity;
    }
    else
    {
        state.captionText.clear();
        state.showCaption = false;
    }

    active->setState (state);
}

DemoOverlay* DemoController::getCaptionOverlay() const
{
    if (auto* primary = primaryOverlay.getComponent())
        return primary;

    return activeOverlay.getComponent();
}

DemoOverlay::State DemoController::applyOverlayStyle (DemoOverlay::State state) const
{
    // A block without "show" shows its element.
    const auto showOf = [] (const juce::var& block) { return (bool) block.getProperty ("show", true); };

    // A block that is not a JSON object leaves its fields of the state untouched. Inside a block,
    // missing colours fall back to fixed defaults, and missing opacities, font size and border
    // width keep the state's current values.
    if (isJsonObject (highlightBlock))
    {
        state.showHighlight = showOf (highlightBlock);
        state.highlightBorderColour = parseStyleColour (highlightBlock.getProperty ("bordercolor", {}), juce::Colour (0xff00ffff));
        state.highlightFillColour = parseStyleColour (highlightBlock.getProperty ("bgcolor", {}), juce::Colour (0xff00ffff));

        if (hasKey (highlightBlock, "bgopacity"))
            state.highlightFillOpacity = styleNumberOf (highlightBlock, "bgopacity", state.highlightFillOpacity);
    }

    if (isJsonObject (mouseBlock))
    {
        state.showMouse = showOf (mouseBlock);
        state.autoHighlight = (bool) mouseBlock.getProperty ("autohighlight", false);
        state.mouseSpeed = styleNumberOf (mouseBlock, "speed", 0.3f);
        // The pointer size never drops below 0.1: a script size of 0 gives 0.1.
        state.mouseSize = juce::jmax (0.1f, styleNumberOf (mouseBlock, "size", 1.0f));
        state.mouseColour = parseStyleColour (mouseBlock.getProperty ("color", {}), juce::Colour (0xffffffff));
        state.mouseBorderColour = parseStyleColour (mouseBlock.getProperty ("bordercolor", {}), juce::Colour (0xff000000));
    }

    if (isJsonObject (ttsBlock))
    {
        state.showCaption = showOf (ttsBlock);

        if (hasKey (ttsBlock, "fontname"))
            state.fontName = ttsBlock.getProperty ("fontname", {}).toString();

        if (hasKey (ttsBlock, "fontsize"))
            state.fontSize = styleNumberOf (ttsBlock, "fontsize", state.fontSize);

        state.fontColour = parseStyleColour (ttsBlock.getProperty ("fontcolor", {}), juce::Colour (0xffffffff));
        state.fontBorderColour = parseStyleColour (ttsBlock.getProperty ("fontborder", {}), juce::Colour (0xff000000));

        if (hasKey (ttsBlock, "fontborderwidth"))
            state.fontBorderWidth = juce::jmax (0.0f, styleNumberOf (ttsBlock, "fontborderwidth", state.fontBorderWidth));

        if (hasKey (ttsBlock, "bgopacity"))
            state.captionBackgroundOpacity = styleNumberOf (ttsBlock, "bgopacity", state.captionBackgroundOpacity);
    }

    if (isJsonObject (progressBlock))
        state.showProgress = showOf (progressBlock);

    return state;
}

//==============================================================================
void DemoController::fail (const juce::String& text, const juce::String& field)
{
    lastError = text;
    lastErrorField = field;
}

juce::String DemoController::getLastErrorNamingTheField() const
{
    // "$" stands for the script as a whole: there is no field to name.
    if (lastErrorField.isEmpty() || lastErrorField == "$")
        return lastError;

    // For example, field "duration" with text "must be a finite number" gives "\"duration\": must
    // be a finite number".
    return "\"" + lastErrorField + "\": " + lastError;
}

bool DemoController::loadScriptFileAndStart (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (file.existsAsFile())
    {
        // The size is checked before any reading, so a file over 16 MiB is never loaded into
        // memory.
        if (file.getSize() > maxScriptFileBytes)
        {
            fail ("demo script file is too large");
            return false;
        }

        if (! file.loadFileAsData (bytes))
        {
            fail ("demo script file could not be read");
            return false;
        }
    }
    else
    {
        fail ("demo script file not found: " + file.getFullPathName());
        return false;
    }

    DemoScript parsed;
    juce::Array<DemoScriptError> errors;
    const auto ok = parseDemoScriptBytes (bytes, parsed, errors);

    if (! installParsed (ok, errors, parsed))
        return false;

    start();
    return true;
}

bool DemoController::loadScript (const juce::String& json)
{
    DemoScript parsed;
    juce::Array<DemoScriptError> errors;
    const auto ok = parseDemoScript (json, parsed, errors);
    return installParsed (ok, errors, parsed);
}

bool DemoController::installParsed (bool parsed, const juce::Array<DemoScriptError>& errors, const DemoScript& parsedScript)
{
    if (! parsed)
    {
        // Only the first error is reported, with its path as the field; an error without text
        // becomes "invalid script".
        if (errors.isEmpty() || errors.getReference (0).message.isEmpty())
            fail ("invalid script");
        else
            fail (errors.getReference (0).message, errors.getReference (0).path);

        return false;
    }

    return setScript (parsedScript);
}

bool DemoController::setScript (const DemoScript& newScript)
{
    // The running demo is stopped first, so the host is restored and the overlays cleared before
    // the old script is replaced.
    stop();

    script = newScript;
    openaiBlock = script.openai;
    ttsBlock = script.tts;
    highlightBlock = script.highlight;
    mouseBlock = script.mouse;
    progressBlock = script.progress;

    // The active overlay is restyled at once with the new blocks.
    if (auto* overlay = activeOverlay.getComponent())
        overlay->setState (applyOverlayStyle (overlay->getState()));

    startPreparation();
    return true;
}

void DemoController::startPreparation()
{
    // The previous worker is cancelled and joined before the flags are reset; otherwise it could
    // still set ttsFinished or workerError for the new script.
    cancelTts = true;

    if (ttsThread.joinable())
        ttsThread.join();

    cancelTts = false;
    ttsReady = false;
    ttsFinished = false;
    workerError.clear();

    // The worker takes copies of the settings, actions, name and log target, so the message thread
    // can replace those members while it runs. It writes only workerError and the atomics.
    ttsThread = std::thread ([this,
                              settings = readTtsSettings (openaiBlock),
                              actions = script.actions,
                              name = appName,
                              target = logTarget] {
        juce::String error;
        const auto folder = ProductPaths::getDefaultDataDirectoryFor (name);
        const auto ok = prepareNarration (actions, settings, folder, &cancelTts, error);

        if (! ok)
        {
            workerError = error;
            writeRuntimeLog (target, "TTS generation failed", error);
        }

        // ttsReady is set before ttsFinished, so a reader that sees the work finished also sees
        // its final result.
        ttsReady.exchange (ok);
        writeRuntimeLog (target, ok ? "TTS preparation complete" : "TTS preparation failed");
        ttsFinished.store (true);
    });
}

void DemoController::collectPreparation()
{
    if (ttsThread.joinable())
        ttsThread.join();
}

//==============================================================================
void DemoController::start()
{
    // ttsFinished starts true. Without any installed script, start therefore goes straight on,
    // finds ttsReady false and refuses.
    if (! ttsFinished.load())
    {
        // The narration is still being produced: the timer takes the start up when it is done,
        // so the message thread never waits for outside programs or the network.
        startPending = true;
        startTimerHz (tickRateHz);
        return;
    }

    startPending = false;
    // The worker has finished, so this join returns at once and makes workerError safe to read.
    collectPreparation();

    if (! ttsReady.load())
    {
        stopTimer();
        fail (workerError.isNotEmpty() ? "TTS preparation failed: " + workerError : juce::String ("TTS preparation failed"));

        if (onStartRefused)
            onStartRefused (lastError);

        return;
    }

    beginPlayback();
}

void DemoController::beginPlayback()
{
    // The snapshot is taken once per playback and is what stop and endPlayback restore.
    snapshot = host.captureState();
    time = 0.0;
    rampStartValues.clear();
    failureRepeats.clear();
    nextIndex = 0;
    narrating = false;
    // -1 marks that no hold after narration is running.
    holdAfterTts = -1.0;
    leadIn = 0.0;
    running = true;
    // The first tick measures its dt from this moment.
    lastTickMs = clock();
    log ("Demo started");
    startTimerHz (tickRateHz);
}

void DemoController::restoreHostState()
{
    // A call that arrives while the host is restoring returns at once instead of restoring again.
    if (restoring)
        return;

    restoring = true;
    host.restoreState (snapshot);
    restoring = false;
}

void DemoController::clearCaption()
{
    showCaption ({});
}

void DemoController::showCaption (const juce::String& text)
{
    if (auto* overlay = getCaptionOverlay())
    {
        auto state = overlay->getState();
        state.captionText = text;
        overlay->setState (state);
        mirrorCaption();
    }
}

void DemoController::clearOverlays()
{
    clearCaption();

    if (auto* overlay = activeOverlay.getComponent())
        clearHighlightAndProgress (*overlay);
}

void DemoController::clearHighlightAndProgress (DemoOverlay& overlay)
{
    auto state = overlay.getState();
    state.highlightBounds = {};
    state.progress = 0.0f;
    overlay.setState (state);
}

void DemoController::stop()
{
    startPending = false;

    if (running)
        host.stopMidi();

    // Before the first playback the snapshot is void, so a stop then restores nothing.
    if (! snapshot.isVoid())
        restoreHostState();

    running = false;
    stopTimer();
    clearOverlays();
    logFailureRepeats();
    log ("Demo stopped");
}

void DemoController::endPlayback()
{
    host.stopMidi();
    restoreHostState();
    running = false;
    stopTimer();
    clearOverlays();
    logFailureRepeats();
}

//==============================================================================
bool DemoController::isRangedAction (const DemoAction& action)
{
    // An action without a positive duration is never ranged.
    if (action.duration <= 0.0)
        return false;

    // Types are compared exactly; any type not listed here, unknown ones included, is ranged when
    // it has a duration.
    static const juce::StringArray oneShotTypes { "tts", "caption", "playAudio", "playMidi", "callCommand", "loadPreset", "bypassComparison" };
    return ! oneShotTypes.contains (action.type);
}

double DemoController::applyEasing (const juce::String& name, double t)
{
    if (name == "ease-in")
        return t * t;

    if (name == "ease-out")
        return 1.0 - (1.0 - t) * (1.0 - t);

    if (name == "ease-in-out")
        return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);

    if (name == "smoothstep")
        return (3.0 - 2.0 * t) * t * t;

    if (name == "sine")
        return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t);

    // Without the zero case, t = 0 would give 2^-10 (about 0.001) instead of 0; t = 1 gives 1.
    if (name == "exponential")
        return t == 0.0 ? 0.0 : std::pow (2.0, 10.0 * (t - 1.0));

    // Maps 0 to 0 and 1 to log10 (10) = 1.
    if (name == "logarithmic")
        return std::log (1.0 + 9.0 * t) / std::log (10.0);

    return t;
}

void DemoController::timerCallback()
{
    // While a start waits, a tick only checks whether the worker is done. start then either begins
    // playback or refuses and stops the timer.
    if (startPending)
    {
        if (ttsFinished.load())
            start();

        return;
    }

    if (! running)
    {
        stopTimer();
        return;
    }

    // 1. Time since the last tick.
    const auto now = clock();
    // Without an earlier tick, one timer period is assumed (1/60 s). For example, now = 1016.7 and
    // lastTickMs = 1000 give dt = 0.0167 s.
    const auto dt = lastTickMs > 0.0 ? (now - lastTickMs) / 1000.0 : 1.0 / tickRateHz;
    lastTickMs = now;

    // 2. Narration wait: lead-in, then the host's audio.
    bool frozen = false;

    if (narrating)
    {
        // The 0.6 s lead-in runs before the host's audio is checked, so a narration whose playback
        // has not yet started is not taken as finished.
        if (leadIn > 0.0)
        {
            leadIn -= dt;
            frozen = true;
        }
        else if (host.isAudioPlaying())
        {
            frozen = true;
        }
        else
        {
            narrating = false;
            // An endless hold would keep the demo from ending as surely as an endless timeline.
            const auto hold = isJsonObject (ttsBlock) ? ControlValue::readFinite (ttsBlock.getProperty ("durationaftertts", 0.0)).value_or (0.0)
                                                      : 0.0;
            // A negative hold counts as 0.
            holdAfterTts = juce::jmax (0.0, hold);
        }
    }

    // 3. Hold after a narration; when it runs out the caption goes.
    bool advance = ! frozen;

    // With a hold of 2.0 s, ticks at 60 Hz keep the clock still for about 120 ticks. The tick on
    // which the hold goes negative clears the caption and advances the clock. A hold of 0 ends on
    // the very first tick.
    if (holdAfterTts >= 0.0)
    {
        holdAfterTts -= dt;

        if (holdAfterTts >= 0.0)
        {
            advance = false;
        }
        else
        {
            holdAfterTts = -1.0;
            clearCaption();
            advance = true;
        }
    }

    // 4. The clock; a stalled message thread moves it by at most half a second.
    if (advance)
        time = juce::jmax (0.0, juce::jmin (script.duration, time + juce::jlimit (0.0, maxTickAdvanceSeconds, dt)));

    // 5. Ranged actions run on every tick inside their range, also while the clock stays.
    for (int i = 0; running && i < script.actions.size(); ++i)
    {
        // A copy, because executeAction can install another script and replace script.actions
        // while this loop runs.
        const auto action = script.actions[i];

        if (isRangedAction (action) && action.at <= time && time <= action.at + action.duration)
            executeAction (action);
    }

    // 6. Instant actions in script order.
    while (running && nextIndex < script.actions.size())
    {
        const auto action = script.actions[nextIndex];

        // Ranged actions are handled by the loop above; here they are only stepped over.
        if (isRangedAction (action))
        {
            ++nextIndex;
            continue;
        }

        if (time < action.at)
            break;

        executeAction (action);
        ++nextIndex;

        // A narration that started stops the loop, so later actions due at the same time wait
        // until the narration and its hold are over.
        if (action.type == "tts" && narrating)
            break;
    }

    // An action may have stopped the demo or installed another script.
    if (! running)
        return;

    // 7. Progress.
    if (auto* overlay = activeOverlay.getComponent())
    {
        auto state = overlay->getState();
        // A script duration of 0 shows no progress.
        state.progress = script.duration > 0.0 ? (float) (time / script.duration) : 0.0f;
        overlay->setState (state);
    }

    // 8. The end of the timeline.
    if (time >= script.duration)
        endPlayback();
}

//==============================================================================
bool DemoController::highlightTarget (const juce::String& name)
{
    auto* overlay = activeOverlay.getComponent();

    if (overlay == nullptr)
        return false;

    auto state = overlay->getState();
    // Turning on showMouse and autoHighlight makes executeHighlight also move the pointer to the
    // target, provided highlights are shown.
    state.showMouse = true;
    state.autoHighlight = true;
    overlay->setState (state);

    DemoAction action;
    action.type = "highlight";
    action.target = name;
    return executeAction (action);
}

bool DemoController::executeAction (const DemoAction& action)
{
    const auto& type = action.type;

    if (type == "tts")
        return executeNarration (action);

    if (type == "setParameter" || type == "parameter")
        return executeParameter (action);

    if (type == "loadPreset")
        return host.loadPreset (action.preset);

    if (type == "bypassComparison")
        return host.setBypassComparison (action.bypassed);

    if (type == "callCommand")
        return host.callCommand (action.command, action.arguments);

    if (type == "playMidi")
        return host.playMidi (action.arguments);

    if (type == "playAudio")
        return host.playAudio (action.arguments);

    // With no active overlay, a mouse or highlight action falls through to the checks below and
    // ends in executeNested with its nested actions.
    if (type == "mouse")
        if (auto* overlay = activeOverlay.getComponent())
            return executeMouse (action, *overlay);

    if (type == "highlight")
        if (auto* overlay = activeOverlay.getComponent())
            return executeHighlight (action, *overlay);

    if (type == "caption")
    {
        if (getCaptionOverlay() == nullptr)
            return false;

        showCaption (action.text);
        return true;
    }

    // Any other type, including an unknown one, runs its nested actions; an empty list counts as
    // success.
    return executeNested (action.actions);
}

bool DemoController::executeNested (const juce::Array<juce::var>& actions)
{
    // The first nested action that fails stops the rest and fails the whole action.
    for (const auto& value : actions)
        if (! executeAction (parseDemoAction (value)))
            return false;

    return true;
}

bool DemoController::executeNarration (const DemoAction& action)
{
    showCaption (action.text);

    // The narration state is set before the cache file is looked up, so the timeline freezes; a
    // missing file undoes it below.
    narrating = true;
    holdAfterTts = -1.0;
    leadIn = narrationLeadInSeconds;

    const auto settings = getActionTtsSettings (readTtsSettings (openaiBlock), action);
    const auto file = getTtsCacheFile (getNarrationFolder(), action.text, settings);

    if (file != juce::File() && file.existsAsFile())
    {
        // The juce::var built from this object takes ownership of it through reference counting.
        auto* arguments = new juce::DynamicObject();
        arguments->setProperty ("type", "tts");
        arguments->setProperty ("file", file.getFullPathName());
        arguments->setProperty ("format", settings.format);
        return host.playAudio (juce::var (arguments));
    }

    fail ("TTS cache file is missing");
    narrating = false;
    leadIn = 0.0;
    return false;
}

bool DemoController::executeParameter (const DemoAction& action)
{
    auto* parameter = host.findParameter (action.parameter);

    if (parameter == nullptr)
    {
        fail ("unknown parameter: " + action.parameter);
        logActionFailure (lastError);
        return false;
    }

    // A NaN handed on would reach the editor's knobs, which never settle on it.
    const auto requested = ControlValue::readFinite (action.value);

    if (! requested.has_value())
    {
        fail ("parameter value is not a number: " + action.parameter);
        logActionFailure (lastError);
        return false;
    }

    // Ramps are keyed by id, else by parameter name. Two ramps on one parameter with different ids
    // therefore keep separate start values.
    const auto key = action.id.isNotEmpty() ? action.id : action.parameter;
    const auto target = (float) juce::jlimit (0.0, 1.0, *requested);
    auto value = target;

    if (action.duration > 0.0)
    {
        // The start value is read on the ramp's first tick and kept; beginPlayback clears these.
        // Example: start 0.2, target 0.8, ease-in at t = 0.5 gives 0.2 + 0.6 × 0.25 = 0.35.
        if (! rampStartValues.contains (key))
            rampStartValues.set (key, parameter->getValue());

        const auto start = rampStartValues[key];
        const auto t = juce::jlimit (0.0, 1.0, (time - action.at) / action.duration);
        const auto eased = applyEasing (AsciiText::toLowerCase (action.easing), t);
        value = (float) (start + (target - start) * eased);
    }

    // Each value is sent inside its own change gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    return true;
}

bool DemoController::executeMouse (const DemoAction& action, DemoOverlay& overlay)
{
    auto state = overlay.getState();

    if (! state.showMouse)
    {
        // With the pointer hidden, its position is reset and the action still succeeds without
        // moving anything.
        state.pointerPosition = {};
        overlay.setState (state);
        return true;
    }

    juce::Point<float> destination;

    if (action.target.isNotEmpty())
    {
        const auto bounds = registry.getTargetBounds (action.target, overlay);
        destination = { (float) (bounds.getX() + bounds.getWidth() / 2), (float) (bounds.getY() + bounds.getHeight() / 2) };
    }
    else
    {
        destination = { coordinateOf (action, "x"), coordinateOf (action, "y") };
    }

    // The state goes back first: a state written after the move would put the pointer back.
    overlay.setState (state);
    overlay.moveTo (destination, state.mouseSpeed);
    return true;
}

bool DemoController::executeHighlight (const DemoAction& action, DemoOverlay& overlay)
{
    const auto parameterId = registry.getParameterId (action.target);

    // The host is asked to highlight a parameter only when the registry maps the target to a
    // parameter id.
    if (parameterId.isNotEmpty())
        host.highlightParameter (parameterId);

    auto state = overlay.getState();
    // With highlights off, the bounds become empty, which also removes an earlier highlight.
    state.highlightBounds = state.showHighlight ? registry.getTargetBounds (action.target, overlay).toFloat() : juce::Rectangle<float>();
    overlay.setState (state);

    if (state.showHighlight && state.autoHighlight && state.showMouse)
        overlay.moveTo (state.highlightBounds.getCentre(), state.mouseSpeed);

    return true;
}

} // namespace tovrin::demo
