// Preset and sound names in scripts the default font lacks, everywhere the editor and its
// windows show them, used as a person would: Japanese sounds chosen in the Sounds window, presets
// named in Japanese and Greek chosen in the preset browser, and the questions that quote them.
// Each place is pictured once per name: names that differ only in characters drawn as boxes
// would give the same picture.

#include "editor/MainComponent.h"

#include "EditorTestSupport.h"
#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "presets/TovrinPresetToolbarComponent.h"
#include "settings/RegenSoundPanel.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"
#include "support/NameScripts.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

using nuvel::test::findById;
using nuvel::test::pictureOf;
using nuvel::test::pumpUntil;

namespace
{
struct EditorNamesTest : ::testing::Test
{
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<MainComponent> editor;
    nuvel::test::PeerInput input;

    void SetUp() override
    {
        if (! nuvel::test::japaneseFontInstalled())
            NUVEL_NEED_MISSING ("no installed font has Japanese characters (scripts/install-deps.sh installs fonts-ipafont-gothic)");

        // The fixture stops here on failure, so neither test reaches openEditor without a bare X
        // server and the tone sound, which the first test copies under every Japanese name.
        ASSERT_TRUE (nuvel::test::prepareBareXServer());
        ASSERT_TRUE (nuvel::test::writeToneSound());
    }

    // Builds the processor and editor, then pumps messages until the editor no longer reports a
    // pending content install, giving up after the 30000 timeout; since the assertion below only
    // leaves this helper, each test checks HasFatalFailure right after calling it.
    void openEditor()
    {
        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        editor = std::make_unique<MainComponent> (*processor);
        editor->setSize (900, 620);
        // Putting the editor on the desktop gives it a native window, which the PeerInput clicks
        // and key presses need.
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return ! editor->isContentInstallPending(); }, 30000));
    }

    // The editor was built from *processor, so it is destroyed first; processor can still be null
    // if SetUp stopped before openEditor ran.
    void TearDown() override
    {
        editor.reset();

        if (processor != nullptr)
            processor->releaseResources();

        processor.reset();
    }

    // A missing child records a failure naming the id but still returns a usable reference, the
    // editor itself, so a following click lands on the editor's centre instead of dereferencing
    // null.
    juce::Component& editorChild (const juce::String& id)
    {
        auto* child = editor->findChildWithID (id);
        EXPECT_NE (child, nullptr) << id;
        return child != nullptr ? *child : *editor;
    }

    // Clicks the centre of the target's own bounds and passes on whether PeerInput reports the
    // click as delivered.
    bool click (juce::Component& target) { return input.click (target, target.getLocalBounds().getCentre()); }

    /** Moves a side window beside the editor, as a person would drag it off the main view to
        reach its buttons: a click lands only where the window is uncovered. */
    void moveAside (juce::Component* window)
    {
        ASSERT_NE (window, nullptr);
        // The window's left edge goes 10 pixels past the editor's right edge, with its top at the
        // screen's top.
        window->setTopLeftPosition (editor->getScreenBounds().getRight() + 10, 0);
    }

    /** The browser shows a row for every name and has no job running. */
    static bool listsAll (tovrin::ui::TovrinPresetBrowserComponent& browser, const juce::StringArray& names)
    {
        // While the browser is hidden or a scan or query is still running, this answers false so
        // pumpUntil keeps pumping; with an empty names list it is true as soon as the browser is
        // idle.
        if (! browser.isShowing() || browser.isScanBusy() || browser.isQueryBusy())
            return false;

        for (const auto& name : names)
            if (rowNamed (browser, name) < 0)
                return false;

        return true;
    }

    // Builds the failure message for a timed-out wait, for example "A | B (scanning)", from the
    // shown row names plus whichever busy flags are set.
    static std::string describeRows (tovrin::ui::TovrinPresetBrowserComponent& browser)
    {
        juce::StringArray rows;

        for (const auto& row : browser.getResults())
            rows.add (row.name);

        return (rows.joinIntoString (" | ") + (browser.isShowing() ? "" : " (not showing)") + (browser.isScanBusy() ? " (scanning)" : "") + (browser.isQueryBusy() ? " (querying)" : ""))
            .toStdString();
    }

    /** The row of the file named name (with any extension), or -1. */
    static int rowNamed (tovrin::ui::TovrinPresetBrowserComponent& browser, const juce::String& name)
    {
        const auto& results = browser.getResults();

        // Matches on the file name, not the row's shown name, so "Plain.xml" matches "Plain"; the
        // first matching row wins.
        for (int row = 0; row < results.size(); ++row)
            if (juce::File (results.getReference (row).filePath).getFileNameWithoutExtension() == name)
                return row;

        return -1;
    }

    /** Clicks the row that shows the name: on the name, or fromRight pixels from its right end. */
    bool clickRowNamed (tovrin::ui::TovrinPresetBrowserComponent& browser, const juce::String& name, int fromRight = -1)
    {
        // A missing name gives -1, and the row >= 0 check in the return turns that into false.
        const auto row = rowNamed (browser, name);
        auto& list = browser.getResultList();
        list.scrollToEnsureRowIsOnscreen (row);
        const auto area = list.getRowPosition (row, true);
        // Without fromRight the click lands 60 pixels in from the row's left edge, on its name;
        // the tests pass 8 to land near the right end, where edit mode draws the delete mark, so
        // for a row spanning 0 to 400 that is x = 392.
        const auto x = fromRight < 0 ? area.getX() + 60 : area.getRight() - fromRight;
        return row >= 0 && ! area.isEmpty() && input.click (list, { x, area.getCentreY() });
    }

    juce::Image rowPicture (tovrin::ui::TovrinPresetBrowserComponent& browser, const juce::String& name)
    {
        auto& list = browser.getResultList();
        // The row's area in list coordinates, after clickRowNamed has scrolled it into view; an
        // empty area means the row is not on screen.
        const auto area = list.getRowPosition (rowNamed (browser, name), true);
        EXPECT_FALSE (area.isEmpty()) << name;
        return list.createComponentSnapshot (area);
    }

    /** The picture of the editor's question with that title, which is then dismissed with Escape. */
    static juce::Image askAndDismiss (const juce::String& title)
    {
        // If no window with that title appears, the empty image returned here is what the caller
        // adds as the picture.
        auto* window = nuvel::test::waitForWindow (title);

        if (window == nullptr)
            return {};

        // The snapshot is taken before Escape so it shows the question as it was asked.
        const auto picture = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_TRUE (nuvel::test::PeerInput::pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey)));
        // Waiting until the window is gone keeps the next question with the same title from being
        // mistaken for this one.
        EXPECT_TRUE (pumpUntil ([&title] { return nuvel::test::findWindow (title) == nullptr; }, 20000)) << title;
        return picture;
    }

    /** Pictures of windows for review, in each review theme. */
    void savePicturesInEachTheme (const juce::String& prefix, const std::vector<std::pair<juce::String, juce::Component*>>& windows)
    {
        for (const auto& themeName : nuvel::test::reviewThemeNames())
        {
            // Each review theme is applied in turn, and a few messages are pumped so the windows
            // repaint in it before they are captured.
            editor->applyTheme (nuvel::test::themeIndexNamed (themeName));
            nuvel::test::pumpMessages (5);

            // Files are named from the prefix, the window's label and the theme's slug, for
            // example names-sounds-main- followed by the slug.
            for (const auto& [what, window] : windows)
                EXPECT_TRUE (nuvel::test::saveTestPicture (pictureOf (window, what.toStdString()),
                                                           "names-" + prefix + "-" + what + "-" + nuvel::test::pictureSlug (themeName) + ".png")
                                 .existsAsFile());
        }
    }
};
} // namespace

//==============================================================================
TEST_F (EditorNamesTest, JapaneseSoundNamesReadWhereverTheEditorShowsThem)
{
    const auto names = nuvel::test::japaneseSoundNames();
    // The Japanese sounds live in their own subfolder of the sounds directory, next to a_tone.wav.
    const auto folder = tovrin::audio::getSoundsDirectory().getChildFile (nuvel::test::japaneseSoundFolder());
    ASSERT_TRUE (folder.createDirectory());

    // Every name gets its own copy of the tone, saved as the name plus .wav, so only the file
    // names differ between the sounds.
    for (const auto& name : names)
        ASSERT_TRUE (tovrin::audio::getSoundsDirectory().getChildFile ("a_tone.wav").copyFileTo (folder.getChildFile (name + ".wav")));

    openEditor();
    ASSERT_FALSE (HasFatalFailure());

    // A preset, so that the editor can ask whether a sound becomes its default.
    auto& toolbar = editor->getPresetToolbar();
    const auto preset = toolbar.getPresetFolder().getChildFile ("Plain.xml");
    // The preset text sets keyRoot to D, and the wait below confirms the toolbar has taken "Plain"
    // as its current preset.
    ASSERT_TRUE (preset.replaceWithText ("<TOVRIN_PRESET name=\"Plain\"><NuvelGenerationState keyRoot=\"D\"/></TOVRIN_PRESET>"));
    toolbar.loadPresetFile (preset);
    ASSERT_TRUE (pumpUntil ([&toolbar] { return toolbar.getCurrentPresetName() == "Plain"; }, 30000));

    auto& soundButton = editorChild ("soundBrowserButton");
    ASSERT_TRUE (click (soundButton));
    auto& browser = editor->getSoundBrowser();
    // The sound button's click is only done once the browser is showing and neither its scan nor
    // its query is busy.
    ASSERT_TRUE (pumpUntil ([&browser] { return browser.isShowing() && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 30000));

    moveAside (editor->getSoundsWindow());

    // The new sounds join the list with a rescan.
    auto* rescan = findById (browser, "TovrinPresetBrowser_Button_rescan");
    ASSERT_NE (rescan, nullptr);
    ASSERT_TRUE (click (*rescan));
    // The failure message lists the rows the browser does show.
    ASSERT_TRUE (pumpUntil ([&] { return listsAll (browser, names); }, 60000)) << describeRows (browser);

    nuvel::test::NamePictures pictures (names);

    for (const auto& name : names)
    {
        ASSERT_TRUE (clickRowNamed (browser, name)) << name;
        const auto loaded = "Preview sound loaded: " + name;
        // The shown row name is read back from the results because the selection label shows that
        // name, which need not equal the file name.
        const auto rowName = browser.getResults()[rowNamed (browser, name)].name;
        // Both the status line and the selection label must show the chosen sound before any
        // picture is taken, so each picture belongs to this name.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getStatusText() == loaded && browser.getSelectionLabelText() == rowName; }, 30000))
            << editor->getStatusText();

        pictures.add ("main-sound-button", pictureOf (&soundButton, "sound button"));
        pictures.add ("main-status-line", pictureOf (nuvel::test::findLabelShowing (*editor, loaded), "status line"));
        pictures.add ("sounds-name-label", pictureOf (findById (browser, "TovrinPresetBrowser_Label_selectedPreset"), "name label"));
        pictures.add ("sounds-name-field", pictureOf (findById (browser, "TovrinPresetBrowser_TextEditor_name"), "name field"));
        pictures.add ("sounds-file-line", pictureOf (findById (browser, "TovrinPresetBrowser_Label_soundInfo"), "file line"));
        pictures.add ("sounds-row", rowPicture (browser, name));

        // The preset loaded earlier is what lets the editor ask this question about the chosen
        // sound.
        ASSERT_TRUE (click (editorChild ("setDefaultSoundButton")));
        pictures.add ("set-default-sound-question", askAndDismiss ("Set default sound?"));

        // The regeneration window names the sound it would overwrite.
        auto* regenButton = findById (browser, "TovrinPresetBrowser_Button_generatePackage");
        ASSERT_NE (regenButton, nullptr);
        ASSERT_TRUE (click (*regenButton));
        // The regeneration panel is ready once it shows a sound file whose name, without
        // extension, equals this name.
        ASSERT_TRUE (pumpUntil ([&] {
            auto* regen = editor->getRegenSoundPanel();
            return regen != nullptr && regen->isShowing() && regen->getSelectedSoundFile().getFileNameWithoutExtension() == name;
        },
                                30000));
        auto& regen = *editor->getRegenSoundPanel();
        pictures.add ("regen-status", pictureOf (nuvel::test::findLabelShowing (regen, regen.getStatusText()), "regen status"));
        pictures.add ("regen-overwrite-switch", pictureOf (&regen.getOverwriteToggle(), "overwrite switch"));

        // The regeneration window stays open after the last name so the themed pictures at the end
        // can include it; for every earlier name it is closed with Escape before the next row is
        // clicked.
        if (name != names[names.size() - 1])
        {
            ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*editor->getRegenWindow(), juce::KeyPress (juce::KeyPress::escapeKey)));
            ASSERT_TRUE (pumpUntil ([this] { return ! editor->getRegenWindow()->isVisible(); }, 20000));
        }
    }

    pictures.expectEveryNameDrawn ("sounds");
    savePicturesInEachTheme ("sounds", { { "main", editor.get() }, { "window", editor->getSoundsWindow() }, { "regen", editor->getRegenWindow() } });
}

TEST_F (EditorNamesTest, MixedScriptPresetNamesReadInTheBrowserTheToolbarAndEveryQuestion)
{
    const auto names = nuvel::test::mixedScriptNames();
    openEditor();
    ASSERT_FALSE (HasFatalFailure());

    auto& toolbar = editor->getPresetToolbar();

    // Each preset's file name and its name attribute are both the test name, so the toolbar, the
    // browser and the questions all have that name to show.
    for (const auto& name : names)
        ASSERT_TRUE (toolbar.getPresetFolder().getChildFile (name + ".xml").replaceWithText ("<TOVRIN_PRESET name=\"" + name + "\"><NuvelGenerationState keyRoot=\"D\"/></TOVRIN_PRESET>"));

    auto* openButton = toolbar.findChildWithID ("presetToolbarOpenButton");
    ASSERT_NE (openButton, nullptr);
    ASSERT_TRUE (click (*openButton));
    // The wait needs the browser to exist before asking it for rows, as the toolbar only provides
    // one after the open click.
    ASSERT_TRUE (pumpUntil ([&] { return toolbar.getBrowser() != nullptr && listsAll (*toolbar.getBrowser(), names); }, 60000));
    auto& browser = *toolbar.getBrowser();
    moveAside (toolbar.getBrowserWindow());

    // Edit mode, in which each row has its delete mark.
    auto* editButton = dynamic_cast<juce::Button*> (findById (browser, "TovrinPresetBrowser_Button_editCategories"));
    ASSERT_NE (editButton, nullptr);
    ASSERT_TRUE (click (*editButton));
    // The edit button must read as toggled on, since the delete clicks below rely on edit mode's
    // delete marks.
    ASSERT_TRUE (editButton->getToggleState());

    nuvel::test::NamePictures pictures (names);

    for (const auto& name : names)
    {
        ASSERT_TRUE (clickRowNamed (browser, name)) << name;
        // Clicking a row loads that preset, so the toolbar's current name and the browser's
        // selection label must both read the name.
        ASSERT_TRUE (pumpUntil ([&] { return toolbar.getCurrentPresetName() == name && browser.getSelectionLabelText() == name; }, 30000))
            << toolbar.getCurrentPresetName();

        // The open button is pictured as the place where the toolbar shows the current preset's
        // name.
        pictures.add ("toolbar-name", pictureOf (openButton, "toolbar name"));
        pictures.add ("browser-row", rowPicture (browser, name));
        pictures.add ("browser-name-label", pictureOf (findById (browser, "TovrinPresetBrowser_Label_selectedPreset"), "name label"));
        pictures.add ("browser-name-field", pictureOf (findById (browser, "TovrinPresetBrowser_TextEditor_name"), "name field"));

        // The toolbar's save dialog offers the name to save under.
        auto* saveButton = toolbar.findChildWithID ("presetToolbarSaveButton");
        ASSERT_NE (saveButton, nullptr);
        ASSERT_TRUE (click (*saveButton));
        ASSERT_TRUE (pumpUntil ([&toolbar] { return toolbar.getSaveDialog() != nullptr && toolbar.getSaveDialog()->isShowing(); }, 20000));
        pictures.add ("save-dialog-name-field", pictureOf (toolbar.getSaveDialog()->getTextEditor ("name"), "save dialog name"));
        ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*toolbar.getSaveDialog(), juce::KeyPress (juce::KeyPress::escapeKey)));
        // The save dialog must be gone before the row is clicked again, so the delete click
        // reaches the browser.
        ASSERT_TRUE (pumpUntil ([&toolbar] { return toolbar.getSaveDialog() == nullptr; }, 20000));

        // The question before the preset is deleted, answered with Cancel.
        ASSERT_TRUE (clickRowNamed (browser, name, 8));
        ASSERT_TRUE (pumpUntil ([&browser] { return browser.getDeleteDialog() != nullptr && browser.getDeleteDialog()->isShowing(); }, 20000));
        pictures.add ("delete-question", pictureOf (browser.getDeleteDialog(), "delete question"));
        ASSERT_TRUE (nuvel::test::PeerInput::pressKey (*browser.getDeleteDialog(), juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (pumpUntil ([&browser] { return browser.getDeleteDialog() == nullptr; }, 20000));
        // Escape answered the question with Cancel, so the preset file must still be there.
        EXPECT_TRUE (toolbar.getPresetFolder().getChildFile (name + ".xml").existsAsFile());

        // The editor's question quotes the preset as well.
        ASSERT_TRUE (editorChild ("setDefaultSoundButton").isEnabled());
        ASSERT_TRUE (click (editorChild ("setDefaultSoundButton")));
        pictures.add ("set-default-sound-question", askAndDismiss ("Set default sound?"));
    }

    pictures.expectEveryNameDrawn ("presets");

    // The delete question for the first name is opened again and left showing, so the themed
    // pictures have a delete window to capture.
    ASSERT_TRUE (clickRowNamed (browser, names[0], 8));
    ASSERT_TRUE (pumpUntil ([&browser] { return browser.getDeleteDialog() != nullptr && browser.getDeleteDialog()->isShowing(); }, 20000));
    savePicturesInEachTheme ("presets", { { "main", editor.get() }, { "browser", toolbar.getBrowserWindow() }, { "delete", browser.getDeleteDialog() } });
}
