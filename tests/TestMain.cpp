#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/TempHome.h"
#include "support/X11TestDisplay.h"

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

private:
    const nuvel::test::TempHome& home;
};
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
    return RUN_ALL_TESTS();
}
