#include <gtest/gtest.h>

#include "audio/SoundFolderWalk.h"
#include "support/LinkedFolderTrees.h"

using tovrin::audio::SoundFolderWalk;

namespace
{
struct WalkFixture : ::testing::Test
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("walk-" + juce::Uuid().toString());

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

//==============================================================================
// What a scanner that is being destroyed asks between entries: the walk ends at the next one,
// however much of the tree is left.
TEST_F (WalkFixture, StopsBeforeTheNextEntryOnceItIsToldTo)
{
    constexpr int folders = 60;

    for (int i = 0; i < folders; ++i)
    {
        const auto child = folder.getChildFile ("f" + juce::String (i).paddedLeft ('0', 2));
        ASSERT_TRUE (child.createDirectory());
        ASSERT_TRUE (nuvel::test::writeShortWav (child.getChildFile ("s.wav")));
    }

    // The stop comes while the tenth folder is entered (the sounds folder is the first).
    int entered = 0;
    SoundFolderWalk walk ([&entered] { return entered >= 10; }, [&entered] (const juce::File&) { ++entered; });
    walk.walk ({ folder });

    EXPECT_EQ (walk.getNumFoldersEntered(), 10) << "the walk went on after it was told to stop";
    EXPECT_EQ (walk.getFiles().size(), 8) << "the sounds of the folders left before the stop";

    // A walk told to stop enters no further sounds folder either.
    const auto more = folder.getSiblingFile (folder.getFileName() + "-more");
    ASSERT_TRUE (more.createDirectory());
    walk.walk ({ more });
    more.deleteRecursively();
    EXPECT_EQ (entered, 10);
}

TEST_F (WalkFixture, TakesEachFolderAndFileOnceAcrossSoundsFoldersAndKeepsTheirOwnPaths)
{
    // The documents sounds folder linked into the sounds folder, and a sound hard-linked into
    // another folder: each is taken once, under the path without a link, the first in order.
    const auto sounds = folder.getChildFile ("Sounds");
    const auto documents = folder.getChildFile ("Documents Sounds");
    ASSERT_TRUE (sounds.getChildFile ("b").createDirectory());
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (nuvel::test::writeShortWav (documents.getChildFile ("mine.wav")));
    ASSERT_TRUE (nuvel::test::writeShortWav (sounds.getChildFile ("b/hit.wav")));
    ASSERT_TRUE (documents.createSymbolicLink (sounds.getChildFile ("a documents"), true));
    ASSERT_EQ (::link (sounds.getChildFile ("b/hit.wav").getFullPathName().toRawUTF8(), sounds.getChildFile ("c hit.wav").getFullPathName().toRawUTF8()), 0);

    SoundFolderWalk walk ({}, {});
    walk.walk ({ sounds, documents });

    juce::StringArray listed;

    for (const auto& file : walk.getFiles())
        listed.add (file.getFullPathName());

    EXPECT_EQ (listed.joinIntoString ("\n"), sounds.getChildFile ("b/hit.wav").getFullPathName() + "\n" + documents.getChildFile ("mine.wav").getFullPathName());
    EXPECT_EQ (walk.getNumFoldersEntered(), 3);
}
