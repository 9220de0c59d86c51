#include "app/MovedDataFolderCopy.h"
#include "app/NuvelStandaloneApp.h"

#include "engine/system/ProductPaths.h"
#include "support/FileChecks.h"

#include <gtest/gtest.h>

namespace
{
/** The standalone settings as a session holds them, read from the data folder it started in,
    and the copy that follows them wherever the data folder moves.
*/
struct MovedDataFolderCopyTest : ::testing::Test
{
    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File ownFile = NuvelStandaloneApp::getSettingsFile();
    juce::StringPairArray values { false };
    std::unique_ptr<MovedDataFolderCopy> copy;

    void SetUp() override
    {
        values.set ("filterState", "state at start");
        values.set ("theme", "3");
        values.set ("lastStateFile", "/mine/state.xml");
        copy = std::make_unique<MovedDataFolderCopy> (ownFile, values);
    }

    static void moveTo (const juce::File& folder) { ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (folder)); }

    /** What the settings file in the folder holds, read as the next start reads it. */
    static juce::StringPairArray heldIn (const juce::File& folder)
    {
        juce::PropertiesFile file (folder.getChildFile ("Nuvel-LiltWarden.settings"), NuvelStandaloneApp::getSettingsOptions());
        return file.getAllProperties();
    }

    /** The values as "key=value" lines in the order of the keys, to compare and to show. */
    static juce::String describe (const juce::StringPairArray& pairs)
    {
        juce::StringArray lines;

        for (int i = 0; i < pairs.size(); ++i)
            lines.add (pairs.getAllKeys()[i] + "=" + pairs.getAllValues()[i]);

        lines.sort (false);
        return lines.joinIntoString ("\n");
    }

    static void giveSettings (const juce::File& folder, const juce::String& valueElements)
    {
        ASSERT_TRUE (folder.getChildFile ("Nuvel-LiltWarden.settings")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + valueElements + "</PROPERTIES>\n"));
    }
};
} // namespace

TEST_F (MovedDataFolderCopyTest, WhileTheDataFolderStaysNothingIsWrittenAnywhereElse)
{
    EXPECT_FALSE (copy->isBehind());
    bool written = true;
    EXPECT_TRUE (copy->write (values, nullptr, &written));
    EXPECT_FALSE (written);
    EXPECT_FALSE (ownFile.existsAsFile()) << "the own file is the autosave's and the quit's to write";
}

TEST_F (MovedDataFolderCopyTest, AFolderWithoutSettingsTakesThemAllOwnerOnlyAndEveryLaterChange)
{
    const auto moved = home.getChildFile ("Music Data");
    moveTo (moved);
    ASSERT_EQ (copy->findTarget(), moved.getChildFile ("Nuvel-LiltWarden.settings"));
    EXPECT_TRUE (copy->isBehind()) << "a folder moved to is due at once, changed or not";

    bool written = false;
    ASSERT_TRUE (copy->write (values, nullptr, &written));
    EXPECT_TRUE (written);
    EXPECT_FALSE (copy->isBehind());
    EXPECT_EQ (describe (heldIn (moved)), describe (values));
    EXPECT_EQ (nuvel::test::fileMode (copy->findTarget()), 0600);

    // Changed, then changed back to what it was at the start: the folder follows both ways.
    values.set ("filterState", "typed after the move");
    values.set ("theme", "7");
    ASSERT_TRUE (copy->write (values));
    EXPECT_EQ (describe (heldIn (moved)), describe (values));

    values.set ("theme", "3");
    values.remove (juce::StringRef ("lastStateFile"));
    ASSERT_TRUE (copy->write (values));
    EXPECT_EQ (describe (heldIn (moved)), describe (values));
    EXPECT_EQ (nuvel::test::fileMode (copy->findTarget()), 0600);
}

TEST_F (MovedDataFolderCopyTest, AFolderWithSettingsOfItsOwnKeepsThemAndTakesWhatThisSessionChanged)
{
    const auto theirs = home.getChildFile ("Old Data");
    ASSERT_TRUE (theirs.createDirectory());
    giveSettings (theirs, R"(<VALUE name="lastStateFile" val="/their/state.xml"/><VALUE name="theme" val="5"/><VALUE name="windowX" val="40"/>)");
    moveTo (theirs);

    // Nothing changed yet: the folder keeps its file as it is.
    const auto file = copy->findTarget();
    const auto before = file.loadFileAsString();
    bool written = true;
    ASSERT_TRUE (copy->write (values, nullptr, &written));
    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (copy->isBehind());

    values.set ("filterState", "typed after the move");
    ASSERT_TRUE (copy->write (values, nullptr, &written));
    EXPECT_TRUE (written);
    const auto held = heldIn (theirs);
    EXPECT_EQ (held["filterState"], "typed after the move");
    EXPECT_EQ (held["lastStateFile"], "/their/state.xml");
    EXPECT_EQ (held["theme"], "5");
    EXPECT_EQ (held["windowX"], "40");
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);
}

TEST_F (MovedDataFolderCopyTest, AMoveBackEndsTheCopyAndAMoveAwayAgainTakesUpWhereItLeft)
{
    const auto moved = home.getChildFile ("Music Data");
    moveTo (moved);
    values.set ("theme", "7");
    ASSERT_TRUE (copy->write (values));

    // Back in the folder the session started in: its own file is the one the next start reads.
    ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (juce::File()));
    EXPECT_EQ (copy->findTarget(), juce::File());
    EXPECT_FALSE (copy->isBehind());
    values.set ("theme", "3");
    bool written = true;
    ASSERT_TRUE (copy->write (values, nullptr, &written));
    EXPECT_FALSE (written);
    EXPECT_EQ (heldIn (moved)["theme"], "7");

    // And there once more: what changed in between follows, back to its value at the start.
    moveTo (moved);
    EXPECT_TRUE (copy->isBehind());
    ASSERT_TRUE (copy->write (values));
    EXPECT_EQ (describe (heldIn (moved)), describe (values));
}

TEST_F (MovedDataFolderCopyTest, WhatCannotBeWrittenOrReadThereIsSaidOrReplaced)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& settingsFile)> prepare;
        bool writes;
    };

    const Case cases[] = {
        { "a folder named like the settings file", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, false },
        { "a file there that does not read as settings", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("<PROPERTIES><VALUE")); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = home.getChildFile (c.name);
        ASSERT_TRUE (folder.createDirectory());
        c.prepare (folder.getChildFile ("Nuvel-LiltWarden.settings"));
        moveTo (folder);

        juce::String problem;
        EXPECT_EQ (copy->write (values, &problem), c.writes);

        if (c.writes)
        {
            // The next start could not have read it: it takes everything, as an empty folder does.
            EXPECT_EQ (describe (heldIn (folder)), describe (values));
            EXPECT_EQ (nuvel::test::fileMode (copy->findTarget()), 0600);
        }
        else
        {
            EXPECT_TRUE (problem.contains (copy->findTarget().getFullPathName())) << problem;
        }
    }
}
