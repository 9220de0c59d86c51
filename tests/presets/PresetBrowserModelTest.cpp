/*
 * Tests PresetBrowserModel, which queries a PresetDatabase away from the message thread and hands
 * back results, filter counts and selection changes through callbacks delivered while messages are
 * pumped. The fixture fills the database with numbered rows, builds a model on it, waits for its
 * first query and then clears what it recorded, so each test sees only its own deliveries. Further
 * cases cover deleting through the model, rescanning through it, and FilterCounts computed
 * directly from a database.
 */
#include "presets/PresetBrowserModel.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"
#include "support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <vector>

using tovrin::presets::PresetBrowserModel;
using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetFilter;

namespace
{
// sizesSeen records the result count at each onResultsChanged, selections each (row, scroll) pair
// sent by onSelectRow, and countsSeen how often onCountsChanged fired.
struct ModelFixture : ::testing::Test
{
    juce::File library = nuvel::test::makeLibraryFolder();
    juce::File dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    juce::File presets = library.getChildFile ("Presets");
    std::unique_ptr<PresetBrowserModel> model;
    std::vector<int> sizesSeen;
    std::vector<std::pair<int, bool>> selections;
    int countsSeen = 0;

    // Indices are padded to three digits, so 7 gives "p007.xml" and the name "n007"; a search
    // "n01" then matches n010 to n019 only.
    juce::String pathOf (int i) const { return presets.getChildFile ("p" + juce::String (i).paddedLeft ('0', 3) + ".xml").getFullPathName(); }

    // Every row gets author "A", type "T", style "S" and package "P"; all upserts go in one batch,
    // committed at the end.
    void fill (int rows, int firstIndex = 0)
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.beginBatch();

        for (int i = firstIndex; i < firstIndex + rows; ++i)
            db.upsert (pathOf (i), "preset", "n" + juce::String (i).paddedLeft ('0', 3), "A", "T", "S", "P", {}, "");

        db.commitBatch();
    }

    // The callbacks are set before openDatabase so the first query has somewhere to deliver, and
    // the records are cleared only after it has finished.
    void makeModel()
    {
        model = std::make_unique<PresetBrowserModel>();
        model->setPresetsFolder (presets);
        model->getFilter().kind = "preset";
        model->onResultsChanged = [this] { sizesSeen.push_back (model->getResults().size()); };
        model->onSelectRow = [this] (int row, bool scroll) { selections.emplace_back (row, scroll); };
        model->onCountsChanged = [this] (const auto&) { ++countsSeen; };
        model->openDatabase (dbFile);
        waitIdle();
        sizesSeen.clear();
        selections.clear();
        countsSeen = 0;
    }

    // pumpUntil runs the message loop until no query is busy or the 30000 limit passes; an ASSERT
    // failing in this helper ends only the helper, not the calling test.
    void waitIdle() { ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! model->isQueryBusy(); }, 30000)); }
};
} // namespace

//==============================================================================
TEST_F (ModelFixture, RowsArriveInChunksOfFiveThenFiftyAndTheSelectionIsKeptById)
{
    fill (120);
    makeModel();
    ASSERT_EQ (model->getResults().size(), 120);

    model->selectRow (7);
    const auto selectedId = model->getSelection().id;
    selections.clear();

    model->startQuery();
    waitIdle();

    // 120 rows arrive five at a time up to fifty, then fifty at a time, giving 100, and the last
    // chunk brings the remaining twenty.
    EXPECT_EQ (sizesSeen, (std::vector<int> { 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 100, 120 }));
    ASSERT_FALSE (selections.empty());
    // Row 7 is found again by its id in the new results and reselected with scrolling.
    EXPECT_EQ (selections.back(), std::make_pair (7, true));
    EXPECT_EQ (model->getSelection().id, selectedId);
    EXPECT_EQ (countsSeen, 1);
    EXPECT_EQ (model->getCounts().total, 120);
    // Stored author "A" is found under "a", because count keys are looked up ignoring case.
    EXPECT_EQ (model->getCounts().authors["a"], "120");
}

TEST_F (ModelFixture, WithNothingSelectedTheFirstChunkClearsAndARowThatNoLongerMatchesIsCleared)
{
    fill (12);
    makeModel();

    model->startQuery();
    EXPECT_TRUE (model->isQueryBusy());
    waitIdle();
    ASSERT_FALSE (selections.empty());
    // With nothing selected, the first chunk clears the selection by sending -1.
    EXPECT_EQ (selections.front().first, -1);

    model->selectRow (3);
    model->getFilter().searchText = "n01";
    selections.clear();
    model->startQuery();
    waitIdle();

    // Of twelve rows, "n01" matches n010 and n011; the selected n003 is not among them, so the
    // selection is cleared.
    EXPECT_EQ (model->getResults().size(), 2);
    ASSERT_FALSE (selections.empty());
    EXPECT_EQ (selections.back().first, -1);
    EXPECT_FALSE (model->getSelection().isValid());
}

TEST_F (ModelFixture, RequestsWhileBusyCollapseIntoOneRerun)
{
    fill (60);
    makeModel();

    model->startQuery();
    model->startQuery();
    model->startQuery();
    model->startQuery();
    waitIdle();

    // The running query plus one rerun for the three requests made while it was busy give two
    // count deliveries.
    EXPECT_EQ (countsSeen, 2);
}

TEST_F (ModelFixture, ChunksOfAJobStartedBeforeAnImmediateQueryAreDropped)
{
    fill (120);
    makeModel();

    model->startQuery(); // the whole library, in chunks, delivered later
    model->getFilter().searchText = "n11";
    // runQueryNow answers at once with n110 to n119, and the chunks of the job started before it
    // must not overwrite that answer.
    model->runQueryNow(); // ten rows at once
    ASSERT_EQ (model->getResults().size(), 10);

    waitIdle();
    EXPECT_EQ (model->getResults().size(), 10);
    EXPECT_EQ (model->getResults()[0].name, "n110");

    // The model is free for the next job, which delivers normally.
    model->getFilter().searchText = "";
    model->startQuery();
    waitIdle();
    EXPECT_EQ (model->getResults().size(), 120);
}

TEST_F (ModelFixture, ImmediateQueryKeepsTheSelectedRowById)
{
    fill (20);
    makeModel();
    model->selectRow (15);
    const auto id = model->getSelection().id;

    model->getFilter().searchText = "n01";
    model->runQueryNow();
    EXPECT_EQ (model->getSelection().id, id);
    ASSERT_FALSE (selections.empty());
    // n015 is sixth among n010 to n019, so index 5, kept by its id; with "n00" it no longer
    // matches and the selection goes.
    EXPECT_EQ (selections.back(), std::make_pair (5, true));

    model->getFilter().searchText = "n00";
    model->runQueryNow();
    EXPECT_FALSE (model->getSelection().isValid());
}

TEST_F (ModelFixture, APathIsSelectedWhenItAppearsWithinThreeResultSets)
{
    fill (3);
    makeModel();
    std::vector<juce::File> found;
    model->onPathSelected = [&found] (const juce::File& f) { found.push_back (f); };

    // The path has no row yet; the model keeps looking for it through the next result sets.
    model->selectPathAfterReload (pathOf (50));
    model->startQuery();
    waitIdle();
    model->startQuery();
    waitIdle();
    fill (1, 50);
    model->startQuery();
    waitIdle();

    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].getFullPathName(), pathOf (50));
    EXPECT_EQ (model->getSelection().filePath, pathOf (50));
    ASSERT_FALSE (selections.empty());
    // p050's row arrives on the third query and sorts after p000 to p002, at index 3; it is
    // selected without scrolling and becomes the audition path.
    EXPECT_EQ (selections.back(), std::make_pair (3, false));
    EXPECT_EQ (model->getAuditionPath(), pathOf (50));

    model->selectPathAfterReload (pathOf (60));

    for (int i = 0; i < 3; ++i)
    {
        model->startQuery();
        waitIdle();
    }

    // p060 never appears in three result sets, so the model stops waiting for it.
    EXPECT_EQ (model->getPendingSelectPath(), "");
}

TEST_F (ModelFixture, DeletingRemovesFileAndRowAndSelectsTheRowThatTookItsPlace)
{
    for (int i = 0; i < 3; ++i)
        nuvel::test::writeTextFile (juce::File (pathOf (i)), "<TOVRIN_PRESET/>");

    fill (3);
    makeModel();

    // Deleting the last of three rows moves the selection up to row 1, the row now in its place.
    auto result = model->deletePresetFile (pathOf (2), 2);
    EXPECT_EQ (result.outcome, PresetBrowserModel::DeleteOutcome::deleted);
    EXPECT_EQ (result.newSelection, 1);
    EXPECT_FALSE (juce::File (pathOf (2)).exists());
    EXPECT_EQ (model->getSelection().filePath, pathOf (1));
    waitIdle();
    EXPECT_EQ (model->getResults().size(), 2);

    juce::File (pathOf (0)).deleteFile(); // already gone from disk: the row goes silently
    // A file already missing from disk still counts as deleted, and its row is removed.
    result = model->deletePresetFile (pathOf (0), 0);
    EXPECT_EQ (result.outcome, PresetBrowserModel::DeleteOutcome::deleted);
    waitIdle();

    // Deleting the only remaining row leaves nothing to select, hence -1.
    result = model->deletePresetFile (pathOf (1), 0);
    EXPECT_EQ (result.newSelection, -1);
    EXPECT_FALSE (model->getSelection().isValid());
    waitIdle();
    EXPECT_TRUE (model->getResults().isEmpty());
}

TEST_F (ModelFixture, AFileThatWillNotGoKeepsItsRowAndTheSelection)
{
    for (int i = 0; i < 3; ++i)
        nuvel::test::writeTextFile (juce::File (pathOf (i)), "<TOVRIN_PRESET/>");

    fill (3);
    makeModel();
    model->selectRow (0);
    selections.clear();
    juce::File tried;
    // removeFile replaces the model's file removal; returning false makes the deletion fail before
    // anything else changes: no query starts, nothing is delivered and the database keeps all
    // three rows.
    model->removeFile = [&tried] (const juce::File& f) { tried = f; return false; };

    const auto result = model->deletePresetFile (pathOf (1), 1);
    EXPECT_EQ (result.outcome, PresetBrowserModel::DeleteOutcome::failed);
    EXPECT_EQ (tried.getFullPathName(), pathOf (1));
    EXPECT_TRUE (juce::File (pathOf (1)).existsAsFile());
    EXPECT_FALSE (model->isQueryBusy());
    EXPECT_EQ (model->getResults().size(), 3);
    EXPECT_EQ (model->getSelection().filePath, pathOf (0));
    EXPECT_TRUE (selections.empty());
    EXPECT_TRUE (sizesSeen.empty());
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM presets;"), "3");
}

TEST_F (ModelFixture, DeletionRefusesFilesOutsideThePresetsFolderWhateverTheRowSays)
{
    const auto victim = nuvel::test::writeTextFile (library.getChildFile ("Documents/thesis.xml"), "precious");
    const auto notPreset = nuvel::test::writeTextFile (presets.getChildFile ("readme.txt"), "precious");

    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.upsert (victim.getFullPathName(), "preset", "Innocent", "", "", "", "", {}, "");
        db.upsert (notPreset.getFullPathName(), "preset", "Innocent 2", "", "", "", "", {}, "");
        // A path that starts in the presets folder but climbs out through ".." must be refused
        // like the plain outside path and the ".txt" file inside.
        db.upsert (presets.getFullPathName() + "/../Documents/thesis.xml", "preset", "Innocent 3", "", "", "", "", {}, "");
    }

    makeModel();
    ASSERT_EQ (model->getResults().size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (model->deletePresetFile (model->getResults()[i].filePath, i).outcome, PresetBrowserModel::DeleteOutcome::refused);

    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (notPreset.existsAsFile());
    EXPECT_EQ (model->getResults().size(), 3);
}

TEST_F (ModelFixture, DestroyingTheModelDuringALongQueryDeliversNothingAndReturns)
{
    // Twenty thousand rows make the query last long enough for the model to be destroyed while it
    // runs.
    fill (20000);
    makeModel();

    bool delivered = false;
    model->onResultsChanged = [&delivered] { delivered = true; };
    model->onCountsChanged = [&delivered] (const auto&) { delivered = true; };
    model->onSelectRow = [&delivered] (int, bool) { delivered = true; };

    model->startQuery();
    model.reset();

    nuvel::test::pumpMessages (300);
    EXPECT_FALSE (delivered);
}

TEST_F (ModelFixture, ARescanFillsTheListAndReportsItsEnd)
{
    nuvel::test::writeTextFile (presets.getChildFile ("Me/a.xml"), "<TOVRIN_PRESET name=\"Alpha\" author=\"Me\"/>");
    nuvel::test::writeTextFile (presets.getChildFile ("b.xml"), "<TOVRIN_PRESET name=\"Beta\"/>");
    makeModel();
    // The scan runs through the model itself: a second rescan is refused while the first is
    // running, and the list is filled once the scan finishes.
    EXPECT_FALSE (model->hasPresetRows());

    bool finished = false, finalRefresh = false;
    model->onScanRefresh = [&finalRefresh] (bool final) { finalRefresh = finalRefresh || final; };
    model->onScanFinished = [&finished] { finished = true; };

    ASSERT_TRUE (model->rescan ("preset"));
    EXPECT_FALSE (model->rescan ("preset"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return finished; }, 30000));
    waitIdle();

    EXPECT_TRUE (finalRefresh);
    EXPECT_TRUE (model->hasPresetRows());
    ASSERT_EQ (model->getResults().size(), 2);
    EXPECT_EQ (model->getResults()[0].name, "Alpha");
    EXPECT_EQ (model->getDatabase().categoryValues ("preset", "author").joinIntoString ("|"), "Me|MyPresets|Tovrin");
}

TEST_F (ModelFixture, CountsTakeEveryRowOfTheKindWithValuesComparedIgnoringCase)
{
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.upsert ("/l/a.xml", "preset", "a", "Ann", "Pad", "", "P", { "warm", "soft" }, "");
        db.upsert ("/l/b.xml", "preset", "b", "ann", "pad", "Dark", "P", { "Warm" }, "");
        db.upsert ("/l/c.wav", "sound", "c", "Ann", "Lead", "Dark", "S", { "warm" }, "");
    }

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    // Only the two preset rows count; "Ann" and "ann", "Pad" and "pad", "warm" and "Warm" each
    // fold into one key, and the empty style of a.xml adds no key.
    const auto counts = tovrin::presets::FilterCounts::countKind (db, "preset");

    EXPECT_EQ (counts.total, 2);
    EXPECT_EQ (counts.authors.size(), 1);
    EXPECT_EQ (counts.authors["ANN"], "2");
    EXPECT_EQ (counts.types["Pad"], "2");
    EXPECT_EQ (counts.styles.size(), 1);
    EXPECT_EQ (counts.tags["warm"], "2");
    EXPECT_EQ (counts.tags["soft"], "1");

    PresetFilter presetsOnly;
    presetsOnly.kind = "preset";
    // Counting the rows a query returns must give the same author and tag counts as countKind, and
    // the kind "All" counts all three rows.
    const auto fromRows = tovrin::presets::FilterCounts::countRows (db.query (presetsOnly));
    EXPECT_EQ (fromRows.authors, counts.authors);
    EXPECT_EQ (fromRows.tags, counts.tags);
    EXPECT_EQ (tovrin::presets::FilterCounts::countKind (db, "All").total, 3);
}

TEST_F (ModelFixture, CountsCompareValuesAsTheLibraryDoesUnderATurkishLocale)
{
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.upsert ("/l/a.xml", "preset", "a", "Ivan", "Pad", "", "P", { "bright" }, "");
        db.upsert ("/l/b.xml", "preset", "b", "IVAN", "Pad", "", "P", { "BRIGHT" }, "");
        db.upsert ("/l/c.xml", "preset", "c", "ivan", "Pad", "", "P", {}, "");
    }

    // A Qt or GTK host has set the user's locale, whose case mapping takes "i" to a dotted
    // capital; the library's NOCASE folds A-Z only, in every locale.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    PresetFilter ivan;
    ivan.kind = "preset";
    ivan.authors = { "ivan" };
    ASSERT_EQ (db.query (ivan).size(), 3);

    const auto counts = tovrin::presets::FilterCounts::countKind (db, "preset");
    EXPECT_EQ (counts.authors.size(), 1) << counts.authors.getDescription();
    EXPECT_EQ (counts.tags.size(), 1) << counts.tags.getDescription();

    // countOf finds a key whatever the case of the value asked for, and a value with no key gives
    // 0.
    for (const auto* value : { "Ivan", "IVAN", "ivan" })
        EXPECT_EQ (tovrin::presets::FilterCounts::countOf (counts.authors, value), 3) << value;

    EXPECT_EQ (tovrin::presets::FilterCounts::countOf (counts.tags, "Bright"), 2);
    EXPECT_EQ (tovrin::presets::FilterCounts::countOf (counts.tags, "dark"), 0);
}
