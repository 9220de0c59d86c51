#include <gtest/gtest.h>

#include "engine/system/OwnerOnlyFile.h"
#include "support/FileChecks.h"
#include "support/TempHome.h"

#include <csignal>
#include <sys/resource.h>

namespace
{
juce::File freshFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("owner-only", {});
    folder.createDirectory();
    return folder;
}

int countEntries (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}
} // namespace

TEST (OwnerOnlyFileTest, NewAndReplacedFilesAreReadableByTheOwnerOnly)
{
    const auto folder = freshFolder();
    const auto fresh = folder.getChildFile ("sub/fresh.txt");
    const auto existing = folder.getChildFile ("existing.txt");
    existing.replaceWithText ("old");
    ::chmod (existing.getFullPathName().toRawUTF8(), 0644);

    ASSERT_TRUE (OwnerOnlyFile::writeText (fresh, "new"));
    ASSERT_TRUE (OwnerOnlyFile::writeText (existing, "replaced"));

    EXPECT_EQ (fresh.loadFileAsString(), "new");
    EXPECT_EQ (existing.loadFileAsString(), "replaced");
    EXPECT_EQ (nuvel::test::fileMode (fresh), 0600);
    EXPECT_EQ (nuvel::test::fileMode (existing), 0600);
    EXPECT_EQ (countEntries (folder), 2) << "no temporary file may remain";
    folder.deleteRecursively();
}

TEST (OwnerOnlyFileTest, AFolderInTheWayFailsWithoutLeavingAnything)
{
    const auto folder = freshFolder();
    const auto target = folder.getChildFile ("settings.xml");
    target.getChildFile ("inside").create();

    EXPECT_FALSE (OwnerOnlyFile::writeText (target, "data"));
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (countEntries (folder), 1);
    folder.deleteRecursively();
}

TEST (OwnerOnlyFileTest, AWriteThatFailsHalfwayLeavesTheOldFileWhole)
{
    const auto folder = freshFolder();
    const auto target = folder.getChildFile ("settings.xml");
    ASSERT_TRUE (OwnerOnlyFile::writeText (target, "old contents"));

    // A file-size limit makes the write stop partway, as a full disk would, even for root.
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    auto* const oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 64;
    ::setrlimit (RLIMIT_FSIZE, &tiny);

    const bool written = OwnerOnlyFile::writeText (target, juce::String::repeatedString ("x", 4096));

    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    EXPECT_EQ (countEntries (folder), 1) << "the half-written temporary file must be removed";
    folder.deleteRecursively();
}

TEST (OwnerOnlyFileTest, OnlyPrivateRegularFilesCountAsOwnerOnly)
{
    const auto folder = freshFolder();

    struct Case
    {
        const char* name;
        int mode;
        bool expected;
    };

    const Case cases[] = { { "private", 0600, true },
                           { "readonly", 0400, true },
                           { "group", 0640, false },
                           { "world", 0604, false } };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        file.replaceWithText ("x");
        ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) c.mode);
        EXPECT_EQ (OwnerOnlyFile::isOwnerOnly (file), c.expected) << c.name;
    }

    const auto link = folder.getChildFile ("link");
    folder.getChildFile ("private").createSymbolicLink (link, true);

    EXPECT_FALSE (OwnerOnlyFile::isOwnerOnly (link)) << "a link may point anywhere";
    EXPECT_FALSE (OwnerOnlyFile::isOwnerOnly (folder)) << "a folder";
    EXPECT_FALSE (OwnerOnlyFile::isOwnerOnly (folder.getChildFile ("missing")));
    folder.deleteRecursively();
}
