#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <thread>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/StandaloneOutputWatch.h"

class DisplayLossWatch;
class MovedDataFolderCopy;
class SettingsAutosave;

//==============================================================================
/** The standalone program's application object around the framework's standalone window.

    It keeps the standalone settings in the product's data folder beside the plug-ins' own,
    answers the two diagnostic options without a window, runs headless where no display
    exists, and on every way out (window, system, Ctrl-C or a termination signal, the window
    destroyed from outside, the display's connection broken) stores the plug-in state and
    flushes the program's settings. During the session what the quit keeps is written a short
    time after each change as well (see SettingsAutosave).
*/
class NuvelStandaloneApp final : public juce::JUCEApplication
{
public:
    NuvelStandaloneApp();
    ~NuvelStandaloneApp() override;

    const juce::String getApplicationName() override { return "Nuvel-LiltWarden"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    /** Stores the plug-in state and quits once no modal dialog is open; the request repeats
        every 100 ms until then. After a quit signal the dialogs are closed instead of waited for.
    */
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    //==============================================================================
    /** The standalone settings file: "Nuvel-LiltWarden.settings" in the data folder. */
    [[nodiscard]] static juce::File getSettingsFile();
    /** The properties-file options of the standalone settings. They never write by themselves:
        the program writes them (see SettingsAutosave and the quit), from one place at a time.
    */
    [[nodiscard]] static juce::PropertiesFile::Options getSettingsOptions();

    /** When the data folder was moved since these settings were opened, the next start reads
        its standalone settings from the new folder, so they go there as well: all of them when
        that folder holds none yet (or none that can be read), else only the values that changed
        since valuesAtStart, merged over what it holds (see MovedDataFolderCopy; the program
        keeps one for its whole run). The file in the old folder stays. True when the new
        folder's file was written; when it had to be and could not, problem says why.
    */
    static bool mergeSettingsIntoMovedDataFolder (juce::PropertiesFile& settings, const juce::StringPairArray& valuesAtStart,
                                                  juce::String* problem = nullptr);

    /** Writes the settings file if it has unsaved changes, owner-only and in one step. Empty
        when it is written (or had nothing to write), else why not, naming the path and the
        system's reason.
    */
    [[nodiscard]] static juce::String saveSettingsFile (juce::PropertiesFile& settings);

    /** A plug-in holder on the given settings (not owned), with no preferred device and no
        automatic MIDI input.
    */
    [[nodiscard]] static std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder (juce::PropertySet& settings);
    /** The framework's standalone window around a holder built the same way. Its Options menu
        asks whyAudioSettingsCannotOpen before it shows the audio settings, and shows the reason
        it returns instead, if any.
    */
    [[nodiscard]] static std::unique_ptr<juce::StandaloneFilterWindow> createMainWindow (juce::PropertySet& settings,
                                                                                        std::function<juce::String()> whyAudioSettingsCannotOpen = {});

    /** Writes the saved key of the provider into the file (owner-only, replaced in one step).
        False with a reason when the file could not be written.
    */
    static bool printSavedProviderKey (const juce::String& providerId, const juce::String& outputPath, juce::String& error);

private:
    class QuitSignalWatcher;
    class DataFolderWatch;

    void savePluginState();
    /** Stores the plug-in state, the window's place and the audio set-up in the settings and
        writes the settings file (and its copy in a moved data folder); with flushProcessWide,
        every settings and paths file of the process too. Why each write that failed did, empty
        when all worked.
    */
    juce::StringArray saveEverything (bool flushProcessWide);
    /** Asks whether to quit although the writes listed failed; quits when the user says so. */
    void askWhetherToQuitUnsaved (const juce::StringArray& problems);
    /** Puts what the quit keeps into the settings, the plug-in state only when asked to. */
    void gatherForAutosave (bool withPluginState);
    /** Says, once, that an autosave failed: on standard error and in the editor's status line. */
    void sayAutosaveFailed (const juce::String& problem);
    /** Watches what changes in the session for the autosave and the display for its going. */
    void startWatchingTheSession();
    /** The main window was destroyed by another client: quits as a close does, but asks nothing. */
    void mainWindowDestroyedFromOutside();
    /** The connection to the display broke: writes what the quit keeps without a call to the
        display, and ends the process with status 1.
    */
    void saveBeforeTheDisplayConnectionEnds();
    [[nodiscard]] juce::StandalonePluginHolder* getHolder() const;
    /** Deletes the editor and the processor but leaves the holder and its audio device as they are. */
    void releasePluginKeepingTheDevice();
    /** Names, on standard error and in the runtime log, each provider address override of the
        environment that is not taken. */
    static void reportIgnoredProviderOverrides();

    // Made first (see the constructor).
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<juce::PropertiesFile> settings;
    // Where the settings go as well once the data folder moved; it knows what they held when
    // this process read them, since what differs is this session's change.
    std::unique_ptr<MovedDataFolderCopy> movedDataFolderCopy;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    // Set once a signal asked for the quit, or the window was destroyed from outside: open
    // dialogs are then closed rather than waited for, and nobody is asked anything.
    bool quitRequestedBySignal = false;
    // Set once the user chose to quit although the settings could not be written.
    bool quitDespiteUnsavedSettings = false;
    // Goes before the holder it watches (see the destructor and shutdown).
    std::unique_ptr<StandaloneOutputWatch> outputWatch;
    // These go before the settings, the window and the holder they watch.
    std::unique_ptr<SettingsAutosave> autosave;
    std::unique_ptr<DisplayLossWatch> displayLossWatch;
    std::unique_ptr<DataFolderWatch> dataFolderWatch;
    // The provider self-test of --self-test. It posts the quit itself, so shutdown waits for it:
    // a thread still posting while the message queue is torn down would touch a destroyed queue.
    std::thread selfTestThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NuvelStandaloneApp)
};
