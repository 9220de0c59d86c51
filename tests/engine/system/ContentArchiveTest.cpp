/*
 * Tests ContentArchive, which unpacks a ZIP into a folder. It writes files that are missing and
 * leaves edited ones alone, turns folder entries into folders, names the entry that fails, and
 * refuses an entry whose inflated bytes disagree with the size the archive declares. A fixture
 * builds the ZIP in memory with a temporary target that does not exist yet and is deleted
 * afterwards. The last two tests run the compiled-in archive against the product's real data
 * folder, including a failure that must show up in its connection log.
 */
#include <gtest/gtest.h>

#include "engine/system/ContentArchive.h"
#include "engine/system/ProductPaths.h"
#include "support/RawZip.h"

#include <map>

namespace
{
/** A ZIP in memory: entries in the given order; names ending in "/" become folder entries. */
juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;

    // The builder takes ownership of each stream, and each stream keeps its own copy of the text.
    // Every entry is deflated at level 9 with one fixed time, so the archive bytes do not depend
    // on the clock.
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                          9, name, juce::Time (2026, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Four file entries and three folder entries. Presets/Style/Bass/ has no folder entry of its own,
// so installing must create parent folders for the two XML files.
const std::vector<std::pair<juce::String, juce::String>> sampleEntries {
    { "AIModels.json", "[]" },
    { "Presets/", "" },
    { "Presets/Style/", "" },
    { "Presets/Style/Bass/One.xml", "<one/>" },
    { "Presets/Style/Bass/Two.xml", "<two/>" },
    { "Empty/", "" },
    { "version.txt", "APP=1.0.1\r\n" },
};

struct ArchiveFixture : public ::testing::Test
{
    juce::MemoryBlock zip = makeZip (sampleEntries);
    juce::File target = juce::File::createTempFile ("content");

    ~ArchiveFixture() override { target.deleteRecursively(); }

    // Passes the fixture's ZIP bytes; a test can swap zip before calling this.
    bool install (juce::String* error = nullptr)
    {
        return ContentArchive::installArchive (zip.getData(), zip.getSize(), target, error);
    }
};
} // namespace

//==============================================================================
TEST_F (ArchiveFixture, InstallingIntoAnEmptyFolderWritesEveryFileAndFolder)
{
    ASSERT_TRUE (install());

    for (const auto& [name, text] : sampleEntries)
    {
        if (name.endsWithChar ('/'))
            EXPECT_TRUE (target.getChildFile (name).isDirectory()) << name;
        else
            EXPECT_EQ (target.getChildFile (name).loadFileAsString(), text) << name;
    }

    // No temporary files are left behind.
    EXPECT_EQ (target.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no).size(), 4);
}

TEST_F (ArchiveFixture, AFolderHoldingEveryFileIsLeftAlone)
{
    ASSERT_TRUE (install());
    const auto edited = target.getChildFile ("Presets/Style/Bass/One.xml");
    ASSERT_TRUE (edited.replaceWithText ("<mine/>"));
    ASSERT_TRUE (target.getChildFile ("Empty").deleteRecursively());

    // Folder entries are not files: a missing empty folder is no reason to install.
    ASSERT_TRUE (install());
    EXPECT_EQ (edited.loadFileAsString(), "<mine/>");
    EXPECT_FALSE (target.getChildFile ("Empty").exists());

    juce::MemoryInputStream stream (zip, false);
    juce::ZipFile archive (stream);
    // Only file entries are checked, so the deleted Empty folder does not count as missing.
    EXPECT_FALSE (ContentArchive::isAnyFileMissing (archive, target));
}

TEST_F (ArchiveFixture, ADeletedFileIsRestoredWithoutTouchingEditedOnes)
{
    ASSERT_TRUE (install());
    const auto edited = target.getChildFile ("Presets/Style/Bass/One.xml");
    const auto deleted = target.getChildFile ("Presets/Style/Bass/Two.xml");
    ASSERT_TRUE (edited.replaceWithText ("<mine/>"));
    ASSERT_TRUE (deleted.deleteFile());

    juce::MemoryInputStream stream (zip, false);
    juce::ZipFile archive (stream);
    // One missing file is enough to call for an install. The install that follows rewrites the
    // missing file and keeps the edited text in One.xml.
    EXPECT_TRUE (ContentArchive::isAnyFileMissing (archive, target));

    ASSERT_TRUE (install());
    EXPECT_EQ (deleted.loadFileAsString(), "<two/>");
    EXPECT_EQ (edited.loadFileAsString(), "<mine/>");
}

TEST_F (ArchiveFixture, NoDataIsNothingToDo)
{
    // A null pointer with a nonzero size and a real pointer with size zero both count as success.
    // Nothing is written, not even the target folder.
    EXPECT_TRUE (ContentArchive::installArchive (nullptr, 10, target, nullptr));
    EXPECT_TRUE (ContentArchive::installArchive (zip.getData(), 0, target, nullptr));
    EXPECT_FALSE (target.exists());
}

TEST_F (ArchiveFixture, AnEntryThatCannotBeWrittenFailsWithTheReason)
{
    // A file where the preset folder must be.
    ASSERT_TRUE (target.createDirectory());
    // The target is created first so that a plain file named Presets can stand where the Presets/
    // folder entry needs to go.
    ASSERT_TRUE (target.getChildFile ("Presets").replaceWithText ("in the way"));

    juce::String error;
    EXPECT_FALSE (install (&error));
    // The error names the entry that could not be written. Passing no pointer, as in the next
    // line, still fails, so the error text is optional.
    EXPECT_TRUE (error.contains ("Presets")) << error;
    EXPECT_FALSE (install (nullptr));

    // Files before the failing entry stay written.
    EXPECT_TRUE (target.getChildFile ("AIModels.json").existsAsFile());
}

TEST_F (ArchiveFixture, AnEntryThatInflatesBeyondItsDeclaredSizeIsNotWritten)
{
    nuvel::test::RawZip lying;
    // The second entry inflates to 4 MiB (4 << 20 bytes of spaces) while the archive declares a
    // much smaller size for it.
    lying.add ("AIModels.json", "[]").add ("Presets/big.xml", std::string (4 << 20, ' '), true, 64);
    zip = lying.toBytes();

    juce::String error;
    EXPECT_FALSE (install (&error));
    EXPECT_EQ (error, "Entry Presets/big.xml does not hold the size the archive gives it");

    // Neither the file nor its temporary copy stays; the entry before it does.
    EXPECT_FALSE (target.getChildFile ("Presets/big.xml").exists());
    // No file at all remains in Presets, which rules out a leftover temporary copy under any name.
    EXPECT_EQ (target.getChildFile ("Presets").getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    EXPECT_TRUE (target.getChildFile ("AIModels.json").existsAsFile());
}

//==============================================================================
TEST (ContentArchiveTest, TheCompiledArchiveInstallsIntoTheDataFolder)
{
    // Uses the real data folder. installIntoDataFolder returns nothing, so the test checks its
    // effects through the files it leaves.
    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    ContentArchive::installIntoDataFolder();

    EXPECT_TRUE (dataFolder.getChildFile ("AIModels.json").existsAsFile());
    EXPECT_TRUE (dataFolder.getChildFile ("version.txt").loadFileAsString().startsWith ("APP=1.0.1\r\n"));

    const auto presets = dataFolder.getChildFile ("Presets/Tovrin/Initial");
    const auto xmlFiles = presets.findChildFiles (juce::File::findFiles, true, "*.xml");
    const auto midiFiles = presets.findChildFiles (juce::File::findFiles, true, "*.mid");
    // Every preset XML comes with a MIDI file, so the two counts must match, and there are at
    // least 115 of them.
    EXPECT_GE (xmlFiles.size(), 115);
    EXPECT_EQ (xmlFiles.size(), midiFiles.size());

    // The archive holds folder entries and deflated files.
    juce::MemoryInputStream stream (ContentArchive::getCompiledArchiveData(), ContentArchive::getCompiledArchiveSize(), false);
    juce::ZipFile archive (stream);
    EXPECT_NE (archive.getIndexOfFileName ("Presets/Tovrin/Initial/"), -1);
    EXPECT_FALSE (ContentArchive::isAnyFileMissing (archive, dataFolder));
}

TEST (ContentArchiveTest, AFailedInstallIsLoggedAndTheRestStays)
{
    const auto dataFolder = ProductPaths::getInstance().getDataDirectory();
    ASSERT_TRUE (dataFolder.createDirectory());
    // A file where the Presets folder must go makes the install fail after AIModels.json is
    // already written.
    ASSERT_TRUE (dataFolder.getChildFile ("Presets").replaceWithText ("in the way"));

    ContentArchive::installIntoDataFolder();

    EXPECT_TRUE (dataFolder.getChildFile ("AIModels.json").existsAsFile());
    EXPECT_EQ (dataFolder.getChildFile ("Presets").loadFileAsString(), "in the way");

    juce::String log;

    // Gathers the text of every "*connection.log" file directly inside Logs, since the failure
    // must be logged there with the blocked entry named.
    for (const auto& f : dataFolder.getChildFile ("Logs").findChildFiles (juce::File::findFiles, false, "*connection.log"))
        log << f.loadFileAsString();

    EXPECT_TRUE (log.contains ("event=deploy_install_failed")) << log;
    EXPECT_TRUE (log.contains ("Presets")) << log;
}
