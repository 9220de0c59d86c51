// The program on screens smaller than its windows' first sizes: a 1024x600 netbook screen, and
// a 1920x1080 screen whose desktop is scaled by 2 (XSETTINGS Gdk/WindowScalingFactor), each
// with a window manager, on an X server of the test's own. Every window opens wholly inside
// the screen, no smallest size is larger than the screen, and what does not fit scrolls.

#include "app/NuvelStandaloneApp.h"
#include "app/WindowManagerSizeHints.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/DetailsAlertWindow.h"
#include "editor/MainComponent.h"
#include "plugin/NuvelPluginEditor.h"
#include "presets/TovrinPresetToolbarComponent.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsDialog.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"
#include "support/MissingNeed.h"
#include "support/PeerInput.h"
#include "support/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using nuvel::test::PrivateDesktop;

namespace
{
struct Screen
{
    const char* name;
    int width, height, scale;
};

class SmallScreenTest : public ::testing::TestWithParam<Screen>
{
};

/** Whether the process ended within the time; it is ended by force otherwise. */
bool waitForEnd (pid_t pid, int milliseconds, int& status)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds; juce::Time::getMillisecondCounter() < end;)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return true;

        juce::Thread::sleep (20);
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, &status, 0);
    return false;
}

/** Waits (60 s at most, for a loaded machine) for a condition on the X server. */
bool waitUntil (const std::function<bool()>& condition)
{
    for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (20))
        if (condition())
            return true;

    return condition();
}
} // namespace

#define NUVEL_PRIVATE_DESKTOP(desktop)                                                      \
    const auto& screen = GetParam();                                                        \
    PrivateDesktop desktop (screen.width, screen.height, screen.scale);                     \
    if (desktop.isMissingAProgram())                                                        \
        NUVEL_NEED_MISSING (desktop.getProblem() << " (scripts/install-deps.sh installs it)"); \
    ASSERT_TRUE (desktop.getProblem().isEmpty()) << desktop.getProblem()

//==============================================================================
// The real program, as a user starts it: its window, as the window manager has it, lies on the
// screen with its title bar (Options, minimise, close) and its resize corner, and the window
// manager may make it no smaller than the screen holds.
TEST_P (SmallScreenTest, TheProgramsWindowOpensWhollyOnTheScreenAndMayBeMadeAsSmallAsIt)
{
    NUVEL_PRIVATE_DESKTOP (desktop);

    const juce::TemporaryFile log (".log");
    const auto pid = desktop.start ({ juce::File (NUVEL_STANDALONE_BINARY).getFullPathName() }, log.getFile());
    ASSERT_GT (pid, 0);

    PrivateDesktop::ClientWindow window;
    const auto look = [&] { return (window = desktop.findClientWindow ("Nuvel-LiltWarden", pid)).found; };
    const auto whole = [&] { return window.frame.addedTo (window.bounds); };
    const bool shown = waitUntil (look);

    // It is placed before it shows, and tells its smallest size from its first paint on; a
    // window manager may still move it once.
    const bool inside = shown && waitUntil ([&] { return look() && desktop.getScreen().contains (whole()) && window.hasMinimumSize; });

    ::kill (pid, SIGTERM);
    int status = 0;
    const bool ended = waitForEnd (pid, 60000, status);
    const auto output = log.getFile().loadFileAsString();

    ASSERT_TRUE (shown) << "the program's window never showed:\n" << output;
    EXPECT_TRUE (inside) << "the window with its frame, " << whole().toString() << ", is not inside the screen " << desktop.getScreen().toString();
    ASSERT_TRUE (window.hasMinimumSize);
    EXPECT_LE (window.minimumSize.x, screen.width);
    EXPECT_LE (window.minimumSize.y, screen.height);
    EXPECT_TRUE (ended && WIFEXITED (status) && WEXITSTATUS (status) == 0) << output;
}

// The editor's windows, opened by clicking as a user would, in a test program of its own on that
// desktop (DISABLED_EveryWindowOfTheEditorFitsTheScreenItRunsOn, below).
TEST_P (SmallScreenTest, EveryWindowOfTheEditorOpensOnTheScreenAndTheSettingsScroll)
{
    NUVEL_PRIVATE_DESKTOP (desktop);

    const juce::TemporaryFile log (".log");
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto pid = desktop.start ({ program, "--gtest_also_run_disabled_tests", "--gtest_filter=SmallScreenWindows.DISABLED_EveryWindowOfTheEditorFitsTheScreenItRunsOn" },
                                    log.getFile());
    ASSERT_GT (pid, 0);

    int status = 0;
    const bool ended = waitForEnd (pid, 240000, status);
    const auto output = log.getFile().loadFileAsString();
    ASSERT_TRUE (ended) << "did not end within 4 minutes:\n" << output;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0 && output.contains ("[  PASSED  ] 1 test.")) << output;
}

INSTANTIATE_TEST_SUITE_P (Screens,
                          SmallScreenTest,
                          ::testing::Values (Screen { "Netbook1024x600", 1024, 600, 1 }, Screen { "Small800x600", 800, 600, 1 },
                                             Screen { "FullHdScaledBy2", 1920, 1080, 2 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
/** The window, with the frame its window manager put around it, lies in the area. */
::testing::AssertionResult liesWithin (juce::Component& window, juce::Rectangle<int> area)
{
    juce::BorderSize<int> frame;

    if (auto* peer = window.getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;

    const auto whole = frame.addedTo (window.getBounds());

    if (area.contains (whole))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << window.getName() << " at " << whole.toString() << " (with its frame) is not inside " << area.toString();
}
} // namespace

// Run by the cases above on their desktop, never on the suite's shared display.
TEST (SmallScreenWindows, DISABLED_EveryWindowOfTheEditorFitsTheScreenItRunsOn)
{
    // The framework scales its windows by the desktop's scale only in an application of its
    // own, as the standalone program is (in a host the host scales): this program counts as one
    // from here on, and reads its displays again.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    ASSERT_LT (area.getHeight(), NuvelPluginEditor::initialHeight + 40) << "not a small screen: " << area.toString();

    juce::PropertySet settings;
    auto window = NuvelStandaloneApp::createMainWindow (settings);
    ASSERT_NE (window, nullptr);
    window->setVisible (true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return window->isShowing(); }, 30000));
    EXPECT_TRUE (liesWithin (*window, area));

    const auto smallest = WindowManagerSizeHints::findMinimumSize (*window);
    EXPECT_LE (smallest.x, area.getWidth());
    EXPECT_LE (smallest.y, area.getHeight());

    auto* editor = dynamic_cast<NuvelPluginEditor*> (window->getAudioProcessor()->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto* main = dynamic_cast<MainComponent*> (editor->getChildComponent (0));
    ASSERT_NE (main, nullptr);
    nuvel::test::PeerInput input;

    const auto clickOn = [&] (const char* id) {
        auto* button = main->findChildWithID (id);

        if (button == nullptr)
            button = nuvel::test::findById (*main, id);

        return button != nullptr && input.click (*button, button->getLocalBounds().getCentre());
    };

    // Settings: the window lies on the screen, and its General tab, lower than its layout,
    // scrolls with the wheel to its last two switches, which then work.
    ASSERT_TRUE (clickOn ("settingsButton"));
    auto* settingsWindow = nuvel::test::waitForWindow ("Settings");
    ASSERT_NE (settingsWindow, nullptr);
    EXPECT_TRUE (liesWithin (*settingsWindow, area));

    auto* dialog = dynamic_cast<SettingsDialog*> (main->getSettingsWindow()->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    auto& general = dialog->getGeneralTab();
    auto& frame = dialog->getPageFrame (general);
    EXPECT_TRUE (frame.getScroller().getVerticalScrollBar().isShowing()) << "the General tab shows no scroll bar";

    const auto inView = [&] (juce::Component& c) {
        const auto where = frame.getLocalArea (&c, c.getLocalBounds());
        auto* hit = frame.getComponentAt (where.getCentre());
        return frame.getLocalBounds().contains (where) && hit != nullptr && (hit == &c || c.isParentOf (hit));
    };

    for (int notches = 0; ! (inView (general.naturalPitchSwitch) && inView (general.sustainSwitch)) && notches < 30; ++notches)
        ASSERT_TRUE (input.wheel (frame, { 4, frame.getHeight() / 2 }, -1.0f));

    EXPECT_TRUE (inView (general.naturalPitchSwitch)) << "\"Natural pitch shift\" cannot be scrolled into view";
    EXPECT_TRUE (inView (general.sustainSwitch)) << "\"Sustain long notes\" cannot be scrolled into view";
    const bool sustainBefore = general.sustainSwitch.getToggleState();
    ASSERT_TRUE (input.click (general.sustainSwitch, general.sustainSwitch.getLocalBounds().getCentre()));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return general.sustainSwitch.getToggleState() != sustainBefore; }));
    main->getSettingsWindow()->setVisible (false);

    // The other windows the main view opens, each after the one before was closed (Help first:
    // the preset browser opened after it once ended a title bar's height below the screen), and
    // the preset browser a second time. Each is looked at as the X server has it, framed by the
    // window manager: the framework's own idea of the window may be right while the window is
    // not.
    const auto displayName = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const auto screenPixels = juce::Desktop::getInstance().getDisplays().logicalToPhysical (display->totalArea);
    PrivateDesktop::ClientWindow seen;
    const auto lookAt = [&] (const juce::String& title) {
        seen = PrivateDesktop::findClientWindowOn (displayName, title, ::getpid());
        return seen.found && seen.framed && screenPixels.contains (seen.frame.addedTo (seen.bounds));
    };

    for (const auto& [id, title] : { std::pair { "helpButton", "Nuvel Help" }, std::pair { "presetToolbarOpenButton", "Preset Browser" },
                                     std::pair { "soundBrowserButton", "Sounds" }, std::pair { "presetToolbarOpenButton", "Preset Browser" } })
    {
        ASSERT_TRUE (clickOn (id)) << id;
        auto* opened = nuvel::test::waitForWindow (title);
        ASSERT_NE (opened, nullptr) << title;
        // A window with the system's title bar is framed once the window manager has it.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return lookAt (title) && liesWithin (*opened, area); }, 20000))
            << title << " as the X server has it: " << (seen.found ? seen.frame.addedTo (seen.bounds).toString() : juce::String ("not found"))
            << " (with its frame), on the screen " << screenPixels.toString() << "; " << liesWithin (*opened, area).message();

        // Closed as a person closes it: Escape where it closes on Escape, once the window
        // manager has given it the keyboard, else its close button.
        if (auto* openedDialog = dynamic_cast<juce::DialogWindow*> (opened))
        {
            EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return openedDialog->isCurrentlyModal() || openedDialog->hasKeyboardFocus (true); }, 20000))
                << title << " never had the keyboard";
            EXPECT_TRUE (nuvel::test::PeerInput::pressKey (*openedDialog, juce::KeyPress (juce::KeyPress::escapeKey))) << title;
        }
        else if (auto* openedWindow = dynamic_cast<juce::DocumentWindow*> (opened))
            openedWindow->closeButtonPressed();

        juce::Component::SafePointer<juce::Component> closing (opened);
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return closing == nullptr || ! closing->isShowing(); }, 20000)) << title << " did not close";
    }

    // A preset browser window is framed by the window manager on its first showing, and that
    // showing went wrong only at times: a few more, each shown for the first time.
    for (int i = 0; i < 4; ++i)
    {
        tovrin::ui::TovrinPresetToolbarComponent toolbar;
        toolbar.openPresetBrowser();
        auto* browserWindow = toolbar.getBrowserWindow();
        ASSERT_NE (browserWindow, nullptr);
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return lookAt ("Preset Browser") && liesWithin (*browserWindow, area); }, 20000))
            << "a new preset browser as the X server has it: " << (seen.found ? seen.frame.addedTo (seen.bounds).toString() : juce::String ("not found"));
        browserWindow->closeButtonPressed();
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! browserWindow->isShowing(); }, 20000));
    }

    // Where the editor is lower than its layout, its bottom strip is reached with the wheel.
    if (editor->getScroller().isScrolling())
    {
        // Above the horizontal scroll bar where there is one (a screen narrower than the layout).
        const auto viewBottom = editor->getHeight() - (editor->getScroller().getHorizontalScrollBar().isVisible() ? tovrin::ui::ContentScroller::barThickness : 0);

        for (int notches = 0; main->getBottom() > viewBottom && notches < 30; ++notches)
            ASSERT_TRUE (input.wheel (*editor, { 6, editor->getHeight() / 2 }, -1.0f));

        EXPECT_EQ (main->getBottom(), viewBottom);
    }

    // The accuracy report's window, larger than such a screen.
    auto* details = DetailsAlertWindow::show ("The phrase matches the request.", main);
    ASSERT_NE (details, nullptr);
    EXPECT_TRUE (liesWithin (*details, area));
    delete details;

    window->pluginHolder->savePluginState();
    window = nullptr;

    // The editor in a plug-in host, whose window around it the editor cannot see: it opens no
    // larger than the screen, and may be made as small as the screen holds.
    NuvelAudioProcessor processor;
    NuvelPluginEditor inAHost (processor);
    EXPECT_LE (inAHost.getWidth(), area.getWidth());
    EXPECT_LE (inAHost.getHeight(), area.getHeight());
    EXPECT_LE (inAHost.getConstrainer()->getMinimumWidth(), area.getWidth());
    EXPECT_LE (inAHost.getConstrainer()->getMinimumHeight(), area.getHeight());
}
