/*
 * Tests the preset toolbar from end to end. It covers index stepping and strip layout, saves that
 * write XML preset files and rows in an SQLite library, the background listing of the preset
 * folder, and the save dialog and preset browser the toolbar opens. Most tests build a fresh
 * library folder and point the toolbar at its Presets subfolder and database file. They then start
 * a save, step or dialog action and call pumpUntil until the asynchronous result shows up (a
 * callback count, a listed file, an idle flag) or the timeout fails the assertion. Dialog and
 * browser tests need a bare X server and real peer input. ScanGate holds a library scan part way
 * so a save and a delete can race it.
 */
#include "presets/TovrinPresetToolbarComponent.h"

#include "presets/LibraryScanner.h"
#include "presets/PresetFiles.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "PresetTestSupport.h"
#include "support/ContrastAudit.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "support/ProcessLocale.h"
#include "support/TestPictures.h"
#include "support/X11SelectionOwner.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/PastingInputFilter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using tovrin::ui::TovrinPresetToolbarComponent;

// steppedIndex takes the current index, a step of +1 or -1 and the list size, and wraps at both
// ends. For example, index 2 with delta 1 and count 3 would be 3, which wraps to 0, and index 0
// with delta -1 would be -1, which wraps to 2. An index of -1 means no current file, so stepping
// forward lands on 0.
TEST (TovrinPresetToolbarComponent, StepsWrapAroundAtBothEnds)
{
    struct Case
    {
        // One row of the table: the current index, the step, the number of files and the index the
        // step must give.
        int index, delta, count, expected;
    };
    const Case cases[] {
        { -1, 1, 3, 0 },  // no current file: next takes the first
        { 0, -1, 3, 2 },  // no current file (index 0 for previous) or the first: previous takes the last
        { 2, 1, 3, 0 },   // last wraps to first
        { 1, 1, 3, 2 },   { 1, -1, 3, 0 }, { 0, 1, 1, 0 }, { 0, -1, 1, 0 },
    };

    // The inputs are streamed after each expectation so a failure names the row, since the table
    // rows carry no labels.
    for (const auto& c : cases)
        EXPECT_EQ (TovrinPresetToolbarComponent::steppedIndex (c.index, c.delta, c.count), c.expected)
            << c.index << " " << c.delta << " " << c.count;
}

// Buttons are 34 pixels with a 4 pixel gap, so they sit at 0, 38 (34 + 4) and 76 (72 + 4). Slot 2
// takes the top of the name range, 130, and ends at 206. The last button starts 4 pixels on, at
// 210. The strip uses 244 of the 300 pixels and leaves the rest empty on the right.
TEST (TovrinPresetToolbarComponent, LaysOutTheStripFromTheLeft)
{
    TovrinPresetToolbarComponent toolbar;
    // The slot sized by this range may grow from 60 to 130 pixels; with 300 pixels on offer it
    // takes the full 130.
    toolbar.setNameLabelWidthRange (60, 130);
    toolbar.setButtonSizes (34, 34, 34);
    toolbar.setSize (300, 34);
    EXPECT_EQ (toolbar.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 34, 34));
    EXPECT_EQ (toolbar.getButton (1).getBounds(), juce::Rectangle<int> (38, 0, 34, 34));
    EXPECT_EQ (toolbar.getButton (2).getBounds(), juce::Rectangle<int> (76, 0, 130, 34));
    EXPECT_EQ (toolbar.getButton (3).getBounds(), juce::Rectangle<int> (210, 0, 34, 34));
    // The toolbar and its first button carry fixed component IDs, so findChildWithID can find
    // them.
    EXPECT_EQ (toolbar.getComponentID(), "presetToolbar");
    EXPECT_EQ (toolbar.getButton (0).getComponentID(), "presetToolbarPreviousButton");
}

TEST (TovrinPresetToolbarComponent, SaveThenStepLoadsTheSavedPresetsInNameOrder)
{
    // Each test makes its own library folder, so files and database rows from one test never show
    // up in another.
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (dbFile);
    // The state provider supplies the tree written into every saved preset. Its bars value of 8
    // lets the load callback check that the state came back out of the file.
    toolbar.stateProvider = []
    {
        juce::ValueTree state ("NuvelGenerationState");
        state.setProperty ("bars", 8, nullptr);
        return state;
    };
    juce::StringArray saved, loaded;
    toolbar.onPresetSaved = [&saved] (const juce::String& name) { saved.add (name); };
    toolbar.onPresetLoaded = [&loaded] (const juce::ValueTree& state, const juce::String& name)
    {
        EXPECT_EQ ((int) state.getProperty ("bars"), 8);
        loaded.add (name);
    };

    // savePreset returns true once the save has started. Completion is reported through
    // onPresetSaved, which only runs while the message loop is pumped. The fields are the name,
    // the author, two category values, the package, the description, and a last one left empty
    // here.
    ASSERT_TRUE (toolbar.savePreset ({ "Beta", "Me", "Lead", "Pop", "Pack", "first", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.size() == 1; }, 30000));
    // The description and the current name are set by the save itself, before any file is stepped
    // onto.
    EXPECT_EQ (toolbar.getLastDescription(), "first");
    EXPECT_EQ (toolbar.getCurrentPresetName(), "Beta");
    // The slash typed in the name becomes an underscore in the file name, so "Alpha/2" is written
    // as Alpha_2.xml. The file goes below the author folder and then the package folder.
    ASSERT_TRUE (toolbar.savePreset ({ "Alpha/2", "Me", "Lead", "Pop", "Pack", "", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved.size() == 2; }, 30000));
    EXPECT_TRUE (presets.getChildFile ("Me/Pack/Alpha_2.xml").existsAsFile());
    // The author value is recorded in the database as a preset category, as well as being used as
    // the folder name.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT value FROM categories WHERE kind='preset' AND category='author' AND value='Me';"), "Me");

    // The listing runs in the background, so each poll asks for it again until both saved files
    // appear.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { toolbar.refreshPresetList(); return toolbar.getPresetFiles().size() == 2; }, 30000));
    // With no current file, the forward step starts from -1 and lands on index 0. That is Alpha_2,
    // which sorts before Beta.
    toolbar.setCurrentPresetFile ({});
    toolbar.stepPreset (1);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&loaded] { return loaded.size() == 1; }, 30000));
    // The loaded name comes from the file, "Alpha_2", not from the typed "Alpha/2".
    EXPECT_EQ (loaded[0], "Alpha_2");
    toolbar.stepPreset (1);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&loaded] { return loaded.size() == 2; }, 30000));
    // This third step starts from Beta, the last of two files, and wraps to index 0, so Alpha_2
    // loads again.
    toolbar.stepPreset (1);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&loaded] { return loaded.size() == 3; }, 30000));
    EXPECT_EQ (loaded, (juce::StringArray { "Alpha_2", "Beta", "Alpha_2" }));
}

// Saving under the same name, author and package writes over the same file, and the library keeps
// a single row that holds the newer description.
TEST (TovrinPresetToolbarComponent, SavingThePresetAgainKeepsItsNewDescriptionInTheLibrary)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (dbFile);
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    int saved = 0;
    toolbar.onPresetSaved = [&saved] (const juce::String&) { ++saved; };

    // The second save writes over the same file, as the user's word on it.
    ASSERT_TRUE (toolbar.savePreset ({ "Beta", "Me", "Lead", "Pop", "Pack", "first words", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved == 1; }, 30000));
    ASSERT_TRUE (toolbar.savePreset ({ "Beta", "Me", "Lead", "Pop", "Pack", "second words", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved == 2; }, 30000));

    // A count of 1 shows that the second save updated the existing row instead of inserting a
    // second one.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT count(*) FROM presets;"), "1");
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT notes FROM presets;"), "second words");
}

TEST (TovrinPresetToolbarComponent, SavingUnderAGermanLocaleStampsTheTimesWithAPoint)
{
    // A Qt or GTK host has set the user's locale before it loaded the plug-in; the German one
    // writes a decimal comma.
    NUVEL_UNDER_LOCALE ("de_DE.UTF-8");

    // The locale stays in force for the whole test, so the timestamps are formatted under it.
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    int saved = 0;
    toolbar.onPresetSaved = [&saved] (const juce::String&) { ++saved; };

    ASSERT_TRUE (toolbar.savePreset ({ "Late Night", "Me", "Lead", "Pop", "Pack", "", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved == 1; }, 30000));

    // The search is recursive, because the file lands two folder levels down, below the author and
    // the package.
    const auto files = presets.findChildFiles (juce::File::findFiles, true, "*.xml");
    ASSERT_EQ (files.size(), 1);
    const auto xml = juce::parseXML (files.getFirst());
    ASSERT_NE (xml, nullptr);

    for (const auto* attribute : { "created", "modified" })
    {
        // 2024-01-02T03:04:05.678 and the offset, as the standalone writes it.
        const auto stamp = xml->getStringAttribute (attribute);
        // Only the time after the 'T' is checked. For "03:04:05.678" followed by an offset, index
        // 8 must be the point and indices 9 to 11 the three digits. Under a decimal comma index 8
        // would be ','. A length of at least 13 allows the 12 characters of the time plus at least
        // one character of offset.
        const auto time = stamp.fromFirstOccurrenceOf ("T", false, false);
        EXPECT_TRUE (time.length() >= 13 && time[8] == '.' && time.substring (9, 12).containsOnly ("0123456789")) << attribute << "=" << stamp;
    }
}

TEST (TovrinPresetToolbarComponent, AFailedSaveIsReported)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    juce::String error;
    toolbar.onError = [&error] (const juce::String& m) { error = m; };

    // A blank name is refused at once: savePreset returns false and onError has already been
    // called, so the error is checked without pumping the message loop.
    EXPECT_FALSE (toolbar.savePreset ({ "  ", "Me", "", "", "", "", "" }));
    EXPECT_TRUE (error.isNotEmpty());

    error.clear();
    // The tests run as root, so a read-only folder would still be written: a file standing
    // where the author's folder must go makes the write fail instead.
    ASSERT_TRUE (presets.getChildFile ("Me").replaceWithText ("not a folder"));
    // This save starts, so it returns true. The failure only shows when the author folder cannot
    // be made, and the error arrives later.
    EXPECT_TRUE (toolbar.savePreset ({ "Name", "Me", "", "", "", "", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&error] { return error.isNotEmpty(); }, 30000));
    // After a failed save the toolbar is no longer saving, so a later save can start.
    EXPECT_FALSE (toolbar.isSaving());
}

TEST (TovrinPresetToolbarComponent, AFolderChangedWhileTheListIsMadeIsListedToo)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto first = library.getChildFile ("First"), second = library.getChildFile ("Second");

    // Two hundred files make the first listing last long enough for the second folder change to
    // arrive while it is still running.
    for (int i = 0; i < 200; ++i)
        nuvel::test::writeTextFile (first.getChildFile ("a" + juce::String (i) + ".xml"), "<TOVRIN_PRESET name=\"a\"/>");

    nuvel::test::writeTextFile (second.getChildFile ("only.xml"), "<TOVRIN_PRESET name=\"only\"/>");

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFileExtension (".xml");
    toolbar.setPresetFolder (first);
    toolbar.setPresetFolder (second); // while the first list is still being made
    // The wait needs both an idle listing and exactly one file, so a late result from the 200-file
    // folder that replaced the newer one would fail here.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return ! toolbar.isListBusy() && toolbar.getPresetFiles().size() == 1; }, 30000))
        << toolbar.getPresetFiles().size() << " files listed";
    EXPECT_EQ (toolbar.getPresetFiles()[0].getFileName(), "only.xml");
}

TEST (TovrinPresetToolbarComponent, APresetSavedUnderAnyNameTheDialogTakesIsListedAndFoundByAScan)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    // Saved that way before names starting with "." were listed.
    nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/.earlier.xml"), "<TOVRIN_PRESET name=\".earlier\"/>");

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };

    struct Case
    {
        const char* typed;
        const char* author;
        const char* name; // as saved and listed
        const char* file; // below the presets folder
    };
    // The rows check that a leading dot is kept, that slashes become underscores so the file stays
    // below Me/Initial, and that an author beginning with a dot is used as the folder name
    // unchanged.
    const Case cases[] {
        { ".secret bass", "Me", ".secret bass", "Me/Initial/.secret bass.xml" },
        { "../../evil/name", "Me", ".._.._evil_name", "Me/Initial/.._.._evil_name.xml" },
        { "Plain", ".hidden", "Plain", ".hidden/Initial/Plain.xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // showSaveDialog opens the dialog without blocking. exitModalState(1) then stands for
        // pressing Save with the fields filled in.
        toolbar.showSaveDialog();
        auto* dialog = toolbar.getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (c.typed);
        dialog->getComboBoxComponent ("author")->setText (c.author, juce::dontSendNotification);
        dialog->getComboBoxComponent ("package")->setText ("Initial", juce::dontSendNotification);
        dialog->exitModalState (1);
        // The wait covers the dialog closing, the save finishing and the current name turning into
        // the expected saved name, since each happens asynchronously.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! toolbar.isSaveDialogOpen() && ! toolbar.isSaving() && toolbar.getCurrentPresetName() == c.name; }, 30000));
        EXPECT_EQ (toolbar.getCurrentPresetFile(), presets.getChildFile (c.file));
        EXPECT_TRUE (presets.getChildFile (c.file).existsAsFile());
    }

    // The toolbar steps through all of them...
    const auto listed = [&toolbar, &presets] (const juce::String& relative) { return toolbar.getPresetFiles().contains (presets.getChildFile (relative)); };
    // Four files are expected: the three saved here plus the earlier dot file.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&]
                                         {
                                             toolbar.refreshPresetList();
                                             return toolbar.getPresetFiles().size() == 4;
                                         },
                                         30000))
        << toolbar.getPresetFiles().size() << " files listed";
    const auto shown = [&toolbar] {
        juce::StringArray names;

        for (const auto& file : toolbar.getPresetFiles())
            names.add (file.getFullPathName());

        return names.joinIntoString (", ");
    };
    EXPECT_TRUE (listed ("Me/Initial/.earlier.xml")) << shown();

    for (const auto& c : cases)
        EXPECT_TRUE (listed (c.file)) << c.file << " among " << shown();

    // ...and the browser's scan lists them, a second scan included.
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    // The browser is a real window, so it needs the X server prepared just before.
    toolbar.openPresetBrowser();
    auto* browser = toolbar.getBrowser();
    ASSERT_NE (browser, nullptr);

    // A second rescan must list the same four names, with none doubled or dropped.
    for (int scan = 0; scan < 2; ++scan)
    {
        // The first wait lets any scan already running finish before rescan starts a new one.
        ASSERT_TRUE (nuvel::test::pumpUntil ([browser] { return ! browser->isScanBusy() && ! browser->isQueryBusy(); }, 30000));
        browser->rescan();
        ASSERT_TRUE (nuvel::test::pumpUntil ([browser] { return ! browser->isScanBusy() && ! browser->isQueryBusy(); }, 30000));

        juce::StringArray names;

        for (const auto& row : browser->getResults())
            names.add (row.name);

        // sort(false) compares case-sensitively, so the expected order follows character codes,
        // and '.' sorts before letters.
        names.sort (false);
        EXPECT_EQ (names, (juce::StringArray { ".._.._evil_name", ".earlier", ".secret bass", "Plain" }));
    }
}

TEST (TovrinPresetToolbarComponent, TheSaveDialogShowsNoMessageLine)
{
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (nuvel::test::makeLibraryFolder().getChildFile ("Presets"));
    toolbar.showSaveDialog();
    auto* dialog = toolbar.getSaveDialog();
    ASSERT_NE (dialog, nullptr);

    // What an alert window says goes to screen readers as "title. message".
    EXPECT_EQ (dialog->getDescription().trim(), "Save Preset.");

    // Every visible label must have a transparent text colour, so an empty message line paints
    // nothing.
    for (auto* child : dialog->getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
        {
            EXPECT_TRUE (label->findColour (juce::Label::textColourId).isTransparent()) << label->getText();
        }
    }

    // exitModalState(0) cancels the dialog, and the wait lets the toolbar notice that it closed.
    dialog->exitModalState (0);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return ! toolbar.isSaveDialogOpen(); }, 30000));
}

TEST (TovrinPresetToolbarComponent, TheSaveDialogSaysARefusedClipboardPasteInAMessageLineAndSavesAPastedDescriptionWhole)
{
    using nuvel::test::X11SelectionOwner;
    using tovrin::ui::PastingInputFilter;
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    const auto library = nuvel::test::makeLibraryFolder();
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (library.getChildFile ("Presets"));
    toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    int saved = 0;
    toolbar.onPresetSaved = [&saved] (const juce::String&) { ++saved; };
    // commandModifier is the Ctrl key on Linux.
    const juce::KeyPress ctrlV ('v', juce::ModifierKeys::commandModifier, 0);

    // The dialog's X window appears asynchronously, so the helper waits until it is showing and
    // returns null if it never does.
    const auto openDialog = [&toolbar]
    {
        toolbar.showSaveDialog();
        auto* dialog = toolbar.getSaveDialog();
        return dialog != nullptr && nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000) ? dialog : nullptr;
    };

    // Selecting everything first makes the paste replace the field's text. The paste reads the X
    // selection asynchronously through the field's input filter, so the helper polls until the
    // filter stops pasting and returns false if it never does.
    const auto pasteInto = [&ctrlV] (juce::TextEditor& field)
    {
        field.selectAll();
        field.keyPressed (ctrlV);
        auto* filter = PastingInputFilter::of (field);
        return filter != nullptr && nuvel::test::pumpUntil ([filter] { return ! filter->isPasting(); }, 60000);
    };

    // The dialog has no message line until it has something to say.
    const auto themes = tovrin::ui::getThemeList();

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        SCOPED_TRACE (themeName);
        // As the editor hands it on: its see-through colours as they show.
        toolbar.applyTheme (tovrin::ui::ColourContrast::readableTheme (themes[nuvel::test::themeIndexNamed (themeName)]));
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        const auto heightBefore = dialog->getHeight();

        // The clipboard holds 10,001 characters, one more than the field takes, so the paste is
        // refused whole and the name keeps the text offered.
        X11SelectionOwner owner ({ X11SelectionOwner::textBytes (10001, true, 'w') });
        ASSERT_TRUE (owner.holdsTheClipboard());
        auto* name = dialog->getTextEditor ("name");
        ASSERT_TRUE (pasteInto (*name)) << "the paste never ended";
        EXPECT_EQ (name->getText(), "New Preset");
        EXPECT_EQ (dialog->getDescription(), "Save Preset. Nothing was added: the field would hold 10,001 characters; it takes at most 10,000 characters.");
        // The dialog grows to make room for the message line, which it lacked while it had nothing
        // to say.
        EXPECT_GT (dialog->getHeight(), heightBefore) << "no room was made for the message";

        // The name comes up selected: it reads on its selection, and the message reads too.
        const auto selected = nuvel::test::measureSelectedText (*name, dialog->findColour (juce::AlertWindow::backgroundColourId));
        EXPECT_TRUE (selected.passes()) << selected.describe();

        // A description over two lines, as notes often are, for the picture.
        dialog->getTextEditor ("description")->setText ("Warm pad for the intro.\nDrop the fifth in the bridge.", false);
        const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "save-dialog-refusal-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());

        // Each piece of text found in the snapshot must pass its readability check.
        for (const auto& f : nuvel::test::measureReadability (*dialog, picture))
            EXPECT_TRUE (f.passes()) << f.describe();

        // The window paints its message itself, in its text colour.
        EXPECT_GE (tovrin::ui::ColourContrast::ratioOn (dialog->findColour (juce::AlertWindow::textColourId), dialog->findColour (juce::AlertWindow::backgroundColourId)),
                   tovrin::ui::ColourContrast::minimumTextRatio);

        dialog->exitModalState (0);
        ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return ! toolbar.isSaveDialogOpen(); }, 30000));
    }

    // The framework's paste kept the first 400,000 characters of these notes, cut mid-word.
    const auto noteBytes = X11SelectionOwner::lineBytes (990000);
    const auto notes = juce::String::fromUTF8 (static_cast<const char*> (noteBytes.getData()), (int) noteBytes.getSize());
    X11SelectionOwner owner ({ noteBytes, true, 65536 });
    ASSERT_TRUE (owner.holdsTheClipboard());
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* description = dialog->getTextEditor ("description");
    ASSERT_TRUE (pasteInto (*description)) << "the paste never ended";
    // The plain == keeps a mismatch from printing nearly a megabyte of text; only the field's
    // length is streamed.
    EXPECT_TRUE (description->getText() == notes) << "the field holds " << description->getTotalNumChars() << " characters";
    // A paste that is accepted leaves no message, so the description is only the title again.
    EXPECT_EQ (dialog->getDescription().trim(), "Save Preset.");

    dialog->exitModalState (1);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved == 1; }, 60000));
    // Reading the written file back shows that the pasted description reached the disk whole.
    const auto written = tovrin::presets::PresetFiles::loadXml (toolbar.getCurrentPresetFile());
    ASSERT_NE (written, nullptr);
    EXPECT_TRUE (written->getStringAttribute ("description") == notes)
        << written->getStringAttribute ("description").length() << " characters written as the description";
}

TEST (TovrinPresetToolbarComponent, TheListIsMadeAgainAfterTheBrowsersScanAndAfterADelete)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    const auto file = [&presets] (const char* name) { return presets.getChildFile (juce::String ("Me/Initial/") + name + ".xml"); };

    for (const auto* name : { "A", "B" })
        nuvel::test::writeTextFile (file (name), juce::String ("<TOVRIN_PRESET name=\"") + name + "\"><NuvelGenerationState/></TOVRIN_PRESET>");

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
    // The toolbar lists A and B on its own, before the browser is opened.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return ! toolbar.isListBusy() && toolbar.getPresetFiles().size() == 2; }, 30000));

    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    toolbar.openPresetBrowser();
    auto* browser = toolbar.getBrowser();
    ASSERT_NE (browser, nullptr);
    // Idle means the browser has no scan or query running and the toolbar has no listing in
    // progress. The toolbar's list follows the browser's changes only after all three have
    // stopped.
    const auto idle = [&] { return ! browser->isScanBusy() && ! browser->isQueryBusy() && ! toolbar.isListBusy(); };
    ASSERT_TRUE (nuvel::test::pumpUntil (idle, 30000));

    // A file written by someone else is found by the browser's scan, and the toolbar steps onto it.
    nuvel::test::writeTextFile (file ("C"), "<TOVRIN_PRESET name=\"C\"><NuvelGenerationState/></TOVRIN_PRESET>");
    // C is written behind the toolbar's back. Only the browser's rescan finds it, and the toolbar
    // then lists three files.
    browser->rescan();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return idle() && toolbar.getPresetFiles().size() == 3; }, 30000))
        << toolbar.getPresetFiles().size() << " files listed";

    // B goes in the browser: the toolbar never steps onto it again.
    dynamic_cast<juce::Button&> (*browser->findChildWithID ("TovrinPresetBrowser_Button_editCategories")).setToggleState (true, juce::sendNotificationSync);
    int row = -1;

    // The row is looked up by name, because the browser decides the order of its rows.
    for (int i = 0; i < browser->getResults().size(); ++i)
        if (browser->getResults()[i].name == "B")
            row = i;

    ASSERT_GE (row, 0);
    browser->requestDelete (row);
    ASSERT_NE (browser->getDeleteDialog(), nullptr);
    // exitModalState(1) confirms the delete.
    browser->getDeleteDialog()->exitModalState (1);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser->getDeleteDialog() == nullptr; }, 30000));
    ASSERT_FALSE (file ("B").exists());
    // B has already left the toolbar's list when the dialog closes, before waiting for idle.
    EXPECT_FALSE (toolbar.getPresetFiles().contains (file ("B")));

    ASSERT_TRUE (nuvel::test::pumpUntil (idle, 30000));
    // Once everything is idle, the list holds exactly A and C, in that order.
    EXPECT_EQ (toolbar.getPresetFiles(), (juce::Array<juce::File> { file ("A"), file ("C") }));
}

TEST (TovrinPresetToolbarComponent, ALongNameSavesAndIsListedWhole)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    presets.createDirectory();
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (dbFile);
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    juce::String error;
    toolbar.onError = [&error] (const juce::String& m) { error = m; };

    // "Long" repeated 75 times gives a 300-character name, which must be saved and listed without
    // being shortened.
    const auto name = juce::String::repeatedString ("Long", 75);
    ASSERT_TRUE (toolbar.savePreset ({ name, "Me", "", "", "Pack", "", "" }));
    // The wait also ends on an error, so a failed save shows its message instead of running into
    // the timeout.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! toolbar.isSaving() && (error.isNotEmpty() || toolbar.getCurrentPresetName() == name); }, 30000));
    EXPECT_EQ (error, "");
    EXPECT_EQ (toolbar.getCurrentPresetName(), name);
    EXPECT_TRUE (toolbar.getCurrentPresetFile().existsAsFile());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { toolbar.refreshPresetList(); return toolbar.getPresetFiles().contains (toolbar.getCurrentPresetFile()); }, 30000));
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name FROM presets;"), name);
}

namespace
{
/** Holds a scan where it hands over (the folder listed, no row written yet) until released;
    released at the latest when it goes, so a failed test never leaves a worker waiting.
*/
class ScanGate
{
public:
    ~ScanGate() { release(); }

    /** The hook for the scan: counts the scans that reached it and waits while the gate is shut. */
    std::function<void()> hook() const
    {
        // The lambda holds its own copy of the shared state, so a scan thread that reaches the
        // hook after the gate is gone still has a live mutex and flag.
        return [state = state]
        {
            std::unique_lock<std::mutex> lock (state->mutex);
            ++state->reached;
            // The wait checks open each time it wakes, so a release that came before the wait, or
            // a spurious wakeup, is handled.
            state->changed.wait (lock, [&state] { return state->open; });
        };
    }

    // The count is read under the lock, because the scan thread increments it.
    [[nodiscard]] int reached() const
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->reached;
    }

    // open is set under the lock before notifying. Otherwise a waiter could check the flag, miss
    // the notification and sleep for good.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock (state->mutex);
            state->open = true;
        }

        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int reached = 0;
        bool open = false;
    };

    // The state is shared between the gate and every hook it hands out.
    std::shared_ptr<State> state = std::make_shared<State>();
};

// Clicks the first direct child button whose text matches, at its centre, through real peer input.
// It returns false when there is no such button, so the caller's ASSERT catches a dialog that
// lacks it.
bool clickButtonNamed (nuvel::test::PeerInput& input, juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->getButtonText() == text)
            return input.click (*button, button->getLocalBounds().getCentre());

    return false;
}
} // namespace

TEST (TovrinPresetToolbarComponent, ThePresetWindowKeepsASaveAndADeleteMadeWhileItScansAndATagEditAfterwards)
{
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    const auto file = [&presets] (const char* name) { return presets.getChildFile (juce::String ("Me/Initial/") + name + ".xml"); };

    for (const auto* name : { "A", "B", "C" })
        nuvel::test::writeTextFile (file (name), juce::String ("<TOVRIN_PRESET name=\"") + name
                                                     + "\" tags=\"warm\"><NuvelGenerationState/></TOVRIN_PRESET>");

    // Indexed before, so the window opens on rows and scans only when asked.
    std::atomic<bool> cancel { false };
    // The library is indexed once before the toolbar exists, with the cancel flag left clear and
    // progress ignored, so the browser opens on existing rows.
    tovrin::presets::LibraryScanner::runScan ({ dbFile, presets, { ".xml" }, "preset", {}, {}, {} }, cancel, [] (const auto&) {});

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    toolbar.setDatabaseFile (dbFile);
    toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    toolbar.openPresetBrowser();
    auto* browser = toolbar.getBrowser();
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (toolbar.getBrowserWindow()->isShowing());
    const auto idle = [&] { return ! browser->isScanBusy() && ! browser->isQueryBusy() && ! toolbar.isSaving(); };
    const auto names = [browser]
    {
        juce::StringArray result;

        for (const auto& row : browser->getResults())
            result.add (row.name);

        return result;
    };
    const auto control = [browser] (const char* id) { return browser->findChildWithID (juce::String ("TovrinPresetBrowser_") + id); };
    ASSERT_TRUE (nuvel::test::pumpUntil (idle, 30000));
    ASSERT_EQ (names(), (juce::StringArray { "A", "B", "C" }));

    ScanGate gate;
    // The hook runs on the scan's thread after it has listed the folder and before it writes any
    // rows. Once the gate is released, later scans pass straight through but are still counted.
    browser->getModel().onScanListed = gate.hook();
    nuvel::test::PeerInput input;
    auto* rescan = control ("Button_rescan");
    ASSERT_TRUE (input.click (*rescan, rescan->getLocalBounds().getCentre()));
    // A count of 1 means the rescan is now held in the gate, with the folder listed as it was
    // before the save and delete below.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&gate] { return gate.reached() == 1; }, 30000));

    // While the scan holds the folder's listing: a preset saved through the dialog...
    auto* save = control ("Button_savePreset");
    ASSERT_TRUE (input.click (*save, save->getLocalBounds().getCentre()));
    auto* dialog = browser->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Saved During Scan");
    dialog->getComboBoxComponent ("author")->setText ("Me", juce::dontSendNotification);
    dialog->getComboBoxComponent ("package")->setText ("Initial", juce::dontSendNotification);
    ASSERT_TRUE (clickButtonNamed (input, *dialog, "Save"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return names().contains ("Saved During Scan") && ! browser->isSaveRunning(); }, 30000));
    // The browser's save writes the file as saved_during_scan.xml, lowercase with underscores,
    // while its listed name stays "Saved During Scan".
    const auto saved = presets.getChildFile ("Me/Initial/saved_during_scan.xml");
    ASSERT_TRUE (saved.existsAsFile());

    // ...and one deleted through its mark.
    auto* edit = control ("Button_editCategories");
    ASSERT_TRUE (input.click (*edit, edit->getLocalBounds().getCentre()));
    auto& list = browser->getResultList();
    const auto rowB = list.getRowPosition (names().indexOf ("B"), true);
    // In edit mode, a row's delete mark sits near its right edge, so the click lands 11 pixels in
    // from the row's right side.
    ASSERT_TRUE (input.click (list, { rowB.getRight() - 11, rowB.getCentreY() }));
    ASSERT_NE (browser->getDeleteDialog(), nullptr);
    ASSERT_TRUE (clickButtonNamed (input, *browser->getDeleteDialog(), "Yes"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return browser->getDeleteDialog() == nullptr && ! names().contains ("B"); }, 30000));
    ASSERT_FALSE (file ("B").exists());

    // Once released, the scan writes rows from the listing taken before the save and the delete.
    // The expectations check that this neither loses the new preset nor brings B back.
    gate.release();
    ASSERT_TRUE (nuvel::test::pumpUntil (idle, 30000));
    EXPECT_EQ (names(), (juce::StringArray { "A", "C", "Saved During Scan" }));
    // The database rows agree with the browser's list, so the stale listing changed nothing on
    // disk either.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT name FROM presets ORDER BY name;"), "A\nC\nSaved During Scan");

    // A tag edit typed into the selected preset outlasts the rescan a toolbar save runs.
    ASSERT_TRUE (input.click (*edit, edit->getLocalBounds().getCentre()));
    const auto rowA = list.getRowPosition (names().indexOf ("A"), true);
    ASSERT_TRUE (input.click (list, rowA.getCentre()));
    ASSERT_EQ (browser->getSelection().name, "A");
    auto* tags = dynamic_cast<juce::TextEditor*> (control ("TextEditor_tags"));
    ASSERT_NE (tags, nullptr);
    ASSERT_TRUE (input.click (*tags, tags->getLocalBounds().getCentre()));
    // Ctrl+A selects the existing tags, so the typed text replaces them.
    ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*tags, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));

    for (const auto c : juce::String ("cold"))
        ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*tags, juce::KeyPress ((int) c, {}, c)));

    // Return commits the tag edit.
    ASSERT_TRUE (nuvel::test::PeerInput::pressKeyInto (*tags, juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (nuvel::test::pumpUntil ([browser] { return browser->getSelection().tags == juce::StringArray { "cold" }; }, 30000))
        << browser->getSelection().tags.joinIntoString (",");

    // A toolbar save runs another rescan, which the open gate counts as its second arrival. The
    // tag edit on A must survive it.
    ASSERT_TRUE (toolbar.savePreset ({ "Other", "Me", "", "", "Initial", "", "" }));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return gate.reached() == 2 && idle() && names().contains ("Other"); }, 30000));
    const auto a = browser->getResults()[names().indexOf ("A")];
    EXPECT_EQ (a.tags, juce::StringArray { "cold" });
    // Tags are stored framed by commas, so one tag "cold" is held as ",cold,".
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT tags FROM presets WHERE name = 'A';"), ",cold,");

    // A save that fails says why in the window (a plain file where the author's folder must go).
    nuvel::test::writeTextFile (presets.getChildFile ("Blocked"), "not a folder");
    browser->savePreset ({ "Nowhere", "Blocked", "", "", "Initial", "", "" });
    ASSERT_TRUE (nuvel::test::pumpUntil ([browser] { return browser->getStatusText().startsWith ("Could not write the preset file "); }, 30000));
    EXPECT_TRUE (browser->getStatusText().endsWith (": " + presets.getChildFile ("Blocked").getFullPathName() + " is a file, not a folder"))
        << browser->getStatusText();

    // A snapshot is saved for each theme, to look at how the window shows after the race.
    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        toolbar.applyTheme (tovrin::ui::getThemeList()[nuvel::test::themeIndexNamed (themeName)]);
        nuvel::test::pumpMessages (5);
        const auto picture = browser->createComponentSnapshot (browser->getLocalBounds());
        EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "preset-window-after-a-scan-race-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());
    }
}

TEST (TovrinPresetToolbarComponent, APresetSavedBeforeTheFirstScanLeavesTheBrowserToScanTheLibrary)
{
    // A first start: the presets that came with the program are on disk, the library is new,
    // and the user saves a preset before ever opening the browser.
    const auto library = nuvel::test::makeLibraryFolder();
    const auto presets = library.getChildFile ("Presets");
    nuvel::test::writeTextFile (presets.getChildFile ("Tovrin/Initial/Amber Lead.xml"), "<TOVRIN_PRESET name=\"Amber Lead\" type=\"Lead\"/>");
    nuvel::test::writeTextFile (presets.getChildFile ("Tovrin/Initial/Basalt Bass.xml"), "<TOVRIN_PRESET name=\"Basalt Bass\" type=\"Bass\"/>");
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");

    const auto namesListed = [] (tovrin::ui::TovrinPresetBrowserComponent& browser) {
        juce::StringArray names;

        for (const auto& row : browser.getResults())
            names.add (row.name);

        names.sort (false);
        return names;
    };
    const juce::StringArray everything { "Amber Lead", "Basalt Bass", "Mine" };

    {
        TovrinPresetToolbarComponent toolbar;
        toolbar.setPresetFolder (presets);
        toolbar.setDatabaseFile (dbFile);
        toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
        int saved = 0;
        toolbar.onPresetSaved = [&saved] (const juce::String&) { ++saved; };
        // The user saves before the browser has ever been opened.
        ASSERT_TRUE (toolbar.savePreset ({ "Mine", "Me", "Pad", "Ambient", "Initial", "", "" }));
        ASSERT_TRUE (nuvel::test::pumpUntil ([&saved] { return saved == 1; }, 30000));
        // The save adds only its own row; it does not index the presets already on disk.
        EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT count(*) FROM presets;"), "1");

        ASSERT_TRUE (nuvel::test::prepareBareXServer());
        toolbar.openPresetBrowser();
        auto* browser = toolbar.getBrowser();
        ASSERT_NE (browser, nullptr);
        // Opening the browser on a library never scanned starts a scan, which finds the two
        // presets on disk as well as the saved one.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! browser->isScanBusy() && ! browser->isQueryBusy() && namesListed (*browser) == everything; }, 30000))
            << namesListed (*browser).joinIntoString (", ");
    }

    // That scan is remembered: the next start's browser opens on the library as it is.
    EXPECT_EQ (nuvel::test::sqliteCli (dbFile, "SELECT count(*) FROM library_scans WHERE kind = 'preset';"), "1");
}

//==============================================================================
TEST (TovrinPresetToolbarComponent, SteppingOntoAPresetThatCannotBeReadSaysSoAndTheNextStepMovesOn)
{
    const auto presets = nuvel::test::makeLibraryFolder().getChildFile ("Presets");
    const auto withState = [] (const char* name) { return "<TOVRIN_PRESET name=\"" + juce::String (name) + "\"><NuvelGenerationState bars=\"8\"/></TOVRIN_PRESET>"; };
    // writeTextFile returns the file it wrote, so a and c can be checked or deleted later.
    const auto a = nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/a.xml"), withState ("A"));
    // Parses, so it is listed, but holds no settings to load.
    nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/b.xml"), "<TOVRIN_PRESET name=\"B\"/>");
    const auto c = nuvel::test::writeTextFile (presets.getChildFile ("Me/Initial/c.xml"), withState ("C"));

    TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFolder (presets);
    juce::StringArray loaded, said;
    toolbar.onPresetLoaded = [&loaded] (const juce::ValueTree&, const juce::String& name) { loaded.add (name); };
    toolbar.onError = [&said] (const juce::String& message) { said.add (message); };
    // The list must hold all three, because b parses as a preset even though it holds no settings.
    ASSERT_TRUE (nuvel::test::pumpUntil ([&toolbar] { return toolbar.getPresetFiles().size() == 3; }, 60000));

    struct Step
    {
        const char* what;
        std::function<void()> before;
        juce::StringArray loaded;
        // A blank said means the step must report nothing.
        juce::String said; // the start of what is said, empty for nothing
    };
    // The steps run from A, to b (fails), to C, then wrap to a, which has been deleted (fails),
    // and then to b again (fails). A failed step still moves the position onto that file, so the
    // next step goes past it instead of trying it again.
    const Step steps[] {
        { "onto the first", [&toolbar] { toolbar.setCurrentPresetFile ({}); }, { "A" }, {} },
        { "onto a preset that holds no settings", {}, { "A" }, "The preset file \"b.xml\" holds no settings this program can read" },
        { "on past it", {}, { "A", "C" }, {} },
        { "onto a preset deleted meanwhile", [&a] { a.deleteFile(); }, { "A", "C" }, "The preset \"a\" is gone: its file no longer exists." },
        { "on past that", {}, { "A", "C" }, "The preset file \"b.xml\"" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        if (step.before != nullptr)
            step.before();

        const auto saidBefore = said.size();
        const auto loadedBefore = loaded.size();
        toolbar.stepPreset (1);
        // The wait ends on whichever the step produces, an error or a load.
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return said.size() > saidBefore || loaded.size() > loadedBefore; }, 60000))
            << "the step did nothing that could be seen";
        EXPECT_EQ (loaded, step.loaded);

        if (step.said.isEmpty())
            EXPECT_EQ (said.size(), saidBefore) << said.joinIntoString ("\n");
        else
            EXPECT_TRUE (said.size() == saidBefore + 1 && said[saidBefore].startsWith (step.said)) << said.joinIntoString ("\n");
    }

    // The name shown is the last preset that loaded.
    EXPECT_EQ (toolbar.getCurrentPresetName(), "C");
    EXPECT_TRUE (c.existsAsFile());
}

namespace
{
/** A toolbar on a fresh library whose saves are counted and whose refusals are kept. */
struct ToolbarSaveFixture : ::testing::Test
{
    // Each test on the fixture gets its own library folder, with the Presets folder made in the
    // constructor.
    juce::File library = nuvel::test::makeLibraryFolder();
    juce::File presets = library.getChildFile ("Presets");
    TovrinPresetToolbarComponent toolbar;
    int saved = 0;
    juce::StringArray said;

    ToolbarSaveFixture()
    {
        presets.createDirectory();
        toolbar.setPresetFolder (presets);
        toolbar.setDatabaseFile (library.getChildFile ("NuvelPresetLibrary.sqlite"));
        toolbar.stateProvider = [] { return juce::ValueTree ("NuvelGenerationState"); };
        // Saves are only counted here; refusals are kept in said so tests can read the reason.
        toolbar.onPresetSaved = [this] (const juce::String&) { ++saved; };
        toolbar.onError = [this] (const juce::String& message) { said.add (message); };
    }

    // Opens the save dialog and waits until its X window shows, returning null if it does not.
    juce::AlertWindow* openDialog()
    {
        toolbar.showSaveDialog();
        auto* dialog = toolbar.getSaveDialog();
        return dialog != nullptr && nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000) ? dialog : nullptr;
    }
};
} // namespace

TEST_F (ToolbarSaveFixture, ARefusedSaveOpensTheDialogAgainWithWhatWasTypedAndTheReason)
{
    // 800,000 characters of three UTF-8 bytes each come to 2,400,000 bytes.
    const auto euros = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 800000);

    struct Case
    {
        const char* what;
        const char* author;
        juce::String description;
        const char* reason; // part of the reason said
    };
    const Case cases[] {
        { "800,000 characters of three bytes each, more than a preset file holds", "Me", euros, "more than a preset file may hold" },
        { "a write that fails: a file stands where the author's folder must go", "Blocked", "Warm pad for the intro.", "is a file, not a folder" },
    };
    // The plain file named Blocked makes the second case's save fail when it tries to make that
    // author folder.
    ASSERT_TRUE (presets.getChildFile ("Blocked").replaceWithText ("not a folder"));
    const auto themes = tovrin::ui::getThemeList();

    for (const auto& themeName : nuvel::test::reviewThemeNames())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (themeName + ": " + c.what);
            // As the editor hands it on: its see-through colours as they show.
            toolbar.applyTheme (tovrin::ui::ColourContrast::readableTheme (themes[nuvel::test::themeIndexNamed (themeName)]));
            auto* dialog = openDialog();
            ASSERT_NE (dialog, nullptr);
            dialog->getTextEditor ("name")->setText ("Keep Me");
            dialog->getComboBoxComponent ("author")->setText (c.author, juce::dontSendNotification);
            dialog->getComboBoxComponent ("style")->setText ("Ambient", juce::dontSendNotification);
            dialog->getTextEditor ("description")->setText (c.description);
            dialog->getTextEditor ("tags")->setText ("warm, soft");
            said.clear();
            // exitModalState(1) presses Save with all the fields filled in.
            dialog->exitModalState (1);

            // The wait needs both the reason and the end of the save before the dialog is checked.
            ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! said.isEmpty() && ! toolbar.isSaving(); }, 60000));
            EXPECT_TRUE (said[0].contains (c.reason)) << said[0];
            // The dialog that comes back is a new window, so its pointer is fetched again.
            dialog = toolbar.getSaveDialog();
            ASSERT_NE (dialog, nullptr) << "the dialog did not come back";
            ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing(); }, 30000));
            EXPECT_EQ (dialog->getTextEditorContents ("name"), "Keep Me");
            EXPECT_EQ (dialog->getComboBoxComponent ("author")->getText(), c.author);
            EXPECT_EQ (dialog->getComboBoxComponent ("style")->getText(), "Ambient");
            EXPECT_TRUE (dialog->getTextEditorContents ("description") == c.description)
                << dialog->getTextEditorContents ("description").length() << " characters came back";
            EXPECT_EQ (dialog->getTextEditorContents ("tags"), "warm, soft");
            EXPECT_TRUE (dialog->getDescription().contains (c.reason)) << dialog->getDescription();

            // The reason reads over the fields it came back with.
            const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
            // &c - cases gives the case's index, 0 or 1, for the picture's file name.
            EXPECT_TRUE (nuvel::test::saveTestPicture (picture, "save-dialog-save-refused-" + juce::String (&c - cases) + "-" + nuvel::test::pictureSlug (themeName) + ".png").existsAsFile());

            for (const auto& f : nuvel::test::measureReadability (*dialog, picture))
                EXPECT_TRUE (f.passes()) << f.describe();

            EXPECT_GE (tovrin::ui::ColourContrast::ratioOn (dialog->findColour (juce::AlertWindow::textColourId), dialog->findColour (juce::AlertWindow::backgroundColourId)),
                       tovrin::ui::ColourContrast::minimumTextRatio);

            // Mended, it saves.
            dialog->getComboBoxComponent ("author")->setText ("Me", juce::dontSendNotification);
            dialog->getTextEditor ("description")->setText ("Short.");
            const auto savesBefore = saved;
            dialog->exitModalState (1);
            ASSERT_TRUE (nuvel::test::pumpUntil ([this, savesBefore] { return saved == savesBefore + 1 && ! toolbar.isSaveDialogOpen(); }, 60000));
            EXPECT_EQ (toolbar.getCurrentPresetFile(), presets.getChildFile ("Me/Initial/Keep Me.xml"));
        }
    }
}

TEST_F (ToolbarSaveFixture, TheSaveDialogOpensWithTheNameTakingTheKeyboardFocusAndATypedNameSaves)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());
    juce::Component window;
    window.setSize (400, 60);
    window.addAndMakeVisible (toolbar);
    toolbar.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    nuvel::test::PeerInput input;

    for (const auto* typed : { "Quick", "Second Take" })
    {
        SCOPED_TRACE (typed);
        // Button 3 opens the save dialog.
        ASSERT_TRUE (input.click (toolbar.getButton (3), toolbar.getButton (3).getLocalBounds().getCentre()));
        auto* dialog = toolbar.getSaveDialog();
        ASSERT_NE (dialog, nullptr);
        auto* name = dialog->getTextEditor ("name");

        // The window takes the focus when the X server gives it; the name must then hold it.
        ASSERT_TRUE (nuvel::test::pumpUntil ([dialog] { return dialog->isShowing() && dialog->hasKeyboardFocus (true); }, 60000))
            << "the dialog never took the keyboard focus";
        EXPECT_TRUE (name->hasKeyboardFocus (false)) << "the focus is on "
                                                     << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? juce::Component::getCurrentlyFocusedComponent()->getName() : juce::String ("nothing"));
        // The whole offered name is selected, so the first typed key replaces it.
        EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, name->getTotalNumChars()));

        // Typed at once, the name replaces the one offered; Return saves it.
        for (auto* p = typed; *p != 0; ++p)
            ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*dialog, juce::KeyPress ((int) *p, {}, (juce::juce_wchar) *p)));

        EXPECT_EQ (name->getText(), typed);
        const auto savesBefore = saved;
        ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*dialog, juce::KeyPress (juce::KeyPress::returnKey)));
        ASSERT_TRUE (nuvel::test::pumpUntil ([this, savesBefore] { return saved == savesBefore + 1 && ! toolbar.isSaveDialogOpen(); }, 60000));
        EXPECT_EQ (toolbar.getCurrentPresetName(), typed);
    }

    // The toolbar is a fixture member that outlives this local window, so it is taken out of the
    // window before the window is destroyed.
    window.removeChildComponent (&toolbar);
}

TEST_F (ToolbarSaveFixture, TheSaveDialogTakesTheHeightOfItsFieldsWhateverScreenAreaItWasFirstLaidOutFor)
{
    ASSERT_TRUE (nuvel::test::prepareBareXServer());

    // Laid out while the desktop read as a third of its height: the framework clamps the
    // window to what it finds then.
    auto& desktop = juce::Desktop::getInstance();
    const auto scaleBefore = desktop.getGlobalScaleFactor();
    // Opening at a global scale of 3 makes the desktop read as a third of its height while the
    // dialog is laid out. The scale is restored straight after.
    desktop.setGlobalScaleFactor (3.0f);
    auto* dialog = openDialog();
    desktop.setGlobalScaleFactor (scaleBefore);
    ASSERT_NE (dialog, nullptr);

    // True when every visible button, text editor and combo box lies inside the dialog's bounds.
    const auto fieldsAndButtonsInside = [dialog]
    {
        for (auto* child : dialog->getChildren())
            if (child->isVisible() && (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr
                                       || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                && ! dialog->getLocalBounds().contains (child->getBounds()))
                return false;

        return true;
    };
    // True when no button starts above the bottom of the tags field.
    const auto buttonsBelowTheFields = [dialog]
    {
        auto* tags = dialog->getTextEditor ("tags");

        for (auto* child : dialog->getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr && child->getY() < tags->getBottom())
                return false;

        return true;
    };

    // The dialog's height is corrected only after it shows, so the check polls until both
    // conditions hold.
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return fieldsAndButtonsInside() && buttonsBelowTheFields(); }, 60000))
        << "the dialog is " << dialog->getBounds().toString() << ", its tags field ends at " << dialog->getTextEditor ("tags")->getBottom();

    dialog->exitModalState (0);
    ASSERT_TRUE (nuvel::test::pumpUntil ([this] { return ! toolbar.isSaveDialogOpen(); }, 30000));
}
