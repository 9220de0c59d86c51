#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "audio/SoundLibraryScanner.h"
#include "engine/system/AppConfig.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/TempHome.h"
#include "support/X11TestDisplay.h"

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
/** CTest runs every case in a process of its own. When the binary runs several cases in one
    process (a developer's --gtest_filter, a debugger), each case still starts from an empty
    home: the settings and paths files the process keeps open are written and forgotten, and
    everything the case left in the home is removed.
*/
class FreshHomePerCase final : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshHomePerCase (const nuvel::test::TempHome& homeToClear)
        : home (homeToClear)
    {
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        SettingsStore::flushAll();
        ProductPaths::flushAll();
        home.clear();
    }

    /** What the process read once, on an earlier case's home, is read again on this empty one:
        the configuration, and the sound list every player of the process shares. Reading them
        makes the data folder, which a case finds missing in a process of its own. The first
        case of a process (every case under CTest) has nothing to read again.
    */
    void OnTestStart (const ::testing::TestInfo&) override
    {
        if (casesStarted++ == 0)
            return;

        AppConfig::reload();
        tovrin::audio::SoundLibraryScanner::getForSoundFolders()->scanNow();
        home.clear();
    }

private:
    const nuvel::test::TempHome& home;
    int casesStarted = 0;
};

/** Many cases point PATH at fake programs, or set a variable for the program they start, and
    leave it so: their process ends with them under CTest. When the binary runs several cases in
    one process, each case starts from the environment the first one had: what a case set is put
    back after it, and what it added is removed.
*/
class SameEnvironmentPerCase final : public ::testing::EmptyTestEventListener
{
public:
    SameEnvironmentPerCase()
        : atStart (current())
    {
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        for (const auto& [name, value] : current())
            if (atStart.find (name) == atStart.end())
                ::unsetenv (name.c_str());

        const auto now = current();

        for (const auto& [name, value] : atStart)
            if (const auto found = now.find (name); found == now.end() || found->second != value)
                ::setenv (name.c_str(), value.c_str(), 1);
    }

private:
    static std::map<std::string, std::string> current()
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            if (equals != std::string::npos && equals > 0)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        return variables;
    }

    const std::map<std::string, std::string> atStart;
};

/** The framework decides once per process whether a desktop dialog program (zenity, kdialog)
    shows its file choosers, and keeps the answer. Making that one look here, with no program
    on PATH, gives every case the framework's own file dialog, a window the tests can find and
    close, whichever case happens to open a chooser first and whatever the machine has installed.
*/
void settleFileDialogsAsTheFrameworksOwn (const nuvel::test::TempHome& home)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", home.getHome().getChildFile ("no-programs").getFullPathName().toRawUTF8(), 1);
    [[maybe_unused]] const bool found = juce::FileChooser::isPlatformDialogAvailable();
    ::setenv ("PATH", path.toRawUTF8(), 1);
}
} // namespace

// Every case runs in a process of its own (CTest runs them one by one), and every process
// gets a fresh HOME and XDG_CONFIG_HOME, so no test sees the data folder of another or the
// developer's own. The two are kept apart, so a file that ignores XDG_CONFIG_HOME lands where
// no test looks for it.
int main (int argc, char** argv)
{
    nuvel::test::TempHome home (nuvel::test::TempHome::ConfigHome::apart);
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerCase (home));
    juce::ScopedJuceInitialiser_GUI juce;
    settleFileDialogsAsTheFrameworksOwn (home);
    ::testing::UnitTest::GetInstance()->listeners().Append (new SameEnvironmentPerCase());
    return RUN_ALL_TESTS();
}
