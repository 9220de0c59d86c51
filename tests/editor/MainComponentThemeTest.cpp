// Every window of the editor, opened as a user opens it, in each of the thirty built-in themes:
// every text and mark is measured on the picture of the real window against what it is drawn on.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "app/NuvelStandaloneApp.h"
#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "settings/ApiKeysTab.h"
#include "settings/GeneralTab.h"
#include "support/ContrastAudit.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourTheme.h"

using nuvel::test::findById;
using nuvel::test::pumpMessages;
using nuvel::test::pumpUntil;
using nuvel::test::waitForWindow;
using Control = tovrin::ui::MidiPreviewComponent::Control;

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** Eight rising notes, so the piano roll shows sharps and naturals. */
juce::File writeRisingPhrase()
{
    juce::MidiMessageSequence seq;

    for (int i = 0; i < 8; ++i)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 480.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480.0 + 400.0);
    }

    seq.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (seq);
    const auto file = home().getChildFile ("phrase.mid");
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out);
    return file;
}

/** The pictures of the themes a reviewer looks at land in the build folder. */
bool isReviewTheme (const juce::String& name)
{
    return name == "Tovrin Dark" || name == "Tovrin Light" || name == "LCD" || name == "Glass" || name == "Candy" || name == "Summer";
}

void keepPicture (const juce::Image& image, const juce::String& theme, const juce::String& window)
{
    if (! isReviewTheme (theme))
        return;

    const auto folder = juce::File (NUVEL_BUILD_DIR).getChildFile ("test-artefacts").getChildFile ("themes");
    folder.createDirectory();
    const auto file = folder.getChildFile ((theme + " " + window).toLowerCase().replaceCharacter (' ', '-') + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

class MainComponentThemeTest : public ::testing::TestWithParam<int>
{
protected:
    std::unique_ptr<NuvelAudioProcessor> processor;
    std::unique_ptr<juce::DocumentWindow> hostWindow;
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
    MainComponent* editor = nullptr;
    tovrin::ui::ColourTheme theme;
    std::vector<juce::String> failures;

    void SetUp() override
    {
        nuvel::test::prepareBareXServer();
        ASSERT_TRUE (nuvel::test::writeToneSound());

        // Two more sounds, so that the Sounds window's list shows a row of every colour.
        for (const auto* style : { "Keys", "Pads" })
            ASSERT_TRUE (nuvel::test::writeToneSound (tovrin::audio::getSoundsDirectory().getChildFile (style)));

        processor = std::make_unique<NuvelAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        theme = tovrin::ui::getThemeByIndex (GetParam());

        pluginEditor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (pluginEditor, nullptr);
        editor = dynamic_cast<MainComponent*> (pluginEditor->getChildComponent (0));
        ASSERT_NE (editor, nullptr);
        hostWindow = std::make_unique<juce::DocumentWindow> ("Host", juce::Colours::black, 0, true);
        hostWindow->setContentNonOwned (pluginEditor.get(), true);
        hostWindow->setVisible (true);
        pumpMessages (30);
        editor->applyTheme (GetParam());
    }

    void TearDown() override
    {
        if (hostWindow != nullptr)
            hostWindow->clearContentComponent();

        pluginEditor.reset();
        hostWindow.reset();
        processor.reset();
    }

    void click (juce::Component& root, const char* id)
    {
        auto* button = dynamic_cast<juce::Button*> (findById (root, id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
    }

    /** Waits for the browser's list to show at least three rows (a row of every colour), then
        selects its first row as a click would; the row shows three of its stars filled, so both
        kinds of star are in the picture. */
    static void selectFirstRow (tovrin::ui::TovrinPresetBrowserComponent& browser)
    {
        ASSERT_TRUE (pumpUntil ([&] { return browser.getResults().size() >= 3 && ! browser.isScanBusy() && ! browser.isQueryBusy(); }, 30000));
        browser.getResultList().selectRow (0);
        ASSERT_TRUE (pumpUntil ([&] { return browser.getResultList().getSelectedRow() == 0 && ! browser.isQueryBusy(); }));
        browser.getRatingBar().rating = 3;
        browser.getRatingBar().repaint();
        pumpMessages (50);
    }

    /** Pictures the window as it shows on screen and measures every text of content in it;
        gives back the picture of content. */
    juce::Image measure (juce::Component& window, juce::Component& content, const juce::String& what)
    {
        pumpMessages (20);
        const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        keepPicture (picture, theme.name, what);
        const auto offset = window.getLocalPoint (&content, juce::Point<int>());
        auto contentPicture = picture.getClippedImage (content.getBounds().withPosition (offset));

        for (const auto& f : nuvel::test::measureReadability (content, contentPicture))
            if (! f.passes())
                failures.push_back (what + ": " + f.describe());

        if (auto* document = dynamic_cast<juce::DocumentWindow*> (&window))
            for (const auto& f : nuvel::test::measureTitleBarButtons (*document, picture))
                if (! f.passes())
                    failures.push_back (what + ": " + f.describe());

        return contentPicture;
    }

    /** The list's rows paint themselves: each row's name (the left six tenths) and its details
        (the small text at the right), measured on the picture by their most clearly drawn
        pixels against the row's colour. The first three rows show every colour a row takes:
        the selected one, an alternate and a plain one; the second row, an alternate, is then
        selected and measured again. */
    void measureRows (juce::Component& window, tovrin::ui::TovrinPresetBrowserComponent& browser, const juce::String& what)
    {
        auto& list = browser.getResultList();
        ASSERT_GE (browser.getResults().size(), 3) << what;

        const auto measureShownRows = [&] (const juce::Image& picture) {
            for (int row = 0; row < 3; ++row)
            {
                const auto bounds = browser.getLocalArea (&list, list.getRowPosition (row, true));
                const auto nameWidth = bounds.getWidth() * 6 / 10;
                const auto kind = juce::String (list.isRowSelected (row) ? " (selected " : " (") + (row % 2 == 1 ? "alternate)" : "plain)");

                for (const auto& [part, region] : { std::pair { "name", bounds.withWidth (nameWidth) }, std::pair { "details", bounds.withTrimmedLeft (nameWidth) } })
                {
                    const auto fill = nuvel::test::dominantColour (picture, region);
                    const auto ratio = nuvel::test::strongestContrast (picture, region, fill);

                    if (ratio < tovrin::ui::ColourContrast::minimumTextRatio)
                        failures.push_back (what + ": row " + juce::String (row) + kind + " " + part + ": " + juce::String (ratio, 2) + " on " + fill.toDisplayString (false));
                }
            }
        };

        ASSERT_TRUE (list.isRowSelected (0));
        measureShownRows (measure (window, browser, what));

        list.selectRow (1);
        ASSERT_TRUE (pumpUntil ([&] { return list.isRowSelected (1) && ! browser.isQueryBusy(); }));
        measureShownRows (measure (window, browser, what + " second row selected"));
    }
};
} // namespace

//==============================================================================
TEST_P (MainComponentThemeTest, EveryTextOfEveryWindowStandsOutFromWhatItIsDrawnOn)
{
    SCOPED_TRACE (theme.name);

    // The main view before any phrase: the name field's placeholder, and the piano roll's
    // "No notes yet", judged line by line against what shows right beside it (the row stripes
    // and their lines it crosses).
    auto& roll = editor->getMidiPreview();
    {
        const auto emptyPicture = measure (*pluginEditor, *editor, "main window empty");
        const auto noteArea = roll.getNoteArea().toNearestInt();
        const juce::Font font (11.0f, juce::Font::bold);
        const auto message = editor->getLocalArea (&roll, juce::Rectangle<int> (font.getStringWidth ("No notes yet"), 14).withCentre (noteArea.getCentre()));
        double worst = 100.0;
        juce::Colour worstStripe;

        for (int y = message.getY(); y < message.getBottom(); ++y)
        {
            // What the line shows just beside the text: its strokes do not count there.
            const auto line = message.withY (y).withHeight (1);
            const auto stripe = nuvel::test::dominantColourOutside (emptyPicture, line.expanded (4, 0), line);
            const auto ratio = tovrin::ui::ColourContrast::ratioOn (roll.getEmptyTextColour(), stripe);

            if (ratio < worst)
            {
                worst = ratio;
                worstStripe = stripe;
            }
        }

        if (worst < tovrin::ui::ColourContrast::minimumTextRatio)
            failures.push_back ("piano roll: \"No notes yet\": " + juce::String (worst, 2) + " (" + roll.getEmptyTextColour().toDisplayString (true)
                                + " on " + worstStripe.toDisplayString (false) + ")");
    }

    // The main view, with a phrase in the piano roll, whose note names paint themselves.
    ASSERT_TRUE (editor->loadMidiFile (writeRisingPhrase()));
    const auto mainPicture = measure (*pluginEditor, *editor, "main window");
    const auto keyStrip = editor->getLocalArea (&roll, juce::Rectangle<int> (10, 40, 34, juce::jmax (0, roll.getHeight() - 110)));
    const auto rollBackground = nuvel::test::dominantColour (mainPicture, keyStrip);

    for (bool sharp : { false, true })
    {
        const auto ratio = tovrin::ui::ColourContrast::ratioOn (roll.getKeyLabelColour (sharp), rollBackground);
        if (ratio < tovrin::ui::ColourContrast::minimumTextRatio)
            failures.push_back (juce::String ("piano roll: ") + (sharp ? "sharp" : "natural") + " note names: " + juce::String (ratio, 2));
    }

    // And as the picture shows them: each name is found as a band of lines that differ from the
    // strip, and its most clearly drawn pixel is judged (a small font never covers a whole pixel
    // with its thin strokes, so what shows is fainter than the colour it is drawn in).
    {
        namespace cc = tovrin::ui::ColourContrast;
        // Clear of the roll's frame, which runs down the strip's left edge.
        const auto names = keyStrip.withTrimmedLeft (3);
        const auto isTextLine = [&] (int y) {
            for (int x = names.getX(); x < names.getRight(); ++x)
                if (cc::ratio (mainPicture.getPixelAt (x, y), rollBackground) > 1.2)
                    return true;
            return false;
        };
        int found = 0;

        for (int y = names.getY(); y < names.getBottom(); ++y)
        {
            if (! isTextLine (y))
                continue;

            const int top = y;

            while (y < names.getBottom() && isTextLine (y))
                ++y;

            const auto name = names.withTop (top).withBottom (y);
            const auto ratio = nuvel::test::strongestContrast (mainPicture, name, rollBackground);
            ++found;

            if (ratio < cc::minimumTextRatio)
                failures.push_back ("piano roll: note name at line " + juce::String (top - names.getY()) + " as drawn: " + juce::String (ratio, 2));
        }

        // The phrase's eight notes span more than four names, sharps among them.
        EXPECT_GT (found, 4);
    }

    // Settings, every tab.
    click (*editor, "settingsButton");
    auto* settings = waitForWindow ("Settings");
    ASSERT_NE (settings, nullptr);
    auto& dialog = editor->getSettingsDialog();

    for (int tab = 0; tab < dialog.getTabs().getNumTabs(); ++tab)
    {
        dialog.getTabs().setCurrentTabIndex (tab);
        measure (*settings, dialog, "settings " + dialog.getTabs().getTabNames()[tab]);
    }

    // The main view again with "Text colour" off: the labels in their fixed palette.
    dialog.getTabs().setCurrentTabIndex (0);
    ASSERT_TRUE (dialog.getGeneralTab().textColourSwitch.getToggleState());
    dialog.getGeneralTab().textColourSwitch.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getTitleLabel().findColour (juce::Label::textColourId) == juce::Colours::white; }));
    measure (*pluginEditor, *editor, "main window fixed text");

    // The API-key call-out of the first provider.
    dialog.getTabs().setCurrentTabIndex (1);
    auto& providers = dialog.getApiKeysTab().panel;
    ASSERT_NE (providers.getRow (0), nullptr);
    providers.getRow (0)->keyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return providers.getActiveCallOut() != nullptr && providers.getActiveCallOut()->isShowing(); }));
    auto* callOut = providers.getActiveCallOut();
    measure (*callOut, *callOut, "api key");
    callOut->dismiss();
    settings->setVisible (false);

    // Help.
    click (*editor, "helpButton");
    auto* help = waitForWindow ("Nuvel Help");
    ASSERT_NE (help, nullptr);
    measure (*help, *help, "help");
    help->setVisible (false);

    // Sounds, with a sound selected, and the regeneration window it opens. The editor's start-up
    // readings end by selecting the playing sound's row: they are over before a row is chosen.
    ASSERT_TRUE (pumpUntil ([this] { return ! editor->isContentInstallPending() && ! editor->isPreviewSoundRescanPending(); }, 120000));
    click (*editor, "soundBrowserButton");
    auto* sounds = waitForWindow ("Sounds");
    ASSERT_NE (sounds, nullptr);
    auto& browser = editor->getSoundBrowser();
    browser.rescan();
    selectFirstRow (browser);
    measureRows (*sounds, browser, "sounds");

    click (browser, "TovrinPresetBrowser_Button_generatePackage");
    auto* regen = waitForWindow ("Regen sound");
    ASSERT_NE (regen, nullptr);
    measure (*regen, *editor->getRegenSoundPanel(), "regen sound");
    regen->setVisible (false);
    sounds->setVisible (false);

    // Transform MIDI.
    editor->getMidiPreview().getControlButton (Control::transform).triggerClick();
    auto* transform = waitForWindow ("Transform MIDI");
    ASSERT_NE (transform, nullptr);
    measure (*transform, *editor->getTransformWindow()->getContentComponent(), "transform midi");
    transform->setVisible (false);

    // The toolbar's preset browser, with a preset selected, and its save dialog.
    click (*editor, "presetToolbarOpenButton");
    auto* presets = waitForWindow ("Preset Browser");
    ASSERT_NE (presets, nullptr);
    auto* presetBrowser = editor->getPresetToolbar().getBrowser();
    ASSERT_NE (presetBrowser, nullptr);

    presetBrowser->rescan();
    selectFirstRow (*presetBrowser);

    measureRows (*presets, *presetBrowser, "preset browser");

    // "Favorites only" on: a switch that is on, on the browser's own background.
    click (*presetBrowser, "TovrinPresetBrowser_ToggleButton_favoritesOnly");
    ASSERT_TRUE (pumpUntil ([&] { return ! presetBrowser->isQueryBusy(); }));
    measure (*presets, *presetBrowser, "preset browser favourites only");
    presets->setVisible (false);

    click (*editor, "presetToolbarSaveButton");
    auto* save = waitForWindow ("Save Preset");
    ASSERT_NE (save, nullptr);
    measure (*save, *save, "save preset");
    editor->getPresetToolbar().getSaveDialog()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getPresetToolbar().isSaveDialogOpen(); }));

    // The browser's own save dialog.
    presets->setVisible (true);
    click (*presetBrowser, "TovrinPresetBrowser_Button_savePreset");
    ASSERT_TRUE (pumpUntil ([&] { return presetBrowser->getSaveDialog() != nullptr && presetBrowser->getSaveDialog()->isShowing(); }));
    measure (*presetBrowser->getSaveDialog(), *presetBrowser->getSaveDialog(), "browser save preset");
    presetBrowser->getSaveDialog()->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    // The standalone program's own window, as the program opens it: its title bar's buttons
    // (close and minimise) and its Options button, over the editor in this theme.
    {
        juce::PropertySet standaloneSettings;
        auto mainWindow = NuvelStandaloneApp::createMainWindow (standaloneSettings);
        ASSERT_NE (mainWindow, nullptr);
        mainWindow->setVisible (true);
        auto* standaloneEditor = mainWindow->getAudioProcessor()->getActiveEditor();
        ASSERT_NE (standaloneEditor, nullptr);
        auto* standaloneMain = dynamic_cast<MainComponent*> (standaloneEditor->getChildComponent (0));
        ASSERT_NE (standaloneMain, nullptr);
        standaloneMain->applyTheme (GetParam());

        measure (*mainWindow, *mainWindow, "standalone window");

        // The framework dims the title bar's buttons of a window that is not the active one:
        // they are judged as the user sees them in the window being used. Drawn as the active
        // window's without taking the focus: other tests on the same display need theirs.
        for (auto* button : { mainWindow->getCloseButton(), mainWindow->getMinimiseButton() })
            if (button != nullptr)
                button->setEnabled (true);

        const auto picture = mainWindow->createComponentSnapshot (mainWindow->getLocalBounds());
        const auto buttons = nuvel::test::measureTitleBarButtons (*mainWindow, picture);
        EXPECT_EQ (buttons.size(), 2u);

        for (const auto& f : buttons)
            if (! f.passes())
                failures.push_back ("standalone window, drawn again: " + f.describe());
    }

    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P (AllThemes, MainComponentThemeTest, ::testing::Range (0, 30));
