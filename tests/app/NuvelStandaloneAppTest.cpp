#include "app/NuvelStandaloneApp.h"
#include "app/StandaloneCommandLine.h"

#include "audio/HostStateReader.h"
#include "audio/SoundFolders.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"

#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/PropertiesFileText.h"
#include "engine/system/SecretCipher.h"
#include "support/TempHome.h"
#include "settings/GeneralTab.h"
#include "support/CraftedPhrases.h"
#include "support/DesktopWindows.h"
#include "support/FakeProviderServer.h"
#include "support/FileChecks.h"
#include "support/FolderChain.h"
#include "support/JackServer.h"
#include "support/MissingNeed.h"
#include "support/SmallFileSystem.h"
#include "support/LargeMidiFiles.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "editor/EditorTestSupport.h"
#include "support/ProgramStart.h"
#include "support/SamplerTestSounds.h"
#include "support/X11TestDisplay.h"
#include "support/X11Windows.h"
#include "support/PrivateXServer.h"
#include "support/X11SelectionRequester.h"
#include "editor/PhraseState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/keysym.h>
#include <sqlite3.h>

namespace
{
juce::File standaloneProgram()
{
    return juce::File (NUVEL_STANDALONE_BINARY);
}

/** One run of the standalone program: started in a folder of its own, with this process's
    (temporary) HOME, optionally without a display.
*/
class ProgramRun
{
public:
    ProgramRun (const juce::StringArray& arguments, const juce::File& workingFolder, bool withDisplay)
        : stderrFile (workingFolder.getChildFile ("stderr.txt"))
    {
        juce::StringArray args { standaloneProgram().getFullPathName() };
        args.addArray (arguments);
        pid = nuvel::test::startProgram (args, workingFolder, stderrFile, withDisplay);
    }

    /** The exit status, or -1 when the program did not end in time (it is then killed). */
    int waitForExit (int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            juce::Thread::sleep (10);
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        return -1;
    }

    void signal (int number) { ::kill (pid, number); }

    [[nodiscard]] pid_t getProcessId() const noexcept { return pid; }

    /** Waits until the program's own quit handling holds the signal, so a signal sent afterwards
        meets it, however slowly the program starts on a busy machine. The caught-signal mask in
        /proc says so once the process runs the program (before that it is this test's forked
        copy) and catches all three quit signals at once, as the program's watcher installs
        them: the framework's keyboard-break handler, which comes earlier, catches SIGINT alone.
    */
    bool waitUntilCatching (int number, int timeoutMs = 60000) const
    {
        const auto folder = juce::File ("/proc/" + juce::String (pid));
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        const auto bit = [] (int n) { return (juce::uint64) 1 << (n - 1); };
        const auto needed = bit (number) | bit (SIGINT) | bit (SIGTERM) | bit (SIGHUP);

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (folder.getChildFile ("exe").getLinkedTarget() == standaloneProgram())
                for (const auto& line : juce::StringArray::fromLines (folder.getChildFile ("status").loadFileAsString()))
                    if (line.startsWith ("SigCgt:") && ((juce::uint64) line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() & needed) == needed)
                        return true;

            juce::Thread::sleep (10);
        }

        return false;
    }
    [[nodiscard]] juce::String getStderr() const { return stderrFile.loadFileAsString(); }
    [[nodiscard]] pid_t getPid() const noexcept { return pid; }

private:
    pid_t pid = -1;
    juce::File stderrFile;
};

/** The program's window, built in this process as the program builds it, on one settings file. */
struct StandaloneWindow
{
    explicit StandaloneWindow (juce::PropertiesFile& settings)
        : window (NuvelStandaloneApp::createMainWindow (settings))
    {
        window->setVisible (true);
    }

    ~StandaloneWindow()
    {
        // As the program quits: the state goes into the settings before the window goes.
        window->pluginHolder->savePluginState();
        window = nullptr;
        nuvel::test::dispatchQueuedMessages();
    }

    NuvelAudioProcessor& processor() { return *dynamic_cast<NuvelAudioProcessor*> (window->getAudioProcessor()); }

    MainComponent& editor()
    {
        auto* pluginEditor = processor().getActiveEditor();
        return *dynamic_cast<MainComponent*> (pluginEditor->getChildComponent (0));
    }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

/** Opens the editor's settings window, makes the change and presses Save, as a user would. */
void saveInSettings (MainComponent& editor, const std::function<void (SettingsDialog&)>& change)
{
    auto* button = dynamic_cast<juce::Button*> (editor.findChildWithID ("settingsButton"));
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getSettingsWindow() != nullptr && editor.getSettingsWindow()->isVisible(); }));
    auto& dialog = editor.getSettingsDialog();
    change (dialog);
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor.getSettingsWindow()->isVisible(); }));
}

struct StandaloneFixture : ::testing::Test
{
    juce::File work = juce::File::createTempFile ("nuvel-standalone");

    void SetUp() override
    {
        ASSERT_TRUE (standaloneProgram().existsAsFile()) << "build the standalone program first";
        ASSERT_TRUE (work.createDirectory().wasOk());
    }

    void TearDown() override { work.deleteRecursively(); }

    static void saveKey (const juce::String& provider, const juce::String& key)
    {
        ASSERT_TRUE (AiProviderSettings::setApiKey (provider, key));
        SettingsStore::flushAll();
    }

    /** The plug-in state the next start of the program finds, as it stores it. */
    static void storeProgramState (const juce::MemoryBlock& blob)
    {
        const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
        settingsFile.deleteFile();
        juce::PropertiesFile settings (settingsFile, NuvelStandaloneApp::getSettingsOptions());
        settings.setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    /** The plug-in state the program stored at its quit, read as the program reads it; null
        (with a failure) where there is none that reads. */
    static std::unique_ptr<juce::XmlElement> readProgramState()
    {
        juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
        juce::MemoryBlock saved;
        juce::String whyRefused;

        if (! saved.fromBase64Encoding (settings.getValue ("filterState")))
            ADD_FAILURE() << "the program stored no plug-in state";
        else if (auto xml = HostStateReader::readXml (saved.getData(), (int) saved.getSize(), whyRefused))
            return xml;
        else
            ADD_FAILURE() << "the stored plug-in state does not read: " << whyRefused;

        return {};
    }
};
} // namespace

//==============================================================================
TEST (StandaloneCommandLineTest, ReadsTheFirstKeyOptionOrElseTheLastSelfTest)
{
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        bool printKey;
        const char* provider;
        const char* keyPath;
        bool selfTest;
        const char* selfTestPath;
    };
    const Case cases[] {
        { "key", { "--print-saved-provider-key-to= groq =/tmp/out dir/k.txt" }, true, "groq", "/tmp/out dir/k.txt", false, "" },
        { "no equals", { "--print-saved-provider-key-to=openai" }, true, "openai", "", false, "" },
        { "first key wins", { "--print-saved-provider-key-to=a=1", "--print-saved-provider-key-to=b=2" }, true, "a", "1", false, "" },
        { "key beats self-test", { "--ai-provider-selftest-to=r.txt", "--print-saved-provider-key-to=groq=k" }, true, "groq", "k", false, "" },
        { "last self-test", { "--ai-provider-selftest-to=one.txt", "--other", "--ai-provider-selftest-to=two three.txt" }, false, "", "", true, "two three.txt" },
        { "nothing", { "--autoplay-demo" }, false, "", "", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = StandaloneCommandLine::parse (c.arguments);
        EXPECT_EQ (parsed.printKey, c.printKey);
        EXPECT_EQ (parsed.keyProviderId, c.provider);
        EXPECT_EQ (parsed.keyOutputPath, c.keyPath);
        EXPECT_EQ (parsed.runSelfTest, c.selfTest);
        EXPECT_EQ (parsed.selfTestOutputPath, c.selfTestPath);
    }
}

TEST_F (StandaloneFixture, PrintsTheSavedKeyOwnerOnlyIntoARelativePathWithBlanks)
{
    saveKey ("groq", "gsk-secret-123");

    ProgramRun run ({ "--print-saved-provider-key-to=groq=out dir/key file.txt" }, work, false);
    EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();

    const auto keyFile = work.getChildFile ("out dir/key file.txt");
    EXPECT_EQ (keyFile.loadFileAsString(), "gsk-secret-123");
    EXPECT_EQ (nuvel::test::fileMode (keyFile), 0600);

    // No key saved: an empty file, still a success.
    ProgramRun none ({ "--print-saved-provider-key-to=anthropic=" + work.getChildFile ("none.txt").getFullPathName() }, work, false);
    EXPECT_EQ (none.waitForExit(), 0);
    EXPECT_TRUE (work.getChildFile ("none.txt").existsAsFile());
    EXPECT_EQ (work.getChildFile ("none.txt").getSize(), 0);
}

TEST_F (StandaloneFixture, WithXdgConfigHomeApartFromHomeTheProgramKeepsEverythingUnderIt)
{
    nuvel::test::TempHome apart (nuvel::test::TempHome::ConfigHome::apart);
    const auto dataFolder = apart.getConfigHome().getChildFile ("Tovrin/Nuvel");

    // The user's own cipher key, and a key stored under it.
    const juce::String ownKey ("a cipher key of this user's own");
    ASSERT_TRUE (OwnerOnlyFile::writeText (dataFolder.getChildFile ("Nuvel.key"), ownKey));
    const PropertiesFileText::Values stored { { "groqApiKey", "NUVEL-KEY2:" + SecretCipher::encipherText ("gsk-xdg-0101", ownKey) } };
    ASSERT_TRUE (OwnerOnlyFile::writeText (dataFolder.getChildFile ("Nuvel.settings"), PropertiesFileText::write (stored)));

    ProgramRun run ({ "--print-saved-provider-key-to=groq=" + work.getChildFile ("key.txt").getFullPathName() }, work, false);
    EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();

    EXPECT_EQ (work.getChildFile ("key.txt").loadFileAsString(), "gsk-xdg-0101");
    EXPECT_EQ (apart.getConfigHome().getChildFile ("Tovrin/Plugin/Nuvel/DataDirectory").loadFileAsString(), dataFolder.getFullPathName());
    EXPECT_TRUE (MainComponent::getDefaultDemoScriptFile().isAChildOf (dataFolder));
    EXPECT_FALSE (apart.getHome().getChildFile (".config").exists());
}

TEST_F (StandaloneFixture, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    saveKey ("openai", "sk-secret");
    const auto victim = work.getChildFile ("victim.txt");
    victim.replaceWithText ("keep me");
    const auto link = work.getChildFile ("key.txt");
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ProgramRun run ({ "--print-saved-provider-key-to=openai=key.txt" }, work, false);
    EXPECT_EQ (run.waitForExit(), 0);

    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "sk-secret");
    EXPECT_EQ (nuvel::test::fileMode (link), 0600);
}

TEST_F (StandaloneFixture, ReportsAFailedKeyWriteWithANonZeroStatus)
{
    saveKey ("openai", "sk-secret");
    work.getChildFile ("taken").createDirectory();

    struct Case
    {
        const char* name;
        juce::String argument;
    };
    const Case cases[] {
        { "a folder in the way", "--print-saved-provider-key-to=openai=taken" },
        { "no output path", "--print-saved-provider-key-to=openai" },
        { "a file where a folder must be", "--print-saved-provider-key-to=openai=stderr.txt/key.txt" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProgramRun run ({ c.argument }, work, false);
        EXPECT_NE (run.waitForExit(), 0);
        EXPECT_TRUE (run.getStderr().contains ("--print-saved-provider-key-to=")) << run.getStderr();
        EXPECT_FALSE (run.getStderr().contains ("sk-secret"));
    }
}

TEST_F (StandaloneFixture, WithBothOptionsOnlyTheKeyIsPrinted)
{
    saveKey ("openai", "sk-both");

    ProgramRun run ({ "--ai-provider-selftest-to=report.txt", "--print-saved-provider-key-to=openai=key.txt" }, work, true);
    EXPECT_EQ (run.waitForExit(), 0);
    EXPECT_EQ (work.getChildFile ("key.txt").loadFileAsString(), "sk-both");
    EXPECT_FALSE (work.getChildFile ("report.txt").exists());
}

TEST_F (StandaloneFixture, SelfTestWritesToTheLastPathAndQuitsByItself)
{
    ProgramRun run ({ "--ai-provider-selftest-to=first.txt", "--ai-provider-selftest-to=second report.txt" }, work, false);
    EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();
    EXPECT_FALSE (work.getChildFile ("first.txt").exists());

    const auto report = work.getChildFile ("second report.txt").loadFileAsString();
    EXPECT_TRUE (report.startsWith ("=== OpenAI (openai) ===\r\n  no API key saved - skipped\r\n")) << report;
    EXPECT_TRUE (report.endsWith ("=== self-test complete ===\r\n")) << report;
}

TEST_F (StandaloneFixture, SelfTestAsksEachKeyedProviderForItsModelsAndAnAnswer)
{
    nuvel::test::FakeProviderServer server;
    ASSERT_TRUE (server.start());
    const juce::StringArray offered { "llama-3.3-70b-versatile", "openai/gpt-oss-20b" };
    server.setModels (offered);
    server.setAnswerText ("OK");

    // The program finds its providers on this machine only (loopback overrides), and the
    // closed port of the second one fails its model list.
    ::setenv ("NUVEL_PROVIDER_BASE_GROQ", server.getBaseUrl().toRawUTF8(), 1);
    ::setenv ("NUVEL_PROVIDER_BASE_DEEPSEEK", "http://127.0.0.1:9", 1);
    saveKey ("groq", "gsk-selftest");
    saveKey ("deepseek", "sk-selftest");

    ProgramRun run ({ "--ai-provider-selftest-to=report.txt" }, work, false);
    EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();
    ::unsetenv ("NUVEL_PROVIDER_BASE_GROQ");
    ::unsetenv ("NUVEL_PROVIDER_BASE_DEEPSEEK");

    const auto lines = juce::StringArray::fromLines (work.getChildFile ("report.txt").loadFileAsString());
    const auto expectedModels = tovrin::network::AiService::filterModelList ("groq", offered);
    ASSERT_FALSE (expectedModels.isEmpty());

    const auto groq = lines.indexOf ("=== Groq (groq) ===");
    ASSERT_GE (groq, 0) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[groq + 1], "  model list: OK (" + juce::String (expectedModels.size()) + " models)");
    for (int i = 0; i < expectedModels.size(); ++i)
        EXPECT_EQ (lines[groq + 2 + i], "  [" + expectedModels[i] + "] OK");

    const auto deepseek = lines.indexOf ("=== DeepSeek (deepseek) ===");
    ASSERT_GE (deepseek, 0) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[deepseek + 1].startsWith ("  model list: FAILED - ")) << lines[deepseek + 1];
    EXPECT_EQ (lines[lines.indexOf ("=== Anthropic (anthropic) ===") + 1], "  no API key saved - skipped");
    EXPECT_TRUE (lines.contains ("=== self-test complete ==="));

    // Every request carried the key and went one after the other to this server only.
    for (const auto& request : server.getRequests())
        EXPECT_EQ (request.header ("authorization"), "Bearer gsk-selftest");
}

TEST_F (StandaloneFixture, SaysAtStartWhichProviderAddressOverrideItIgnores)
{
    // No key is saved, so the self-test asks nobody: no request goes to any of these addresses.
    struct Case
    {
        const char* name;
        const char* variable;
        const char* value;
        bool ignored;
    };
    const Case cases[] {
        { "a base elsewhere", "NUVEL_PROVIDER_BASE_OPENAI", "http://192.0.2.2:18080/v1", true },
        { "a models list elsewhere", "NUVEL_PROVIDER_MODELS_GROQ", "https://example.invalid/models", true },
        { "user information before a loopback name", "NUVEL_PROVIDER_BASE_GEMINI", "http://127.0.0.1@192.0.2.2/v1", true },
        { "a loopback base", "NUVEL_PROVIDER_BASE_DEEPSEEK", "http://127.0.0.1:9/v1", false },
    };
    const auto runtimeLog = ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs").getChildFile ("runtime.log");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runtimeLog.deleteFile();
        ::setenv (c.variable, c.value, 1);
        ProgramRun run ({ "--ai-provider-selftest-to=report.txt" }, work, false);
        const auto status = run.waitForExit (60000);
        ::unsetenv (c.variable);
        EXPECT_EQ (status, 0) << run.getStderr();

        const auto said = run.getStderr();
        const auto logged = runtimeLog.loadFileAsString();
        const auto line = juce::String (c.variable) + " is ignored: not a loopback address";

        EXPECT_EQ (said.contains (line), c.ignored) << said;
        EXPECT_EQ (logged.contains ("] Provider address override ignored | " + line), c.ignored) << logged;
        EXPECT_EQ (said.contains ("NUVEL_PROVIDER"), c.ignored) << said;
        EXPECT_FALSE (said.contains (c.value)) << "the address itself may carry a user name";
    }
}

TEST_F (StandaloneFixture, QuitsCleanlyOnASignalAndKeepsThePluginState)
{
    struct Case
    {
        const char* name;
        bool withDisplay;
        int signal;
    };
    const bool displayAvailable = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    for (const auto& c : { Case { "headless, terminate", false, SIGTERM }, Case { "headless, keyboard break", false, SIGINT },
                           Case { "window, keyboard break", true, SIGINT } })
    {
        SCOPED_TRACE (c.name);
        if (c.withDisplay && ! displayAvailable)
            continue;

        const auto settingsFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel-LiltWarden.settings");
        settingsFile.deleteFile();

        ProgramRun run ({}, work, c.withDisplay);
        ASSERT_TRUE (run.waitUntilCatching (c.signal));
        run.signal (c.signal);
        EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();

        ASSERT_TRUE (settingsFile.existsAsFile());
        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
        EXPECT_EQ (xml->getChildByAttribute ("name", "windowX") != nullptr, c.withDisplay);
    }
}

TEST_F (StandaloneFixture, ASignalWhileTheSettingsAreStillBeingReadQuitsCleanlyAndKeepsThem)
{
    // The settings file is a pipe that this test writes, as a file on a network or user-space
    // file system is one whose reads can wait: a quit signal meets the program held inside its
    // reading of the settings, before the message loop runs and inside a system call that a
    // signal breaks off unless its handler lets it go on. The quit must wait for the start, keep
    // what the settings held and end normally.
    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    const auto path = settingsFile.getFullPathName();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
    settingsFile.deleteFile();
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);

    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"userMark\" val=\"kept through the signal\"/>\n</PROPERTIES>\n";

    ProgramRun run ({}, work, false);
    const auto proc = juce::File ("/proc/" + juce::String (run.getProcessId()));
    const auto waitFor = [] (std::function<bool()> condition) { return nuvel::test::pumpUntil (std::move (condition), 60000); };
    const auto hasEnded = [&] { return proc.getChildFile ("stat").loadFileAsString().fromFirstOccurrenceOf (") ", false, false).startsWithChar ('Z'); };
    const auto pipeDescriptor = [&] {
        for (const auto& fd : proc.getChildFile ("fd").findChildFiles (juce::File::findFiles, false))
            if (fd.getLinkedTarget().getFullPathName() == path)
                return fd.getFileName().getIntValue();

        return -1;
    };
    // How many bytes the program waits for in a read of the pipe, or 0 while it waits in none.
    const auto bytesAwaited = [&] {
        const auto call = juce::StringArray::fromTokens (proc.getChildFile ("syscall").loadFileAsString(), " ", {});
        const auto fd = pipeDescriptor();

        if (call.size() < 4 || ! call[0].containsOnly ("0123456789") || call[0].getIntValue() != SYS_read || fd < 0
            || call[1].fromFirstOccurrenceOf ("0x", false, false).getHexValue32() != fd)
            return 0;

        return call[3].fromFirstOccurrenceOf ("0x", false, false).getHexValue32();
    };
    const auto termIsPending = [&] {
        const auto status = proc.getChildFile ("status").loadFileAsString();
        const auto mask = [&status] (const char* field) {
            return status.fromFirstOccurrenceOf (field, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getHexValue64();
        };
        return ((mask ("ShdPnd:") | mask ("SigPnd:")) & ((juce::int64) 1 << (SIGTERM - 1))) != 0;
    };

    // Each opening of the pipe is one reading of the settings (the framework reads them more
    // than once). A reader waiting in its open counts as one that has the pipe open, so a writer
    // that does not wait opens it only then. The program gets a quit signal while it waits in
    // its read, then the whole text, and the end of it. It is held still while the text goes in
    // and this side closes, so that a reading that takes only part of the text and opens the
    // pipe again meets a writer that has gone, and none of what is left. Served until the quit
    // has replaced the pipe with the file it saved.
    // (A program that the signal ended has no reader left: the write must not end the test.)
    const auto previousHandler = ::signal (SIGPIPE, SIG_IGN);
    const auto isStopped = [&] { return proc.getChildFile ("stat").loadFileAsString().fromFirstOccurrenceOf (") ", false, false).startsWithChar ('T'); };
    int readings = 0;

    for (const auto end = juce::Time::getMillisecondCounter() + 120000; juce::Time::getMillisecondCounter() < end;)
    {
        struct stat info
        {
        };

        if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode) || hasEnded())
            break;

        const int writer = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (writer < 0)
        {
            juce::Thread::sleep (5);
            continue;
        }

        ++readings;
        ASSERT_TRUE (waitFor ([&] { return bytesAwaited() > 0 || hasEnded(); }));
        run.signal (SIGTERM);
        ASSERT_TRUE (waitFor ([&] { return ! termIsPending() || hasEnded(); }));

        run.signal (SIGSTOP);
        ASSERT_TRUE (waitFor ([&] { return isStopped() || hasEnded(); }));
        [[maybe_unused]] const auto written = ::write (writer, text.data(), text.size());
        ::close (writer);
        run.signal (SIGCONT);

        ASSERT_TRUE (waitFor ([&] { return pipeDescriptor() < 0 || hasEnded(); }));
    }

    ::signal (SIGPIPE, previousHandler);
    EXPECT_GT (readings, 0);
    EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();
    const juce::PropertiesFile saved (settingsFile, NuvelStandaloneApp::getSettingsOptions());
    EXPECT_EQ (saved.getValue ("userMark"), "kept through the signal");
    EXPECT_NE (readProgramState(), nullptr);
}

TEST_F (StandaloneFixture, ASignalAtAnyMomentOfTheStartQuitsCleanlyAndKeepsThePluginState)
{
    // The signal goes the moment the program is seen to catch it, and a little later each
    // time after that, so it meets every step of the start on a busy machine somewhere.
    const auto settingsFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel-LiltWarden.settings");
    const auto bit = (juce::uint64) 1 << (SIGTERM - 1);

    for (int attempt = 0; attempt < 24; ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        settingsFile.deleteFile();
        ProgramRun run ({}, work, false);
        const auto status = juce::File ("/proc/" + juce::String (run.getProcessId()) + "/status");
        const auto exe = juce::File ("/proc/" + juce::String (run.getProcessId()) + "/exe");
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
        bool catching = false;

        // Looked at as often as the machine allows, giving the processor up in between: on a
        // busy machine a loop that never yields takes the time the program needs to start.
        for (; ! catching && juce::Time::getMillisecondCounter() < giveUpAt; juce::Thread::yield())
            if (exe.getLinkedTarget() == standaloneProgram())
                for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
                    if (line.startsWith ("SigCgt:") && ((juce::uint64) line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() & bit) != 0)
                        catching = true;

        ASSERT_TRUE (catching) << "exit status " << run.waitForExit (0) << ": " << run.getStderr();
        juce::Thread::sleep (attempt % 8 * 5);
        run.signal (SIGTERM);
        EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();

        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr) << "no settings written";
        EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
    }
}

TEST_F (StandaloneFixture, ASignalQuitsAndSavesWhileTheHelpWindowIsOpen)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // The help window is a modal dialog, which holds a quit from the window's close button until
    // it is closed; a signal must not wait for it. A demo script presses the "?" button.
    const auto script = work.getChildFile ("help.json");
    ASSERT_TRUE (script.replaceWithText (R"({"id": "help", "duration": 600, "actions": [
        {"type": "callCommand", "command": "setControlValue", "arguments": {"target": "helpButton"}, "at": 0.2}]})"));
    ::setenv ("NUVEL_DEMO_SCRIPT", script.getFullPathName().toRawUTF8(), 1);

    // The started program's own help window: other tests on this display may show theirs.
    const auto helpIsOpen = [] (const ProgramRun& run) { return nuvel::test::isTopLevelWindowShowing ("Nuvel Help", run.getProcessId()); };
    const auto helpOpensWithin = [&] (const ProgramRun& run, int timeoutMs) {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
        {
            if (helpIsOpen (run))
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    };

    for (const int signalNumber : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signalNumber == SIGTERM ? "terminate" : "keyboard break");
        const auto settingsFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel-LiltWarden.settings");
        settingsFile.deleteFile();

        ProgramRun run ({ "--autoplay-demo" }, work, true);
        ASSERT_TRUE (run.waitUntilCatching (signalNumber));
        ASSERT_TRUE (helpOpensWithin (run, 60000)) << run.getStderr();

        run.signal (signalNumber);
        EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();
        EXPECT_FALSE (helpIsOpen (run));

        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr) << settingsFile.getFullPathName();
        EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
    }

    ::unsetenv ("NUVEL_DEMO_SCRIPT");
}

TEST_F (StandaloneFixture, AQuitAfterTheSoundServerWentAwayEndsNormallyAndKeepsThePluginState)
{
    // The build machines have no JACK; where it is installed the program plays through it.
    if (! nuvel::test::JackServer::isAvailable())
        NUVEL_NEED_MISSING ("needs jackd, jack_lsp and ALSA's JACK plug-in (libasound2-plugins)");

    const bool displayAvailable = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    for (const bool withDisplay : { false, true })
    {
        SCOPED_TRACE (withDisplay ? "window" : "headless");
        if (withDisplay && ! displayAvailable)
            continue;

        const auto settingsFile = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel-LiltWarden.settings");
        settingsFile.deleteFile();
        nuvel::test::JackServer server;
        ASSERT_TRUE (server.waitForPorts ("system:playback_1")) << server.ports();

        ProgramRun run ({}, work, withDisplay);
        ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
        ASSERT_TRUE (server.waitForPorts ("   Nuvel-LiltWarden")) << server.ports() << run.getStderr();

        // The server goes while the program plays into it: the device's thread now waits in the
        // driver for a server that does not come back, and must not be closed under it.
        server.stop();
        run.signal (SIGTERM);
        EXPECT_EQ (run.waitForExit(), 0) << run.getStderr();
        server.removeLeftoversOf (run.getPid());

        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr) << settingsFile.getFullPathName();
        EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
        EXPECT_EQ (xml->getChildByAttribute ("name", "windowX") != nullptr, withDisplay);
    }
}

TEST_F (StandaloneFixture, EverythingTheQuitKeepsIsWrittenBeforeTheAudioDeviceCloses)
{
    if (! nuvel::test::JackServer::isAvailable())
        NUVEL_NEED_MISSING ("needs jackd, jack_lsp and ALSA's JACK plug-in (libasound2-plugins)");

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // The program plays through a sound driver that ends the process as the device closes once
    // the trigger file exists: the plug-in state and the window's place must be on disk by then.
    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    const auto trigger = work.getChildFile ("fail-now");
    nuvel::test::JackServer server;
    ASSERT_TRUE (server.waitForPorts ("system:playback_1")) << server.ports();

    // (A sanitizer build's runtime would refuse to start after another preloaded library.)
    const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    ::setenv ("LD_PRELOAD", NUVEL_FAILING_ALSA_CLOSE_LIBRARY, 1);
    ::setenv ("NUVEL_TEST_FAIL_ALSA_CLOSE_AFTER", trigger.getFullPathName().toRawUTF8(), 1);
    ::setenv ("ASAN_OPTIONS", (asanOptions + (asanOptions.isEmpty() ? "" : ":") + "verify_asan_link_order=0").toRawUTF8(), 1);
    ProgramRun run ({}, work, true);
    ::unsetenv ("LD_PRELOAD");
    ::unsetenv ("NUVEL_TEST_FAIL_ALSA_CLOSE_AFTER");
    ::setenv ("ASAN_OPTIONS", asanOptions.toRawUTF8(), 1);

    ASSERT_TRUE (nuvel::test::pumpUntil ([&run] { return nuvel::test::isTopLevelWindowShowing ("Nuvel-LiltWarden", run.getProcessId()); }, 60000))
        << run.getStderr();
    ASSERT_TRUE (server.waitForPorts ("   Nuvel-LiltWarden")) << server.ports() << run.getStderr();
    ASSERT_TRUE (trigger.create().wasOk());

    run.signal (SIGTERM);
    EXPECT_EQ (run.waitForExit (60000), 128 + SIGSEGV) << "the driver did not fail as the device closed";
    server.removeLeftoversOf (run.getPid());

    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr) << "nothing was saved before the device closed";
    EXPECT_NE (xml->getChildByAttribute ("name", "windowX"), nullptr);
    EXPECT_NE (readProgramState(), nullptr);
}

TEST_F (StandaloneFixture, AQuitOnAFullDiskSaysWhatWasNotSavedOnStandardErrorAndEndsWithAFailingStatus)
{
    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    nuvel::test::SmallFileSystem disk (dataFolder, 8);

    if (! disk.isMounted())
        NUVEL_NEED_MISSING ("needs the right to mount a small file system (root)");

    // The program starts on a disk with no room left, and is asked to quit by a signal: the
    // settings it would write at quit cannot be, and nobody is there to ask.
    ASSERT_TRUE (disk.fill());
    ProgramRun run ({}, work, false);
    ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
    run.signal (SIGTERM);
    EXPECT_EQ (run.waitForExit (60000), 1) << run.getStderr();

    const auto said = run.getStderr();
    EXPECT_TRUE (said.contains ("could not be saved at quit")) << said;
    EXPECT_TRUE (said.contains (NuvelStandaloneApp::getSettingsFile().getFullPathName() + " (No space left on device)")) << said;
}

TEST_F (StandaloneFixture, ClosingTheWindowOnAFullDiskAsksBeforeQuittingAndKeepsEverythingWhenTheUserMakesRoom)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    nuvel::test::SmallFileSystem disk (dataFolder, 64);

    if (! disk.isMounted())
        NUVEL_NEED_MISSING ("needs the right to mount a small file system (root)");

    const auto windowOf = [] (const ProgramRun& run, const char* title) { return nuvel::test::findTopLevelWindow (title, run.getProcessId()); };
    const auto waitForWindow = [&] (const ProgramRun& run, const char* title) {
        unsigned long window = 0;
        nuvel::test::pumpUntil ([&] { return (window = windowOf (run, title)) != 0; }, 60000);
        return window;
    };

    // A first run installs what the program installs at its first start, and a sound of its own
    // spares it making a sound package: nothing else writes while the disk is full, or makes
    // room by taking back a file it could not finish.
    ASSERT_TRUE (nuvel::test::writeToneSound());
    {
        ProgramRun run ({}, work, true);
        const auto main = waitForWindow (run, "Nuvel-LiltWarden");
        ASSERT_NE (main, 0u) << run.getStderr();
        ASSERT_TRUE (nuvel::test::sendCloseRequest (main));
        ASSERT_EQ (run.waitForExit (60000), 0) << run.getStderr();
    }

    // Each run starts from a settings file of the plug-in state alone, so its quit has new
    // values to write (the window's place, the audio set-up), as it has after an edit.
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (juce::PropertiesFile (settingsFile, NuvelStandaloneApp::getSettingsOptions()).getValue ("filterState")));

    {
        SCOPED_TRACE ("Don't quit, make room, close again");
        storeProgramState (state);
        ProgramRun run ({}, work, true);
        const auto main = waitForWindow (run, "Nuvel-LiltWarden");
        ASSERT_NE (main, 0u) << run.getStderr();
        ASSERT_TRUE (disk.fill());

        // The close is held: the window stays until the user has answered.
        ASSERT_TRUE (nuvel::test::sendCloseRequest (main));
        const auto question = waitForWindow (run, "Settings not saved");
        ASSERT_NE (question, 0u) << run.getStderr();
        EXPECT_NE (windowOf (run, "Nuvel-LiltWarden"), 0u);

        // "Don't quit" (as closing the question does): the program goes on.
        ASSERT_TRUE (nuvel::test::sendCloseRequest (question));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return windowOf (run, "Settings not saved") == 0; }, 60000));
        EXPECT_NE (windowOf (run, "Nuvel-LiltWarden"), 0u);
        EXPECT_EQ (::waitpid (run.getProcessId(), nullptr, WNOHANG), 0) << "the program ended";

        // With room again, the next close writes everything and quits.
        disk.makeRoom();
        ASSERT_TRUE (nuvel::test::sendCloseRequest (main));
        EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();
        const auto xml = juce::parseXML (settingsFile);
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByAttribute ("name", "windowX"), nullptr);
        EXPECT_NE (readProgramState(), nullptr);
    }

    {
        SCOPED_TRACE ("Quit anyway");
        storeProgramState (state);

        // Another instance (a plug-in in a host) has the preset library open, so the quit does
        // not make room by taking the library's journal away when it closes it.
        sqlite3* library = nullptr;
        ASSERT_EQ (sqlite3_open_v2 (dataFolder.getChildFile ("NuvelPresetLibrary.sqlite").getFullPathName().toRawUTF8(), &library, SQLITE_OPEN_READONLY, nullptr),
                   SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype (&sqlite3_close)> closeLibrary (library, &sqlite3_close);
        ASSERT_EQ (sqlite3_exec (library, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);

        const auto before = settingsFile.loadFileAsString();
        ProgramRun run ({}, work, true);
        const auto main = waitForWindow (run, "Nuvel-LiltWarden");
        ASSERT_NE (main, 0u) << run.getStderr();
        ASSERT_TRUE (disk.fill());

        ASSERT_TRUE (nuvel::test::sendCloseRequest (main));
        const auto question = waitForWindow (run, "Settings not saved");
        ASSERT_NE (question, 0u) << run.getStderr();

        // Return is "Quit anyway": the program ends, says what was lost, and the settings file
        // is the one the last save wrote, whole.
        ASSERT_TRUE (nuvel::test::sendKey (question, XK_Return));
        EXPECT_EQ (run.waitForExit (60000), 1) << run.getStderr();
        EXPECT_TRUE (run.getStderr().contains ("No space left on device")) << run.getStderr();
        EXPECT_EQ (settingsFile.loadFileAsString(), before);
    }
}

TEST_F (StandaloneFixture, ShowsItsWindowAgainSoonAfterQuittingWithTheLongestPhrase)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    MidiResult phrase;
    juce::Random random (8642);

    for (int i = 0; i < MidiResult::maximumNotes; ++i)
        phrase.notes.add ({ 36 + random.nextInt (48), (i % 4000) * 0.25, 0.25, 1 + random.nextInt (127) });

    struct Case
    {
        const char* name;
        juce::String stored;
    };

    // As the program left its settings when it quit with the phrase shown: this version, and
    // an earlier one (which took minutes to show its window again).
    for (const auto& c : { Case { "this version's state", PhraseState::toStoredForm (phrase) },
                           Case { "an earlier version's state", PhraseState::toJson (phrase) } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock blob;
        {
            NuvelAudioProcessor processor;
            auto tree = processor.copyState();
            tree.setProperty ("midiPreviewResult", c.stored, nullptr);
            juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        }

        storeProgramState (blob);

        ProgramRun run ({}, work, true);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const bool shown = nuvel::test::pumpUntil ([&run] { return nuvel::test::isTopLevelWindowShowing ("Nuvel-LiltWarden", run.getProcessId()); }, 60000);
        const auto waited = juce::Time::getMillisecondCounterHiRes() - started;

        if (! shown)
        {
            run.signal (SIGKILL);
            run.waitForExit();
            ADD_FAILURE() << "no window a minute after the start";
            continue;
        }

        RecordProperty (juce::String (c.name).removeCharacters ("'").replaceCharacter (' ', '_').toStdString() + "_window_after_ms", juce::roundToInt (waited));

        // Quitting keeps the phrase for the next start.
        ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
        run.signal (SIGTERM);
        ASSERT_EQ (run.waitForExit (60000), 0) << run.getStderr();

        const auto xml = readProgramState();
        ASSERT_NE (xml, nullptr);
        MidiResult kept;
        ASSERT_TRUE (PhraseState::fromStoredForm (juce::ValueTree::fromXml (*xml)["midiPreviewResult"].toString(), kept));
        EXPECT_EQ (kept.notes.size(), phrase.notes.size());
    }
}

TEST_F (StandaloneFixture, TakesAQuitWhileItListsASoundsFolderOf1500LevelsAndKeepsItsSettings)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // The window's thread read such a folder itself after the start, waiting first for the
    // reading already under way: minutes without an answer, a quit included.
    const auto deepest = nuvel::test::makeFolderChain (tovrin::audio::getSoundsDirectory(), 1500);
    ASSERT_NE (deepest, juce::File());
    ASSERT_TRUE (nuvel::test::writeWavFile (deepest.getChildFile ("deep.wav"), nuvel::test::makeTone (1, 4410, 44100.0, 440.0), 44100.0));
    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    settingsFile.deleteFile();

    ProgramRun run ({}, work, true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&run] { return nuvel::test::isTopLevelWindowShowing ("Nuvel-LiltWarden", run.getProcessId()); }, 60000))
        << run.getStderr();
    ASSERT_TRUE (run.waitUntilCatching (SIGTERM));

    // The content install of the first start ends and the sounds are listed anew.
    const auto initialPresets = ProductPaths::getInstance().getDataDirectory().getChildFile ("Presets/Tovrin/Initial");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return initialPresets.isDirectory(); }, 60000));

    // A quit is handled on the window's own thread: it ends the program only when that thread
    // answers.
    run.signal (SIGTERM);
    ASSERT_EQ (run.waitForExit (60000), 0) << run.getStderr();

    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr) << "no settings written";
    EXPECT_NE (xml->getChildByAttribute ("name", "filterState"), nullptr);
    EXPECT_NE (xml->getChildByAttribute ("name", "windowX"), nullptr);
}

TEST_F (StandaloneFixture, AStateRefusedAtStartIsSaidOnceTheWindowShowsAndKeptBeforeTheQuitWritesOverIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // A state of the user's, cut short: its header claims more text than it holds.
    juce::MemoryBlock blob;
    {
        NuvelAudioProcessor processor;
        auto tree = processor.copyState();
        tree.setProperty ("style", "a style the user wrote, in a state cut short", nullptr);
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    }
    blob.setSize (blob.getSize() - 40);

    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    {
        juce::PropertiesFile settings (settingsFile, NuvelStandaloneApp::getSettingsOptions());
        settings.setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    ProgramRun run ({}, work, true);
    const auto kept = ProductPaths::getInstance().getDataDirectory().getChildFile ("Refused state.nuvelstate");
    const auto said = "Nuvel: " + juce::String (NuvelAudioProcessor::refusedStateText) + " The refused state is kept as " + kept.getFullPathName() + ".";
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000;

    while (! run.getStderr().contains (said) && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep (20);

    EXPECT_TRUE (run.getStderr().contains (said)) << run.getStderr();
    EXPECT_EQ (run.getStderr().indexOf (said), run.getStderr().lastIndexOf (said)) << "said once";

    ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
    run.signal (SIGTERM);
    EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();

    // The quit stored the state in use over the refused one; the refused one is kept whole.
    juce::PropertiesFile settings (settingsFile, NuvelStandaloneApp::getSettingsOptions());
    EXPECT_NE (settings.getValue ("filterState"), blob.toBase64Encoding());
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE (kept.loadFileAsData (keptBytes));
    EXPECT_EQ (keptBytes, blob);
    EXPECT_EQ (nuvel::test::fileMode (kept), 0600);
}

TEST_F (StandaloneFixture, AnEmptiedSettingsFileIsSaidAtStartOnce)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    saveKey ("groq", "gsk-gone-with-the-file");
    const auto file = ProductPaths::getInstance().getDataDirectory().getChildFile ("Nuvel.settings");
    ASSERT_TRUE (file.replaceWithText ({}));
    const auto said = "Nuvel: Settings: " + file.getFullPathName() + " was empty; everything saved in it is gone.";

    for (const bool first : { true, false })
    {
        SCOPED_TRACE (first ? "the start on the emptied file" : "the start after it");
        ProgramRun run ({}, work, true);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&run] { return nuvel::test::isTopLevelWindowShowing ("Nuvel-LiltWarden", run.getProcessId()); }, 120000));

        if (first)
        {
            const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000;

            while (! run.getStderr().contains (said) && juce::Time::getMillisecondCounter() < giveUpAt)
                juce::Thread::sleep (20);

            EXPECT_TRUE (run.getStderr().contains (said)) << run.getStderr();
        }

        ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
        run.signal (SIGTERM);
        EXPECT_EQ (run.waitForExit (60000), 0) << run.getStderr();

        if (! first)
        {
            EXPECT_FALSE (run.getStderr().contains ("Settings:")) << run.getStderr();
        }
    }
}

namespace
{
/** The peak memory of a process, in megabytes, as /proc reports it. */
int peakMegabytesOf (pid_t pid)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString()))
        if (line.startsWith ("VmHWM:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue() / 1024;

    return -1;
}
} // namespace

TEST_F (StandaloneFixture, StartsOnCraftedStatesWithItsWindowShownAndQuitsWhenAsked)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto unbroken = juce::String::repeatedString ("x", 200000);
    const auto tooLong = juce::String::repeatedString ("y", tovrin::ui::TovrinMemoEditor::maximumLength + 1);
    const auto preset = work.getChildFile ("Deep default sound.xml");
    ASSERT_TRUE (preset.replaceWithText ("<TOVRIN_PRESET name=\"Deep\"><NuvelGenerationState keyRoot=\"C\" defaultSoundPath=\""
                                         + juce::String::repeatedString ("a/", 4000) + "x.wav\"/></TOVRIN_PRESET>"));

    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> craft;
        std::function<void (const juce::ValueTree&)> check; // the state the program kept at quit
    };

    const auto notesKept = [] (const juce::ValueTree& kept) {
        MidiResult phrase;
        PhraseState::fromStoredForm (kept["midiPreviewResult"].toString(), phrase);
        return phrase.notes.size();
    };

    const Case cases[] = {
        // 65 KB of gzip data, just under 64 MB of JSON text (which an earlier bound let through):
        // more than the longest phrase needs, refused unread.
        { "a phrase of 22 million empty notes",
          [] (juce::XmlElement& xml) { xml.setAttribute ("midiPreviewResult", nuvel::test::emptyNotesStoredForm (22369000)); },
          [&] (const juce::ValueTree& kept) { EXPECT_EQ (notesKept (kept), 0); } },
        { "a phrase of a million empty notes",
          [] (juce::XmlElement& xml) { xml.setAttribute ("midiPreviewResult", nuvel::test::emptyNotesStoredForm (1000000)); },
          [&] (const juce::ValueTree& kept) { EXPECT_EQ (notesKept (kept), MidiResult::maximumNotes); } },
        // Every name compared with every earlier one as text took minutes.
        { "4,000 attributes with names of 8,000 characters",
          [] (juce::XmlElement& xml) {
              for (int i = 0, room = 4000 - xml.getNumAttributes(); i < room; ++i)
                  xml.setAttribute (juce::String::repeatedString ("n", 7995) + juce::String (i).paddedLeft ('0', 5), "1");
          },
          [] (const juce::ValueTree& kept) { EXPECT_GE (kept.getNumProperties(), 4000); } },
        { "instructions of 200,000 characters without a space",
          [&] (juce::XmlElement& xml) { xml.setAttribute ("style", unbroken); },
          [&] (const juce::ValueTree& kept) { EXPECT_TRUE (kept["style"].toString() == unbroken); } },
        // Longer than the field takes: held back, and kept as they came.
        { "instructions of more characters than the field takes",
          [&] (juce::XmlElement& xml) { xml.setAttribute ("style", tooLong); },
          [&] (const juce::ValueTree& kept) { EXPECT_TRUE (kept["style"].toString() == tooLong); } },
        // The window looks the sound up on every refresh of its buttons: at every level, once.
        { "a preset whose default sound lies 4,000 folders deep",
          [&] (juce::XmlElement& xml) { xml.setAttribute ("lastPresetFilePath", preset.getFullPathName()); },
          [&] (const juce::ValueTree& kept) { EXPECT_EQ (kept["lastPresetFilePath"].toString(), preset.getFullPathName()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock blob;
        {
            NuvelAudioProcessor processor;
            auto xml = processor.copyState().createXml();
            c.craft (*xml);
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        }

        storeProgramState (blob);

        // Each took from seconds to many minutes before it showed its window, or after; the
        // bounds are generous for a loaded machine.
        ProgramRun run ({}, work, true);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const bool shown = nuvel::test::pumpUntil ([&run] { return nuvel::test::isTopLevelWindowShowing ("Nuvel-LiltWarden", run.getProcessId()); }, 60000);
        RecordProperty (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").replaceCharacter (' ', '_').toStdString() + "_window_after_ms",
                        juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started));

        if (! shown)
        {
            run.signal (SIGKILL);
            run.waitForExit();
            ADD_FAILURE() << "no window a minute after the start";
            continue;
        }

        // A quit is handled on the window's own thread: it answers only when that thread does.
        ASSERT_TRUE (run.waitUntilCatching (SIGTERM));
        const auto peak = peakMegabytesOf (run.getProcessId());
        RecordProperty (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").replaceCharacter (' ', '_').toStdString() + "_peak_MB", peak);
        run.signal (SIGTERM);
        ASSERT_EQ (run.waitForExit (60000), 0) << run.getStderr();

        const auto xml = readProgramState();
        ASSERT_NE (xml, nullptr);
        c.check (juce::ValueTree::fromXml (*xml));
    }
}

TEST_F (StandaloneFixture, ADataFolderThatCannotBeMadeIsSaidAtStartOnStandardError)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display");

    // A file where the maker's folder must be: nothing of the program's can be made, as under
    // an XDG_CONFIG_HOME that is read-only.
    nuvel::test::TempHome apart (nuvel::test::TempHome::ConfigHome::apart);
    const auto vendor = apart.getConfigHome().getChildFile ("Tovrin");
    ASSERT_TRUE (vendor.replaceWithText ("in the way"));

    ProgramRun run ({}, work, true);
    const auto said = "Nuvel: Cannot use the data folder: cannot create the folder " + vendor.getChildFile ("Nuvel").getFullPathName() + " ("
                      + vendor.getFullPathName() + " is a file, not a folder) - settings and API keys are kept only until the program closes.";
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000;

    while (! run.getStderr().contains (said) && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep (20);

    EXPECT_TRUE (run.getStderr().contains (said)) << run.getStderr();
    EXPECT_EQ (run.getStderr().indexOf (said), run.getStderr().lastIndexOf (said)) << "said once";
    ASSERT_TRUE (run.waitUntilCatching (SIGTERM));

    // The quit cannot write the settings either, and says so with its status.
    run.signal (SIGTERM);
    EXPECT_EQ (run.waitForExit(), 1) << run.getStderr();
    EXPECT_TRUE (run.getStderr().contains ("could not be saved at quit")) << run.getStderr();
}

namespace
{
/** The standalone program with its window, whose instructions a demo script edits every second
    and a half (or as often as asked) for minutes, as someone typing would, from its start until
    it ends.
*/
struct EditingSession
{
    static constexpr const char* typed = "typed during the session, edit ";

    explicit EditingSession (const juce::File& work, double secondsBetweenEdits = 1.5, int edits = 200)
    {
        juce::String actions;

        for (int i = 0; i < edits; ++i)
            actions << (i == 0 ? "" : ",\n") << R"({"type": "callCommand", "command": "setControlValue", "arguments": {"target": "styleBox", "text": ")"
                    << typed << i << R"("}, "at": )" << juce::String (0.5 + secondsBetweenEdits * i, 2) << "}";

        const auto script = work.getChildFile ("typing.json");
        EXPECT_TRUE (script.replaceWithText (R"({"id": "typing", "duration": 600, "actions": [)" + actions + "]}"));
        ::setenv ("NUVEL_DEMO_SCRIPT", script.getFullPathName().toRawUTF8(), 1);
        run = std::make_unique<ProgramRun> (juce::StringArray { "--autoplay-demo" }, work, true);
        ::unsetenv ("NUVEL_DEMO_SCRIPT");
    }

    ~EditingSession()
    {
        if (run != nullptr && ::waitpid (run->getProcessId(), nullptr, WNOHANG) == 0)
        {
            run->signal (SIGKILL);
            run->waitForExit();
        }
    }

    /** The program's main window, once it shows; 0 when it did not within a minute. */
    unsigned long waitForWindow() const
    {
        unsigned long window = 0;
        nuvel::test::pumpUntil ([&] { return (window = nuvel::test::findTopLevelWindow ("Nuvel-LiltWarden", run->getProcessId())) != 0; }, 60000);
        return window;
    }

    /** The instructions of the plug-in state in the settings file as it is now (by default the
        one a start would read); empty when it holds none that reads.
    */
    static juce::String storedInstructions (const juce::File& file = NuvelStandaloneApp::getSettingsFile())
    {
        if (! file.existsAsFile())
            return {};

        juce::PropertiesFile settings (file, NuvelStandaloneApp::getSettingsOptions());
        juce::MemoryBlock saved;
        juce::String whyRefused;

        if (! saved.fromBase64Encoding (settings.getValue ("filterState")) || saved.getSize() == 0)
            return {};

        if (const auto xml = HostStateReader::readXml (saved.getData(), (int) saved.getSize(), whyRefused))
            return xml->getStringAttribute ("style");

        return {};
    }

    static bool fileHoldsAnEdit() { return storedInstructions().startsWith (typed); }

    /** The number of the edit the settings file holds; -1 when it holds none. */
    static int storedEdit (const juce::File& file = NuvelStandaloneApp::getSettingsFile())
    {
        const auto text = storedInstructions (file);
        return text.startsWith (typed) ? text.substring ((int) std::strlen (typed)).getIntValue() : -1;
    }

    /** Waits until standard error says the text, up to two minutes. */
    bool waitToBeTold (const juce::String& text) const
    {
        return nuvel::test::pumpUntil ([&] { return run->getStderr().contains (text); }, 120000);
    }

    std::unique_ptr<ProgramRun> run;
};
} // namespace

TEST_F (StandaloneFixture, AnEditReachesTheSettingsFileWithinSecondsAndOutlivesAKill)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    NuvelStandaloneApp::getSettingsFile().deleteFile();
    EditingSession session (work);
    ASSERT_NE (session.waitForWindow(), 0u) << session.run->getStderr();

    // Written while the program runs, without any quit: a crash or a power cut keeps it.
    ASSERT_TRUE (nuvel::test::pumpUntil (&EditingSession::fileHoldsAnEdit, 120000)) << "no edit reached the settings file; " << session.run->getStderr();

    session.run->signal (SIGKILL);
    EXPECT_EQ (session.run->waitForExit (60000), 128 + SIGKILL);
    EXPECT_TRUE (EditingSession::fileHoldsAnEdit()) << EditingSession::storedInstructions();
    EXPECT_EQ (nuvel::test::fileMode (NuvelStandaloneApp::getSettingsFile()), 0600);
}

TEST_F (StandaloneFixture, EditsThatNeverPauseStillReachTheSettingsFileEveryFewSeconds)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // An edit every tenth of a second for five minutes, faster than the editor's quarter of a
    // second that ends a burst of edits: the burst does not end while the test looks.
    NuvelStandaloneApp::getSettingsFile().deleteFile();
    EditingSession session (work, 0.1, 3000);
    ASSERT_NE (session.waitForWindow(), 0u) << session.run->getStderr();
    ASSERT_TRUE (nuvel::test::pumpUntil (&EditingSession::fileHoldsAnEdit, 120000)) << session.run->getStderr();

    // Written again while the edits go on, with those of the seconds since.
    const auto firstWritten = EditingSession::storedEdit();
    const bool writtenAgain = nuvel::test::pumpUntil ([&] { return EditingSession::storedEdit() >= firstWritten + 30; }, 120000);
    EXPECT_TRUE (writtenAgain) << "the file still holds edit " << EditingSession::storedEdit() << " of the first write, " << firstWritten;

    session.run->signal (SIGKILL);
    EXPECT_EQ (session.run->waitForExit (60000), 128 + SIGKILL);
    EXPECT_GE (EditingSession::storedEdit(), firstWritten + (writtenAgain ? 30 : 0));
}

TEST_F (StandaloneFixture, AfterTheDataFolderMovesEveryEditReachesTheFolderTheNextStartReadsAndOutlivesAKill)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    struct Case
    {
        const char* folderName;
        const char* ownSettings; // what the folder holds before the move (nullptr: nothing)
        int edits;               // 1: the only edit is made before the move
    };

    // Moved by another program (a plug-in in a host beside it) as a Save in its settings does,
    // which the program only learns from the paths file; a move made in the program itself
    // goes through the same file. With no edit after the move, the move itself must bring
    // what was done before it to the new folder.
    const Case cases[] = {
        { "Music Data", nullptr, 1 },
        { "Old Data", R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="lastStateFile" val="/their/state.xml"/></PROPERTIES>)", 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folderName);
        auto& paths = ProductPaths::getInstance();
        ASSERT_TRUE (paths.setDataDirectoryOverride (juce::File()));
        const auto startedWith = NuvelStandaloneApp::getSettingsFile();
        startedWith.deleteFile();

        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (c.folderName);
        const auto nextStartReads = folder.getChildFile ("Nuvel-LiltWarden.settings");

        if (c.ownSettings != nullptr)
        {
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (nextStartReads.replaceWithText (c.ownSettings));
        }

        EditingSession session (work, 1.5, c.edits);
        ASSERT_NE (session.waitForWindow(), 0u) << session.run->getStderr();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return EditingSession::storedEdit (startedWith) >= 0; }, 120000)) << session.run->getStderr();

        // Without edits to come, the move waits until the program has written nothing for a
        // while (what it does as it starts is written too): only the move is left to write.
        if (c.edits == 1)
        {
            auto lastWrite = startedWith.getLastModificationTime();
            auto seenAt = juce::Time::getMillisecondCounter();
            ASSERT_TRUE (nuvel::test::pumpUntil (
                [&] {
                    if (const auto now = startedWith.getLastModificationTime(); now != lastWrite)
                    {
                        lastWrite = now;
                        seenAt = juce::Time::getMillisecondCounter();
                    }

                    return juce::Time::getMillisecondCounter() - seenAt > 4000;
                },
                120000));
        }

        ASSERT_TRUE (paths.setDataDirectoryOverride (folder));
        ASSERT_EQ (NuvelStandaloneApp::getSettingsFile(), nextStartReads);

        // What was done before the move is there within seconds, and what is done after it follows.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return EditingSession::storedEdit (nextStartReads) >= 0; }, 120000))
            << "nothing reached " << nextStartReads.getFullPathName() << "; " << session.run->getStderr();
        const auto atTheMove = EditingSession::storedEdit (nextStartReads);
        const auto editsAfterTheMove = c.edits > 1 ? 1 : 0;
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return EditingSession::storedEdit (nextStartReads) >= atTheMove + editsAfterTheMove; }, 120000))
            << session.run->getStderr();

        session.run->signal (SIGKILL);
        EXPECT_EQ (session.run->waitForExit (60000), 128 + SIGKILL);
        EXPECT_GE (EditingSession::storedEdit (nextStartReads), atTheMove + editsAfterTheMove);
        EXPECT_EQ (nuvel::test::fileMode (nextStartReads), 0600);
        EXPECT_EQ (nuvel::test::fileMode (startedWith), 0600);

        if (c.ownSettings != nullptr)
        {
            EXPECT_EQ (juce::PropertiesFile (nextStartReads, NuvelStandaloneApp::getSettingsOptions()).getValue ("lastStateFile"), "/their/state.xml")
                << "what this session did not change stays as that folder had it";
        }
    }
}

TEST_F (StandaloneFixture, ABrokenDisplayConnectionWritesWhatTheQuitKeepsBeforeTheProgramEnds)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    settingsFile.deleteFile();
    EditingSession session (work);
    const auto window = session.waitForWindow();
    ASSERT_NE (window, 0u) << session.run->getStderr();
    ASSERT_TRUE (nuvel::test::pumpUntil (&EditingSession::fileHoldsAnEdit, 120000)) << session.run->getStderr();

    // A folder in the file's place fails every write while it is there: the next edit is not
    // in the file but in memory, which is said once however many writes fail.
    const juce::String failure = "Nuvel-LiltWarden: Your work could not be saved: ";
    ASSERT_TRUE (settingsFile.deleteFile());
    ASSERT_TRUE (settingsFile.createDirectory().wasOk());
    ASSERT_TRUE (session.waitToBeTold (failure)) << session.run->getStderr();
    ASSERT_TRUE (settingsFile.deleteRecursively());

    // The X server ends the program's connection, as xkill does and as a server that ends or
    // crashes does: the program writes what it keeps without a word to the display, then ends.
    ASSERT_TRUE (nuvel::test::killConnectionOf (window));
    EXPECT_EQ (session.run->waitForExit (60000), 1) << session.run->getStderr();

    const auto said = session.run->getStderr();
    EXPECT_TRUE (said.contains ("Nuvel-LiltWarden: the connection to the display ended; your settings and work were saved.")) << said;
    EXPECT_EQ (said.indexOf (failure), said.lastIndexOf (failure)) << "said once: " << said;
    EXPECT_TRUE (EditingSession::fileHoldsAnEdit()) << EditingSession::storedInstructions();
    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("name", "windowX"), nullptr);
}

TEST_F (StandaloneFixture, TheXServerDyingRightAfterACopyStillWritesWhatTheQuitKeepsAndEndsTheProgramWithAWord)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // This process keeps to the shared display; the program runs on a server of the test's own.
    ASSERT_GT (juce::Desktop::getInstance().getDisplays().displays.size(), 0);
    nuvel::test::PrivateXServer server;
    ASSERT_TRUE (server.isReady()) << "no X server of the test's own could be started (Xvfb)";

    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    settingsFile.deleteFile();
    EditingSession session (work);
    const auto window = session.waitForWindow();
    ASSERT_NE (window, 0u) << session.run->getStderr();
    ASSERT_TRUE (nuvel::test::pumpUntil (&EditingSession::fileHoldsAnEdit, 120000)) << session.run->getStderr();

    // The user copies from the instructions: a click into them (below their title, under the
    // window's own title bar), then Ctrl+A and Ctrl+C. The copy goes to a thread of the
    // program's own, which holds the clipboard from then on.
    ASSERT_TRUE (nuvel::test::clickInWindow (window, 204, 360));
    ASSERT_TRUE (nuvel::test::pumpUntil ([window] { return nuvel::test::inputFocus() == window; }, 30000)) << "the click gave the window no focus";
    ASSERT_TRUE (nuvel::test::sendControlKey (window, XK_a));
    ASSERT_TRUE (nuvel::test::sendControlKey (window, XK_c));
    ASSERT_TRUE (nuvel::test::pumpUntil ([window] {
        const auto owner = nuvel::test::X11SelectionRequester::ownerOf ("CLIPBOARD");
        return owner != 0 && owner != window;
    }, 30000)) << "the copy never took the clipboard";

    // The next edit is only in memory: a folder in the settings file's place fails its write.
    const juce::String failure = "Nuvel-LiltWarden: Your work could not be saved: ";
    ASSERT_TRUE (settingsFile.deleteFile());
    ASSERT_TRUE (settingsFile.createDirectory().wasOk());
    ASSERT_TRUE (session.waitToBeTold (failure)) << session.run->getStderr();
    ASSERT_TRUE (settingsFile.deleteRecursively());

    // The X server dies: every connection of the program's breaks at once, and whichever
    // thread meets it first, the program writes what the quit keeps, says so, and ends.
    server.endNow();
    EXPECT_EQ (session.run->waitForExit (60000), 1) << session.run->getStderr();

    const auto said = session.run->getStderr();
    const juce::String saved = "Nuvel-LiltWarden: the connection to the display ended; your settings and work were saved.";
    EXPECT_TRUE (said.contains (saved)) << said;
    EXPECT_EQ (said.indexOf (saved), said.lastIndexOf (saved)) << "said once: " << said;
    EXPECT_TRUE (EditingSession::fileHoldsAnEdit()) << EditingSession::storedInstructions();
}

TEST_F (StandaloneFixture, AMainWindowDestroyedFromOutsideEndsTheProgramAsACloseDoes)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto settingsFile = NuvelStandaloneApp::getSettingsFile();
    settingsFile.deleteFile();
    EditingSession session (work);
    const auto window = session.waitForWindow();
    ASSERT_NE (window, 0u) << session.run->getStderr();
    ASSERT_TRUE (nuvel::test::pumpUntil (&EditingSession::fileHoldsAnEdit, 120000)) << session.run->getStderr();

    // As `xdotool windowclose` does: the window goes without a word to the program.
    ASSERT_TRUE (nuvel::test::destroyWindowFromOutside (window));
    EXPECT_EQ (session.run->waitForExit (60000), 0) << "the program did not end; " << session.run->getStderr();
    EXPECT_TRUE (session.run->getStderr().contains ("the window was destroyed by another program")) << session.run->getStderr();

    EXPECT_TRUE (EditingSession::fileHoldsAnEdit()) << EditingSession::storedInstructions();
    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("name", "windowX"), nullptr);
}

//==============================================================================
TEST (StandaloneWindowTest, ATempoTypedIntoTheBoxIsThereAfterTheNextStart)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    const auto tempoBox = [] (MainComponent& editor) -> juce::Slider& {
        return *dynamic_cast<juce::Slider*> (editor.findChildWithID ("bpmSlider"));
    };

    {
        StandaloneWindow program (settings);
        auto& slider = tempoBox (program.editor());
        juce::Label* box = nullptr;

        for (auto* c : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                box = label;

        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (nuvel::test::pumpUntil ([box] { return box->isShowing(); }));

        // A person clicks into the box, types 150 and presses Return.
        nuvel::test::PeerInput input;
        juce::Array<juce::KeyPress> keys { juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0) };

        for (auto c : juce::String ("150"))
            keys.add (juce::KeyPress ((int) c, {}, c));

        keys.add (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (input.editInLabel (*box, box->getLocalBounds().getCentre(), keys));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&slider] { return slider.getValue() == 150.0; }));

        // The program quits: the state goes into the settings while the window is still up.
    }

    StandaloneWindow nextStart (settings);
    EXPECT_EQ (tempoBox (nextStart.editor()).getValue(), 150.0);
}

//==============================================================================
TEST (StandaloneWindowTest, PlayWithoutAnOutputDeviceSaysSoInsteadOfPlaying)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    StandaloneWindow program (settings);

    if (program.window->pluginHolder->deviceManager.getCurrentAudioDevice() != nullptr)
        NUVEL_NEED_MISSING ("this machine has an audio output device");

    auto& editor = program.editor();
    auto& processor = program.processor();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! editor.isContentInstallPending() && processor.hasUsablePreviewSounds(); }, 120000));
    processor.selectPreviewSound (0);
    editor.handleGenerationResult (R"({"text":"{\"notes\":[{\"note\":60,\"startBeat\":0,\"durationBeats\":1,\"velocity\":100}]}"})", 4);

    auto* play = dynamic_cast<juce::Button*> (editor.findChildWithID ("playButton"));
    ASSERT_NE (play, nullptr);
    ASSERT_TRUE (play->isEnabled());
    play->triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getStatusText().startsWith ("No audio output"); }, 20000)) << editor.getStatusText();
    EXPECT_EQ (editor.getStatusText(), "No audio output - choose one in Options > Audio/MIDI Settings");
    EXPECT_EQ (processor.getPreviewTransportState(), 0);
}

TEST (StandaloneWindowTest, TheToolbarsPresetIsBackAfterARestart)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    const auto preset = ProductPaths::getInstance().getDataDirectory().getChildFile ("Presets/Mine/Drift Arp.xml");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.replaceWithText (R"(<TOVRIN_PRESET name="Drift Arp"><NuvelGenerationState keyRoot="D" spicy="4"/></TOVRIN_PRESET>)"));

    {
        StandaloneWindow program (settings);
        auto& toolbar = program.editor().getPresetToolbar();
        toolbar.loadPresetFile (preset);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getCurrentPresetName() == "Drift Arp"; }, 30000));
    }

    StandaloneWindow restarted (settings);
    const auto& toolbar = restarted.editor().getPresetToolbar();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getCurrentPresetName() == "Drift Arp"; }, 30000));
    EXPECT_EQ (toolbar.getCurrentPresetFile(), preset);
}

TEST (StandaloneSettingsTest, TheQuitWritesTheSettingsFileOwnerOnlyWhateverModeItHadBefore)
{
    const auto file = NuvelStandaloneApp::getSettingsFile();

    for (const bool thereBefore : { false, true })
    {
        SCOPED_TRACE (thereBefore ? "a file readable by everyone there" : "no file there");
        file.deleteFile();

        if (thereBefore)
        {
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);
        }

        juce::PropertiesFile settings (file, NuvelStandaloneApp::getSettingsOptions());
        settings.setValue ("windowX", 12);
        EXPECT_EQ (NuvelStandaloneApp::saveSettingsFile (settings), juce::String());
        EXPECT_FALSE (settings.needsToBeSaved());
        EXPECT_EQ (nuvel::test::fileMode (file), 0600);
        EXPECT_EQ (juce::PropertiesFile (file, NuvelStandaloneApp::getSettingsOptions()).getIntValue ("windowX"), 12);
    }
}

TEST (StandaloneWindowTest, MovingTheDataFolderTakesThePluginStateToTheNextStart)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto empty = home.getChildFile ("Music Data");
    const auto ownSettings = home.getChildFile ("Old Data");
    const auto theirs = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES/>\n");
    ASSERT_TRUE (ownSettings.createDirectory());
    ASSERT_TRUE (ownSettings.getChildFile ("Nuvel-LiltWarden.settings").replaceWithText (theirs, false, false, "\n"));

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    const auto atStart = settings.getAllProperties();
    const auto moveTo = [] (MainComponent& editor, const juce::File& folder, std::function<void (SettingsDialog&)> alsoChange) {
        saveInSettings (editor, [&] (SettingsDialog& dialog) {
            alsoChange (dialog);
            dialog.getGeneralTab().setDataFolder (folder.getFullPathName());
        });
    };

    {
        StandaloneWindow program (settings);
        moveTo (program.editor(), empty, [] (SettingsDialog& dialog) {
            dialog.getGeneralTab().themeBox.setSelectedItemIndex (7, juce::sendNotificationSync);
            dialog.getGeneralTab().showHintsSwitch.setToggleState (false, juce::sendNotificationSync);
        });
        ASSERT_EQ (ProductPaths::getInstance().getDataDirectory(), empty);
    }

    // As the program quits.
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_TRUE (NuvelStandaloneApp::mergeSettingsIntoMovedDataFolder (settings, atStart));
    EXPECT_TRUE (settings.getFile().existsAsFile()) << "the old folder's file stays";
    EXPECT_EQ (nuvel::test::fileMode (empty.getChildFile ("Nuvel-LiltWarden.settings")), 0600);

    // The next start reads its settings from the new folder.
    juce::PropertiesFile next (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    const auto nextAtStart = next.getAllProperties();
    ASSERT_EQ (next.getFile(), empty.getChildFile ("Nuvel-LiltWarden.settings"));
    {
        StandaloneWindow restarted (next);
        EXPECT_EQ (restarted.editor().getThemeIndex(), 7);
        EXPECT_FALSE (restarted.editor().getShowHints());

        // A folder with standalone settings of its own keeps them.
        moveTo (restarted.editor(), ownSettings, [] (SettingsDialog&) {});
    }

    ASSERT_TRUE (next.saveIfNeeded());
    EXPECT_FALSE (NuvelStandaloneApp::mergeSettingsIntoMovedDataFolder (next, nextAtStart));
    EXPECT_EQ (ownSettings.getChildFile ("Nuvel-LiltWarden.settings").loadFileAsString(), theirs);
}

TEST (StandaloneWindowTest, OptionsChangedAfterAMoveReachTheNextStartInAFolderWithSettingsOfItsOwn)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    const auto ownSettings = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Old Data");
    const auto theirs = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"lastStateFile\" val=\"/their/state.xml\"/>\n</PROPERTIES>\n");
    ASSERT_TRUE (ownSettings.createDirectory());
    ASSERT_TRUE (ownSettings.getChildFile ("Nuvel-LiltWarden.settings").replaceWithText (theirs, false, false, "\n"));

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    const auto atStart = settings.getAllProperties();
    {
        StandaloneWindow program (settings);
        saveInSettings (program.editor(), [&] (SettingsDialog& dialog) { dialog.getGeneralTab().setDataFolder (ownSettings.getFullPathName()); });
        ASSERT_EQ (ProductPaths::getInstance().getDataDirectory(), ownSettings);

        // Changed in the same session, after the move.
        saveInSettings (program.editor(), [] (SettingsDialog& dialog) {
            dialog.getGeneralTab().themeBox.setSelectedItemIndex (5, juce::sendNotificationSync);
            dialog.getGeneralTab().showHintsSwitch.setToggleState (false, juce::sendNotificationSync);
        });
    }

    // As the program quits.
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_TRUE (NuvelStandaloneApp::mergeSettingsIntoMovedDataFolder (settings, atStart));

    juce::PropertiesFile next (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    ASSERT_EQ (next.getFile(), ownSettings.getChildFile ("Nuvel-LiltWarden.settings"));
    EXPECT_EQ (next.getValue ("lastStateFile"), "/their/state.xml") << "what the session did not change stays";

    StandaloneWindow restarted (next);
    EXPECT_EQ (restarted.editor().getThemeIndex(), 5);
    EXPECT_FALSE (restarted.editor().getShowHints());
}

TEST (StandaloneWindowTest, AMidiFilePastBar256ShowsWhatARestartBringsBack)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // 10,000 notes, one every quarter of a beat from beat 0.25: they run to beat 2,500.
    const juce::TemporaryFile file (".mid");
    const auto bytes = nuvel::test::unreleasedNoteOnsFile (10000);
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    juce::Array<MidiNote> shown;

    {
        StandaloneWindow program (settings);
        auto& editor = program.editor();
        ASSERT_TRUE (editor.loadMidiFile (file.getFile()));
        shown = editor.getCurrentResult().notes;
        EXPECT_EQ (shown.size(), 4095);
        EXPECT_DOUBLE_EQ (shown.getLast().startBeat + shown.getLast().durationBeats, PhraseState::maximumBeats);
        EXPECT_EQ (editor.getMidiPreview().getNotes().size(), shown.size());
        EXPECT_TRUE (editor.getStatusText().contains ("(kept 4095 of 10000 notes up to bar 256)")) << editor.getStatusText();
    }

    StandaloneWindow restarted (settings);
    const auto& back = restarted.editor().getCurrentResult().notes;
    ASSERT_EQ (back.size(), shown.size());

    for (int i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ (back[i].note, shown[i].note) << i;
        EXPECT_DOUBLE_EQ (back[i].startBeat, shown[i].startBeat) << i;
        EXPECT_DOUBLE_EQ (back[i].durationBeats, shown[i].durationBeats) << i;
    }
}

TEST (StandaloneWindowTest, ACraftedStateLoadedFromTheOptionsMenuLeavesTheWindowAnsweringAndSaysWhatWasRefused)
{
    if (! nuvel::test::prepareBareXServer())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    // A saved state whose phrase unpacks to just under 64 MB of empty notes.
    const auto stateFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Crafted.nuvelstate");
    {
        juce::MemoryBlock blob;
        NuvelAudioProcessor processor;
        auto xml = processor.copyState().createXml();
        xml->setAttribute ("midiPreviewResult", nuvel::test::emptyNotesStoredForm (22369000));
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        ASSERT_TRUE (stateFile.replaceWithData (blob.getData(), blob.getSize()));
    }

    juce::PropertiesFile settings (NuvelStandaloneApp::getSettingsFile(), NuvelStandaloneApp::getSettingsOptions());
    // The file dialog opens on the file last loaded: the crafted one.
    settings.setValue ("lastStateFile", stateFile.getFullPathName());
    const juce::String said ("The saved phrase was not restored: it is larger than the longest phrase can be.");

    {
        StandaloneWindow program (settings);
        auto& editor = program.editor();

        // Options > Load a saved state..., and Open in the file dialog.
        program.window->handleMenuResult (3);
        auto* dialog = nuvel::test::waitForWindow ("Load a saved state");
        ASSERT_NE (dialog, nullptr);
        juce::TextButton* open = nullptr;
        std::function<void (juce::Component&)> findOpen = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Open")
                    open = button;

                findOpen (*child);
            }
        };
        findOpen (*dialog);
        ASSERT_NE (open, nullptr);
        ASSERT_TRUE (nuvel::test::pumpUntil ([open] { return open->isEnabled(); }));

        // The window took minutes and gigabytes over it: the bound is generous for a loaded machine.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        open->triggerClick();
        // Said in the banner, which stays while the status line moves on (the sounds load).
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return editor.getValidationOverlay()->isVisible() && editor.getValidationOverlay()->message == said; }, 60000))
            << editor.getValidationOverlay()->message;
        bool answered = false;
        juce::MessageManager::callAsync ([&answered] { answered = true; });
        EXPECT_TRUE (nuvel::test::pumpUntil ([&answered] { return answered; }, 20000));
        RecordProperty ("said_after_ms", juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started));

        // The program quits: the state goes into the settings while the window is still up.
    }

    // What the window showed is what was kept: no phrase.
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (settings.getValue ("filterState")));
    juce::String whyRefused;
    const auto xml = HostStateReader::readXml (saved.getData(), (int) saved.getSize(), whyRefused);
    ASSERT_NE (xml, nullptr) << whyRefused;
    MidiResult kept;
    PhraseState::fromStoredForm (juce::ValueTree::fromXml (*xml)["midiPreviewResult"].toString(), kept);
    EXPECT_EQ (kept.notes.size(), 0);
}
