#include "app/NuvelStandaloneApp.h"
#include "app/SettingsAutosave.h"

#include "support/FileChecks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** An autosave of a settings file in a folder of its own, counting what it does. */
struct SettingsAutosaveTest : ::testing::Test
{
    juce::File folder = juce::File::createTempFile ("nuvel-autosave");
    juce::File file = folder.getChildFile ("Nuvel-LiltWarden.settings");
    juce::PropertiesFile settings { file, NuvelStandaloneApp::getSettingsOptions() };
    int gathered = 0;
    int gatheredWithPluginState = 0;
    juce::StringArray failures;
    SettingsAutosave autosave { settings,
                                [this] (bool withPluginState) {
                                    ++gathered;
                                    gatheredWithPluginState += withPluginState ? 1 : 0;
                                },
                                [this] (const juce::String& problem) { failures.add (problem); } };

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** What the file holds for the key now; empty when it holds no such value. */
    juce::String stored (const juce::String& key) const
    {
        return file.existsAsFile() ? juce::PropertiesFile (file, NuvelStandaloneApp::getSettingsOptions()).getValue (key) : juce::String();
    }

    void change (const juce::String& value)
    {
        settings.setValue ("edit", value);
        autosave.changed();
    }

    /** Until the write that was asked for has been made (or has failed), up to a minute. */
    bool waitUntilSettled()
    {
        return nuvel::test::pumpUntil ([this] { return ! autosave.isPending(); }, 60000);
    }
};
} // namespace

TEST_F (SettingsAutosaveTest, ABurstOfChangesIsWrittenOnceAfterItEndsOwnerOnly)
{
    for (int i = 0; i < 100; ++i)
        change ("edit " + juce::String (i));

    // Nothing is written in the burst itself.
    EXPECT_FALSE (file.existsAsFile());
    ASSERT_TRUE (waitUntilSettled());

    EXPECT_EQ (gathered, 1);
    EXPECT_EQ (stored ("edit"), "edit 99");
    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);
    EXPECT_TRUE (failures.isEmpty());

    // Nothing changed since: the next request gathers but writes nothing.
    const auto written = file.getLastModificationTime();
    autosave.changed();
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (gathered, 2);
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (SettingsAutosaveTest, ChangesThatNeverStopAreStillWrittenEveryFewSeconds)
{
    // A change every few hundredths of a second, for as long as the file holds none of them:
    // the quiet interval never comes, the longest delay does.
    int changes = 0;
    const bool written = nuvel::test::pumpUntil (
        [&] {
            change ("edit " + juce::String (++changes));
            nuvel::test::pumpMessages (20);
            return stored ("edit").isNotEmpty();
        },
        120000);

    // Whether a change is still waiting once the write is in depends on where the write fell
    // between two changes, so only the write itself is checked.
    EXPECT_TRUE (written) << changes << " changes and no write";
}

TEST_F (SettingsAutosaveTest, AFailedWriteIsSaidOnceAndKeptForTheNextTry)
{
    // A folder in the file's place fails every write of it.
    ASSERT_TRUE (file.createDirectory().wasOk());

    for (int i = 0; i < 3; ++i)
    {
        change ("while failing " + juce::String (i));
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_TRUE (settings.needsToBeSaved()) << "what was not written must stay for the quit";
    }

    ASSERT_EQ (failures.size(), 1) << failures.joinIntoString ("\n");
    EXPECT_TRUE (failures[0].contains (file.getFullPathName())) << failures[0];

    // Written once the place is free; a later failure is said again.
    ASSERT_TRUE (file.deleteRecursively());
    change ("written");
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (stored ("edit"), "written");
    EXPECT_FALSE (settings.needsToBeSaved());

    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());
    change ("failing again");
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (failures.size(), 2);
}

TEST_F (SettingsAutosaveTest, FinishTakesTheWriteOnItsWayAndDropsTheOneToCome)
{
    change ("first");
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return gathered == 1; }, 60000));

    // The first write may be on its way; the second change is not written by the autosave.
    change ("second");
    autosave.finish();
    EXPECT_FALSE (autosave.isPending());
    EXPECT_EQ (stored ("edit"), "first");
    EXPECT_TRUE (settings.needsToBeSaved()) << "the caller writes the rest";
    nuvel::test::dispatchQueuedMessages();
    EXPECT_EQ (gathered, 1);
}

TEST_F (SettingsAutosaveTest, ACopyForTheNextStartIsWrittenFirstAtOnceWhenDueAndItsFailureKeptForTheNextTry)
{
    // The settings file of a data folder moved to, which the next start reads instead.
    const auto copyFile = folder.getChildFile ("Moved/Nuvel-LiltWarden.settings");
    bool due = true;
    bool failing = false;
    juce::StringArray order;
    autosave.isCopyDue = [&due] { return due; };
    autosave.writeCopy = [&] (const juce::StringPairArray& values, juce::String& problem) {
        order.add (file.existsAsFile() ? "copy after the settings file" : "copy");

        if (failing || ! copyFile.getParentDirectory().createDirectory() || ! copyFile.replaceWithText (values["edit"]))
        {
            problem = "cannot write " + copyFile.getFullPathName();
            return false;
        }

        return true;
    };

    // Due with nothing unsaved (the folder just moved): only the copy is written.
    autosave.writeSoon();
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (order, juce::StringArray ("copy"));
    EXPECT_TRUE (copyFile.existsAsFile());
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (gatheredWithPluginState, 1) << "the plug-in state goes with a write that does not wait";

    // A change goes to both, the copy first.
    due = false;
    change ("after the move");
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (order.size(), 2);
    EXPECT_EQ (copyFile.loadFileAsString(), "after the move");
    EXPECT_EQ (stored ("edit"), "after the move");

    // A copy that cannot be written is said once, and what it missed stays unsaved for the
    // next change and the quit.
    failing = true;

    for (int i = 0; i < 2; ++i)
    {
        change ("while the copy fails " + juce::String (i));
        ASSERT_TRUE (waitUntilSettled());
        EXPECT_TRUE (settings.needsToBeSaved());
    }

    ASSERT_EQ (failures.size(), 1) << failures.joinIntoString ("\n");
    EXPECT_TRUE (failures[0].contains (copyFile.getFullPathName())) << failures[0];

    failing = false;
    change ("written again");
    ASSERT_TRUE (waitUntilSettled());
    EXPECT_EQ (copyFile.loadFileAsString(), "written again");
    EXPECT_FALSE (settings.needsToBeSaved());
}
