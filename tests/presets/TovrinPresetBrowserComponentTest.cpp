/*
 * Exercises the preset browser component through its public hooks and, in the shown fixture,
 * through real clicks and keys sent to its X window. BrowserFixture builds a fresh library holding
 * a SQLite database and preset files, counts the browser's load, selection and audition callbacks,
 * and waitIdle pumps messages until the background query and scan are done. Most cases call fill,
 * then makeBrowser, then act and wait. ShownBrowserFixture adds a sounds folder, puts the browser
 * on the desktop and drives rows, buttons and dialogs through PeerInput. The cases cover ordering,
 * filters, stars, saving, deleting, files gone from disk, status text fitting, clipboard paste
 * limits and the save dialog.
 */
#include "presets/TovrinPresetBrowserComponent.h"

#include "presets/PresetFiles.h"
#include "PresetTestSupport.h"
#include "support/ContrastAudit.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/ProcessLocale.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/PastingInputFilter.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using tovrin::presets::PresetDatabase;
using tovrin::presets::PresetRecord;
using tovrin::ui::TovrinPresetBrowserComponent;
using nuvel::test::X11SelectionOwner;

namespace
{
// Fields are initialised in declaration order, so library must come before dbFile and presets,
// which are derived from it; makeLibraryFolder deletes and recreates the folder, so each case
// starts empty.
struct BrowserFixture : ::testing::Test
{
    juce::File library = nuvel::test::makeLibraryFolder();
    juce::File dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    juce::File presets = library.getChildFile ("Presets");
    std::unique_ptr<TovrinPresetBrowserComponent> browser;
    int loads = 0, selectionChanges = 0, auditions = 0;

    // The file for row i, for example pathOf (2) is ".../Presets/p2.xml"; fill and the deletion
    // checks use the same path.
    juce::String pathOf (int i) const { return presets.getChildFile ("p" + juce::String (i) + ".xml").getFullPathName(); }

    // Writes each file and upserts its row straight into the database, so the browser lists the
    // rows on open without a scan. Authors alternate: even rows are Ann and odd rows Bob, so four
    // rows give Bob on 1 and 3.
    void fill (int rows)
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));

        // Each row with its file, as a scan leaves them.
        for (int i = 0; i < rows; ++i)
        {
            nuvel::test::writeTextFile (juce::File (pathOf (i)), "<TOVRIN_PRESET name=\"Preset " + juce::String (i) + "\"/>");
            db.upsert (pathOf (i), "preset", "Preset " + juce::String (i), i % 2 == 0 ? "Ann" : "Bob", "Lead", "Pop", "Initial", { "warm" }, "");
        }
    }

    // Creates the presets folder, wires the counting callbacks and opens the database; cases that
    // need other callbacks replace them after this call. A failed ASSERT here returns only from
    // this helper.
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
        // Idle means that neither the background query nor the scan is busy; the wait gives up
        // after 30 s.
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! browser->isQueryBusy() && ! browser->isScanBusy(); }, 30000));
    }

    // Looks up a browser child by its ID with the "TovrinPresetBrowser_" prefix, so
    // "Button_editCategories" finds "TovrinPresetBrowser_Button_editCategories".
    template <typename T>
    T& child (const juce::String& id)
    {
        auto* c = dynamic_cast<T*> (browser->findChildWithID ("TovrinPresetBrowser_" + id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    /** Turns the Edit switch on as its click does. */
    void turnEditOn() { child<juce::Button> ("Button_editCategories").setToggleState (true, juce::sendNotificationSync); }

    // The result rows' names in the browser's own order, which the cases compare as lists.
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

    // In single-click mode selecting a row loads it, so loads is 1 before any typing.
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
    // Selecting the path that is already selected, with an empty second argument, must raise
    // neither a load nor a second selection change.
    browser->selectByPath (pathOf (1), {});
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (selectionChanges, 1);
}

TEST_F (BrowserFixture, SingleClickModeLoadsOnSelectionAndDoubleClickModeOnlyOnDoubleClick)
{
    fill (2);
    makeBrowser (false);
    // In double-click mode a selection alone loads nothing, while a MouseEvent with a click count
    // of 2 on the row loads once.
    browser->getResultList().selectRow (0);
    EXPECT_EQ (loads, 0);
    browser->listBoxItemDoubleClicked (0, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0,
                                                            browser.get(), browser.get(), juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (loads, 1);

    browser->setSingleClickLoads (true);
    browser->getResultList().selectRow (1);
    EXPECT_EQ (loads, 2);
    // Once single-click loading is on, the selection has already loaded, so the double-click adds
    // no second load and loads stays at 2.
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
    // Row 1 adds Ann, row 2 adds Bob, row 1 again removes Ann, row 0 ("All") clears everything,
    // and row 5, which is past the end, leaves the selection empty.
    const Case cases[] { { 1, { "Ann" } }, { 2, { "Ann", "Bob" } }, { 1, { "Bob" } }, { 0, {} }, { 5, {} } };

    for (const auto& c : cases)
    {
        click (c.row);
        EXPECT_EQ (list.selectedValues, c.expected) << "row " << c.row;
    }

    list.selectedValues = { "Bob" };
    // Setting new values drops any selection that is no longer among them.
    list.setValues ({ "All", "Ann" });
    EXPECT_TRUE (list.selectedValues.isEmpty()) << "a value that is gone is no longer selected";
}

TEST_F (BrowserFixture, FilterSelectionNarrowsTheResults)
{
    fill (4);
    makeBrowser (false);
    auto& authors = browser->getFilterList (0);
    // The author list's selection is set and its callback is called directly, as a click does;
    // only Bob's odd rows 1 and 3 remain.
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
    // On the 200-pixel bar x 5 gives 1 and x 45 gives 3; a second click on the same star clears
    // the rating to 0; x 199 gives 10.
    const Case cases[] { { 5.0f, 1 }, { 45.0f, 3 }, { 45.0f, 0 }, { 199.0f, 10 }, { 500.0f, 10 } };

    for (const auto& c : cases)
    {
        // The rating is reset first so that the click at 500, past the bar's end, sets 10 rather
        // than clearing the 10 left by the previous case.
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
    // Empty parts and a lower-case "unknown" are skipped while "Unknown" is kept, so the check is
    // case-sensitive; parts are joined by ", " and tags by "," alone.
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
    // The state provider's tree is what the file stores; its keyRoot "D" is read back from the
    // file after the save.
    browser->stateProvider = []
    {
        juce::ValueTree state ("NuvelGenerationState");
        state.setProperty ("keyRoot", "D", nullptr);
        return state;
    };

    TovrinPresetBrowserComponent::SaveRequest request { "My Lead", "Me", "Lead", "Pop", "Pack", "notes here", "a, b" };
    browser->savePreset (request);
    // The save finishes asynchronously, so this pumps until onPresetSaved has delivered a valid
    // record; on a timeout the error text is shown.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.isValid(); }, 30000)) << error;

    const juce::File file (saved.filePath);
    EXPECT_TRUE (file.isAChildOf (presets));
    EXPECT_EQ (tovrin::presets::PresetFiles::readPresetFile (file).state.getProperty ("keyRoot").toString(), "D");
    EXPECT_EQ (saved.notes, "notes here");
    EXPECT_TRUE (names().contains ("My Lead"));
    // The row is checked through the sqlite3 program, independently of the browser's own reading.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name FROM presets WHERE name='My Lead';"), "My Lead");

    // A preset folder that cannot be written is reported, not dropped.
    // (A plain file where the author's folder must go: permissions alone do not stop root.)
    ASSERT_TRUE (presets.getChildFile ("Blocked").replaceWithText ("not a folder"));
    // The author "Blocked" needs a folder where the plain file now is, so the write fails, an
    // error comes, and the row is not listed.
    browser->savePreset ({ "Other", "Blocked", "Lead", "Pop", "Pack2", "", "" });
    ASSERT_TRUE (nuvel::test::pumpUntil ([&error] { return error.isNotEmpty(); }, 30000));
    EXPECT_FALSE (names().contains ("Other"));

    error.clear();
    // A blank name is refused at once: the error is checked with no pumping.
    browser->savePreset ({ "   ", "Me", "", "", "", "", "" });
    EXPECT_TRUE (error.isNotEmpty());
}

TEST_F (BrowserFixture, SavingUnderATurkishLocaleNamesTheFileAsEverywhere)
{
    makeBrowser (false);
    juce::String error;
    PresetRecord saved;
    browser->onError = [&error] (const juce::String& m) { error = m; };
    browser->onPresetSaved = [&saved] (const PresetRecord& r) { saved = r; };

    // A Qt or GTK host has set the user's locale before it loaded the plug-in; the Turkish one
    // maps "I" to a dotless i.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    // Whatever the locale, the file names are the ASCII lower case with spaces as underscores, for
    // example "IMAGINE it" gives "imagine_it.xml", while the record keeps the name as given.
    const std::pair<const char*, const char*> cases[] { { "Intro Idea Two", "intro_idea_two.xml" },
                                                        { "IMAGINE it", "imagine_it.xml" },
                                                        { "Ice Rain", "ice_rain.xml" } };

    for (const auto& [name, fileName] : cases)
    {
        // Cleared each round, so the wait sees this round's save and not the previous one.
        saved = {};
        browser->savePreset ({ name, "", "Lead", "Pop", "", "", "" });
        ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.isValid(); }, 30000)) << error;
        EXPECT_EQ (juce::File (saved.filePath).getFileName(), fileName) << name;
        EXPECT_EQ (saved.name, name);
    }
}

TEST_F (BrowserFixture, DeletingARowSelectsAndLoadsTheNeighbourOnce)
{
    fill (3);

    // The files now carry the name "x", yet the expectations use the database names such as
    // "Preset 2", since the rows come from the database.
    for (int i = 0; i < 3; ++i)
        nuvel::test::writeTextFile (juce::File (pathOf (i)), "<TOVRIN_PRESET name=\"x\"/>");

    makeBrowser (true);
    turnEditOn();
    browser->getResultList().selectRow (1);
    ASSERT_EQ (loads, 1);
    // Skip the confirmation: "yes to all" was chosen before.
    browser->requestDelete (1);

    if (auto* dialog = juce::Component::getCurrentlyModalComponent())
        dialog->exitModalState (2);

    // Waits for a second load, then for idle, then requires exactly 2, so the neighbour is loaded
    // once and not again by the refresh.
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return loads >= 2; }, 30000));
    waitIdle();
    EXPECT_EQ (loads, 2);
    EXPECT_FALSE (juce::File (pathOf (1)).exists());
    // After row 1 of three goes, the row that took its place, "Preset 2", is selected.
    EXPECT_EQ (browser->getSelection().name, "Preset 2");
}

//==============================================================================
namespace
{
/** A browser on the desktop with rows scanned from real files, for tests that use it as a person
    would: clicks and keys go through its window. */
struct ShownBrowserFixture : BrowserFixture
{
    juce::File sounds = library.getChildFile ("Sounds");
    nuvel::test::PeerInput input;

    void show()
    {
        // The browser gets its own top-level window with no style flags, on an X server made ready
        // for it.
        ASSERT_TRUE (nuvel::test::prepareBareXServer());
        browser->addToDesktop (0);
        browser->setVisible (true);
    }

    void scan()
    {
        browser->rescan();
        waitIdle();
    }

    int rowNamed (const juce::String& name) const { return names().indexOf (name); }

    /** Clicks a result row at x (negative: from its right end). */
    bool clickRow (int row, int x)
    {
        auto& list = browser->getResultList();
        list.scrollToEnsureRowIsOnscreen (row);
        const auto area = list.getRowPosition (row, true);
        return ! area.isEmpty() && input.click (list, { x >= 0 ? area.getX() + x : area.getRight() + x, area.getCentreY() });
    }

    // Searches only the window's direct children for a button with exactly this text; if there is
    // none the case fails and false comes back.
    bool clickButton (juce::Component& window, const juce::String& text)
    {
        for (auto* c : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->getButtonText() == text)
                return input.click (*button, button->getLocalBounds().getCentre());

        ADD_FAILURE() << "no button " << text;
        return false;
    }

    /** The message an alert shows (it tells assistive technology "title. message"). */
    static juce::String messageOf (const juce::AlertWindow& alert)
    {
        // Takes what follows the first "title. " in the description; with no such prefix the
        // result is empty.
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }
};
} // namespace

TEST_F (ShownBrowserFixture, NoSelectionCallsBackIntoTheBrowserWhateverMadeIt)
{
    enum class Trigger
    {
        click,
        key,
        doubleClick,
        selectByPath,
        pathAfterReload,
        scanRefresh
    };

    struct Case
    {
        const char* name;
        int mode;
        Trigger trigger;
        int selections, loads, auditions, pathsSelected;
    };

    // Preset mode loads on a single click; sound mode plays on selection (Autoplay on).
    const Case cases[] {
        { "preset click", 0, Trigger::click, 1, 1, 0, 0 },
        { "preset key", 0, Trigger::key, 1, 1, 0, 0 },
        { "preset double-click", 0, Trigger::doubleClick, 0, 0, 0, 0 },
        { "preset selectByPath", 0, Trigger::selectByPath, 0, 0, 0, 0 },
        { "preset path after reload", 0, Trigger::pathAfterReload, 1, 0, 0, 1 },
        { "preset scan refresh", 0, Trigger::scanRefresh, 0, 0, 0, 0 },
        { "sound click", 1, Trigger::click, 1, 0, 1, 0 },
        { "sound key", 1, Trigger::key, 1, 0, 1, 0 },
        { "sound double-click", 1, Trigger::doubleClick, 0, 1, 1, 0 },
        { "sound selectByPath", 1, Trigger::selectByPath, 0, 0, 0, 0 },
        { "sound path after reload", 1, Trigger::pathAfterReload, 1, 0, 0, 1 },
        { "sound scan refresh", 1, Trigger::scanRefresh, 0, 0, 0, 0 },
    };

    // Four presets and four sound files that are not audio; the scan must still list all four in
    // each mode.
    for (int i = 0; i < 4; ++i)
    {
        nuvel::test::writeTextFile (presets.getChildFile ("p" + juce::String (i) + ".xml"),
                                    "<TOVRIN_PRESET name=\"Preset " + juce::String (i) + "\"/>");
        nuvel::test::writeTextFile (sounds.getChildFile ("s" + juce::String (i) + ".wav"), "not audio");
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case's browser is destroyed before a new one is made, so none of its
        // callbacks can reach this case's locals.
        browser.reset();
        makeBrowser (c.mode == 0);
        browser->setSoundsFolder (sounds);
        browser->setMode (c.mode);
        // Autoplay is set without notification, on only in sound mode, which makes a selection
        // there an audition.
        child<juce::Button> ("Toggle_autoplay").setToggleState (c.mode == 1, juce::dontSendNotification);
        scan();
        ASSERT_EQ (browser->getResults().size(), 4);

        const auto pathAt = [this] (int row) { return browser->getResults()[row].filePath; };
        const auto rowOf = [this] (const juce::String& path)
        {
            for (int row = 0; row < browser->getResults().size(); ++row)
                if (browser->getResults()[row].filePath == path)
                    return row;

            return -1;
        };

        // Counts for this case only; depth and deepest track how deeply callbacks nest.
        int selections = 0, loadsSeen = 0, auditionsSeen = 0, pathsSelected = 0, depth = 0, deepest = 0;

        // The owner answers every callback as the editor does, and worse: it mirrors a choice
        // that differs from the one it was told of, and picks yet another row in the list.
        const auto answer = [&] (const juce::String& reported)
        {
            // deepest keeps the highest nesting seen; a value above 1 means the browser called
            // back while the owner was still answering an earlier callback.
            deepest = juce::jmax (deepest, ++depth);

            // The limit of 4 bounds the recursion should the browser call back from inside these
            // calls.
            if (depth < 4)
            {
                // For example, a reported row 1 makes the owner select row 2 by path with
                // "mirrored" and then select row 3 in the list.
                const auto other = (rowOf (reported) + 1) % 4;
                browser->selectByPath (pathAt (other), "mirrored");
                browser->getResultList().selectRow ((other + 1) % 4);
            }

            --depth;
        };

        browser->onSelectionChanged = [&] (PresetRecord& r) { ++selections; answer (r.filePath); };
        browser->onLoadRequested = [&] (PresetRecord& r) { ++loadsSeen; answer (r.filePath); };
        browser->onAudition = [&] (const juce::File& f) { ++auditionsSeen; answer (f.getFullPathName()); };
        browser->onPathSelected = [&] (const juce::File& f) { ++pathsSelected; answer (f.getFullPathName()); };

        switch (c.trigger)
        {
            case Trigger::click: browser->getResultList().selectRow (1); break;
            case Trigger::key: EXPECT_TRUE (browser->getResultList().keyPressed (juce::KeyPress (juce::KeyPress::downKey))); break;
            case Trigger::doubleClick:
                browser->listBoxItemDoubleClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0,
                                                                        0, browser.get(), browser.get(), juce::Time(), {}, juce::Time(), 2,
                                                                        false));
                break;
            case Trigger::selectByPath: browser->selectByPath (pathAt (2), {}); break;
            case Trigger::pathAfterReload:
                // The path is set aside, and then the scan's reload selects it, giving one
                // selection change and one path-selected call.
                browser->selectPathAfterReload (pathAt (2));
                scan();
                break;
            case Trigger::scanRefresh:
                // The path is selected before the scan, with an empty second argument; neither
                // that nor the refresh that keeps it raises anything.
                browser->selectByPath (pathAt (1), {});
                scan();
                break;
        }

        waitIdle();
        EXPECT_EQ (selections, c.selections);
        EXPECT_EQ (loadsSeen, c.loads);
        EXPECT_EQ (auditionsSeen, c.auditions);
        EXPECT_EQ (pathsSelected, c.pathsSelected);
        // jmin (1, total) is 1 when any callback came and 0 when none did, so every callback must
        // have been raised outside any other.
        EXPECT_EQ (deepest, juce::jmin (1, c.selections + c.loads + c.auditions + c.pathsSelected)) << "a callback was raised inside another";
    }
}

TEST_F (ShownBrowserFixture, APresetAnotherProgramDeletedIsSaidToBeGoneAndLeavesTheListWhenChosenOrStarred)
{
    enum class Trigger
    {
        click,
        key,
        doubleClick,
        favourite,
        rating
    };

    struct Case
    {
        const char* name;
        bool singleClickLoads;
        Trigger trigger;
    };

    const Case cases[] {
        { "click, loading on a single click", true, Trigger::click },
        { "click, loading on a double click", false, Trigger::click },
        { "double click", false, Trigger::doubleClick },
        { "arrow key", true, Trigger::key },
        { "favourite switch", true, Trigger::favourite },
        { "rating star", false, Trigger::rating },
    };

    // The row whose file goes, row 2; each case restores its file and row before acting.
    const auto gone = pathOf (2);
    const auto goneWords = juce::String ("The preset \"Preset 2\" is gone: its file no longer exists, so it was taken off the list.");
    // Reads missing, favorite and rating as "m,f,r" through sqlite3; a fresh row gives "0,0,0".
    const auto rowState = [&] { return nuvel::test::sqliteCli (dbFile, "SELECT missing || ',' || favorite || ',' || rating FROM presets WHERE file_path = '" + gone + "';"); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        browser.reset();
        // fill rewrites the file and upserts the row again, which undoes what the previous case
        // changed.
        fill (4); // the row of an earlier case is back with its file
        makeBrowser (c.singleClickLoads);
        show();
        ASSERT_EQ (names(), (juce::StringArray { "Preset 0", "Preset 1", "Preset 2", "Preset 3" }));
        ASSERT_EQ (rowState(), "0,0,0");

        // The row chosen before its file goes (stars are for the chosen row), or its neighbour
        // above (the arrow key moves down onto it).
        if (c.trigger == Trigger::favourite || c.trigger == Trigger::rating || c.trigger == Trigger::key)
        {
            ASSERT_TRUE (clickRow (c.trigger == Trigger::key ? 1 : 2, 60));
            ASSERT_EQ (browser->getSelection().filePath, c.trigger == Trigger::key ? pathOf (1) : gone);
        }

        // The file goes behind the browser's back, after the list was loaded, so the browser can
        // only learn of it when it acts on the row.
        ASSERT_TRUE (juce::File (gone).deleteFile());
        const auto loadsBefore = loads;
        const auto selectionsBefore = selectionChanges;
        auto& list = browser->getResultList();
        // The row's area is taken while row 2 is still the gone row, for the double-click below.
        const auto rowArea = list.getRowPosition (2, true);

        switch (c.trigger)
        {
            case Trigger::click: ASSERT_TRUE (clickRow (2, 60)); break;
            case Trigger::key: ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (list, juce::KeyPress (juce::KeyPress::downKey))); break;
            case Trigger::doubleClick: ASSERT_TRUE (input.doubleClick (list, { rowArea.getX() + 60, rowArea.getCentreY() })); break;
            case Trigger::favourite:
            {
                auto& favourite = child<juce::Button> ("ToggleButton_favorite");
                ASSERT_TRUE (input.click (favourite, favourite.getLocalBounds().getCentre()));
                break;
            }
            case Trigger::rating:
            {
                auto& stars = child<juce::Component> ("StarRatingBar_rating");
                // Clicks 2 px before the 30% mark of the bar, for example x 58 on a 200-pixel bar,
                // so a star would be set if the row still had its file.
                ASSERT_TRUE (input.click (stars, { stars.getWidth() * 3 / 10 - 2, stars.getHeight() / 2 }));
                break;
            }
        }

        // Said at once in the browser's status, with the preset's name.
        EXPECT_TRUE (browser->isStatusShown());
        EXPECT_EQ (browser->getStatusText(), goneWords);

        // The row goes; the library keeps it as one whose file is missing, unstarred; nothing
        // is loaded or reported as chosen, and no other row changes.
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return names().size() == 3 && ! browser->isQueryBusy(); }, 30000)) << names().joinIntoString (", ");
        waitIdle();
        EXPECT_EQ (names(), (juce::StringArray { "Preset 0", "Preset 1", "Preset 3" }));
        // "1,0,0": the row is marked missing, and neither the favourite nor the star click was
        // stored.
        EXPECT_EQ (rowState(), "1,0,0");
        // Exactly the three other rows remain present and unstarred.
        EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT COUNT(*) FROM presets WHERE missing = 0 AND favorite = 0 AND rating = 0;"), "3");
        EXPECT_EQ (loads, loadsBefore);
        EXPECT_EQ (selectionChanges, selectionsBefore);
        EXPECT_FALSE (browser->getSelection().isValid());
        EXPECT_EQ (list.getSelectedRow(), -1);
        EXPECT_FALSE (child<juce::Button> ("ToggleButton_favorite").getToggleState());
        EXPECT_EQ (browser->getRatingBar().rating, 0);
        EXPECT_EQ (browser->getStatusText(), goneWords);

        // Pictures are saved only in the first case, once per review theme.
        if (c.trigger == Trigger::click && c.singleClickLoads)
            for (const auto& themeName : nuvel::test::reviewThemeNames())
            {
                browser->applyTheme (tovrin::ui::getThemeList()[nuvel::test::themeIndexNamed (themeName)]);
                nuvel::test::pumpMessages (5);
                nuvel::test::saveTestPicture (browser->createComponentSnapshot (browser->getLocalBounds()),
                                              "preset-browser-gone-" + nuvel::test::pictureSlug (themeName) + ".png");
            }

        // The next row chosen loads as before, and the word makes way.
        ASSERT_TRUE (clickRow (2, 60));
        EXPECT_EQ (browser->getSelection().name, "Preset 3");
        // Only single-click mode loads on this click.
        EXPECT_EQ (loads, loadsBefore + (c.singleClickLoads ? 1 : 0));
        EXPECT_FALSE (browser->isStatusShown()) << browser->getStatusText();
    }

    // The file back, a scan finds the row again.
    nuvel::test::writeTextFile (juce::File (gone), "<TOVRIN_PRESET name=\"Preset 2\"/>");
    // The restored file makes the scan list the row again.
    scan();
    EXPECT_TRUE (names().contains ("Preset 2"));
}

TEST_F (ShownBrowserFixture, TheDeleteConfirmationGoesWithEveryAnswerAndADeleteTakesFileRowAndUnusedFilterValues)
{
    const auto preset = [this] (const juce::String& relative, const juce::String& attributes)
    { return nuvel::test::writeTextFile (presets.getChildFile (relative), "<TOVRIN_PRESET " + attributes + "/>"); };

    // Mine's author, type, style, package and tag appear in no other preset, so deleting it must
    // take those values off the filter lists.
    const auto mine = preset ("MyPresets/Pack/Mine.xml", "name=\"Mine\" author=\"MyPresets\" type=\"Solo\" style=\"Lonely\" package=\"Own\" tags=\"onlymine\"");

    for (const auto* name : { "A", "B", "C", "D" })
        preset (juce::String ("Ann/") + name + ".xml", juce::String ("name=\"") + name + "\" author=\"Ann\" type=\"Lead\" style=\"Pop\" tags=\"warm\"");

    makeBrowser (false);
    show();
    scan();

    // A folder where a preset file was: it exists and cannot be deleted as a file.
    const auto locked = presets.getChildFile ("Ann/Locked.xml");
    // A folder with a file inside, named as a preset file, exists yet cannot be deleted as a file;
    // its row goes straight into the database.
    ASSERT_TRUE (locked.createDirectory());
    nuvel::test::writeTextFile (locked.getChildFile ("inside.txt"), "x");
    {
        PresetDatabase db;
        ASSERT_TRUE (db.open (dbFile));
        db.upsert (locked.getFullPathName(), "preset", "Locked", "Ann", "Lead", "Pop", "Initial", {}, "");
    }
    // Runs the query at once so that the new row shows; by name it sorts between "D" and "Mine".
    browser->runQueryNow();
    ASSERT_EQ (names(), (juce::StringArray { "A", "B", "C", "D", "Locked", "Mine" }));
    ASSERT_TRUE (browser->getFilterList (0).values.contains ("MyPresets"));

    // Edit on: every row shows its delete mark.
    auto& edit = child<juce::Button> ("Button_editCategories");
    ASSERT_TRUE (input.click (edit, edit.getLocalBounds().getCentre()));
    ASSERT_TRUE (edit.getToggleState());

    // Clicks 11 px inside the row's right end, where the delete mark is shown in edit mode.
    const auto askToDelete = [this] (const juce::String& name)
    {
        const auto row = rowNamed (name);
        EXPECT_GE (row, 0) << name;
        EXPECT_TRUE (clickRow (row, -11));
        return row;
    };
    // Waits until the confirmation is gone and the query that follows a delete has finished.
    const auto dialogGone = [this] { return nuvel::test::pumpUntil ([this] { return browser->getDeleteDialog() == nullptr && ! browser->isQueryBusy(); }, 30000); };

    enum class Answer
    {
        cancelButton,
        escapeKey,
        returnKey,
        yesButton,
        yesToAllButton
    };

    struct Case
    {
        const char* name;
        Answer answer;
        bool deleted;
    };

    // Cancel and Escape keep Mine; Return answers yes for A; Yes deletes Mine; Yes to All deletes
    // C and makes later deletes ask nothing.
    const Case cases[] {
        { "Mine", Answer::cancelButton, false }, { "Mine", Answer::escapeKey, false }, { "A", Answer::returnKey, true },
        { "Mine", Answer::yesButton, true },     { "C", Answer::yesToAllButton, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The file is looked up before the delete, while its row is still listed.
        const auto file = juce::File (browser->getResults()[rowNamed (c.name)].filePath);
        const auto before = names();
        const auto loadsBefore = loads;
        const auto row = askToDelete (c.name);

        // The safe pointer turns null when the dialog is deleted, which shows that an answered
        // confirmation does not linger.
        juce::Component::SafePointer<juce::AlertWindow> dialog (browser->getDeleteDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_EQ (dialog->getName(), "Delete preset");
        EXPECT_EQ (messageOf (*dialog), "Delete \"" + juce::String (c.name) + "\" from the database and disk?");
        EXPECT_EQ (dialog->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff0f1217));

        switch (c.answer)
        {
            case Answer::cancelButton: ASSERT_TRUE (clickButton (*dialog, "Cancel")); break;
            case Answer::escapeKey: ASSERT_TRUE (input.pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey))); break;
            case Answer::returnKey: ASSERT_TRUE (input.pressKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey))); break;
            case Answer::yesButton: ASSERT_TRUE (clickButton (*dialog, "Yes")); break;
            case Answer::yesToAllButton: ASSERT_TRUE (clickButton (*dialog, "Yes to All")); break;
        }

        ASSERT_TRUE (dialogGone());
        EXPECT_EQ (dialog, nullptr) << "the answered confirmation is deleted";
        EXPECT_EQ (file.existsAsFile(), ! c.deleted);

        if (! c.deleted)
        {
            EXPECT_EQ (names(), before);
            EXPECT_EQ (loads, loadsBefore);
            continue;
        }

        auto after = before;
        // The expected list loses just the deleted row; the selection goes to the row that took
        // its place, or to the new last row when the last one went, as jmin (row, size - 1) gives.
        after.remove (row);
        EXPECT_EQ (names(), after);
        // The row that took its place is selected and loaded, once.
        EXPECT_EQ (browser->getSelection().name, after[juce::jmin (row, after.size() - 1)]);
        EXPECT_EQ (loads, loadsBefore + 1);
    }

    // Mine's values had no other preset: the filter lists no longer offer them.
    EXPECT_FALSE (browser->getFilterList (0).values.contains ("MyPresets"));
    EXPECT_FALSE (browser->getFilterList (1).values.contains ("Solo"));
    EXPECT_FALSE (browser->getFilterList (2).values.contains ("Lonely"));
    EXPECT_FALSE (browser->getFilterList (3).values.contains ("onlymine"));
    EXPECT_FALSE (browser->getFilterList (4).values.contains ("Own"));
    EXPECT_TRUE (browser->getFilterList (0).values.contains ("Ann"));
    EXPECT_TRUE (browser->getFilterList (3).values.contains ("warm"));
    EXPECT_FALSE (mine.exists());

    // After "Yes to All" the next delete asks nothing; the folder cannot go: "Delete failed".
    askToDelete ("Locked");
    EXPECT_EQ (browser->getDeleteDialog(), nullptr);
    juce::Component::SafePointer<juce::AlertWindow> failed (browser->getDeleteFailedBox());
    ASSERT_NE (failed, nullptr);
    EXPECT_TRUE (failed->isShowing());
    EXPECT_EQ (failed->getName(), "Delete failed");
    EXPECT_EQ (messageOf (*failed), "The preset file could not be deleted.");
    EXPECT_TRUE (names().contains ("Locked"));
    EXPECT_TRUE (locked.isDirectory());
    ASSERT_TRUE (clickButton (*failed, "OK"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&failed] { return failed == nullptr; }, 30000));
    EXPECT_EQ (browser->getDeleteFailedBox(), nullptr);
    EXPECT_TRUE (names().contains ("Locked"));

    // Edit off forgets "Yes to All"; a second request replaces an open confirmation.
    ASSERT_TRUE (input.click (edit, edit.getLocalBounds().getCentre()));
    ASSERT_TRUE (input.click (edit, edit.getLocalBounds().getCentre()));
    askToDelete ("D");
    juce::Component::SafePointer<juce::AlertWindow> first (browser->getDeleteDialog());
    ASSERT_NE (first, nullptr);
    // A second request replaces the open confirmation: the first one is already deleted when the
    // call returns.
    browser->requestDelete (rowNamed ("B"));
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (browser->getDeleteDialog(), nullptr);
    EXPECT_EQ (messageOf (*browser->getDeleteDialog()), "Delete \"B\" from the database and disk?");
    ASSERT_TRUE (clickButton (*browser->getDeleteDialog(), "Cancel"));
    ASSERT_TRUE (dialogGone());
    EXPECT_TRUE (names().contains ("B"));
    EXPECT_TRUE (names().contains ("D"));

    // A browser closed with a question open leaves no window behind.
    askToDelete ("D");
    juce::Component::SafePointer<juce::AlertWindow> open (browser->getDeleteDialog());
    ASSERT_NE (open, nullptr);
    // Destroying the browser while a confirmation is open must delete it, and once queued messages
    // have run no modal component is left.
    browser.reset();
    EXPECT_EQ (open, nullptr);
    nuvel::test::dispatchQueuedMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

/** Every text a label is given, in order, at the moment it is given. The event loop hands
    over all queued progress in one go, so looking at the label between messages could miss
    a text that was shown.
*/
struct LabelTextRecorder : juce::Value::ValueSource
{
    // text is what the label reads back, and given holds every text set, in order.
    juce::var text;
    juce::StringArray given;

    juce::var getValue() const override { return text; }

    void setValue (const juce::var& newText) override
    {
        text = newText;
        given.add (newText.toString());
    }

    // Finds the direct child label now showing this text and points its text value at the
    // recorder, so every later setText passes through setValue; nullptr comes back when no child
    // label shows it.
    static juce::ReferenceCountedObjectPtr<LabelTextRecorder> attachTo (juce::Component& parent, const juce::String& showing)
    {
        for (auto* c : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getText() == showing)
            {
                juce::ReferenceCountedObjectPtr<LabelTextRecorder> recorder (new LabelTextRecorder());
                // Starts with the shown text, so reading the label right after attaching gives the
                // same result.
                recorder->text = showing;
                label->getTextValue().referTo (juce::Value (recorder.get()));
                return recorder;
            }
        }

        return nullptr;
    }
};

TEST_F (ShownBrowserFixture, TheScanShowsItsProgressInBothModesAndASecondRescanLeavesItAlone)
{
    // Twelve presets and twelve sound files, so progress reads "... / 12" in both modes.
    for (int i = 0; i < 12; ++i)
    {
        nuvel::test::writeTextFile (presets.getChildFile ("p" + juce::String (i) + ".xml"), "<TOVRIN_PRESET/>");
        nuvel::test::writeTextFile (sounds.getChildFile ("s" + juce::String (i) + ".wav"), "not audio");
    }

    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        browser.reset();
        makeBrowser (false);
        browser->setSoundsFolder (sounds);
        browser->setMode (mode);
        waitIdle();
        int finished = 0;
        // Set after waitIdle, so only the rescan below is counted.
        browser->onScanFinished = [&finished] { ++finished; };

        browser->rescan();
        // The scan is busy and "Scanning..." is shown as soon as rescan returns.
        EXPECT_TRUE (browser->isScanBusy());
        EXPECT_TRUE (browser->isStatusShown());
        EXPECT_EQ (browser->getStatusText(), "Scanning...");
        const auto recorder = LabelTextRecorder::attachTo (*browser, "Scanning...");
        ASSERT_NE (recorder, nullptr);

        // The scan stays busy until its end reaches the message thread, so this one surely
        // lands while it runs.
        browser->rescan();
        EXPECT_TRUE (browser->isStatusShown());
        EXPECT_EQ (browser->getStatusText(), "Scanning...");

        // Another try once progress shows, should the loop see it shown.
        bool triedDuringProgress = false;

        ASSERT_TRUE (nuvel::test::pumpUntil (
            [&]
            {
                // Tries a rescan once, at the first progress text seen, and requires the shown
                // text to be unchanged.
                if (! triedDuringProgress && browser->isScanBusy() && browser->getStatusText().startsWith ("Scanning preset"))
                {
                    const auto text = browser->getStatusText();
                    browser->rescan();
                    EXPECT_TRUE (browser->isStatusShown());
                    EXPECT_EQ (browser->getStatusText(), text);
                    triedDuringProgress = true;
                }

                return ! browser->isScanBusy();
            },
            60000));

        waitIdle();
        // A single finish shows that the extra rescans started no second scan.
        EXPECT_EQ (finished, 1);
        EXPECT_FALSE (browser->isStatusShown());
        EXPECT_EQ (browser->getResults().size(), 12);

        // Progress was shown in the browser's own words; the last text clears the label.
        const auto& given = recorder->given;
        // At least one progress text and the final clearing text.
        ASSERT_GE (given.size(), 2) << given.joinIntoString (" | ");
        EXPECT_TRUE (given[0].matchesWildcard ("Scanning preset * / 12", false)) << given.joinIntoString (" | ");
        EXPECT_TRUE (given[given.size() - 1].isEmpty()) << given.joinIntoString (" | ");

        // Every text but the last, which clears the label, is a progress line.
        for (int i = 0; i < given.size() - 1; ++i)
            EXPECT_TRUE (given[i].matchesWildcard ("Scanning preset * / 12", false)) << given[i];
    }
}

TEST_F (BrowserFixture, AFailedOpenLeavesTheListsAsTheyWere)
{
    fill (3);
    makeBrowser (false);
    const auto authors = browser->getFilterList (0).values;
    ASSERT_EQ (names().size(), 3);

    const auto blocker = library.getChildFile ("blocker");
    // A plain file where the database's folder would have to be, so the open fails.
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder belongs"));
    EXPECT_FALSE (browser->openDatabase (blocker.getChildFile ("NuvelPresetLibrary.sqlite")));
    // Queued messages and any background work run before the check, so a late update from the
    // failed open would show.
    nuvel::test::dispatchQueuedMessages();
    waitIdle();

    EXPECT_EQ (names(), (juce::StringArray { "Preset 0", "Preset 1", "Preset 2" }));
    EXPECT_EQ (browser->getFilterList (0).values, authors);
}

TEST_F (ShownBrowserFixture, TheNoteBoxPopUpTakesTheThemeColours)
{
    makeBrowser (false);
    // Mode 1, in which the note box is used here.
    browser->setMode (1);
    show();
    tovrin::ui::ColourTheme theme;
    theme.controlBackground = juce::Colour (0xff203040);
    theme.accent = juce::Colour (0xff40ff80);
    theme.controlText = juce::Colour (0xfff0e0d0);
    theme.selectedText = juce::Colour (0xff102030);
    browser->applyTheme (theme);

    // The menu window comes up from a posted call; it is looked at the moment it is there (it
    // closes itself when another process on a shared X server holds the focus).
    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    auto& noteBox = browser->getNoteBox();
    ASSERT_TRUE (input.click (noteBox, noteBox.getLocalBounds().getCentre()));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 30000)) << "no menu window";

    // The newest desktop component is taken as the menu, since the count has just grown.
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    EXPECT_EQ (menu->findColour (juce::PopupMenu::backgroundColourId), theme.controlBackground);
    EXPECT_EQ (menu->findColour (juce::PopupMenu::textColourId), theme.controlText);
    EXPECT_EQ (menu->findColour (juce::PopupMenu::highlightedBackgroundColourId), theme.accent);
    EXPECT_EQ (menu->findColour (juce::PopupMenu::highlightedTextColourId), theme.selectedText);
    // Closes the menu before the fixture ends.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (ShownBrowserFixture, AClickOnADeleteMarkNeitherSelectsNorLoadsItsRowUnlessTheAnswerIsYes)
{
    for (const auto* name : { "A", "B", "C", "D" })
        nuvel::test::writeTextFile (presets.getChildFile (juce::String (name) + ".xml"), juce::String ("<TOVRIN_PRESET name=\"") + name + "\"/>");

    // Single-click mode: choosing a row loads it into the editor at once.
    makeBrowser (true);
    show();
    scan();
    ASSERT_EQ (names(), (juce::StringArray { "A", "B", "C", "D" }));

    juce::StringArray loaded;
    // Replaces the load counter with a record of names, so both the order and the number of loads
    // are checked.
    browser->onLoadRequested = [&loaded] (PresetRecord& r) { loaded.add (r.name); };
    ASSERT_TRUE (clickRow (rowNamed ("A"), 20));
    ASSERT_EQ (loaded, juce::StringArray ("A"));

    auto& edit = child<juce::Button> ("Button_editCategories");
    ASSERT_TRUE (input.click (edit, edit.getLocalBounds().getCentre()));

    enum class Answer
    {
        cancelButton,
        escapeKey,
        yesButton
    };

    struct Case
    {
        const char* row;
        Answer answer;
        bool removeFails;
        juce::StringArray namesAfter, loadedAfter;
        const char* selectedAfter;
    };

    // The editor keeps A unless a preset goes; then the row that took its place is loaded.
    const Case cases[] {
        { "C", Answer::cancelButton, false, { "A", "B", "C", "D" }, { "A" }, "A" },
        { "C", Answer::escapeKey, false, { "A", "B", "C", "D" }, { "A" }, "A" },
        { "A", Answer::cancelButton, false, { "A", "B", "C", "D" }, { "A" }, "A" },
        { "C", Answer::yesButton, true, { "A", "B", "C", "D" }, { "A" }, "A" },
        { "C", Answer::yesButton, false, { "A", "B", "D" }, { "A", "D" }, "D" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " " + juce::String ((int) c.answer) + (c.removeFails ? " (file stays)" : ""));
        const auto file = presets.getChildFile (juce::String (c.row) + ".xml");
        // The model's removal is replaced: when removal is to fail it returns false without
        // deleting, otherwise it deletes the file; c is captured by copy so the hook does not
        // depend on the loop variable.
        browser->getModel().removeFile = [c] (const juce::File& f) { return ! c.removeFails && f.deleteFile(); };

        ASSERT_TRUE (clickRow (rowNamed (c.row), -11));
        juce::Component::SafePointer<juce::AlertWindow> dialog (browser->getDeleteDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isShowing());

        // The question is open: nothing was selected or loaded by the click.
        EXPECT_EQ (browser->getSelection().name, "A");
        EXPECT_EQ (browser->getResultList().getSelectedRow(), rowNamed ("A"));
        EXPECT_EQ (loaded, juce::StringArray ("A"));

        switch (c.answer)
        {
            case Answer::cancelButton: ASSERT_TRUE (clickButton (*dialog, "Cancel")); break;
            case Answer::escapeKey: ASSERT_TRUE (input.pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey))); break;
            case Answer::yesButton: ASSERT_TRUE (clickButton (*dialog, "Yes")); break;
        }

        // Waits for the confirmation to be deleted and for any query that follows it.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return dialog == nullptr && ! browser->isQueryBusy(); }, 30000));

        if (c.removeFails)
        {
            // The file would not go: the user is told, and nothing else changes.
            juce::Component::SafePointer<juce::AlertWindow> failed (browser->getDeleteFailedBox());
            ASSERT_NE (failed, nullptr);
            EXPECT_TRUE (failed->isShowing());
            EXPECT_EQ (failed->getName(), "Delete failed");
            EXPECT_EQ (messageOf (*failed), "The preset file could not be deleted.");
            ASSERT_TRUE (clickButton (*failed, "OK"));
            ASSERT_TRUE (nuvel::test::pumpUntil ([&failed] { return failed == nullptr; }, 30000));
        }

        EXPECT_EQ (names(), c.namesAfter);
        EXPECT_EQ (loaded, c.loadedAfter);
        EXPECT_EQ (browser->getSelection().name, c.selectedAfter);
        EXPECT_EQ (browser->getResultList().getSelectedRow(), rowNamed (c.selectedAfter));
        // A file still on disk if and only if its row is still listed.
        EXPECT_EQ (file.existsAsFile(), c.namesAfter.contains (c.row));
    }
}

TEST_F (ShownBrowserFixture, ALongStatusStaysInItsSlotShortenedInTheMiddleWithTheWholeTextAsTooltip)
{
    // Eight segments of 26 characters above a Presets folder that is never created, for the "does
    // not exist" refusal.
    const auto longFolder = library.getChildFile (juce::String::repeatedString ("a-rather-long-folder-name/", 8) + "Presets");
    const auto longName = juce::String::repeatedString ("Long", 75); // 300 characters, shortened in the file's name

    struct Case
    {
        int width;
        juce::String message;
        bool shortened;
    };
    const Case cases[] {
        { 1020, "Enter a preset name to save.", false },
        { 1020, "A folder name cannot lead out of the presets folder: ../../evil", false },
        { 1020, "The presets folder does not exist: " + longFolder.getFullPathName(), true },
        // Whole, where the selection's name gives it its place.
        { 560, "A folder name cannot lead out of the presets folder: ../../evil", false },
        // The path, then the system's reason.
        { 1020, "Could not write the preset file " + presets.getChildFile ("Me/Pack/" + longName.toLowerCase().substring (0, tovrin::presets::PresetFiles::maximumNameBytes - 4) + ".xml").getFullPathName() + ": ", true },
    };

    makeBrowser (false);
    show();
    waitIdle();
    // A plain file where the author's folder must go, so the write fails.
    nuvel::test::writeTextFile (presets.getChildFile ("Me"), "not a folder");
    const auto& label = browser->getStatusLabel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message + " at " + juce::String (c.width));
        browser->setSize (c.width, 720);
        // Every child's bounds before the save, to check afterwards that nothing moved.
        std::map<juce::Component*, juce::Rectangle<int>> before;

        for (auto* other : browser->getChildren())
            before[other] = other->getBounds();

        // Each message is a refusal or a failure of the save, as the dialog's values reach it.
        browser->setPresetsFolder (c.message.startsWith ("The presets folder") ? longFolder : presets);
        // An empty name gives the "Enter" message, the long name gives the write failure, and the
        // author "../../evil" gives the folder refusal; other cases use "Name" and "Me".
        browser->savePreset ({ c.message.startsWith ("Enter") ? "" : c.message.startsWith ("Could not") ? longName : "Name",
                               c.message.startsWith ("A folder") ? "../../evil" : "Me", "", "", "Pack", "", "" });
        // A message ending in ": " is matched as a prefix, since the system's reason text after it
        // varies; any other message must match exactly.
        const auto given = [&] { return c.message.endsWith (": ") ? browser->getStatusText().startsWith (c.message) : browser->getStatusText() == c.message; };
        ASSERT_TRUE (nuvel::test::pumpUntil (given, 30000)) << browser->getStatusText();
        const auto message = browser->getStatusText();
        ASSERT_TRUE (label.isVisible());
        EXPECT_EQ (label.getText(), message);
        // The tooltip holds the whole message only when the text is shortened, and is empty
        // otherwise.
        EXPECT_EQ (const_cast<juce::Label&> (label).getTooltip(), c.shortened ? message : juce::String()); // a tooltip is read through a non-const call

        // One line, or two smaller ones where one does not hold it, each as wide as the label
        // holds, shortened in the middle where two are not enough either.
        const auto shown = dynamic_cast<const tovrin::ui::FittingLabel&> (label).getShownLines();
        ASSERT_GE (shown.size(), 1);
        ASSERT_LE (shown.size(), 2);

        for (const auto& line : shown)
            EXPECT_LE (label.getFont().getStringWidthFloat (line), (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth());

        // Joined with a space, the lines equal the message exactly when it was not shortened.
        EXPECT_EQ (shown.joinIntoString (" ") == message, ! c.shortened) << shown.joinIntoString (" | ");

        // The label keeps to the header, beside the title, over nothing else; nothing moves.
        EXPECT_TRUE (browser->getLocalBounds().contains (label.getBounds()));
        EXPECT_EQ (label.getHeight(), 28);
        EXPECT_LE (label.getBottom(), browser->getSearchEditor().getY());

        for (auto* other : browser->getChildren())
        {
            if (other == &label)
                continue;

            // The selection's name gives its place to a text that two lines beside it would cut
            // (its reason would be lost), and nothing else does.
            if (other->getComponentID() == "TovrinPresetBrowser_Label_selectedPreset" && other->getBounds().isEmpty())
            {
                EXPECT_EQ (label.getRight(), before[other].getRight()) << "the text takes the name's place";
                continue;
            }

            EXPECT_EQ (other->getBounds(), before[other]) << other->getComponentID() << " moved";

            if (other->isVisible() && ! other->getBounds().isEmpty())
            {
                EXPECT_FALSE (other->getBounds().intersects (label.getBounds())) << other->getComponentID() << " " << other->getName();
            }
        }

        // A rescan hides the status, so each case starts with none shown.
        browser->rescan(); // hides the status again
        waitIdle();
    }
}

TEST_F (ShownBrowserFixture, ARefusalInTheHeaderKeepsItsReasonReadableAtTheSmallestAndTheDefaultSize)
{
    // Shortened in the middle, these lost the words that say why.
    const auto channels = "the \"fmt \" chunk declares 13311 channels for 3 speaker positions.";
    const auto tooLarge = "it would take 2100000 bytes, more than a preset file may hold (2097152 bytes); shorten the description or the instructions";

    struct Case
    {
        int mode;
        juce::String message;
        juce::String reason;
        int width, height;
        const char* picture;
    };
    // The Sounds mode at 520x420 and 760x560, and the preset mode at 800x560 and 1020x720.
    const Case cases[] {
        // The Sounds window's smallest and default sizes.
        { 1, juce::String ("sound-extensible-channel-mask.wav was left out of the preview: ") + channels, channels, 520, 420, "sounds-smallest" },
        { 1, juce::String ("sound-extensible-channel-mask.wav was left out of the preview: ") + channels, channels, 760, 560, "sounds-default" },
        // The preset browser on an 800 x 600 screen, and its default size.
        { 0, "Could not write the preset file " + presets.getChildFile ("Me/MyPreset.xml").getFullPathName() + ": " + tooLarge, tooLarge, 800, 560, "presets-small" },
        { 0, "Could not write the preset file " + presets.getChildFile ("Me/MyPreset.xml").getFullPathName() + ": " + tooLarge, tooLarge, 1020, 720, "presets-default" },
    };

    makeBrowser (false);
    show();
    const auto& label = dynamic_cast<const tovrin::ui::FittingLabel&> (browser->getStatusLabel());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.picture) + ": " + c.message);
        browser->setMode (c.mode);
        browser->setSize (c.width, c.height);
        waitIdle();
        // Each case sets its size and waits before the notice is shown, so the fit is made for
        // that size.
        browser->showNotice (c.message);

        // Whole, or shortened before its reason with the whole text as its tooltip.
        const auto shown = label.getShownLines().joinIntoString (" ");
        // Spaces are removed before comparing, so the check does not depend on where the text was
        // split into lines; the reason must survive at the end.
        EXPECT_TRUE (shown.removeCharacters (" ").endsWith (c.reason.removeCharacters (" "))) << shown;
        // The first six characters must show, so any shortening happens after the start.
        EXPECT_TRUE (shown.startsWith (c.message.substring (0, 6))) << shown;
        EXPECT_EQ (const_cast<tovrin::ui::FittingLabel&> (label).getTooltip(), label.isShortened() ? c.message : juce::String());
        EXPECT_TRUE (browser->getLocalBounds().contains (label.getBounds()));
        EXPECT_LE (label.getBottom(), browser->getSearchEditor().getY());

        for (auto* other : browser->getChildren())
        {
            if (other != &label && other->isVisible() && ! other->getBounds().isEmpty())
            {
                EXPECT_FALSE (other->getBounds().intersects (label.getBounds())) << other->getComponentID();
            }
        }

        for (const auto& themeName : nuvel::test::reviewThemeNames())
        {
            browser->applyTheme (tovrin::ui::getThemeByIndex (nuvel::test::themeIndexNamed (themeName)));
            nuvel::test::pumpMessages (3);
            EXPECT_TRUE (nuvel::test::saveTestPicture (browser->createComponentSnapshot (browser->getLocalBounds()),
                                                       "status-reason-" + juce::String (c.picture) + "-" + nuvel::test::pictureSlug (themeName) + ".png")
                             .existsAsFile());
        }

        // The selection's name, given way to the text in a narrow window, is back once it goes.
        browser->clearNotice();
        EXPECT_FALSE (browser->isStatusShown());
        // Once the notice is cleared, the selected-preset label is back at its width of 200.
        EXPECT_EQ (browser->findChildWithID ("TovrinPresetBrowser_Label_selectedPreset")->getWidth(), 200);
    }
}

TEST_F (BrowserFixture, AClipboardPasteTheSearchDoesNotTakeIsRefusedWholeAndSaidAndOneItTakesComesInWhole)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    fill (3);
    makeBrowser (false);
    auto* search = dynamic_cast<tovrin::ui::PastingTextEditor*> (&browser->getSearchEditor());
    ASSERT_NE (search, nullptr);
    // The command modifier, as the editor's paste key uses.
    const juce::KeyPress ctrlV ('v', juce::ModifierKeys::commandModifier, 0);

    {
        // xclip offers a large text in pieces; the framework's reader took none of it, silently.
        nuvel::test::X11SelectionOwner owner ({ nuvel::test::X11SelectionOwner::textBytes (1000000, true, 's'), true, 65536 });
        ASSERT_TRUE (owner.holdsTheClipboard());
        // "Pre" is set without notification and must still be there after the refused paste.
        search->setText ("Pre", false);
        EXPECT_TRUE (search->keyPressed (ctrlV));
        ASSERT_TRUE (nuvel::test::pumpUntil ([search] { return ! search->isPasting(); }, 60000)) << "the paste never ended";
        EXPECT_EQ (search->getText(), "Pre");
        EXPECT_TRUE (browser->isStatusShown());
        // The whole paste is refused and the reason is shown in the browser's status.
        EXPECT_EQ (browser->getStatusText(), "Nothing was pasted: the clipboard holds 1,000,000 bytes of text or more; the field takes at most 10,000 characters.");
    }

    {
        nuvel::test::X11SelectionOwner owner ({ juce::MemoryBlock ("Preset 2", 8), true, 0, true, -1, true });
        ASSERT_TRUE (owner.holdsTheClipboard());
        // With everything selected, the paste replaces "Pre" with "Preset 2", and the search then
        // narrows to that one row.
        search->selectAll();
        EXPECT_TRUE (search->keyPressed (ctrlV));
        ASSERT_TRUE (nuvel::test::pumpUntil ([search] { return ! search->isPasting(); }, 60000)) << "the paste never ended";
        EXPECT_EQ (search->getText(), "Preset 2");
        EXPECT_TRUE (nuvel::test::pumpUntil ([this] { return names() == juce::StringArray { "Preset 2" } && ! browser->isQueryBusy(); }, 30000))
            << names().joinIntoString (", ");
    }
}

//==============================================================================
namespace
{
// Decodes exactly getSize() bytes as UTF-8; the block need not end in a zero byte.
juce::String textOf (const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}
} // namespace

TEST_F (ShownBrowserFixture, EveryFieldOfTheSaveDialogTakesAClipboardPasteWholeOrRefusesItWholeInTheDialogsMessageAndSaveWritesTheDescriptionWhole)
{
    // The framework's paste kept the first 400,000 characters of the notes, cut mid-word, and
    // said nothing.
    fill (1);
    makeBrowser (false);
    show();
    PresetRecord saved;
    browser->onPresetSaved = [&saved] (const PresetRecord& r) { saved = r; };
    browser->stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    browser->showSaveDialog();
    auto* dialog = browser->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000));
    // The dialog's message before any paste, which must come back after every accepted paste.
    const auto askedFirst = messageOf (*dialog);

    const juce::KeyPress selectAll ('a', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress paste ('v', juce::ModifierKeys::commandModifier, 0);

    /** What a field holds after a person clicked into it, selected all and pasted, once the
        paste ended; the text before the paste goes into before. A combo box edits in a field that
        comes up on the click and goes when the window loses the focus (see editInLabel).
    */
    const auto pasteInto = [&] (const juce::String& field, juce::String& before) -> std::optional<juce::String>
    {
        if (auto* editor = dialog->getTextEditor (field))
        {
            if (! input.click (*editor, { 8, editor->getHeight() / 2 }) || ! nuvel::test::PeerInput::pressKeyInto (*editor, selectAll))
                return {};

            before = editor->getText();

            if (! nuvel::test::PeerInput::pressKeyInto (*editor, paste))
                return {};

            auto* filter = tovrin::ui::PastingInputFilter::of (*editor);

            if (filter == nullptr || ! nuvel::test::pumpUntil ([filter] { return ! filter->isPasting(); }, 60000))
                return {};

            return editor->getText();
        }

        juce::Label* label = nullptr;

        // The combo box's last Label child is the one that is edited.
        for (auto* child : dialog->getComboBoxComponent (field)->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;

        if (label == nullptr)
            return {};

        before = label->getText();
        const auto pasteEnded = [] (juce::TextEditor& f)
        {
            auto* filter = tovrin::ui::PastingInputFilter::of (f);
            return filter != nullptr && ! filter->isPasting();
        };

        if (! input.editInLabel (*label, { 8, label->getHeight() / 2 }, { selectAll, paste }, pasteEnded))
            return {};

        auto* open = label->getCurrentTextEditor();
        // The text of the editor if it is still open, or else the label's.
        return open != nullptr ? open->getText() : label->getText();
    };

    const auto noteBytes = X11SelectionOwner::lineBytes (990000);
    const auto notes = textOf (noteBytes);
    // tooLong (n) gives n characters, one more than the field in question takes.
    const auto tooLong = [] (int characters) { return X11SelectionOwner::textBytes (characters, true, 'w'); };
    const juce::String saidOverTheLine ("Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters.");

    struct Case
    {
        const char* field;
        X11SelectionOwner::Offer offer;
        juce::String holds; // empty: what it held before
        juce::String said;  // empty: the dialog's own message (a refusal said before no longer stands)
    };

    // The first four pastes are one character over their field's limit and are refused whole; the
    // last three fit, and each one puts the dialog's first message back.
    const Case cases[] = {
        { "description", { tooLong (1000001), true, 65536 }, {}, "Nothing was added: the field would hold 1,000,001 characters; it takes at most 1,000,000 characters." },
        { "name", { tooLong (10001) }, {}, saidOverTheLine },
        { "author", { tooLong (10001), true, 4096 }, {}, saidOverTheLine },
        { "tags", { tooLong (10001) }, {}, saidOverTheLine },
        { "description", { noteBytes, true, 65536 }, notes, {} },
        { "author", { juce::MemoryBlock ("Pat", 3) }, "Pat", {} },
        { "name", { juce::MemoryBlock ("Long Notes", 10) }, "Long Notes", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        // The clipboard is held only for the duration of this case's paste.
        X11SelectionOwner owner (c.offer);
        ASSERT_TRUE (owner.holdsTheClipboard());
        const auto messageBefore = messageOf (*dialog);
        juce::String before;
        const auto holds = pasteInto (c.field, before);
        ASSERT_TRUE (holds.has_value()) << "the paste never ended";

        // When a paste is refused the field must hold exactly what it held before; when it is
        // accepted it must hold the whole pasted text.
        EXPECT_TRUE (*holds == (c.holds.isEmpty() ? before : c.holds)) << "the field holds " << holds->length() << " characters";
        EXPECT_EQ (messageOf (*dialog), c.said.isEmpty() ? askedFirst : c.said) << "before the paste it said: " << messageBefore;
    }

    EXPECT_EQ (messageOf (*dialog), askedFirst);
    // The name and author saved are those of the last accepted pastes, "Long Notes" and "Pat".
    ASSERT_TRUE (clickButton (*dialog, "Save"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.isValid(); }, 60000));

    EXPECT_EQ (saved.name, "Long Notes");
    EXPECT_EQ (saved.author, "Pat");
    EXPECT_TRUE (saved.notes == notes) << saved.notes.length() << " characters saved as the notes";
    const auto written = tovrin::presets::PresetFiles::loadXml (juce::File (saved.filePath));
    ASSERT_NE (written, nullptr);
    // The whole 990,000-byte text comes back both in the record and as the file's description
    // attribute.
    EXPECT_TRUE (written->getStringAttribute ("description") == notes)
        << written->getStringAttribute ("description").length() << " characters written as the description";
}

TEST_F (ShownBrowserFixture, TheSaveDialogSaysARefusalReadablyInItsMessageLineInEveryReviewTheme)
{
    namespace cc = tovrin::ui::ColourContrast;
    makeBrowser (false);
    show();
    const auto themes = tovrin::ui::getThemeList();

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        SCOPED_TRACE (themeName);
        // As the editor hands it on: its see-through colours as they show.
        browser->applyTheme (cc::readableTheme (themes[nuvel::test::themeIndexNamed (themeName)]));
        browser->showSaveDialog();
        auto* dialog = browser->getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000));

        // An input method's text, one character more than the name takes.
        auto* name = dialog->getTextEditor ("name");
        name->selectAll();
        // 10,001 characters at once are refused whole, so the default name stays and the message
        // line gives the reason.
        name->insertTextAtCaret (juce::String::repeatedString ("w", 10001));
        EXPECT_EQ (name->getText(), "New Preset");
        EXPECT_EQ (messageOf (*dialog), "Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters.");

        const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "browser-save-dialog-refusal-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());

        // Each readability finding on the dialog's picture must pass, and each failure is
        // described.
        for (const auto& f : nuvel::test::measureReadability (*dialog, picture))
            EXPECT_TRUE (f.passes()) << f.describe();

        const auto background = dialog->findColour (juce::AlertWindow::backgroundColourId);
        const auto selected = nuvel::test::measureSelectedText (*name, background);
        EXPECT_TRUE (selected.passes()) << selected.describe();
        // The window paints its message itself, in its text colour.
        EXPECT_GE (cc::ratioOn (dialog->findColour (juce::AlertWindow::textColourId), background), cc::minimumTextRatio);

        // Closes the dialog, and waits for it to go, before the next theme opens a new one.
        dialog->exitModalState (0);
        ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return browser->getSaveDialog() == nullptr; }, 30000));
    }
}

TEST_F (ShownBrowserFixture, TheSaveDialogOpensWithTheNameSelectedInTheFocusAndARefusedSaveOpensItAgainWithTheFields)
{
    makeBrowser (false);
    show();
    browser->stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    juce::StringArray said;
    browser->onError = [&said] (const juce::String& message) { said.add (message); };
    PresetRecord saved;
    browser->onPresetSaved = [&saved] (const PresetRecord& r) { saved = r; };

    browser->showSaveDialog();
    auto* dialog = browser->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing() && dialog->hasKeyboardFocus (true); }, 60000))
        << "the dialog never took the keyboard focus";
    auto* name = dialog->getTextEditor ("name");
    EXPECT_TRUE (name->hasKeyboardFocus (false));
    EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, name->getTotalNumChars()));

    // Typed characters replace the selected default name one key at a time.
    for (auto* p = "Long Notes"; *p != 0; ++p)
        ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*dialog, juce::KeyPress ((int) *p, {}, (juce::juce_wchar) *p)));

    EXPECT_EQ (name->getText(), "Long Notes");

    // More than a preset file may hold, as UTF-8.
    const auto euros = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 800000);
    dialog->getTextEditor ("description")->setText (euros);
    dialog->getComboBoxComponent ("author")->setText ("Pat", juce::dontSendNotification);
    ASSERT_TRUE (clickButton (*dialog, "Save"));
    // Waits for the error, for the dialog to be open again and for no save to be running.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&said, this] { return ! said.isEmpty() && browser->getSaveDialog() != nullptr && ! browser->isSaveRunning(); }, 60000));
    EXPECT_TRUE (said[0].contains ("more than a preset file may hold")) << said[0];

    // Fetched again, since the dialog shown after the refusal need not be the one that was
    // clicked.
    dialog = browser->getSaveDialog();
    ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000));
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Long Notes");
    EXPECT_EQ (dialog->getComboBoxComponent ("author")->getText(), "Pat");
    EXPECT_TRUE (dialog->getTextEditorContents ("description") == euros) << dialog->getTextEditorContents ("description").length() << " characters came back";
    EXPECT_TRUE (messageOf (*dialog).contains ("more than a preset file may hold")) << messageOf (*dialog);
    EXPECT_FALSE (saved.isValid());

    // A short description now fits, so the second Save writes the fields that came back with the
    // dialog.
    dialog->getTextEditor ("description")->setText ("Short.");
    ASSERT_TRUE (clickButton (*dialog, "Save"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.isValid(); }, 60000));
    EXPECT_EQ (saved.name, "Long Notes");
    EXPECT_EQ (saved.notes, "Short.");
}
