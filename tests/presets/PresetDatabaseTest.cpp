/*
 * Exercises PresetDatabase against real SQLite files in fresh library folders, checking results
 * both through its own methods and through nuvel::test::sqliteCli, which runs SQL on the same file
 * from outside the connection. LibraryFixture opens a database in a new folder before each fixture
 * test, so those tests start from seeded categories and an empty presets table. The plain TEST
 * cases build their own files, some in an older layout, to check creation, migration and a
 * rolled-back upgrade. The rest check how upsert merges rescanned file data with the user's edits,
 * missing rows, name ordering, filtering, prefix matching, closed connections, sharing one file,
 * cancelled lock waits and text that is not UTF-8.
 */
#include "presets/PresetDatabase.h"
#include "PresetTestSupport.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <thread>

using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetFilter;
using tovrin::presets::PresetRecord;

namespace
{
// Keeps the rows' order, so comparing the result checks query's ordering as well as which rows it
// returned.
juce::StringArray names (const juce::Array<PresetRecord>& rows)
{
    juce::StringArray result;

    for (const auto& row : rows)
        result.add (row.name);

    return result;
}

// Fields are initialised in declaration order, so folder exists before dbFile is derived from it.
// SetUp asserts that open succeeds, so a fixture test stops at once rather than running against a
// closed connection.
struct LibraryFixture : ::testing::Test
{
    juce::File folder = nuvel::test::makeLibraryFolder();
    juce::File dbFile = folder.getChildFile ("NuvelPresetLibrary.sqlite");
    PresetDatabase db;

    void SetUp() override { ASSERT_TRUE (db.open (dbFile)); }

    // Rows are keyed by the full path string, so tests pass paths built here to both upsert and
    // findByPath to make them match.
    juce::String path (const juce::String& relative) const { return folder.getChildFile (relative).getFullPathName(); }
};
} // namespace

//==============================================================================
TEST (PresetDatabaseTest, OpeningInAMissingFolderCreatesTheFileWithTablesIndexesAndSeeds)
{
    // Neither "a" nor "b" exists yet, so open must create the missing folders as well as the file.
    const auto dbFile = nuvel::test::makeLibraryFolder().getChildFile ("a/b/NuvelPresetLibrary.sqlite");
    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    ASSERT_TRUE (dbFile.existsAsFile());

    // In LIKE the "_" is itself a wildcard, so this pattern takes any name beginning "idx" plus
    // one character; the loop below still checks each index by its exact name.
    const auto indexes = nuvel::test::sqliteCli (dbFile, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%';");

    for (const auto* name : { "idx_presets_kind", "idx_presets_author", "idx_presets_type", "idx_presets_style",
                              "idx_presets_package", "idx_presets_favorite", "idx_categories_unique" })
        EXPECT_TRUE (indexes.contains (name)) << name;

    // Twelve seeded category rows in all; the two lists checked below account for ten of them
    // (eight sound types and two preset authors). Both lists come back in alphabetical order.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM categories;"), "12");
    EXPECT_EQ (db.categoryValues ("sound", "type"), juce::StringArray ({ "Air", "Bass", "Drone", "Keys", "Lead", "Pad", "Pluck", "Synth" }));
    EXPECT_EQ (db.categoryValues ("preset", "author"), juce::StringArray ({ "MyPresets", "Tovrin" }));
}

TEST (PresetDatabaseTest, OpeningAFileInTheOldLayoutMigratesFirstThenBuildsIndexesCategoriesAndSeeds)
{
    const auto dbFile = nuvel::test::makeLibraryFolder().getChildFile ("NuvelPresetLibrary.sqlite");
    // The old layout has no kind, missing or file_tags column and only one of the indexes; its
    // single row carries user data (favourite, rating 7, notes) that the migration must keep.
    nuvel::test::sqliteCli (dbFile,
                            "CREATE TABLE presets (id INTEGER PRIMARY KEY AUTOINCREMENT, file_path TEXT NOT NULL UNIQUE,"
                            " name TEXT NOT NULL, author TEXT NOT NULL DEFAULT 'Unknown', type TEXT NOT NULL DEFAULT 'Uncategorized',"
                            " style TEXT NOT NULL DEFAULT 'Uncategorized', package TEXT NOT NULL DEFAULT 'Initial',"
                            " tags TEXT NOT NULL DEFAULT '', favorite INTEGER NOT NULL DEFAULT 0, rating INTEGER NOT NULL DEFAULT 0,"
                            " notes TEXT NOT NULL DEFAULT '', last_scanned_ms INTEGER NOT NULL DEFAULT 0);"
                            "CREATE INDEX idx_presets_author ON presets(author);"
                            "INSERT INTO presets (file_path, name, author, favorite, rating, notes)"
                            " VALUES ('/p/a.xml', 'Old A', 'Me', 1, 7, 'kept');");
    ASSERT_TRUE (dbFile.existsAsFile());

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));

    // Migration gives existing rows the kind "preset" and leaves the user's fields untouched.
    const auto row = db.findByPath ("/p/a.xml");
    EXPECT_EQ (row.kind, "preset");
    EXPECT_EQ (row.name, "Old A");
    EXPECT_TRUE (row.favorite);
    EXPECT_EQ (row.rating, 7);
    EXPECT_EQ (row.notes, "kept");

    const auto indexes = nuvel::test::sqliteCli (dbFile, "SELECT name FROM sqlite_master WHERE type='index';");
    EXPECT_TRUE (indexes.contains ("idx_presets_kind"));
    EXPECT_TRUE (indexes.contains ("idx_presets_favorite"));
    EXPECT_TRUE (indexes.contains ("idx_categories_unique"));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM categories;"), "12");
    // user_version must reach schemaVersion, so the next open does not migrate again.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA user_version;"), juce::String (PresetDatabase::schemaVersion));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA integrity_check;"), "ok");
    // sqliteCli prints columns separated by "|": the added missing column holds 0 and file_tags is
    // NULL for the old row.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT missing, file_tags IS NULL FROM presets;"), "0|1");
    // The default filter returns the migrated row, so a migrated row is not hidden as missing.
    EXPECT_EQ (db.query ({}).size(), 1);
}

TEST (PresetDatabaseTest, AnUpgradeThatFailsPartWayLeavesTheFileAtItsVersionAndTheNextOpeningTriesAgain)
{
    // A file of the layout before the missing and file_tags columns, whose table already has a
    // column by the second name in other letters: SQLite takes column names without regard to
    // case and refuses to add it.
    const auto dbFile = nuvel::test::makeLibraryFolder().getChildFile ("NuvelPresetLibrary.sqlite");
    // This file already has kind but not missing or file_tags, and sits at user_version 3.
    nuvel::test::sqliteCli (dbFile,
                            "CREATE TABLE presets (id INTEGER PRIMARY KEY AUTOINCREMENT, file_path TEXT NOT NULL UNIQUE,"
                            " kind TEXT NOT NULL DEFAULT 'preset', name TEXT NOT NULL, author TEXT NOT NULL DEFAULT 'Unknown',"
                            " type TEXT NOT NULL DEFAULT 'Uncategorized', style TEXT NOT NULL DEFAULT 'Uncategorized',"
                            " package TEXT NOT NULL DEFAULT 'Initial', tags TEXT NOT NULL DEFAULT '', favorite INTEGER NOT NULL DEFAULT 0,"
                            " rating INTEGER NOT NULL DEFAULT 0, notes TEXT NOT NULL DEFAULT '', last_scanned_ms INTEGER NOT NULL DEFAULT 0,"
                            " File_Tags TEXT);"
                            "INSERT INTO presets (file_path, name, rating) VALUES ('/p/a.xml', 'Old A', 7);"
                            "PRAGMA user_version = 3;");
    ASSERT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA user_version;"), "3");

    {
        // The inner block ends this connection's lifetime before sqliteCli inspects the file.
        PresetDatabase db;
        // open still reports success after the refused upgrade, so the library stays usable at its
        // old version.
        ASSERT_TRUE (db.open (dbFile));
    }

    // Nothing of the upgrade stays: not the column added before the refusal, not the version.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA user_version;"), "3");
    // A count of 0 shows the missing column, added before the refusal, was rolled back with the
    // rest.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM pragma_table_info('presets') WHERE name = 'missing';"), "0");
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA integrity_check;"), "ok");

    // Once the column is out of the way the next opening completes the upgrade.
    nuvel::test::sqliteCli (dbFile, "ALTER TABLE presets RENAME COLUMN File_Tags TO old_tags;");
    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "PRAGMA user_version;"), juce::String (PresetDatabase::schemaVersion));
    // The completed upgrade keeps the row's name and rating and gives the new columns 0 and NULL.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name, rating, missing, file_tags IS NULL FROM presets;"), "Old A|7|0|1");
    EXPECT_EQ (db.findByPath ("/p/a.xml").rating, 7);
}

TEST_F (LibraryFixture, SeedsOnlyAnEmptyCategoryTableSoRemovedSeedsStayRemoved)
{
    // Seeding only fills an empty table: after one seed is removed the table is not empty, so
    // reopening does not put it back; once every row is deleted, reopening seeds all of them
    // again.
    db.removeCategory ("preset", "author", "MyPresets");
    // open is called again on an already open object, which must work as a reopen.
    ASSERT_TRUE (db.open (dbFile));
    EXPECT_EQ (db.categoryValues ("preset", "author"), juce::StringArray ({ "Tovrin" }));

    nuvel::test::sqliteCli (dbFile, "DELETE FROM categories;");
    ASSERT_TRUE (db.open (dbFile));
    EXPECT_EQ (db.categoryValues ("preset", "author"), juce::StringArray ({ "MyPresets", "Tovrin" }));
}

TEST_F (LibraryFixture, AddCategorySkipsEmptyAndDefaultValuesAndKeepsTheFirstSpelling)
{
    // The same under the locales a host may have set (Turkish takes "I" to a dotless i).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        // Each pass repeats the same adds, so passes after the first also check that re-adding an
        // existing value adds nothing.
        NUVEL_UNDER_LOCALE (locale);

        // Empty text and "All", "Unknown" and "Uncategorized" in any case are all refused, leaving
        // only "Bass" at the end.
        for (const auto* value : { "", "All", "all", "Unknown", "UNKNOWN", "uncategorized", "Uncategorized", "UNCATEGORIZED" })
            db.addCategory ("preset", "type", value);

        db.addCategory ("preset", "type", "Bass");
        // "bass" differs from "Bass" only in case, so it counts as a duplicate and the first
        // spelling stays.
        db.addCategory ("preset", "type", "bass");
        // An empty kind or an empty field makes addCategory add nothing; the empty-kind list is
        // checked below.
        db.addCategory ("", "type", "Lead");
        db.addCategory ("preset", "", "Lead");

        EXPECT_EQ (db.categoryValues ("preset", "type"), juce::StringArray ({ "Bass" })) << locale;
        EXPECT_TRUE (db.categoryValues ("", "type").isEmpty());
    }
}

TEST_F (LibraryFixture, UpsertKeepsTheUsersNameFavouriteRatingAndFilledTagsAndNotes)
{
    // Arguments after the path are kind, name, author, type, style, package, tags and notes.
    db.upsert (path ("a.xml"), "preset", "First", "Me", "Pad", "Dark", "P1", { "warm" }, "first notes");
    auto row = db.findByPath (path ("a.xml"));
    ASSERT_TRUE (row.isValid());
    EXPECT_FALSE (row.favorite);
    EXPECT_EQ (row.rating, 0);

    db.setFavorite (row.id, true);
    db.setRating (row.id, 4);
    // Setting last_scanned_ms to 1 lets the later EXPECT_GT prove that a rescan writes a new scan
    // time.
    nuvel::test::sqliteCli (dbFile, "UPDATE presets SET last_scanned_ms = 1;");

    // A rescan of an existing row: author, type and package take the file's new values, while the
    // name, the favourite and rating, and the non-empty tags and notes stay as first stored. Empty
    // tags from the file leave the stored tags as they are.
    db.upsert (path ("a.xml"), "preset", "Second", "You", "Lead", "Bright", "P2", {}, "other notes");
    row = db.findByPath (path ("a.xml"));
    EXPECT_EQ (row.name, "First");
    EXPECT_EQ (row.author, "You");
    EXPECT_EQ (row.type, "Lead");
    EXPECT_EQ (row.package, "P2");
    EXPECT_EQ (row.tags, juce::StringArray ({ "warm" }));
    EXPECT_EQ (row.notes, "first notes");
    EXPECT_TRUE (row.favorite);
    EXPECT_EQ (row.rating, 4);
    EXPECT_GT (row.lastScannedMs, 1);

    // Non-empty tags whose file values changed replace the stored ones. tagValues still lists
    // "warm" afterwards, though the only row's tags no longer hold it.
    db.upsert (path ("a.xml"), "preset", "Third", "You", "Lead", "Bright", "P2", { "cold", "soft" }, "");
    EXPECT_EQ (db.findByPath (path ("a.xml")).tags, juce::StringArray ({ "cold", "soft" }));
    EXPECT_EQ (db.tagValues ("preset"), juce::StringArray ({ "cold", "soft", "warm" }));
}

TEST_F (LibraryFixture, TagsTheUserEditedStayUntilTheFilesOwnTagsChange)
{
    // Each call rescans a.xml with the given file tags and returns the tags the row holds
    // afterwards.
    const auto tagsAfter = [this] (const juce::StringArray& fileTags)
    {
        db.upsert (path ("a.xml"), "preset", "A", "Me", "", "", "", fileTags, "");
        return db.findByPath (path ("a.xml")).tags;
    };
    const auto edit = [this] (const juce::StringArray& tags) { db.setTags (db.findByPath (path ("a.xml")).id, tags); };

    // Trace: the file's tags are taken and remembered; the user's edit to "cold" stays while the
    // file still says warm,soft or says nothing; once the file says "bright" the new tags win; a
    // later clear by the user stays because the file has not changed again.
    EXPECT_EQ (tagsAfter ({ "warm", "soft" }), juce::StringArray ({ "warm", "soft" }));
    edit ({ "cold" });
    EXPECT_EQ (tagsAfter ({ "warm", "soft" }), juce::StringArray ({ "cold" })) << "the file is as it was: the edit stays";
    EXPECT_EQ (tagsAfter ({}), juce::StringArray ({ "cold" }));
    EXPECT_EQ (tagsAfter ({ "bright" }), juce::StringArray ({ "bright" })) << "the file's tags changed: they are taken";
    edit ({});
    EXPECT_EQ (tagsAfter ({ "bright" }), juce::StringArray()) << "tags the user cleared stay cleared";

    // Rows from before the file's tags were recorded keep what they hold, unless they hold none.
    db.upsert (path ("old.xml"), "preset", "Old", "Me", "", "", "", { "mine" }, "");
    db.upsert (path ("bare.xml"), "preset", "Bare", "Me", "", "", "", {}, "");
    // A NULL file_tags stands for rows written before the file's tags were recorded: old.xml keeps
    // its "mine", while bare.xml held no tags and so takes the file's.
    nuvel::test::sqliteCli (dbFile, "UPDATE presets SET file_tags = NULL;");
    db.upsert (path ("old.xml"), "preset", "Old", "Me", "", "", "", { "theirs" }, "");
    db.upsert (path ("bare.xml"), "preset", "Bare", "Me", "", "", "", { "theirs" }, "");
    EXPECT_EQ (db.findByPath (path ("old.xml")).tags, juce::StringArray ({ "mine" }));
    EXPECT_EQ (db.findByPath (path ("bare.xml")).tags, juce::StringArray ({ "theirs" }));
}

TEST_F (LibraryFixture, AMissingRowLeavesEveryListAndComesBackWithTheUsersData)
{
    db.upsert (path ("a.xml"), "preset", "A", "Me", "Lead", "", "", { "warm" }, "");
    db.upsert (path ("b.xml"), "preset", "B", "Me", "Pad", "", "", {}, "");
    const auto a = db.findByPath (path ("a.xml"));
    db.setFavorite (a.id, true);
    db.setRating (a.id, 8);
    db.setNotes (a.id, "precious");
    // The renamed row sorts after "B", which is why the lists below read "B", "My A".
    db.setName (a.id, "My A");

    // A row written after the scan looked is not the scan's to mark.
    db.markMissing (path ("a.xml"), a.lastScannedMs - 1);
    EXPECT_EQ (names (db.query ({})), juce::StringArray ({ "B", "My A" }));

    // With a stamp at or after the row's scan the row is marked; it leaves query, countRows and
    // forEachCategoryRow, but its favourite, rating and notes stay in the table.
    db.markMissing (path ("a.xml"), juce::Time::currentTimeMillis());
    EXPECT_EQ (names (db.query ({})), juce::StringArray ({ "B" }));
    EXPECT_EQ (db.countRows ("preset"), 1);
    int counted = 0;
    db.forEachCategoryRow ("preset", [&counted] (auto&&...) { ++counted; });
    EXPECT_EQ (counted, 1);
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT favorite, rating, notes FROM presets WHERE missing = 1;"), "1|8|precious");

    // The rescan brings back the same row, with the same id, rather than inserting a new one, so
    // the user's name "My A" and data return with it.
    db.upsert (path ("a.xml"), "preset", "A", "Me", "Lead", "", "", { "warm" }, "");
    const auto back = db.findByPath (path ("a.xml"));
    EXPECT_EQ (names (db.query ({})), juce::StringArray ({ "B", "My A" }));
    EXPECT_EQ (back.id, a.id);
    EXPECT_TRUE (back.favorite);
    EXPECT_EQ (back.rating, 8);
    EXPECT_EQ (back.notes, "precious");
}

TEST_F (LibraryFixture, NamesAreOrderedAsSqlitesNocaseAndEqualNamesByPath)
{
    // The characters between "Z" and "a" sort before the letters once those are folded to
    // lower case; letters with accents sort after every ASCII letter.
    const char* const given[] { "beta", "_under", "Zulu", "[bracket", "\\slash", "]close", "^caret", "alpha", "Alpha", "0zero",
                                ".dot", "~tilde", "\xc3\xa9" "clair", "eclair", "Init", "init", "Init" };
    juce::Array<PresetRecord> expected;

    for (int i = 0; i < (int) std::size (given); ++i)
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (given[i]));
        // Paths run from p100 down to p83, against insertion order, so names that compare equal
        // ("Init", "init", "Init") must come out in path order, not insertion order.
        const auto file = path ("p" + juce::String (100 - i) + ".xml");
        db.upsert (file, "preset", name, "", "", "", "", {}, "");
        expected.add (db.findByPath (file));
    }

    // The expected order comes from the C++ listsBefore, so the test checks that query's SQL
    // ordering agrees with it row for row.
    std::sort (expected.begin(), expected.end(), [] (const PresetRecord& x, const PresetRecord& y)
               { return PresetDatabase::listsBefore (x.name, x.filePath, y.name, y.filePath); });

    juce::StringArray paths, expectedPaths;

    for (const auto& row : db.query ({}))
        paths.add (row.filePath);

    for (const auto& row : expected)
        expectedPaths.add (row.filePath);

    EXPECT_EQ (paths, expectedPaths);
    // "_" comes before every letter, upper case ones included (upper-casing would put it after "Z").
    EXPECT_LT (PresetDatabase::compareNames ("_a", "a"), 0);
    EXPECT_LT (PresetDatabase::compareNames ("_a", "Z"), 0);
    // compareNames returns 0 for names that differ only in case; listsBefore then falls back to
    // the path.
    EXPECT_EQ (PresetDatabase::compareNames ("Pad", "pAD"), 0);
}

TEST (PresetDatabaseTest, TagsTextRoundTrips)
{
    // Every tag sits between two commas, the first and last included; an empty list gives empty
    // text, not ",".
    EXPECT_EQ (PresetDatabase::tagsToText ({ "a", "b" }), ",a,b,");
    EXPECT_EQ (PresetDatabase::tagsToText ({}), "");
    // Reading drops empty and blank pieces but keeps spaces inside a tag, as in "x y".
    EXPECT_EQ (PresetDatabase::tagsFromText (",a,,b,"), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (PresetDatabase::tagsFromText (", ,x y,"), juce::StringArray ({ "x y" }));
    EXPECT_TRUE (PresetDatabase::tagsFromText ("").isEmpty());
}

TEST_F (LibraryFixture, RatingIsClampedToZeroToTen)
{
    db.upsert (path ("a.xml"), "preset", "A", "Me", "T", "S", "P", {}, "");
    const auto id = db.findByPath (path ("a.xml")).id;

    // Each pair is the rating given and the rating stored: 15 becomes 10, -3 becomes 0 and 6 stays
    // 6.
    const std::pair<int, int> cases[] = { { 15, 10 }, { -3, 0 }, { 6, 6 } };

    for (const auto& [given, stored] : cases)
    {
        db.setRating (id, given);
        EXPECT_EQ (db.findByPath (path ("a.xml")).rating, stored) << given;
    }
}

TEST_F (LibraryFixture, QueryFiltersByKindSearchListsFavouritesAndTags)
{
    db.upsert (path ("abc.xml"), "preset", "abc", "A", "T", "S", "P1", { "warm" }, "");
    db.upsert (path ("Bravo.xml"), "preset", "Bravo", "B", "T", "S", "P2", { "cold", "warm" }, "");
    db.upsert (path ("charlie.xml"), "preset", "charlie", "C", "U", "S", "P1", {}, "");
    // delta is the only sound, with a lower-case author "a" and the tag "warmer", so it tests
    // case-blind author matching and whole-tag matching.
    db.upsert (path ("delta.wav"), "sound", "delta", "a", "T", "S", "P1", { "warmer" }, "");
    db.setFavorite (db.findByPath (path ("Bravo.xml")).id, true);

    struct Case
    {
        const char* label;
        PresetFilter filter;
        juce::StringArray expected;
    };

    // Builds a PresetFilter by running the given lambda on a default one, so each case sets only
    // the fields it tests.
    auto filter = [] (auto&& configure)
    {
        PresetFilter f;
        configure (f);
        return f;
    };

    // Worked cases: "HARL" finds "charlie" ignoring case; "rme" occurs only in the tag "warmer";
    // "a_c" finds "abc" because "_" matches any one character; "p2" finds package "P2"; the tag
    // "warm" does not match "warmer".
    const Case cases[] = {
        { "everything, ordered by name ignoring case", {}, { "abc", "Bravo", "charlie", "delta" } },
        { "kind all adds no condition", filter ([] (auto& f) { f.kind = "all"; }), { "abc", "Bravo", "charlie", "delta" } },
        { "kind ignores case", filter ([] (auto& f) { f.kind = "SOUND"; }), { "delta" } },
        { "authors are OR-ed, ignoring case", filter ([] (auto& f) { f.authors = { "A", "B" }; }), { "abc", "Bravo", "delta" } },
        { "lists are AND-ed", filter ([] (auto& f) { f.authors = { "A", "B" }; f.types = { "T" }; f.kind = "preset"; }), { "abc", "Bravo" } },
        { "favourites only", filter ([] (auto& f) { f.favoritesOnly = true; }), { "Bravo" } },
        { "a tag matches whole tags only", filter ([] (auto& f) { f.tags = { "warm" }; }), { "abc", "Bravo" } },
        { "tags are OR-ed", filter ([] (auto& f) { f.tags = { "cold", "warmer" }; }), { "Bravo", "delta" } },
        { "search in name", filter ([] (auto& f) { f.searchText = "HARL"; }), { "charlie" } },
        { "search in tags", filter ([] (auto& f) { f.searchText = "rme"; }), { "delta" } },
        { "underscore is a wildcard in the search", filter ([] (auto& f) { f.searchText = "a_c"; }), { "abc" } },
        { "packages", filter ([] (auto& f) { f.packages = { "p2" }; }), { "Bravo" } },
        { "styles without match", filter ([] (auto& f) { f.styles = { "X" }; }), {} },
    };

    // Lists are joined with "|" and compared as std::string so a failure prints both whole lists.
    for (const auto& c : cases)
        EXPECT_EQ (names (db.query (c.filter)).joinIntoString ("|").toStdString(), c.expected.joinIntoString ("|").toStdString()) << c.label;
}

TEST (PresetDatabaseTest, QueryPlaceholdersAreNumberedInTheOrderOfTheirValues)
{
    PresetFilter filter;
    filter.authors = { "A", "B" };
    filter.types = { "T" };
    juce::StringArray parameters;
    // buildQuery fills parameters in the order its placeholders appear: authors A and B take ?1
    // and ?2, then type T takes ?3.
    const auto sql = PresetDatabase::buildQuery (filter, parameters);

    EXPECT_TRUE (sql.contains ("AND (author COLLATE NOCASE = ?1 OR author COLLATE NOCASE = ?2) AND (type COLLATE NOCASE = ?3)")) << sql;
    EXPECT_EQ (parameters, juce::StringArray ({ "A", "B", "T" }));
    EXPECT_TRUE (sql.endsWith (" ORDER BY name COLLATE NOCASE ASC, file_path ASC;")) << sql;
}

TEST_F (LibraryFixture, FindByPathOfAMissingRowGivesNoRow)
{
    const auto row = db.findByPath (path ("none.xml"));
    // A path with no row gives id -1 and still the default kind "preset".
    EXPECT_EQ (row.id, -1);
    EXPECT_EQ (row.kind, "preset");
}

TEST (PresetDatabaseTest, AClosedConnectionDoesNothingAndTouchesNoFile)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    PresetDatabase db;
    // db was never opened: every write and batch call below must do nothing, and the folder count
    // at the end shows no file was created.
    db.upsert (folder.getChildFile ("a.xml").getFullPathName(), "preset", "A", "", "", "", "", {}, "");
    db.addCategory ("preset", "author", "Me");
    db.setRating (1, 3);
    db.beginBatch();
    db.commitBatch();

    EXPECT_TRUE (db.query ({}).isEmpty());
    EXPECT_TRUE (db.categoryValues ("preset", "author").isEmpty());
    EXPECT_FALSE (db.findByPath ("/a.xml").isValid());
    EXPECT_EQ (db.countRows ("preset"), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (LibraryFixture, FilePathsLikeTakesThePrefixLiterally)
{
    for (const auto* relative : { "Presets/a.xml", "Presets/sub/b.xml", "PresetsOld/c.xml", "presets_backup/d.xml",
                                  "presets/e.xml", "PresetX/f.xml", "Pre%sets/g.xml" })
        db.upsert (path (relative), "preset", "n", "", "", "", "", {}, "");

    // The prefix must match literally: PresetsOld, presets_backup and PresetX are left out, and
    // "_" and "%" in the prefix match only themselves, so "Pre_ets" finds nothing and "Pre%sets"
    // finds just its own file.
    auto found = db.filePathsLike (path ("Presets") + "/");
    // The result order is not fixed, so it is sorted case-sensitively before comparing.
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray (path ("Presets/a.xml"), path ("Presets/sub/b.xml")));
    EXPECT_EQ (db.filePathsLike (path ("Pre_ets") + "/"), juce::StringArray());
    EXPECT_EQ (db.filePathsLike (path ("Pre%sets") + "/"), juce::StringArray (path ("Pre%sets/g.xml")));
}

TEST_F (LibraryFixture, TwoConnectionsAndTheCommandLineProgramShareTheFile)
{
    PresetDatabase other;
    ASSERT_TRUE (other.open (dbFile));

    // One connection holds the write lock while the other reads and then waits to write.
    db.beginBatch();
    db.upsert (path ("a.xml"), "preset", "A", "Me", "", "", "", {}, "");

    // The row is still inside db's open batch, so the other connection must not see it.
    EXPECT_FALSE (other.findByPath (path ("a.xml")).isValid()); // not committed yet

    // Runs on its own thread because this write waits for db's lock until commitBatch releases it.
    auto writer = std::async (std::launch::async, [&other, this]
    {
        other.upsert (path ("b.xml"), "preset", "B", "You", "", "", "", {}, "");
    });

    db.commitBatch();
    // get waits for the blocked write to finish after the commit, before both connections are
    // read.
    writer.get();

    EXPECT_EQ (names (db.query ({})), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (names (other.query ({})), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name FROM presets ORDER BY name;"), "A\nB");

    // A write from another process is seen at once.
    nuvel::test::sqliteCli (dbFile, "UPDATE presets SET rating = 9 WHERE name = 'B';");
    EXPECT_EQ (other.findByPath (path ("b.xml")).rating, 9);
}

TEST_F (LibraryFixture, ACancelledConnectionStopsWaitingForTheLockAtOnce)
{
    std::atomic<bool> cancel { false };
    PresetDatabase waiting;
    // The flag pointer given to open lets another thread end this connection's waits for the lock.
    ASSERT_TRUE (waiting.open (dbFile, &cancel));

    db.beginBatch();
    db.upsert (path ("a.xml"), "preset", "A", "", "", "", "", {}, "");

    // The promise makes sure the writer thread is running before the flag is set.
    std::promise<void> started;
    auto writer = std::async (std::launch::async, [&]
    {
        started.set_value();
        waiting.upsert (path ("b.xml"), "preset", "B", "", "", "", "", {}, "");
    });

    started.get_future().wait();
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel = true;

    // Without the cancel flag the write would wait out the whole busy time-out.
    ASSERT_EQ (writer.wait_for (std::chrono::milliseconds (PresetDatabase::busyTimeoutMs - 500)), std::future_status::ready);
    EXPECT_LT (std::chrono::steady_clock::now() - cancelledAt, std::chrono::milliseconds (PresetDatabase::busyTimeoutMs));

    db.commitBatch();
    // The cancelled write was dropped, so after db commits there is still no row for b.xml.
    EXPECT_FALSE (db.findByPath (path ("b.xml")).isValid());
}

TEST_F (LibraryFixture, TextsThatAreNotUtf8AreReadWithoutBreakingTheRow)
{
    // The row is inserted through sqliteCli, not PresetDatabase, with its text given as raw bytes
    // that are not valid UTF-8.
    nuvel::test::sqliteCli (dbFile, "INSERT INTO presets (file_path, name, author) VALUES ('/p/x.xml', CAST(X'4361C3' AS TEXT), CAST(X'E9' AS TEXT));");

    const auto row = db.findByPath ("/p/x.xml");
    ASSERT_TRUE (row.isValid());
    // Reading keeps the row whole: the name comes back as three characters beginning "Ca", the
    // author as one, and query still lists the row.
    EXPECT_EQ (row.name.length(), 3);
    EXPECT_TRUE (row.name.startsWith ("Ca"));
    EXPECT_EQ (row.author.length(), 1);
    EXPECT_EQ (db.query ({}).size(), 1);
}
