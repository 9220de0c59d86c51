#pragma once

#include "support/ProgramStart.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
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
        slot and tests that run at once do not meet. Two runs of one test from one build folder
        at once (CTest beside a single case run by hand) each hold a name of their own: the first
        name of the test that no living run holds (see claimName).
    */
    JackServer()
        : name (claimName (nameLock))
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

    ~JackServer()
    {
        stop();

        if (nameLock >= 0)
            ::close (nameLock);
    }

    /** The server's name, which JACK_DEFAULT_SERVER names while it lives. */
    [[nodiscard]] const juce::String& getName() const noexcept { return name; }

    /** The ports and their connections, as jack_lsp lists them. */
    juce::String ports() const
    {
        juce::ChildProcess lsp;

        if (! lsp.start ({ "/usr/bin/jack_lsp", "-s", name, "-c" }))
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
    /** "nuvel-test-<build folder>-<test>-<n>" with the smallest n no other living JackServer
        holds: each name's lock file is locked for as long as its holder lives (the system drops
        the lock of a process that ended, crashed or not), and kept from the programs it starts.
    */
    static juce::String claimName (int& lock)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto stem = "nuvel-test-" + juce::String::toHexString (juce::String (NUVEL_BUILD_DIR).hashCode()) + "-"
                          + juce::String::toHexString (juce::String (test != nullptr ? test->name() : "none").hashCode()) + "-";

        for (int n = 0; n < 16; ++n)
        {
            const auto candidate = stem + juce::String (n);
            const auto lockFile = juce::File ("/tmp").getChildFile (candidate + ".lock");
            const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

            if (fd < 0)
                continue;

            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                lock = fd;
                return candidate;
            }

            ::close (fd);
        }

        // Sixteen runs of one test at once: this one's process id keeps it apart.
        return stem + "p" + juce::String ((int) ::getpid());
    }

    int nameLock = -1; // before name, which claimName fills in with it
    juce::String name;
    pid_t pid = -1;
};
} // namespace nuvel::test
