/*
 * Tests LibraryScanner's scans against a temporary library folder, then checks with a separately
 * opened PresetDatabase which rows a scan wrote, kept or dropped. Most cases call the static
 * runScan on the test's own thread through the fixture, which collects every Report the scan
 * sends. A few cases run a LibraryScanner object, which reports on the message thread, so they
 * pump messages until onScanFinished fires. Old rows planted by addRow carry a favourite flag and
 * notes, so a test can tell a row a scan kept from one it rewrote or removed.
 */
#include "presets/LibraryScanner.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <unistd.h>

using tovrin::presets::LibraryScanner;
using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetFilter;

namespace
{
// Every path here is built from library, which is what lets storedPaths cut that prefix off each
// stored row.
struct ScanFixture : ::testing::Test
{
    juce::File library = nuvel::test::makeLibraryFolder();
    juce::File dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    juce::File presets = library.getChildFile ("Presets");
    std::vector<LibraryScanner::Report> reports;

    // The preset job scans Presets for ".xml" files as kind "preset" and names no further folders;
    // the fifth field is the sounds folder and the sixth the further folders, as the sound scan
    // case below fills them in.
    LibraryScanner::Job presetJob() const { return { dbFile, presets, { ".xml" }, "preset", library.getChildFile ("Sounds"), {}, {} }; }

    // reports is cleared first so each call's reports stand alone, and the cancel flag is never
    // set, so the scan runs to its end before this returns; the tests read the result as the
    // number of files written.
    int scan (const LibraryScanner::Job& job)
    {
        reports.clear();
        std::atomic<bool> cancel { false };
        return LibraryScanner::runScan (job, cancel, [this] (const LibraryScanner::Report& r) { reports.push_back (r); });
    }

    // Opens a connection of its own, queries with an empty filter, cuts the library prefix and
    // sorts case-sensitively, so "Presets_x/e.xml" sorts before "presets/c.xml" and
    // "Preset_/d.xml" before "Presets/keep.xml" ('_' comes before 's').
    std::string storedPaths()
    {
        PresetDatabase db;
        db.open (dbFile);
        juce::StringArray paths;

        for (const auto& row : db.query ({}))
            paths.add (row.filePath.fromFirstOccurrenceOf (library.getFullPathName() + "/", false, false));

        paths.sort (false);
        return paths.joinIntoString (" ").toStdString();
    }

    // The file need not exist; the favourite flag and the notes "precious" are data a scan has no
    // file to take them from, so finding them later shows the row itself survived.
    void addRow (const juce::String& relative)
    {
        PresetDatabase db;
        db.open (dbFile);
        db.upsert (library.getChildFile (relative).getFullPathName(), "preset", "old", "Me", "", "", "", {}, "");
        const auto id = db.findByPath (library.getChildFile (relative).getFullPathName()).id;
        db.setFavorite (id, true);
        db.setNotes (id, "precious");
    }
};
} // namespace

//==============================================================================
TEST_F (ScanFixture, PresetMetadataComesFromTheFileNameAndTheRootAttributes)
{
    // With no name attribute the name comes from the file name, underscores and hyphens turning
    // into spaces ("warm_pad-01" gives "warm pad 01"); a missing type gives "Uncategorized" and a
    // missing package "Initial".
    nuvel::test::writeTextFile (presets.getChildFile ("warm_pad-01.xml"), "<TOVRIN_PRESET author=\"Ann\"/>");
    nuvel::test::writeTextFile (presets.getChildFile ("x.xml"),
                                "<TOVRIN_PRESET name=\"Lead\" type=\"\" tags=\"a; b, a\" description=\"d\" package=\"Pk\"/>");
    // The upper-case ".XML" still matches the job's ".xml", and the unparseable file is still
    // stored, from its file name and defaults; notes.txt matches no extension, which leaves three
    // files.
    nuvel::test::writeTextFile (presets.getChildFile ("broken.XML"), "not xml at all");
    nuvel::test::writeTextFile (presets.getChildFile ("notes.txt"), "<TOVRIN_PRESET/>");

    EXPECT_EQ (scan (presetJob()), 3);

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));

    const auto warm = db.findByPath (presets.getChildFile ("warm_pad-01.xml").getFullPathName());
    EXPECT_EQ (warm.name, "warm pad 01");
    EXPECT_EQ (warm.author, "Ann");
    EXPECT_EQ (warm.type, "Uncategorized");
    EXPECT_EQ (warm.package, "Initial");

    const auto lead = db.findByPath (presets.getChildFile ("x.xml").getFullPathName());
    EXPECT_EQ (lead.name, "Lead");
    // An empty type attribute is kept as empty, unlike a missing one.
    EXPECT_EQ (lead.type, "");
    // Tags split on both ";" and ",", and the repeated "a" is kept once; the description attribute
    // lands in notes.
    EXPECT_EQ (lead.tags, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (lead.notes, "d");
    EXPECT_EQ (lead.package, "Pk");

    const auto broken = db.findByPath (presets.getChildFile ("broken.XML").getFullPathName());
    EXPECT_EQ (broken.name, "broken");
    EXPECT_EQ (broken.author, "Unknown");
    EXPECT_EQ (broken.style, "Uncategorized");
    EXPECT_EQ (broken.kind, "preset");
}

TEST_F (ScanFixture, AnEditedNameSurvivesARescan)
{
    // The name the user set with setName must not be replaced by the file's name attribute on the
    // next scan.
    const auto file = nuvel::test::writeTextFile (presets.getChildFile ("a.xml"), "<TOVRIN_PRESET name=\"A\"/>");
    scan (presetJob());

    {
        PresetDatabase db;
        db.open (dbFile);
        db.setName (db.findByPath (file.getFullPathName()).id, "Mine");
    }

    scan (presetJob());
    PresetDatabase db;
    db.open (dbFile);
    EXPECT_EQ (db.findByPath (file.getFullPathName()).name, "Mine");
}

TEST_F (ScanFixture, RemovalTakesOnlyRowsBelowTheScannedFolderItself)
{
    nuvel::test::writeTextFile (presets.getChildFile ("keep.xml"), "<TOVRIN_PRESET/>");

    // Rows of files that are gone: one below the folder, the others in sibling folders whose
    // names begin like it, differ in case, or match it through LIKE's "_" wildcard.
    for (const auto* relative : { "Presets/gone.xml", "Presets/sub/gone.xml", "PresetsOld/a.xml", "presets_backup/b.xml",
                                  "presets/c.xml", "Preset_/d.xml", "Presets_x/e.xml" })
        addRow (relative);

    // Only the two rows under Presets/ itself may go; the siblings differ only in case, in a
    // suffix, or where a LIKE pattern's "_" would match any one character.
    scan (presetJob());

    EXPECT_EQ (storedPaths(), "Preset_/d.xml Presets/keep.xml PresetsOld/a.xml Presets_x/e.xml presets/c.xml presets_backup/b.xml");

    PresetDatabase db;
    db.open (dbFile);
    const auto sibling = db.findByPath (library.getChildFile ("PresetsOld/a.xml").getFullPathName());
    EXPECT_TRUE (sibling.favorite);
    EXPECT_EQ (sibling.notes, "precious");
    // Five is the five sibling rows, each still a favourite and not marked missing; keep.xml's new
    // row is no favourite.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM presets WHERE favorite = 1 AND missing = 0;"), "5");
}

TEST_F (ScanFixture, ARootWhoseNameHoldsAnUnderscoreMatchesNoOtherFolder)
{
    const auto root = library.getChildFile ("my_presets");
    nuvel::test::writeTextFile (root.getChildFile ("a.xml"), "<TOVRIN_PRESET/>");
    addRow ("myXpresets/b.xml");
    // Used as a LIKE pattern, "my_presets" would also match "myXpresets", so only
    // my_presets/gone.xml may be removed.
    addRow ("my_presets/gone.xml");

    auto job = presetJob();
    job.root = root;
    scan (job);

    EXPECT_EQ (storedPaths(), "myXpresets/b.xml my_presets/a.xml");
}

// A/loop points back at Presets, so a walk that followed it without remembering folders would
// never end; C names B again and alias.xml names A/a.xml, so each real file is stored once, under
// its own path, and done counts two.
TEST_F (ScanFixture, SymbolicLinkLoopsEndAndLinkedFilesCountOnce)
{
    nuvel::test::writeTextFile (presets.getChildFile ("A/a.xml"), "<TOVRIN_PRESET/>");
    nuvel::test::writeTextFile (presets.getChildFile ("B/b.xml"), "<TOVRIN_PRESET/>");
    ASSERT_EQ (::symlink (presets.getFullPathName().toRawUTF8(), presets.getChildFile ("A/loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (presets.getChildFile ("B").getFullPathName().toRawUTF8(), presets.getChildFile ("C").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (presets.getChildFile ("A/a.xml").getFullPathName().toRawUTF8(),
                          presets.getChildFile ("alias.xml").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (scan (presetJob()), 2);
    EXPECT_EQ (storedPaths(), "Presets/A/a.xml Presets/B/b.xml");
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().done, 2);
}

// A missing root is not taken as an empty folder: nothing is removed, the result is 0, and both
// reports still say finished. Only the second scan, of an existing empty folder, removes the old
// row.
TEST_F (ScanFixture, AnEmptyFolderRemovesTheOldRowsAndAMissingFolderChangesNothing)
{
    presets.createDirectory();
    addRow ("Presets/old.xml");

    auto job = presetJob();
    job.root = library.getChildFile ("Missing");
    EXPECT_EQ (scan (job), 0);
    EXPECT_EQ (storedPaths(), "Presets/old.xml");
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_TRUE (reports[0].finished);
    EXPECT_TRUE (reports[1].finished);

    EXPECT_EQ (scan (presetJob()), 0);
    EXPECT_EQ (storedPaths(), "");
}

// Refreshes come at every fifth file up to fifty and every twentieth after, and the last one says
// finished; a finished refresh is stored negated so the test tells it apart, hence -101 for the
// 101st file.
TEST_F (ScanFixture, RefreshesFollowEveryFiveFilesUpToFiftyThenEveryTwenty)
{
    for (int i = 0; i < 101; ++i)
        nuvel::test::writeTextFile (presets.getChildFile ("p" + juce::String (i) + ".xml"), "<TOVRIN_PRESET/>");

    scan (presetJob());

    std::vector<int> refreshes;

    for (const auto& r : reports)
        if (r.kind == LibraryScanner::Report::Kind::refresh)
            refreshes.push_back (r.finished ? -r.done : r.done);

    EXPECT_EQ (refreshes, (std::vector<int> { 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60, 80, 100, -101 }));
}

// With twelve files the rule gives refreshes at 5 and 10 and then the final one, which is the
// false, false, true checked below; rescan answers false while a scan is running and true again
// once it has finished.
TEST_F (ScanFixture, TheScannerReportsOnTheMessageThreadAndRefusesASecondScanUntilItsFinalRefresh)
{
    for (int i = 0; i < 12; ++i)
        nuvel::test::writeTextFile (presets.getChildFile ("p" + juce::String (i) + ".xml"), "<TOVRIN_PRESET/>");

    LibraryScanner scanner;
    std::vector<bool> refreshes;
    int finished = 0;
    bool progressFinished = false;
    scanner.onRefresh = [&] (bool final) { refreshes.push_back (final); };
    scanner.onScanFinished = [&] { ++finished; };
    scanner.onProgress = [&] (int, int, bool done) { progressFinished = progressFinished || done; };

    ASSERT_TRUE (scanner.rescan (presetJob()));
    EXPECT_FALSE (scanner.rescan (presetJob()));

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return finished == 1; }, 30000));
    EXPECT_TRUE (progressFinished);
    EXPECT_EQ (refreshes, (std::vector<bool> { false, false, true }));
    EXPECT_FALSE (scanner.isBusy());
    EXPECT_TRUE (scanner.rescan (presetJob()));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return finished == 2; }, 30000));
}

// holder's open batch keeps the database's write lock, so the scan's first write must wait. The
// scanner is destroyed at the end of the block while it waits; the test checks that this does not
// hang and that no callback reaches the destroyed scanner once the lock is released and messages
// are pumped.
TEST_F (ScanFixture, DestroyingTheScannerMidScanDeliversNothingAndDoesNotWaitForALockedFile)
{
    for (int i = 0; i < 200; ++i)
        nuvel::test::writeTextFile (presets.getChildFile ("p" + juce::String (i) + ".xml"), "<TOVRIN_PRESET/>");

    // Another connection holds the write lock, so the scan's first write waits for it.
    PresetDatabase holder;
    ASSERT_TRUE (holder.open (dbFile));
    holder.beginBatch();
    holder.upsert ("/elsewhere/x.xml", "preset", "x", "", "", "", "", {}, "");

    int reportsSeen = 0;
    {
        LibraryScanner scanner;
        scanner.onProgress = [&] (int, int, bool) { ++reportsSeen; };
        scanner.onRefresh = [&] (bool) { ++reportsSeen; };
        ASSERT_TRUE (scanner.rescan (presetJob()));
    }

    holder.commitBatch();
    nuvel::test::pumpMessages (200);
    EXPECT_EQ (reportsSeen, 0);
}

// Each further folder is walked as a base of its own, so b.wav's package, type and style come from
// Pack2/Pad/Dark below documents, and c.wav, lying directly in its base, gets package "User". The
// row for gone.wav, which has no file, lies under documents and is removed.
TEST_F (ScanFixture, ASoundScanWalksItsFurtherFoldersEachAsTheBaseOfItsOwnSounds)
{
    const auto sounds = library.getChildFile ("Sounds");
    const auto documents = library.getChildFile ("Documents/Nuvel/Sounds");
    nuvel::test::writeTextFile (sounds.getChildFile ("Pack1/Lead/Bright/a.wav"), "x");
    nuvel::test::writeTextFile (documents.getChildFile ("Pack2/Pad/Dark/b.wav"), "x");
    nuvel::test::writeTextFile (documents.getChildFile ("c.wav"), "x");

    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.upsert (documents.getChildFile ("gone.wav").getFullPathName(), "sound", "gone", "", "", "", "", {}, "");
    }

    // The sounds folder itself, a folder inside it, a missing folder and the documents folder
    // named twice: each file is written once.
    LibraryScanner::Job job { dbFile, sounds, { ".wav" }, "sound", sounds,
                              { sounds, sounds.getChildFile ("Pack1"), library.getChildFile ("Missing"), documents, documents }, {} };
    // Sounds and documents are each named twice and Pack1 lies inside sounds, yet three files give
    // three writes, and the missing folder adds nothing.
    EXPECT_EQ (scan (job), 3);
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().done, 3);
    EXPECT_EQ (storedPaths(), "Documents/Nuvel/Sounds/Pack2/Pad/Dark/b.wav Documents/Nuvel/Sounds/c.wav Sounds/Pack1/Lead/Bright/a.wav");

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    const auto b = db.findByPath (documents.getChildFile ("Pack2/Pad/Dark/b.wav").getFullPathName());
    EXPECT_EQ (b.package, "Pack2");
    EXPECT_EQ (b.type, "Pad");
    EXPECT_EQ (b.style, "Dark");
    EXPECT_EQ (b.author, "Sounds");
    const auto c = db.findByPath (documents.getChildFile ("c.wav").getFullPathName());
    EXPECT_EQ (c.package, "User");
    EXPECT_EQ (db.findByPath (sounds.getChildFile ("Pack1/Lead/Bright/a.wav").getFullPathName()).type, "Lead");
}

TEST_F (ScanFixture, PresetScansTakeNamesStartingWithADotAndSoundScansLeaveThemOut)
{
    // Preset names are the user's own and the save dialogs accept a leading "."; in a sounds
    // folder such files are leftovers of another system's archives, not sounds.
    const auto sounds = library.getChildFile ("Sounds");

    // ".._.._evil_name.xml" is one plain file name made of dots and underscores, stored under its
    // own folder like any other.
    for (const auto* relative : { "Me/Initial/.secret bass.xml", "Me/Initial/.._.._evil_name.xml", ".hidden/Initial/Plain.xml", "Me/Initial/Plain.xml" })
        nuvel::test::writeTextFile (presets.getChildFile (relative), "<TOVRIN_PRESET/>");

    for (const auto* relative : { "Pack/._kick.wav", ".cache/a.wav", "Pack/kick.wav" })
        nuvel::test::writeTextFile (sounds.getChildFile (relative), "x");

    // All four preset files are taken, while the sound scan takes only kick.wav, leaving out
    // "._kick.wav" and everything under ".cache".
    EXPECT_EQ (scan (presetJob()), 4);
    EXPECT_EQ (scan ({ dbFile, sounds, { ".wav" }, "sound", sounds, {}, {} }), 1);
    EXPECT_EQ (storedPaths(), "Presets/.hidden/Initial/Plain.xml Presets/Me/Initial/.._.._evil_name.xml Presets/Me/Initial/.secret bass.xml "
                              "Presets/Me/Initial/Plain.xml Sounds/Pack/kick.wav");
}

// The three files still exist on disk, yet their rows must go, because a walk no longer takes "._"
// files, trash folders or ".git".
TEST_F (ScanFixture, AScanDropsTheRowsOfLeftoverFilesAndOfTrashAndVersionControlFolders)
{
    // Rows an earlier scan stored when it still took such files for presets.
    const char* const strays[] { "Presets/Me/Initial/._Drift Arp.xml", "Presets/.Trash-1000/files/Old.xml", "Presets/.git/Old.xml" };

    for (const auto* relative : strays)
    {
        nuvel::test::writeTextFile (library.getChildFile (relative), "<TOVRIN_PRESET name=\"Drift Arp\"/>");
        addRow (relative);
    }

    nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/Drift Arp.xml"), "<TOVRIN_PRESET name=\"Drift Arp\"/>");

    EXPECT_EQ (scan (presetJob()), 1);
    EXPECT_EQ (storedPaths(), "Presets/Me/Initial/Drift Arp.xml");
}

TEST_F (ScanFixture, AScanKeepsARowSavedAfterItListedTheFolderAndBringsBackNoneDeletedMeanwhile)
{
    for (const auto* name : { "A", "B", "C" })
        nuvel::test::writeTextFile (presets.getChildFile (juce::String (name) + ".xml"), juce::String ("<TOVRIN_PRESET name=\"") + name + "\"/>");

    scan (presetJob());
    const auto saved = presets.getChildFile ("Saved.xml"), deleted = presets.getChildFile ("B.xml");

    // Held between listing the folder and writing its rows, the scan sees what the browser does
    // meanwhile on its own connection: a save (file, then row) and a deletion (file, then row).
    auto job = presetJob();
    // onListed runs after the scan has listed the folder and before it writes rows, letting a
    // second connection save one preset and delete another in between.
    job.onListed = [&]
    {
        PresetDatabase browser;
        ASSERT_TRUE (browser.open (dbFile));
        nuvel::test::writeTextFile (saved, "<TOVRIN_PRESET name=\"Saved\" tags=\"new\"/>");
        browser.upsert (saved.getFullPathName(), "preset", "Saved", "Me", "", "", "", { "new" }, "typed notes");
        ASSERT_TRUE (deleted.deleteFile());
        browser.deleteByPath (deleted.getFullPathName());
    };

    // A and C are written; B was listed but is gone by writing time and must not come back; Saved
    // was never listed, so it is not written, yet its row and typed notes stay. done still counts
    // the three listed files.
    EXPECT_EQ (scan (job), 2);
    EXPECT_EQ (storedPaths(), "Presets/A.xml Presets/C.xml Presets/Saved.xml");
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM presets WHERE name = 'B';"), "0");
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().done, 3) << "every listed file counts as done";

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    EXPECT_EQ (db.findByPath (saved.getFullPathName()).notes, "typed notes");
}

TEST_F (ScanFixture, AFolderAwayAtARescanKeepsTheUsersDataForWhenItComesBack)
{
    // Presets/Drive is a link to a folder on a drive that is unplugged and plugged in again.
    const auto drive = library.getChildFile ("Media/Drive"), unplugged = library.getChildFile ("Media/Away");
    const auto file = nuvel::test::writeTextFile (drive.getChildFile ("Far.xml"), "<TOVRIN_PRESET name=\"Far\" description=\"from the file\"/>");
    nuvel::test::writeTextFile (presets.getChildFile ("Near.xml"), "<TOVRIN_PRESET name=\"Near\"/>");
    // Presets/Drive is a symbolic link, so moving the drive folder away leaves it pointing
    // nowhere, as an unplugged drive would.
    ASSERT_EQ (::symlink (drive.getFullPathName().toRawUTF8(), presets.getChildFile ("Drive").getFullPathName().toRawUTF8()), 0);
    const auto linked = presets.getChildFile ("Drive/Far.xml").getFullPathName();

    scan (presetJob());
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        const auto id = db.findByPath (linked).id;
        ASSERT_GE (id, 0);
        db.setFavorite (id, true);
        db.setRating (id, 9);
        db.setNotes (id, "my notes");
        db.setTags (id, { "mine" });
    }

    ASSERT_TRUE (drive.moveFileTo (unplugged));
    // While the drive is away its row does not show, yet favourite, rating, notes and tags must
    // come back with it on the next scan after it returns.
    scan (presetJob());
    EXPECT_EQ (storedPaths(), "Presets/Near.xml");

    ASSERT_TRUE (unplugged.moveFileTo (drive));
    ASSERT_TRUE (file.existsAsFile());
    scan (presetJob());
    EXPECT_EQ (storedPaths(), "Presets/Drive/Far.xml Presets/Near.xml");

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    const auto back = db.findByPath (linked);
    EXPECT_TRUE (back.favorite);
    EXPECT_EQ (back.rating, 9);
    EXPECT_EQ (back.notes, "my notes");
    EXPECT_EQ (back.tags, juce::StringArray ({ "mine" }));
}

TEST_F (ScanFixture, ATagEditSurvivesRescansUntilTheFilesOwnTagsChange)
{
    const auto file = nuvel::test::writeTextFile (presets.getChildFile ("a.xml"), "<TOVRIN_PRESET name=\"A\" tags=\"warm, soft\"/>");
    scan (presetJob());

    const auto tags = [this, &file]
    {
        PresetDatabase db;
        db.open (dbFile);
        return db.findByPath (file.getFullPathName()).tags;
    };

    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.setTags (db.findByPath (file.getFullPathName()).id, { "cold" });
    }

    // Two rescans of an unchanged file keep the tag the user set; only once the file's own tags
    // change do they replace it.
    scan (presetJob());
    scan (presetJob());
    EXPECT_EQ (tags(), juce::StringArray ({ "cold" }));

    nuvel::test::writeTextFile (file, "<TOVRIN_PRESET name=\"A\" tags=\"bright\"/>");
    scan (presetJob());
    EXPECT_EQ (tags(), juce::StringArray ({ "bright" }));
}

TEST_F (ScanFixture, ASavesUnfinishedFileIsNotIndexedNorIsOneACrashLeftBehind)
{
    const auto preset = nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/Drift Arp.xml"), "<TOVRIN_PRESET name=\"Drift Arp\"/>");
    // temporaryFileFor names the file a save writes before the preset itself; a copy beside an
    // existing preset and a truncated new one must both be skipped, leaving one file scanned.
    ASSERT_TRUE (preset.copyFileTo (tovrin::presets::PresetFiles::temporaryFileFor (preset)));
    nuvel::test::writeTextFile (tovrin::presets::PresetFiles::temporaryFileFor (presets.getChildFile ("Me/Initial/New.xml")), "<TOVRIN_PRESET name=\"Ne");

    EXPECT_EQ (scan (presetJob()), 1);
    EXPECT_EQ (storedPaths(), "Presets/Me/Initial/Drift Arp.xml");
}
