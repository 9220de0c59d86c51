#include "presets/TovrinPresetBrowserComponent.h"

#include "presets/PresetFiles.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetRecord;
using tovrin::ui::TovrinPresetBrowserComponent;

namespace
{
struct BrowserFixture : ::testing::Test
{
    juce::File library = nuvel::test::makeLibraryFolder();
    juce::File dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    juce::File presets = library.getChildFile ("Presets");
    std::unique_ptr<TovrinPresetBrowserComponent> browser;
    int loads = 0, selectionChanges = 0, auditions = 0;

    juce::String pathOf (int i) const { return presets.getChildFile ("p" + juce::String (i) + ".xml").getFullPathName(); }

    void fill (int rows)
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));

        for (int i = 0; i < rows; ++i)
            db.upsert (pathOf (i), "preset", "Preset " + juce::String (i), i % 2 == 0 ? "Ann" : "Bob", "Lead", "Pop", "Initial", { "warm" }, "");
    }

    void makeBrowser (bool singleClickLoads)
    {
        presets.createDirectory();
        browser = std::make_unique<TovrinPresetBrowserComponent>();
        browser->setSize (1020, 720);
        browser->setPresetsFolder (presets);
        browser->onLoadRequested = [this] (PresetRecord&) { ++loads; };
        browser->onSelectionChanged = [this] (PresetRecord&) { ++selectionChanges; };
        browser->onAudition = [this] (const juce::File&) { ++auditions; };
        browser->setSingleClickLoads (singleClickLoads);
        ASSERT_TRUE (browser->openDatabase (dbFile));
        waitIdle();
    }

    void waitIdle()
    {
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! browser->isQueryBusy() && ! browser->isScanBusy(); }, 30000));
    }

    juce::StringArray names() const
    {
        juce::StringArray result;

        for (const auto& row : browser->getResults())
            result.add (row.name);

        return result;
    }
};
} // namespace

//==============================================================================
TEST_F (BrowserFixture, ListsThePresetRowsOrderedByName)
{
    fill (3);
    makeBrowser (false);
    EXPECT_EQ (names(), (juce::StringArray { "Preset 0", "Preset 1", "Preset 2" }));
}

TEST_F (BrowserFixture, TypingInTheSearchWhileAPresetIsSelectedLoadsNothingMore)
{
    fill (3);
    makeBrowser (true);

    browser->getResultList().selectRow (1);
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (browser->getSelection().name, "Preset 1");

    // The search box reports its change through a posted message, and the query runs in the
    // background: wait for the narrowed list itself.
    browser->getSearchEditor().setText ("Preset", juce::sendNotification);
    browser->getSearchEditor().setText ("Preset 1", juce::sendNotification);
    EXPECT_TRUE (nuvel::test::pumpUntil ([this] { return names() == juce::StringArray { "Preset 1" } && ! browser->isQueryBusy(); }, 30000))
        << names().joinIntoString (", ");
    EXPECT_EQ (browser->getSelection().name, "Preset 1");

    // A background refresh that keeps the selection does not load either.
    browser->runQueryNow();
    browser->selectByPath (pathOf (1), {});
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (selectionChanges, 1);
}

TEST_F (BrowserFixture, SingleClickModeLoadsOnSelectionAndDoubleClickModeOnlyOnDoubleClick)
{
    fill (2);
    makeBrowser (false);
    browser->getResultList().selectRow (0);
    EXPECT_EQ (loads, 0);
    browser->listBoxItemDoubleClicked (0, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                                            browser.get(), browser.get(), juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (loads, 1);

    browser->setSingleClickLoads (true);
    browser->getResultList().selectRow (1);
    EXPECT_EQ (loads, 2);
    browser->listBoxItemDoubleClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                                            browser.get(), browser.get(), juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (loads, 2);
}

TEST_F (BrowserFixture, FilterClicksToggleValuesAndAllClears)
{
    TovrinPresetBrowserComponent::FilterListBox list;
    list.setValues ({ "All", "Ann", "Bob" });
    const auto click = [&list] (int row)
    {
        list.listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &list,
                                                        &list, juce::Time(), {}, juce::Time(), 1, false));
    };

    struct Case
    {
        int row;
        juce::StringArray expected;
    };
    const Case cases[] { { 1, { "Ann" } }, { 2, { "Ann", "Bob" } }, { 1, { "Bob" } }, { 0, {} }, { 5, {} } };

    for (const auto& c : cases)
    {
        click (c.row);
        EXPECT_EQ (list.selectedValues, c.expected) << "row " << c.row;
    }

    list.selectedValues = { "Bob" };
    list.setValues ({ "All", "Ann" });
    EXPECT_TRUE (list.selectedValues.isEmpty()) << "a value that is gone is no longer selected";
}

TEST_F (BrowserFixture, FilterSelectionNarrowsTheResults)
{
    fill (4);
    makeBrowser (false);
    auto& authors = browser->getFilterList (0);
    authors.selectedValues = { "Bob" };
    authors.onSelectionChanged();
    EXPECT_EQ (names(), (juce::StringArray { "Preset 1", "Preset 3" }));
}

TEST_F (BrowserFixture, StarClicksSetAndClearTheRating)
{
    TovrinPresetBrowserComponent::StarRatingBar bar;
    bar.setSize (200, 28);
    int reported = -1;
    bar.onRatingChanged = [&reported] (int r) { reported = r; };

    struct Case
    {
        float x;
        int expected;
    };
    const Case cases[] { { 5.0f, 1 }, { 45.0f, 3 }, { 45.0f, 0 }, { 199.0f, 10 }, { 500.0f, 10 } };

    for (const auto& c : cases)
    {
        if (c.x == 500.0f)
            bar.rating = 0;

        bar.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { c.x, 5.0f }, {}, 1.0f, 0, 0, 0, 0, &bar, &bar,
                                         juce::Time(), { c.x, 5.0f }, juce::Time(), 1, false));
        EXPECT_EQ (bar.rating, c.expected) << "x " << c.x;
        EXPECT_EQ (reported, c.expected);
    }
}

TEST_F (BrowserFixture, DetailsTextSkipsEmptyAndUnknownParts)
{
    struct Case
    {
        juce::String author, type, style, package;
        juce::StringArray tags;
        juce::String expected;
    };
    const Case cases[] {
        { "Ann", "Lead", "Pop", "Initial", { "a", "b" }, "Ann, Lead, Pop, Initial, a,b" },
        { "unknown", "", "Pop", "", {}, "Pop" },
        { "Unknown", "T", "", "", {}, "Unknown, T" },
    };

    for (const auto& c : cases)
    {
        PresetRecord r;
        r.author = c.author;
        r.type = c.type;
        r.style = c.style;
        r.package = c.package;
        r.tags = c.tags;
        EXPECT_EQ (TovrinPresetBrowserComponent::describeRow (r), c.expected);
    }
}

TEST_F (BrowserFixture, SavingWritesTheFileAndListsTheRowAndAFailureIsReported)
{
    makeBrowser (false);
    juce::String error;
    PresetRecord saved;
    browser->onError = [&error] (const juce::String& m) { error = m; };
    browser->onPresetSaved = [&saved] (const PresetRecord& r) { saved = r; };
    browser->stateProvider = []
    {
        juce::ValueTree state ("NuvelGenerationState");
        state.setProperty ("keyRoot", "D", nullptr);
        return state;
    };

    TovrinPresetBrowserComponent::SaveRequest request { "My Lead", "Me", "Lead", "Pop", "Pack", "notes here", "a, b" };
    browser->savePreset (request);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.isValid(); }, 30000)) << error;

    const juce::File file (saved.filePath);
    EXPECT_TRUE (file.isAChildOf (presets));
    EXPECT_EQ (tovrin::presets::PresetFiles::readPresetFile (file).state.getProperty ("keyRoot").toString(), "D");
    EXPECT_EQ (saved.notes, "notes here");
    EXPECT_TRUE (names().contains ("My Lead"));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name FROM presets WHERE name='My Lead';"), "My Lead");

    // A preset folder that cannot be written is reported, not dropped.
    // (A plain file where the author's folder must go: permissions alone do not stop root.)
    ASSERT_TRUE (presets.getChildFile ("Blocked").replaceWithText ("not a folder"));
    browser->savePreset ({ "Other", "Blocked", "Lead", "Pop", "Pack2", "", "" });
    ASSERT_TRUE (nuvel::test::pumpUntil ([&error] { return error.isNotEmpty(); }, 30000));
    EXPECT_FALSE (names().contains ("Other"));

    error.clear();
    browser->savePreset ({ "   ", "Me", "", "", "", "", "" });
    EXPECT_TRUE (error.isNotEmpty());
}

TEST_F (BrowserFixture, DeletingARowSelectsAndLoadsTheNeighbourOnce)
{
    fill (3);

    for (int i = 0; i < 3; ++i)
        nuvel::test::writeTextFile (juce::File (pathOf (i)), "<TOVRIN_PRESET name=\"x\"/>");

    makeBrowser (true);
    browser->getResultList().selectRow (1);
    ASSERT_EQ (loads, 1);
    // Skip the confirmation: "yes to all" was chosen before.
    browser->requestDelete (1);

    if (auto* dialog = juce::Component::getCurrentlyModalComponent())
        dialog->exitModalState (2);

    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return loads >= 2; }, 30000));
    waitIdle();
    EXPECT_EQ (loads, 2);
    EXPECT_FALSE (juce::File (pathOf (1)).exists());
    EXPECT_EQ (browser->getSelection().name, "Preset 2");
}
