#pragma once

#include "support/ProgramStart.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace nuvel::test
{
/** A JACK server of the test's own on the dummy driver, which the program reaches through ALSA's
    JACK plug-in (the home's .asoundrc makes it ALSA's default device). */
class JackServer
{
public:
    static juce::File program() { return juce::File ("/usr/bin/jackd"); }

    /** Whether this machine has the server and ALSA's JACK plug-in. */
    static bool isAvailable()
    {
        if (! program().existsAsFile() || ! juce::File ("/usr/bin/jack_lsp").existsAsFile())
            return false;

        // ALSA's plug-ins live in one folder per architecture.
        for (const auto& folder : juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false))
            if (folder.getChildFile ("alsa-lib/libasound_module_pcm_jack.so").existsAsFile())
                return true;

        return false;
    }

    /** The machine's JACK servers share a few slots, and a slot is only taken back by a server of
        the same name: one name per build folder and test, so runs after a crash reuse their own
        slot and tests that run at once do not meet. */
    JackServer()
        : name ("nuvel-test-" + juce::String::toHexString (juce::String (NUVEL_BUILD_DIR).hashCode()) + "-"
                + juce::String::toHexString (juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()).hashCode()))
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".asoundrc").replaceWithText (
            "pcm.!default { type plug slave.pcm \"nuveltest\" }\n"
            "pcm.nuveltest { type jack playback_ports { 0 system:playback_1 1 system:playback_2 } }\n");

        pid = startProgram ({ program().getFullPathName(), "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512" },
                                         juce::File::getSpecialLocation (juce::File::tempDirectory), {}, false);
    }

    ~JackServer() { stop(); }

    /** The ports and their connections, as jack_lsp lists them. */
    juce::String ports() const
    {
        juce::ChildProcess lsp;

        if (! lsp.start ({ "/usr/bin/jack_lsp", "-c" }))
            return {};

        // jack_lsp can hang for good when a client connects at the same moment: it is given a
        // while, and the caller asks again.
        if (! lsp.waitForProcessToFinish (10000))
        {
            lsp.kill();
            return {};
        }

        return lsp.readAllProcessOutput();
    }

    /** Waits until jack_lsp lists that text (60 s at most): "system:playback_1" once the server
        runs, an indented client name once that client plays into the server. */
    bool waitForPorts (const juce::String& text) const
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (100))
            if (ports().contains (text))
                return true;

        return false;
    }

    /** Removes what a client of this server that ended without closing its connection left in
        the shared memory folder (its semaphores). */
    void removeLeftoversOf (int clientProcess) const
    {
        for (const auto& file : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "jack_sem.*"))
            if (file.getFileName().contains ("_" + name + "_") && file.getFileName().contains (".P." + juce::String (clientProcess) + "."))
                file.deleteFile();
    }

    /** Stops the server (as its user would, so that it gives its slot back) and waits for it. */
    void stop()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);

        for (const auto end = juce::Time::getMillisecondCounter() + 20000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (10))
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

private:
    juce::String name;
    pid_t pid = -1;
};
} // namespace nuvel::test
