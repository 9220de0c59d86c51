// The framework declares its X window system (and the X headers) only on request, before
// its header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/DisplayConnectionLoss.h"
#include "ui/X11ClipboardOwner.h"

#include "support/MessagePump.h"
#include "support/ProcessOfItsOwn.h"
#include "support/MissingNeed.h"
#include "support/PrivateXServer.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using tovrin::ui::DisplayConnectionLoss;

namespace
{
constexpr const char* readyMark = "child: ready for the display's end";
constexpr const char* respondedMark = "child: responded on the message thread";
constexpr int respondedStatus = 3;

// Set when the process's static objects are destroyed, which only the C library's exit() does.
std::atomic<bool> staticObjectsWent { false };

struct SaysWhenTheStaticObjectsGo
{
    ~SaysWhenTheStaticObjectsGo() { staticObjectsWent = true; }
} saysWhenTheStaticObjectsGo;

/** The program's response, as the program's own: on the message thread it takes its time to
    write what the quit keeps (here it watches the process's static objects meanwhile), then
    ends the process there, with a status of its own. */
void respondAndEnd()
{
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    for (int i = 0; i < 100 && ! staticObjectsWent.load(); ++i)
        std::this_thread::sleep_for (20ms);

    std::fprintf (stderr, "%s\n", ! onMessageThread ? "child: responded elsewhere"
                                  : staticObjectsWent.load() ? "child: the static objects went while the response ran"
                                                              : respondedMark);
    std::fflush (stderr);
    std::_Exit (respondedStatus);
}

void sayReadyAndRunTheMessageLoop()
{
    std::fprintf (stderr, "%s\n", readyMark);
    std::fflush (stderr);
    nuvel::test::pumpUntil ([] { return false; }, 10 * 60 * 1000);
    ADD_FAILURE() << "the process outlived its display";
}
} // namespace

//==============================================================================
/** A program whose framework connection meets the display's end on a thread of its own
    only: the message loop no longer reads it. */
TEST (DisplayConnectionLossTest, DISABLED_ProgramWhoseFrameworkConnectionIsReadOnAnotherThread)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    ASSERT_NE (display, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
    DisplayConnectionLoss::setResponse (respondAndEnd);

    std::thread ([display] {
        for (;;)
        {
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xSync (display, False);
            }

            std::this_thread::sleep_for (5ms);
        }
    }).detach();

    sayReadyAndRunTheMessageLoop();
}

/** A program whose only connection to the display is the clipboard owner's, holding a copy. */
TEST (DisplayConnectionLossTest, DISABLED_ProgramWhoseClipboardOwnerHoldsACopy)
{
    DisplayConnectionLoss::setResponse (respondAndEnd);
    const tovrin::ui::X11ClipboardOwner::Use use;
    ASSERT_TRUE (tovrin::ui::X11ClipboardOwner::copyText ("held while the server ends"));
    sayReadyAndRunTheMessageLoop();
}

TEST (DisplayConnectionLossTest, TheProgramsResponseRunsOnTheMessageThreadWhicheverThreadMeetsTheEndFirst)
{
    struct Case
    {
        const char* child;
        const char* whoMeetsTheEnd;
    };

    const Case cases[] {
        { "DisplayConnectionLossTest.DISABLED_ProgramWhoseFrameworkConnectionIsReadOnAnotherThread", "the framework's connection, on a thread that is not the message thread" },
        { "DisplayConnectionLossTest.DISABLED_ProgramWhoseClipboardOwnerHoldsACopy", "the clipboard owner's connection, on its thread" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.whoMeetsTheEnd);
        nuvel::test::PrivateXServer server;

        if (! server.isReady())
            NUVEL_NEED_MISSING ("no X server of the test's own could be started (Xvfb)");

        const juce::TemporaryFile log (".log");
        const auto child = nuvel::test::startCaseInAProcessOfItsOwn (c.child, log.getFile());

        ASSERT_GT (child, 0);
        const auto said = [&] { return log.getFile().loadFileAsString(); };
        int status = 0;
        bool ended = false;

        const auto waitFor = [&] (const std::function<bool()>& condition, std::chrono::seconds limit) {
            for (const auto giveUp = std::chrono::steady_clock::now() + limit; ! condition() && std::chrono::steady_clock::now() < giveUp;)
            {
                if ((ended = ended || ::waitpid (child, &status, WNOHANG) == child))
                    break;

                std::this_thread::sleep_for (20ms);
            }
        };

        waitFor ([&] { return said().contains (readyMark); }, 120s);
        ASSERT_FALSE (ended) << said();
        ASSERT_TRUE (said().contains (readyMark)) << said();

        // Every connection to the server breaks at once.
        server.endNow();
        waitFor ([] { return false; }, 60s);

        if (! ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            ADD_FAILURE() << "nothing answered the display's end: " << said();
            continue;
        }

        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == respondedStatus)
            << "the process ended with status " << status << " (signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0) << "): " << said();
        EXPECT_TRUE (said().contains (respondedMark)) << said();
    }
}
