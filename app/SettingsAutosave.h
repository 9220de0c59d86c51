#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <thread>

//==============================================================================
/** Writes what the standalone program's quit keeps a short time after each change, so that a
    crash, a power cut or a display that goes away loses at most the last seconds of work.

    Changes are merged: the write comes once the state has stood still for quietIntervalMs, and
    under a stream of changes no later than longestDelayMs after the first one not yet written.
    What to keep is gathered into the settings on the message thread (the plug-in state can only
    be read there); the file is written on a thread of its own, in one step, as the quit writes
    it, so a large state costs the window its gathering only. When the next start reads another
    file (the data folder moved), that file is written first (see writeCopy). A write that fails
    is said once, until one works again; the settings then stay marked unsaved, for the next try
    and the quit.

    Message thread only, apart from the writing thread it runs itself.
*/
class SettingsAutosave final : private juce::Timer,
                               private juce::AsyncUpdater,
                               private juce::AudioProcessorListener,
                               public juce::ChangeListener,
                               public juce::ComponentListener
{
public:
    /** How long the state must stand still before it is written. */
    static constexpr int quietIntervalMs = 1500;
    /** The longest a change waits while further changes keep coming. */
    static constexpr int longestDelayMs = 5000;

    /** gatherIntoSettings puts what the quit keeps into the settings (they are not owned);
        sayFailure is told why a write failed, once per run of failed writes.
    */
    SettingsAutosave (juce::PropertiesFile& settingsToWrite, std::function<void (bool pluginStateChanged)> gatherIntoSettings,
                      std::function<void (const juce::String&)> sayFailure);
    ~SettingsAutosave() override;

    /** Something the quit keeps changed (the window's place, the audio set-up, a setting), or
        with includingPluginState the plug-in's state, when its processor did not say so itself.
    */
    void changed (bool includingPluginState = false);

    /** A broadcaster this listens to (the settings, the audio device manager) changed. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override { changed(); }
    /** A window this listens to moved: its place is kept. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool) override
    {
        if (wasMoved)
            changed();
    }

    /** Something changed that must not wait for the quiet interval (the data folder the next
        start reads from): everything, the plug-in state included, is written at the next turn
        of the message loop.
    */
    void writeSoon();

    /** Writes what is written to a second file as well, on the writing thread and before the
        settings file itself: one that the next start reads instead (the settings file of a
        data folder moved to). Given the values written; false with a reason when it could not
        be written, which counts as a failed write. Set before the first change.
    */
    std::function<bool (const juce::StringPairArray& values, juce::String& problem)> writeCopy;

    /** Whether the copy must be written although the settings hold nothing unsaved (it goes
        to another file now). Asked on the message thread before each write.
    */
    std::function<bool()> isCopyDue;

    /** Listens to this processor's state changes from now on (none when null). The processor
        must outlive the listening: the holder's replacing it is announced before and after.
    */
    void watchProcessor (juce::AudioProcessor* processor);

    /** Waits for a write on its way and takes its outcome, and drops the one still to come:
        the caller writes everything itself now (the quit).
    */
    void finish();

    /** Whether a write is waiting for its time or on its way. */
    [[nodiscard]] bool isPending() const noexcept { return isTimerRunning() || writing; }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;

    void takeOutcome();

    juce::PropertiesFile& settings;
    std::function<void (bool)> gather;
    std::function<void (const juce::String&)> tellFailure;
    juce::AudioProcessor* watchedProcessor = nullptr;

    juce::uint32 firstUnwrittenChangeAt = 0;
    bool unwritten = false;
    bool pluginStateChanged = false;
    bool failureSaid = false;

    bool writing = false;
    std::thread writer;
    juce::String writeProblem; // set by the writer before it announces that it is done

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsAutosave)
};
