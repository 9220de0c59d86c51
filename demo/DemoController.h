#pragma once

#include "demo/DemoHost.h"
#include "demo/DemoOverlay.h"
#include "demo/DemoScript.h"
#include "demo/DemoTargetRegistry.h"
#include "demo/NarrationPreparation.h"
#include "demo/RuntimeLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace tovrin::demo
{
//==============================================================================
/** Plays a demo script against the editor.

    Installing a script starts a worker that prepares the narration audio; playback begins once
    that work is done (start() never waits for it on the message thread: a start that comes
    early is kept and taken up by the timer). A 60 Hz timer then advances the timeline, holds
    the clock while a narration speaks, runs the actions when they fall due, eases parameter
    ramps, and draws captions, highlights, the pointer and progress on the attached overlays.
    The editor is reached only through the host interfaces and the target registry.
    Message thread only, apart from the preparation worker.
*/
class DemoController final : private juce::Timer
{
public:
    DemoController (DemoHost& host, DemoTargetRegistry& registry, const juce::String& appName, const juce::File& logsFolder);
    ~DemoController() override;

    //==============================================================================
    /** Makes the overlay the active one; the first one attached (while it lives) is the main
        overlay, the only one that shows captions.
    */
    void attachOverlay (DemoOverlay& overlay);

    /** Reads, installs and starts a script file. False when the file cannot be read or the
        script is invalid; true does not mean that playback has begun.
    */
    bool loadScriptFileAndStart (const juce::File& file);

    /** Parses and installs a script; an invalid one changes nothing but the last error. */
    bool loadScript (const juce::String& json);

    /** Stops what runs, installs the script and starts preparing its narration. */
    bool setScript (const DemoScript& newScript);

    /** Starts playback from time 0 as soon as the narration is prepared. */
    void start();

    /** Stops playback (and a start still waiting) and restores the host's state. */
    void stop();

    /** Points at and highlights a registered target on the active overlay. */
    bool highlightTarget (const juce::String& name);

    /** Runs one action now. */
    bool executeAction (const DemoAction& action);

    /** The main overlay while it exists, else the active one, else nullptr. */
    [[nodiscard]] DemoOverlay* getCaptionOverlay() const;
    [[nodiscard]] DemoOverlay* getActiveOverlay() const { return activeOverlay.getComponent(); }

    /** The state with the installed script's style blocks applied. */
    [[nodiscard]] DemoOverlay::State applyOverlayStyle (DemoOverlay::State state) const;

    /** One tick of the timeline (the timer's callback; public so it can be driven directly). */
    void timerCallback() override;

    //==============================================================================
    /** The text of the latest failure (never a key). */
    [[nodiscard]] const juce::String& getLastError() const noexcept { return lastError; }
    /** The latest failure with the script field it concerns, as "\"duration\": must be a finite
        number" or "\"actions[3].type\": required"; the plain text when no field is at fault. */
    [[nodiscard]] juce::String getLastErrorNamingTheField() const;

    /** Raised with the reason when a start is given up because the narration could not be
        prepared; that happens after loadScriptFileAndStart or start have already returned. */
    std::function<void (const juce::String& reason)> onStartRefused;
    [[nodiscard]] bool isRunning() const noexcept { return running; }
    /** A start is waiting for the narration preparation to finish. */
    [[nodiscard]] bool isStartPending() const noexcept { return startPending; }
    /** The preparation worker has finished its walk (successfully or not). */
    [[nodiscard]] bool isPreparationFinished() const noexcept { return ttsFinished.load(); }
    [[nodiscard]] bool isNarrationReady() const noexcept { return ttsReady.load(); }
    [[nodiscard]] double getTime() const noexcept { return time; }
    [[nodiscard]] const DemoScript& getScript() const noexcept { return script; }
    [[nodiscard]] const RuntimeLogTarget& getLogTarget() const noexcept { return logTarget; }
    [[nodiscard]] const juce::String& getApplicationName() const noexcept { return appName; }

    /** The folder whose "tts" folder holds the narration cache. */
    [[nodiscard]] juce::File getNarrationFolder() const;

    /** Replaces the millisecond counter the timeline reads (tests drive a fake clock). */
    void setClock (std::function<double()> millisecondCounter);

    /** The easing curve by name (lower case), t in 0..1; unknown names are linear. */
    [[nodiscard]] static double applyEasing (const juce::String& name, double t);

    /** Whether an action runs on every tick of its time range. One-shot actions (narration,
        captions, playback, commands, presets, bypass) run once whatever their duration.
    */
    [[nodiscard]] static bool isRangedAction (const DemoAction& action);

    static constexpr int tickRateHz = 60;
    static constexpr double narrationLeadInSeconds = 0.6;
    static constexpr double maxTickAdvanceSeconds = 0.5;
    static constexpr juce::int64 maxScriptFileBytes = 16 * 1024 * 1024;

private:
    //==============================================================================
    bool installParsed (bool parsed, const juce::Array<DemoScriptError>& errors, const DemoScript& parsedScript);
    void startPreparation();
    /** Joins a finished (or cancelled) worker and takes its reason over. */
    void collectPreparation();
    void beginPlayback();
    void endPlayback();
    void clearOverlays();
    static void clearHighlightAndProgress (DemoOverlay& overlay);
    void clearCaption();
    void restoreHostState();
    bool executeNested (const juce::Array<juce::var>& actions);
    bool executeNarration (const DemoAction& action);
    bool executeParameter (const DemoAction& action);
    bool executeMouse (const DemoAction& action, DemoOverlay& overlay);
    bool executeHighlight (const DemoAction& action, DemoOverlay& overlay);
    void log (const juce::String& message, const juce::String& detail = {}) const;
    /** "Action failed" with the reason, once per reason during a run. */
    void logActionFailure (const juce::String& reason);
    /** One line per reason that came again during the run, with how often; then forgets them. */
    void logFailureRepeats();
    void fail (const juce::String& text, const juce::String& field = {});

    //==============================================================================
    DemoHost& host;
    DemoTargetRegistry& registry;
    DemoScript script;
    double time = 0.0;
    juce::Component::SafePointer<DemoOverlay> activeOverlay;
    juce::Component::SafePointer<DemoOverlay> primaryOverlay;
    juce::var snapshot;
    juce::HashMap<juce::String, float> rampStartValues;
    /** The failures of this run already logged, with how often each came again since. */
    std::map<juce::String, int> failureRepeats;
    juce::String appName;
    RuntimeLogTarget logTarget;
    std::thread ttsThread;
    std::atomic<bool> cancelTts { false };
    std::atomic<bool> ttsReady { false };
    std::atomic<bool> ttsFinished { true };
    /** Written only by the worker while it runs; read on the message thread after the join. */
    juce::String workerError;
    juce::var openaiBlock, ttsBlock, highlightBlock, mouseBlock, progressBlock;
    juce::String lastError;
    /** The script field lastError concerns (a validation path); empty for other failures. */
    juce::String lastErrorField;
    bool narrating = false;
    double leadIn = 0.0;
    double holdAfterTts = -1.0;
    double lastTickMs = 0.0;
    int nextIndex = 0;
    bool running = false;
    bool restoring = false;
    bool startPending = false;
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoController)
};

} // namespace tovrin::demo
