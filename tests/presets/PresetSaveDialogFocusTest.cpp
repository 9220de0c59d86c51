// The toolbar's Save Preset dialog on a 1366x768 desktop of the test's own with a window
// manager (openbox), which hands a new window the keyboard focus only once it has mapped it:
// the name takes the focus with its text selected, so a name typed at once replaces it.

#include "presets/TovrinPresetToolbarComponent.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"
#include "support/MissingNeed.h"
#include "support/PeerInput.h"
#include "support/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using tovrin::ui::TovrinPresetToolbarComponent;

// Runs the disabled case below as a separate process of this same program on a private desktop
// with a window manager, and then judges that run only by how its process ended and what it
// printed.
TEST (PresetSaveDialogFocus, UnderAWindowManagerTheNameTakesTheFocusAndANameTypedAtOnceIsSaved)
{
    nuvel::test::PrivateDesktop desktop (1366, 768, 1);

    // A program the desktop needs but cannot find is reported as an unmet need, not as a failure;
    // any other problem fails at the assertion below, with its text shown.
    if (desktop.isMissingAProgram())
        NUVEL_NEED_MISSING (desktop.getProblem() << " (scripts/install-deps.sh installs it)");

    ASSERT_TRUE (desktop.getProblem().isEmpty()) << desktop.getProblem();

    const juce::TemporaryFile log (".log");
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The child process runs only the disabled case, which --gtest_also_run_disabled_tests lets
    // run, and its output goes into the temporary log file.
    const auto pid = desktop.start ({ program, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=PresetSaveDialogFocus.DISABLED_TheNameTakesTheFocusOnTheDesktopThisRunsOn" },
                                    log.getFile());
    ASSERT_GT (pid, 0);

    int status = 0;
    bool ended = false;

    // Polls the child every 20 ms with WNOHANG for up to 240000 ms, which is four minutes; ended
    // becomes true only when waitpid reports this pid.
    for (const auto end = juce::Time::getMillisecondCounter() + 240000; ! ended && juce::Time::getMillisecondCounter() < end;)
        if (! (ended = ::waitpid (pid, &status, WNOHANG) == pid))
            juce::Thread::sleep (20);

    // A child that is still running is killed and then reaped with a blocking wait, so no zombie
    // is left and status is set before the log is read.
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }

    const auto output = log.getFile().loadFileAsString();
    ASSERT_TRUE (ended) << "did not end within 4 minutes:\n" << output;
    // Passes only on a normal exit with code 0 and gtest's summary of exactly one passed test, so
    // a filter that matched no test does not count as a pass.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0 && output.contains ("[  PASSED  ] 1 test.")) << output;
}

// Run by the case above on its desktop, never on the suite's shared display.
TEST (PresetSaveDialogFocus, DISABLED_TheNameTakesTheFocusOnTheDesktopThisRunsOn)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();

    // The toolbar saves into a fresh library's Presets folder; saved counts the onPresetSaved
    // calls, so each round below can wait for exactly one more.
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    int saved = 0;
    toolbar.onPresetSaved = [&saved] (const juce::String&) { ++saved; };

    juce::DocumentWindow window ("Presets", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar (true);
    toolbar.setSize (400, 40);
    // The window does not own the toolbar, which is why the window is cleared of it at the end
    // before both locals go out of scope.
    window.setContentNonOwned (&toolbar, true);
    window.centreWithSize (400, 40);
    window.setVisible (true);
    // Waits up to 60 s for the window manager to map and focus the toolbar's window; a click sent
    // before then could reach a window without the focus.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 60000))
        << "the window manager never gave the toolbar's window the focus";

    nuvel::test::PeerInput input;

    // The second round shows that a dialog opened after a completed save again takes the focus
    // with its whole name selected.
    for (const auto* typed : { "Quick", "Second Take" })
    {
        SCOPED_TRACE (typed);
        // Clicks the centre of the toolbar's button at index 3; getSaveDialog must then return the
        // open dialog.
        ASSERT_TRUE (input.click (toolbar.getButton (3), toolbar.getButton (3).getLocalBounds().getCentre()));
        auto* dialog = toolbar.getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        auto* name = dialog->getTextEditor ("name");

        // The window manager hands the dialog the focus once it has mapped it.
        ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->getPeer() != nullptr && dialog->getPeer()->isFocused() && dialog->hasKeyboardFocus (true); }, 60000))
            << "the dialog never took the keyboard focus: its window " << (dialog->getPeer() != nullptr && dialog->getPeer()->isFocused() ? "has" : "has not")
            << " the X focus, the toolbar's " << (window.getPeer()->isFocused() ? "has" : "has not") << "; focused: "
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getName() : juce::String ("nothing"))
            << ", modal: " << (dialog->isCurrentlyModal() ? "yes" : "no");
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (focused, name) << "the focus is on " << (focused != nullptr ? focused->getName() : juce::String ("nothing"));
        // The selection must run from 0 to the full text length, so the first typed character
        // replaces the whole default name.
        EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, name->getTotalNumChars()));

        // Each character goes through the dialog's peer as a key press that carries the character
        // itself as its text.
        for (auto* p = typed; *p != 0; ++p)
            ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*dialog, juce::KeyPress ((int) *p, {}, (juce::juce_wchar) *p)));

        // The count is taken before Return, so the wait requires exactly one further save as well
        // as the dialog being closed.
        const auto savesBefore = saved;
        ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey)));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return saved == savesBefore + 1 && ! toolbar.isSaveDialogOpen(); }, 60000));
        // The current name and file must be the typed text in full, so nothing of the default name
        // may remain; the file name keeps its space and capitals, for example "Second Take.xml".
        EXPECT_EQ (toolbar.getCurrentPresetName(), typed);
        EXPECT_EQ (toolbar.getCurrentPresetFile().getFileName(), juce::String (typed) + ".xml");
        EXPECT_TRUE (toolbar.getCurrentPresetFile().existsAsFile() && toolbar.getCurrentPresetFile().isAChildOf (presets));
    }

    // Detaches the toolbar from the window, which holds it without owning it.
    window.clearContentComponent();
}
