/*
 * Checks LinkOpener::openInBrowser and openFolder against xdg-open programs put in place by the
 * test support: one that records what it was given, none at all, one that waits for a release
 * file, and one whose interpreter does not exist. Both calls return an empty string when the
 * opener was started and a message otherwise, and the tests match those messages exactly.
 */
#include <gtest/gtest.h>

#include "support/FakeOpener.h"
#include "support/MessagePump.h"
#include "ui/LinkOpener.h"

#include <functional>

#include <unistd.h>

using tovrin::ui::LinkOpener;

TEST (LinkOpenerTest, HandsAWebAddressToXdgOpenAsOneArgument)
{
    const auto record = juce::File::createTempFile ("opened");
    // After the recording opener is set up, a relative directory is put first on PATH; the link
    // must still reach the recording opener.
    nuvel::test::useRecordingOpener (record);
    ::setenv ("PATH", ("relative/bin:" + juce::SystemStats::getEnvironmentVariable ("PATH", {})).toRawUTF8(), 1);

    // The address holds a query, $(id), a quote and a semicolon; the expected record is 1 followed
    // by the address unchanged, so it reached the opener as it was.
    const juce::String address ("https://maker.example/page?a=1&b=$(id)';c");
    EXPECT_EQ (LinkOpener::openInBrowser (address), "");
    // The opener runs apart from the call, so the record file is polled for instead of read at
    // once.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (record.loadFileAsString(), "1\n" + address + "\n");
}

TEST (LinkOpenerTest, RefusesAnythingButWebAddressesAndSaysWhenTheOpenerIsMissing)
{
    const auto record = juce::File::createTempFile ("opened");
    nuvel::test::useRecordingOpener (record);

    // Other schemes, an option-like string, an empty string, a bare scheme, a space in the host
    // and ftp must each get a message back.
    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "-help", "", "https://", "https://a b.example/", "ftp://host/" })
        EXPECT_NE (LinkOpener::openInBrowser (address), "") << address;

    // With no record file, none of the refused addresses started the opener.
    EXPECT_FALSE (record.exists()) << "nothing was started";

    nuvel::test::useNoOpener();
    EXPECT_EQ (LinkOpener::openInBrowser ("https://maker.example/"), LinkOpener::openerMissingMessage);
}

TEST (LinkOpenerTest, NothingOfOursWaitsForTheOpenerItStarts)
{
    // A thread waiting for the opener would outlive a plug-in that the host unloads meanwhile.
    const auto threadCount = [] { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); };
    // createTempFile only picks an unused name; createDirectory then makes it the folder for each
    // case's marker files.
    const auto folder = juce::File::createTempFile ("slow-opener");
    folder.createDirectory();

    struct Case
    {
        const char* name;
        std::function<juce::String()> open;
    };

    const Case cases[] {
        { "link", [] { return LinkOpener::openInBrowser ("https://maker.example/"); } },
        { "folder", [folder] { return LinkOpener::openFolder (folder); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto started = folder.getChildFile (juce::String (c.name) + ".started");
        const auto release = folder.getChildFile (juce::String (c.name) + ".release");
        const auto finished = folder.getChildFile (juce::String (c.name) + ".finished");
        nuvel::test::useSlowOpener (started, release, finished);
        const auto threadsBefore = threadCount();

        // The call must return an empty string while the opener is still waiting for its release
        // file.
        EXPECT_EQ (c.open(), "");
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return started.existsAsFile(); }));

        const auto ids = juce::StringArray::fromLines (started.loadFileAsString().trim());
        // The started file must hold exactly two lines; the second is compared with this process's
        // id.
        ASSERT_EQ (ids.size(), 2);
        EXPECT_NE (ids[1].getIntValue(), (int) ::getpid()) << "the opener is no child of ours";
        EXPECT_EQ (threadCount(), threadsBefore) << "and no thread of ours waits for it";

        // Creating the release file lets the opener end, so each case finishes before the next
        // begins and before the folder is deleted.
        release.create();
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return finished.existsAsFile(); }, 30000));
    }

    folder.deleteRecursively();
}

TEST (LinkOpenerTest, AnOpenerThatCannotRunIsReported)
{
    const auto folder = juce::File::createTempFile ("broken-opener");
    folder.createDirectory();
    const auto opener = folder.getChildFile ("xdg-open");
    // An executable script with a missing interpreter makes starting xdg-open fail, and each call
    // reports that with its own message; PATH holding only this folder keeps any other xdg-open
    // from being found.
    opener.replaceWithText ("#!/nonexistent/interpreter\n");
    opener.setExecutePermission (true);
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);

    EXPECT_EQ (LinkOpener::openInBrowser ("https://maker.example/"), "Could not open the link: xdg-open could not be started.");
    EXPECT_EQ (LinkOpener::openFolder (folder), "Could not open the folder: xdg-open could not be started.");
    folder.deleteRecursively();
}
