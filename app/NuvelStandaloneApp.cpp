#include "app/NuvelStandaloneApp.h"

#include "app/DisplayLossWatch.h"
#include "app/MovedDataFolderCopy.h"
#include "app/ProviderSelfTest.h"
#include "app/SettingsAutosave.h"
#include "app/StandaloneCommandLine.h"
#include "app/WindowManagerSizeHints.h"
#include "audio/NuvelAudioProcessor.h"
#include "demo/RuntimeLog.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "plugin/NuvelPluginEditor.h"
#include "ui/DialogTitleBarLookAndFeel.h"
#include "ui/ScreenFit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
volatile std::sig_atomic_t quitSignalReceived = 0;

void handleQuitSignal (int)
{
    quitSignalReceived = 1;
}
} // namespace

//==============================================================================
/** Turns SIGINT, SIGTERM and SIGHUP into an orderly quit on the message thread, so the plug-in
    state and the settings are saved as when the window is closed. The handler itself only sets
    a flag; the message thread polls it.
*/
class NuvelStandaloneApp::QuitSignalWatcher final : private juce::Timer
{
public:
    explicit QuitSignalWatcher (NuvelStandaloneApp& ownerApp)
        : owner (ownerApp)
    {
        struct sigaction action
        {
        };
        action.sa_handler = handleQuitSignal;
        sigemptyset (&action.sa_mask);
        // A signal during the start must not make a read or a write of the start fail on its
        // way (EINTR), as reads of the settings from a network or user-space file system, or a
        // pipe, would: settings read as empty would be saved over the user's at the quit. The
        // quit the signal asks for comes once the start is done, and saves then.
        action.sa_flags = SA_RESTART;

        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
            ::sigaction (signalNumber, &action, nullptr);

        startTimer (50);
    }

    ~QuitSignalWatcher() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (quitSignalReceived != 0)
        {
            quitSignalReceived = 0;
            owner.quitRequestedBySignal = true;
            owner.systemRequestedQuit();
        }
    }

    NuvelStandaloneApp& owner;
};

//==============================================================================
/** Has the autosave write at once when the data folder the next start reads from is no longer
    the one the settings file is in: at the Save of a move made in this program (its paths file
    says so), and within a second of a move that another program made (a plug-in in a host).
    A crash after a move then finds what it did where the next start looks.
*/
class NuvelStandaloneApp::DataFolderWatch final : private juce::Timer,
                                                  private juce::ChangeListener
{
public:
    explicit DataFolderWatch (NuvelStandaloneApp& ownerApp)
        : owner (ownerApp)
        , pathsFile (ProductPaths::getInstance().getPathsFile())
    {
        pathsFile->addChangeListener (this);
        startTimer (1000);
    }

    ~DataFolderWatch() override
    {
        stopTimer();
        // The process keeps every paths file object it handed out, flushed or not.
        pathsFile->removeChangeListener (this);
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { check(); }
    void timerCallback() override { check(); }

    void check()
    {
        if (owner.autosave != nullptr && owner.movedDataFolderCopy->isBehind())
            owner.autosave->writeSoon();
    }

    NuvelStandaloneApp& owner;
    OwnerOnlyPropertiesFile* pathsFile;
};

//==============================================================================
NuvelStandaloneApp::NuvelStandaloneApp()
    // First of all: from here on a quit signal is held until the message loop runs, which is
    // after initialise has made the plug-in whose state the quit saves.
    : quitSignalWatcher (std::make_unique<QuitSignalWatcher> (*this))
    , settings (std::make_unique<juce::PropertiesFile> (getSettingsFile(), getSettingsOptions()))
    , movedDataFolderCopy (std::make_unique<MovedDataFolderCopy> (settings->getFile(), settings->getAllProperties()))
{
}

NuvelStandaloneApp::~NuvelStandaloneApp()
{
    quitSignalWatcher.reset();
    dataFolderWatch.reset();
    displayLossWatch.reset();
    autosave.reset();
    outputWatch.reset();
    pluginHolder.reset();
    mainWindow.reset();

    // The framework's properties file saves what is unsaved as it goes, with its own writer,
    // which makes the file readable by everyone; what the quit could not write is tried once
    // more here the owner-only way instead.
    if (settings != nullptr)
    {
        const auto lastTry = saveSettingsFile (*settings);
        juce::ignoreUnused (lastTry);
        settings->setNeedsToBeSaved (false);
    }

    settings.reset();
}

const juce::String NuvelStandaloneApp::getApplicationVersion()
{
    return AppConfig::getInstance().getVersion();
}

juce::File NuvelStandaloneApp::getSettingsFile()
{
    return ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel-LiltWarden.settings");
}

juce::PropertiesFile::Options NuvelStandaloneApp::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Nuvel-LiltWarden";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Not the framework's own timer: it would write the whole file on the message thread, and
    // could put an older state over a newer one that the autosave's thread writes meanwhile.
    options.millisecondsBeforeSaving = -1;
    return options;
}

bool NuvelStandaloneApp::mergeSettingsIntoMovedDataFolder (juce::PropertiesFile& settingsToMerge, const juce::StringPairArray& valuesAtStart,
                                                          juce::String* problem)
{
    MovedDataFolderCopy copy (settingsToMerge.getFile(), valuesAtStart);
    bool written = false;
    copy.write (settingsToMerge.getAllProperties(), problem, &written);
    return written;
}

juce::String NuvelStandaloneApp::saveSettingsFile (juce::PropertiesFile& settingsToSave)
{
    if (! settingsToSave.needsToBeSaved())
        return {};

    // Not through the framework's writer, which makes the file readable by everyone (0644)
    // and only says that it failed: the framework's file form, as the autosave writes it,
    // owner-only and replaced in one step, or why it cannot be (a full disk, a folder that is gone).
    juce::String problem;
    const auto xml = settingsToSave.createXml ("PROPERTIES");

    if (OwnerOnlyFile::writeText (settingsToSave.getFile(), xml->toString(), &problem))
    {
        settingsToSave.setNeedsToBeSaved (false);
        return {};
    }

    return problem.isNotEmpty() ? problem : "cannot write " + settingsToSave.getFile().getFullPathName();
}

std::unique_ptr<juce::StandalonePluginHolder> NuvelStandaloneApp::createPluginHolder (juce::PropertySet& settingsToUse)
{
    return std::make_unique<juce::StandalonePluginHolder> (&settingsToUse, false, juce::String(), nullptr,
                                                           juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
}

namespace
{
/** The framework's window, except that its close button asks the application to quit the way
    the system does, so an open dialog keeps the program alive until it is closed; its title
    bar's buttons stand out from the bar; it opens wholly inside the screen it opens on, and
    the window manager is told how small the window may be.
*/
class QuitRequestingWindow final : public juce::StandaloneFilterWindow
{
public:
    QuitRequestingWindow (juce::PropertySet& settingsToUse, std::function<juce::String()> whyNoAudioSettings)
        : juce::StandaloneFilterWindow ("Nuvel-LiltWarden", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        &settingsToUse, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false),
          whyAudioSettingsCannotOpen (std::move (whyNoAudioSettings))
    {
        setLookAndFeel (&titleBarLookAndFeel);
        fitOnTheScreen();
        tellWindowManagerTheMinimumSize();
    }

    ~QuitRequestingWindow() override
    {
        setLookAndFeel (nullptr);
    }

    // The framework replaces the window manager's hints whenever it moves or resizes the window.
    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        tellWindowManagerTheMinimumSize();
    }

    void moved() override
    {
        juce::StandaloneFilterWindow::moved();
        tellWindowManagerTheMinimumSize();
    }

    // Right before its first paint of a new native window the framework sets the window's place
    // once more, which writes the hints again without the minimum, and tells of no move or resize.
    void paint (juce::Graphics& g) override
    {
        juce::StandaloneFilterWindow::paint (g);

        if (auto* peer = getPeer(); peer != nullptr && peer != peerToldAtFirstPaint)
        {
            peerToldAtFirstPaint = peer;
            tellWindowManagerTheMinimumSize();
        }
    }

    /** Told before (false) and after (true) the Options menu replaces the plug-in with a new
        one in its default state. */
    std::function<void (bool replaced)> pluginReplacement;

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        else
            juce::StandaloneFilterWindow::closeButtonPressed();
    }

private:
    // The framework's Options menu, with its audio settings asking first whether they may open:
    // choosing a device there closes the current one, which a device whose thread waits inside
    // its driver does not survive.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (2, TRANS ("Save current state..."));
        menu.addItem (3, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (4, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(), [safeThis = juce::Component::SafePointer<QuitRequestingWindow> (this)] (int result) {
            if (safeThis != nullptr && result != 0)
                safeThis->menuItemChosen (result);
        });
    }

    void menuItemChosen (int result)
    {
        const auto whyNot = result == 1 && whyAudioSettingsCannotOpen != nullptr ? whyAudioSettingsCannotOpen() : juce::String();

        if (whyNot.isEmpty())
        {
            // "Reset to default state" deletes the plug-in and makes a new one.
            const bool replacesPlugin = result == 4 && pluginReplacement != nullptr;

            if (replacesPlugin)
                pluginReplacement (false);

            handleMenuResult (result);

            // The new editor comes at its first size, whatever the screen holds.
            if (result == 4)
                fitOnTheScreen();

            if (replacesPlugin)
                pluginReplacement (true);
        }
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Audio/MIDI Settings"), whyNot, {}, this);
    }

    // The framework centres the window on the primary display, or puts it back where it was,
    // at the editor's size plus the title bar: on a small screen (or a desktop scaled by 2) the
    // title bar ends up above the screen and the resize corner below it. The editor is given
    // the room the display leaves it (it scrolls below its layout's smallest size) and the
    // window is moved inside the display's user area.
    void fitOnTheScreen()
    {
        const auto room = tovrin::ui::ScreenFit::getRoomFor (*this);

        if (auto* editor = dynamic_cast<NuvelPluginEditor*> (getAudioProcessor() != nullptr ? getAudioProcessor()->getActiveEditor() : nullptr))
            editor->fitInto ({ room.getWidth() - (getWidth() - editor->getWidth()), room.getHeight() - (getHeight() - editor->getHeight()) });

        if (const auto fitted = getBounds().constrainedWithin (room); fitted != getBounds())
            setBounds (fitted);
    }

    void tellWindowManagerTheMinimumSize()
    {
        WindowManagerSizeHints::setMinimumSize (*this, WindowManagerSizeHints::findMinimumSize (*this));
    }

    std::function<juce::String()> whyAudioSettingsCannotOpen;
    tovrin::ui::DialogTitleBarLookAndFeel titleBarLookAndFeel;
    const juce::ComponentPeer* peerToldAtFirstPaint = nullptr;
};
} // namespace

std::unique_ptr<juce::StandaloneFilterWindow> NuvelStandaloneApp::createMainWindow (juce::PropertySet& settingsToUse,
                                                                                   std::function<juce::String()> whyAudioSettingsCannotOpen)
{
    // In this framework version the window builds its own holder; it gets the same arguments.
    return std::make_unique<QuitRequestingWindow> (settingsToUse, std::move (whyAudioSettingsCannotOpen));
}

bool NuvelStandaloneApp::printSavedProviderKey (const juce::String& providerId, const juce::String& outputPath, juce::String& error)
{
    const auto target = StandaloneCommandLine::resolveOutputFile (outputPath);

    if (target == juce::File())
    {
        error = "no output file given";
        return false;
    }

    // The key leaves the enciphered store here: owner-only, written in one step, and a
    // symbolic link at the target is replaced rather than written through.
    if (! OwnerOnlyFile::writeText (target, AiProviderSettings::getApiKey (providerId)))
    {
        error = "could not write " + target.getFullPathName();
        return false;
    }

    return true;
}

void NuvelStandaloneApp::reportIgnoredProviderOverrides()
{
    // An override that is dropped would otherwise only show up later as a provider that cannot
    // be reached, with nothing pointing at the variable.
    const tovrin::demo::RuntimeLogTarget log { "Nuvel", ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs") };

    for (const auto& line : AiProviderRegistry::getIgnoredEnvironmentOverrides())
    {
        std::cerr << "Nuvel-LiltWarden: " << line.toStdString() << std::endl;
        tovrin::demo::writeRuntimeLog (log, "Provider address override ignored", line);
    }
}

//==============================================================================
void NuvelStandaloneApp::initialise (const juce::String&)
{
    const auto options = StandaloneCommandLine::parse (getCommandLineParameterArray());

    if (options.printKey)
    {
        juce::String error;

        if (! printSavedProviderKey (options.keyProviderId, options.keyOutputPath, error))
        {
            std::cerr << "Nuvel-LiltWarden: " << StandaloneCommandLine::printKeyPrefix << ": " << error.toStdString() << std::endl;
            setApplicationReturnValue (1);
        }

        quit();
        return;
    }

    reportIgnoredProviderOverrides();

    if (options.runSelfTest)
    {
        selfTestThread = std::thread ([path = options.selfTestOutputPath] { runProviderSelfTest (path); });
        return;
    }

    if (juce::Desktop::getInstance().getDisplays().displays.size() > 0)
    {
        mainWindow = createMainWindow (*settings, [this] { return outputWatch != nullptr ? outputWatch->whyAudioSettingsCannotOpen() : juce::String(); });
        mainWindow->setVisible (true);
    }
    else
    {
        pluginHolder = createPluginHolder (*settings);
    }

    if (auto* holder = pluginHolder != nullptr ? pluginHolder.get() : mainWindow->getPluginHolder())
        outputWatch = std::make_unique<StandaloneOutputWatch> (*holder);

    startWatchingTheSession();
}

juce::StandalonePluginHolder* NuvelStandaloneApp::getHolder() const
{
    return pluginHolder != nullptr ? pluginHolder.get() : mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;
}

void NuvelStandaloneApp::startWatchingTheSession()
{
    auto* holder = getHolder();

    if (holder == nullptr)
        return;

    autosave = std::make_unique<SettingsAutosave> (
        *settings, [this] (bool withPluginState) { gatherForAutosave (withPluginState); }, [this] (const juce::String& problem) { sayAutosaveFailed (problem); });

    // Once the data folder moved, the next start reads the settings file there: it is written
    // first, and at once when the move happens.
    autosave->writeCopy = [this] (const juce::StringPairArray& values, juce::String& problem) { return movedDataFolderCopy->write (values, &problem); };
    autosave->isCopyDue = [this] { return movedDataFolderCopy->isBehind(); };
    dataFolderWatch = std::make_unique<DataFolderWatch> (*this);

    settings->addChangeListener (autosave.get());
    holder->deviceManager.addChangeListener (autosave.get());
    autosave->watchProcessor (holder->processor.get());

    if (mainWindow == nullptr)
        return;

    mainWindow->addComponentListener (autosave.get());

    if (auto* window = dynamic_cast<QuitRequestingWindow*> (mainWindow.get()))
        window->pluginReplacement = [this] (bool replaced) {
            if (autosave == nullptr)
                return;

            auto* current = getHolder();
            autosave->watchProcessor (replaced && current != nullptr ? current->processor.get() : nullptr);

            if (replaced)
                autosave->changed (true);
        };

    displayLossWatch = std::make_unique<DisplayLossWatch> (
        *mainWindow, [this] { mainWindowDestroyedFromOutside(); }, [this] { saveBeforeTheDisplayConnectionEnds(); });
}

void NuvelStandaloneApp::gatherForAutosave (bool withPluginState)
{
    if (withPluginState)
        savePluginState();

    if (mainWindow != nullptr)
    {
        settings->setValue ("windowX", mainWindow->getX());
        settings->setValue ("windowY", mainWindow->getY());
    }

    if (auto* holder = getHolder())
        holder->saveAudioDeviceState();
}

void NuvelStandaloneApp::sayAutosaveFailed (const juce::String& problem)
{
    const auto text = "Your work could not be saved: " + problem + ". It is tried again after your next change, and when you quit.";
    std::cerr << "Nuvel-LiltWarden: " << text.toStdString() << std::endl;

    if (auto* holder = getHolder())
        if (auto* processor = dynamic_cast<NuvelAudioProcessor*> (holder->processor.get()))
            processor->postStatus (text);
}

void NuvelStandaloneApp::mainWindowDestroyedFromOutside()
{
    // Nothing can be shown any more: the quit goes as a signal's does, closing open dialogs and
    // asking nothing. What it could not write it says on standard error, with a failing status.
    std::cerr << "Nuvel-LiltWarden: the window was destroyed by another program; quitting." << std::endl;
    quitRequestedBySignal = true;
    systemRequestedQuit();
}

void NuvelStandaloneApp::saveBeforeTheDisplayConnectionEnds()
{
    // The process ends here, with status 1 as it always has on a broken connection: everything
    // is written first, with the settings and paths files of the whole process.
    if (autosave != nullptr)
        autosave->finish();

    const auto problems = saveEverything (true);

    if (problems.isEmpty())
    {
        std::cerr << "Nuvel-LiltWarden: the connection to the display ended; your settings and work were saved." << std::endl;
    }
    else
    {
        std::cerr << "Nuvel-LiltWarden: the connection to the display ended; your settings and work could not be saved, what changed "
                     "since they were last saved is lost:"
                  << std::endl;

        for (const auto& problem : problems)
            std::cerr << "  " << problem.toStdString() << std::endl;
    }

    // Not through exit(), as the X library would end it: the process's static objects would be
    // torn down under the audio thread and the window that still run, which can crash it.
    std::fflush (nullptr);
    std::_Exit (1);
}

void NuvelStandaloneApp::savePluginState()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr && mainWindow->pluginHolder != nullptr)
        mainWindow->pluginHolder->savePluginState();
}

juce::StringArray NuvelStandaloneApp::saveEverything (bool flushProcessWide)
{
    juce::StringArray problems;

    if (settings == nullptr)
        return problems;

    savePluginState();

    // What the window and the holder would store as they go, stored now.
    if (mainWindow != nullptr)
    {
        settings->setValue ("windowX", mainWindow->getX());
        settings->setValue ("windowY", mainWindow->getY());
    }

    if (auto* holder = pluginHolder != nullptr ? pluginHolder.get() : mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr)
        holder->saveAudioDeviceState();

    // The moved data folder's file first: the next start reads that one.
    juce::String movedProblem;
    movedDataFolderCopy->write (settings->getAllProperties(), &movedProblem);
    problems.add (movedProblem);

    problems.add (saveSettingsFile (*settings));

    if (flushProcessWide)
    {
        problems.addArray (ProductPaths::flushAll());
        problems.addArray (SettingsStore::flushAll());
    }

    problems.removeEmptyStrings();
    problems.removeDuplicates (false);
    return problems;
}

void NuvelStandaloneApp::askWhetherToQuitUnsaved (const juce::StringArray& problems)
{
    const auto message = "Your settings and work could not be saved:\n\n" + problems.joinIntoString ("\n")
                         + "\n\nIf you quit now, what you changed since they were last saved is lost. Make room on the disk "
                           "(or mend the folder) and close the window again, or quit anyway.";

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Settings not saved", message, "Quit anyway", "Don't quit",
                                        mainWindow.get(), juce::ModalCallbackFunction::create ([this] (int result) {
                                            if (result == 0)
                                                return;

                                            quitDespiteUnsavedSettings = true;
                                            systemRequestedQuit();
                                        }));
}

void NuvelStandaloneApp::systemRequestedQuit()
{
    savePluginState();
    auto& modal = *juce::ModalComponentManager::getInstance();

    if (modal.getNumModalComponents() > 0)
    {
        // A signal does not wait for someone to close the dialog: a logout ends programs with
        // SIGTERM and would end this one unsaved when its grace ran out, and a program run from
        // a terminal is stopped with Ctrl-C. The dialogs are dismissed as by Escape (a question
        // counts as cancelled), and the quit follows once they are gone.
        if (quitRequestedBySignal)
            modal.cancelAllModalComponents();

        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    // The window stays until what the quit writes is written: a write that fails (a full disk)
    // is said while the user can still do something about it. A signal does not wait for an
    // answer; the quit says it on standard error instead.
    if (mainWindow != nullptr && ! quitRequestedBySignal && ! quitDespiteUnsavedSettings)
    {
        // A write of the autosave still on its way is waited for: what it did not write is
        // written here once more.
        if (autosave != nullptr)
            autosave->finish();

        if (const auto problems = saveEverything (false); ! problems.isEmpty())
        {
            askWhetherToQuitUnsaved (problems);
            return;
        }
    }

    quit();
}

void NuvelStandaloneApp::shutdown()
{
    quitSignalWatcher.reset();

    // No write of the autosave from here on; one on its way is waited for.
    dataFolderWatch.reset();
    displayLossWatch.reset();

    if (autosave != nullptr)
    {
        settings->removeChangeListener (autosave.get());

        if (auto* holder = getHolder())
            holder->deviceManager.removeChangeListener (autosave.get());

        if (mainWindow != nullptr)
            mainWindow->removeComponentListener (autosave.get());

        autosave.reset();
    }

    if (selfTestThread.joinable())
        selfTestThread.join();

    // Everything the quit keeps is written before any audio device is touched: a driver that
    // fails while its device closes can then take nothing with it. (A quit that did not come
    // through systemRequestedQuit, the framework's own keyboard-break handling for one, keeps
    // the plug-in state too.) The settings and paths files of the whole process were written
    // as they changed; they are flushed last, once.
    saveEverything (false);

    // An audio device whose thread waits inside its driver for ever (an ALSA stream to a sound
    // server that was stopped) is not closed: its stream stays as it is until the process ends.
    const bool deviceCannotClose = outputWatch != nullptr && outputWatch->isDeviceThreadStuck();
    outputWatch = nullptr;

    if (deviceCannotClose)
    {
        releasePluginKeepingTheDevice();
    }
    else
    {
        pluginHolder = nullptr;
        mainWindow = nullptr;
    }

    // What the window and the holder stored as they went, and another try at what could not be
    // written before (the preset library, closed meanwhile, may have made room).
    const auto problems = saveEverything (true);

    if (! problems.isEmpty())
    {
        // Said where it is seen after the window has gone: the terminal or the session's log.
        std::cerr << "Nuvel-LiltWarden: your settings and work could not be saved at quit; what changed since they were last saved is lost:"
                  << std::endl;

        for (const auto& problem : problems)
            std::cerr << "  " << problem.toStdString() << std::endl;

        setApplicationReturnValue (1);
    }

    // Everything is written and the plug-in is gone; the process ends here with the device
    // still open, as nothing else may close it.
    if (deviceCannotClose)
    {
        std::fflush (nullptr); // what is still buffered for standard output and error
        std::_Exit (getApplicationReturnValue());
    }
}

void NuvelStandaloneApp::releasePluginKeepingTheDevice()
{
    // What the window's destructor and the holder's would do, short of closing the device.
    auto* holder = pluginHolder != nullptr ? pluginHolder.get() : mainWindow->pluginHolder.get();

    if (mainWindow != nullptr)
    {
        settings->setValue ("windowX", mainWindow->getX());
        settings->setValue ("windowY", mainWindow->getY());
        holder->stopPlaying();
        mainWindow->clearContentComponent();
        mainWindow->setVisible (false);
    }

    holder->deletePlugin();
    holder->saveAudioDeviceState();
}

//==============================================================================
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new NuvelStandaloneApp();
}
