#include <gtest/gtest.h>

#include "engine/providers/AiProviderSettings.h"
#include "engine/system/ProductPaths.h"
#include "settings/ApiKeysTab.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsDialog.h"
#include "support/MessagePump.h"
#include "support/MissingNeed.h"
#include "support/PeerInput.h"
#include "support/TestPictures.h"
#include "support/X11TestDisplay.h"
#include "ui/ColourContrast.h"
#include "ui/TovrinDialogWindow.h"

namespace
{
using Data = SettingsDialog::SettingsData;

/** Counts every callback the dialog can raise. */
struct Counters
{
    int save = 0, theme = 0, textColour = 0, style = 0, package = 0, stopPackage = 0;
    int lastTheme = -100;
    Data saved;

    void bind (SettingsDialog& d)
    {
        d.onSave = [this] (const Data& data) {
            ++save;
            saved = data;
        };
        d.onThemeChanged = [this] (int i) {
            ++theme;
            lastTheme = i;
        };
        d.onThemeTextColourChanged = [this] (bool) { ++textColour; };
        d.onControlStyleChanged = [this] (const tovrin::ui::ControlStyle&, std::function<void (bool)>) { ++style; };
        d.onGeneratePackage = [this] (const SettingsDialog::PackageGenerationRequest&) { ++package; };
        d.onStopPackageGeneration = [this] { ++stopPackage; };
    }

    [[nodiscard]] int total() const { return save + theme + textColour + style + package + stopPackage; }
};

tovrin::ui::TovrinDialogWindow::Options windowOptions()
{
    tovrin::ui::TovrinDialogWindow::Options o;
    o.title = "Settings";
    o.backgroundColour = juce::Colour (0xff11161d);
    return o;
}
} // namespace

//==============================================================================
TEST (SettingsDialogTest, SetSettingsClampsEveryValueToItsControl)
{
    SettingsDialog dialog;
    auto& g = dialog.getGeneralTab();
    const double lastTheme = g.themeBox.getNumItems() - 1;
    ASSERT_EQ (lastTheme, 29.0);

    struct Case
    {
        const char* what;
        std::function<void (Data&)> edit;
        std::function<double()> shown;
        double expected;
    };

    const Case cases[] {
        { "refresh 0", [] (Data& d) { d.guiRefreshRateHz = 0; }, [&] { return g.refreshRateSlider.getValue(); }, 1 },
        { "refresh -7", [] (Data& d) { d.guiRefreshRateHz = -7; }, [&] { return g.refreshRateSlider.getValue(); }, 1 },
        { "refresh 45", [] (Data& d) { d.guiRefreshRateHz = 45; }, [&] { return g.refreshRateSlider.getValue(); }, 30 },
        { "self-check 12", [] (Data& d) { d.aiSelfCheckRounds = 12; }, [&] { return g.selfCheckSlider.getValue(); }, 10 },
        { "self-check -1", [] (Data& d) { d.aiSelfCheckRounds = -1; }, [&] { return g.selfCheckSlider.getValue(); }, 0 },
        { "variety -5", [] (Data& d) { d.soundVariety = -5; }, [&] { return g.varietySlider.getValue(); }, 0 },
        { "variety 250", [] (Data& d) { d.soundVariety = 250; }, [&] { return g.varietySlider.getValue(); }, 100 },
        { "theme 99", [] (Data& d) { d.themeIndex = 99; }, [&] { return g.themeBox.getSelectedItemIndex(); }, lastTheme },
        { "theme -3", [] (Data& d) { d.themeIndex = -3; }, [&] { return g.themeBox.getSelectedItemIndex(); }, 0 },
    };

    for (const auto& c : cases)
    {
        Data data;
        c.edit (data);
        dialog.setSettings (data);
        EXPECT_EQ (c.shown(), c.expected) << c.what;
    }

    // The editor keeps at most five self-check rounds, but the dialog hands on what it shows.
    Data data;
    data.aiSelfCheckRounds = 12;
    dialog.setSettings (data);
    EXPECT_EQ (dialog.getSettings().aiSelfCheckRounds, 10);
}

TEST (SettingsDialogTest, GetSettingsGivesBackEveryInRangeValueThatSetSettingsGave)
{
    ASSERT_TRUE (AiProviderSettings::setApiKey ("anthropic", "sk-ant-roundtrip"));
    SettingsDialog dialog;

    // Every value differs from both the record's defaults and the controls' starting states.
    Data in;
    in.provider = "anthropic";
    in.themeIndex = 7;
    in.themeTextColour = false;
    in.animatedBackground = true;
    in.guiRefreshRateHz = 12;
    in.aiSelfCheckRounds = 3;
    in.autoAccuracyCheckEnabled = false;
    in.compactMidiPreview = true;
    in.autoLoadMidi = true;
    in.autoLoadDefaultSound = true;
    in.showHints = false;
    in.aiModelListNativeMode = false;
    in.dataDirectory = "/tmp/somewhere/else";
    in.soundVariety = 57;
    in.naturalPitchShiftEnabled = true;
    in.sustainLongNotesEnabled = true;
    dialog.setSettings (in);

    const auto out = dialog.getSettings();
    EXPECT_EQ (out.provider, in.provider);
    EXPECT_EQ (out.themeIndex, in.themeIndex);
    EXPECT_EQ (out.themeTextColour, in.themeTextColour);
    EXPECT_EQ (out.animatedBackground, in.animatedBackground);
    EXPECT_EQ (out.guiRefreshRateHz, in.guiRefreshRateHz);
    EXPECT_EQ (out.aiSelfCheckRounds, in.aiSelfCheckRounds);
    EXPECT_EQ (out.autoAccuracyCheckEnabled, in.autoAccuracyCheckEnabled);
    EXPECT_EQ (out.compactMidiPreview, in.compactMidiPreview);
    EXPECT_EQ (out.autoLoadMidi, in.autoLoadMidi);
    EXPECT_EQ (out.autoLoadDefaultSound, in.autoLoadDefaultSound);
    EXPECT_EQ (out.showHints, in.showHints);
    EXPECT_EQ (out.aiModelListNativeMode, in.aiModelListNativeMode);
    EXPECT_EQ (out.dataDirectory, in.dataDirectory);
    EXPECT_EQ (out.soundVariety, in.soundVariety);
    EXPECT_EQ (out.naturalPitchShiftEnabled, in.naturalPitchShiftEnabled);
    EXPECT_EQ (out.sustainLongNotesEnabled, in.sustainLongNotesEnabled);

    // And the other way round for every switch.
    Data flipped = in;
    for (auto* flag : { &flipped.themeTextColour, &flipped.animatedBackground, &flipped.autoAccuracyCheckEnabled, &flipped.compactMidiPreview,
                        &flipped.autoLoadMidi, &flipped.autoLoadDefaultSound, &flipped.showHints, &flipped.aiModelListNativeMode,
                        &flipped.naturalPitchShiftEnabled, &flipped.sustainLongNotesEnabled })
        *flag = ! *flag;
    dialog.setSettings (flipped);
    const auto back = dialog.getSettings();
    EXPECT_EQ (back.themeTextColour, flipped.themeTextColour);
    EXPECT_EQ (back.animatedBackground, flipped.animatedBackground);
    EXPECT_EQ (back.autoAccuracyCheckEnabled, flipped.autoAccuracyCheckEnabled);
    EXPECT_EQ (back.compactMidiPreview, flipped.compactMidiPreview);
    EXPECT_EQ (back.autoLoadMidi, flipped.autoLoadMidi);
    EXPECT_EQ (back.autoLoadDefaultSound, flipped.autoLoadDefaultSound);
    EXPECT_EQ (back.showHints, flipped.showHints);
    EXPECT_EQ (back.aiModelListNativeMode, flipped.aiModelListNativeMode);
    EXPECT_EQ (back.naturalPitchShiftEnabled, flipped.naturalPitchShiftEnabled);
    EXPECT_EQ (back.sustainLongNotesEnabled, flipped.sustainLongNotesEnabled);
}

TEST (SettingsDialogTest, FillingTheDialogRaisesNoCallback)
{
    SettingsDialog dialog;
    Counters counters;
    counters.bind (dialog);

    Data data;
    data.themeIndex = 4;
    data.themeTextColour = false;
    dialog.setSettings (data);
    dialog.setStatusText ("Something");
    dialog.applyTheme (tovrin::ui::getThemeByIndex (3));
    dialog.applyControlStyle ({});
    dialog.setPackageGenerationStatus ("half way", true);
    dialog.setPackageGenerationRunning (true);
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (counters.total(), 0);
}

TEST (SettingsDialogTest, SaveRaisesOnSaveOnceAndHidesTheWindowWhileCloseRaisesNothing)
{
    nuvel::test::prepareBareXServer();
    SettingsDialog dialog;
    dialog.setSize (720, 655);
    Counters counters;
    counters.bind (dialog);
    Data data;
    data.soundVariety = 33;
    dialog.setSettings (data);

    tovrin::ui::TovrinDialogWindow window (&dialog, windowOptions());
    window.setVisible (true);

    dialog.getCloseButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! window.isVisible(); }));
    EXPECT_EQ (counters.total(), 0);

    window.setVisible (true);
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return ! window.isVisible(); }));
    nuvel::test::pumpMessages (50);
    EXPECT_EQ (counters.save, 1);
    EXPECT_EQ (counters.saved.soundVariety, 33);
    EXPECT_EQ (counters.total(), 1) << "no style, package or theme callback";
}

TEST (SettingsDialogTest, ChoosingAThemePreviewsItAtOnceAndReportsItsIndex)
{
    SettingsDialog dialog;
    Counters counters;
    counters.bind (dialog);
    dialog.setSettings ({});
    const auto themes = tovrin::ui::getThemeList();
    const auto& chosen = themes.getReference (12);
    ASSERT_NE (chosen.labelText, dialog.getGeneralTab().themeLabel.findColour (juce::Label::textColourId));

    dialog.getGeneralTab().themeBox.setSelectedItemIndex (12, juce::sendNotificationSync);

    // Shown as the windows show it: the same theme wherever its colours already stand out.
    EXPECT_EQ (dialog.getTheme(), tovrin::ui::ColourContrast::readableTheme (chosen));
    EXPECT_EQ (dialog.getGeneralTab().themeLabel.findColour (juce::Label::textColourId), chosen.labelText);
    EXPECT_EQ (dialog.getApiKeysTab().panel.getBackgroundColour(), chosen.panelBackground);
    EXPECT_EQ (counters.theme, 1);
    EXPECT_EQ (counters.lastTheme, 12);
    EXPECT_EQ (counters.save, 0);
}

TEST (SettingsDialogTest, TheTextColourSwitchReportsItsNewState)
{
    SettingsDialog dialog;
    Counters counters;
    bool last = true;
    counters.bind (dialog);
    dialog.onThemeTextColourChanged = [&] (bool on) {
        ++counters.textColour;
        last = on;
    };
    Data data;
    data.themeTextColour = true;
    dialog.setSettings (data);

    dialog.getGeneralTab().textColourSwitch.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return counters.textColour == 1; }));
    EXPECT_FALSE (last);
}

TEST (SettingsDialogTest, ResetShowsTheDefaultFolderAndHandsOnAnEmptyDataDirectory)
{
    SettingsDialog dialog;
    Data data;
    data.dataDirectory = "/tmp/elsewhere";
    dialog.setSettings (data);
    auto& g = dialog.getGeneralTab();
    EXPECT_EQ (g.folderField.getText(), "/tmp/elsewhere");

    g.resetButton.triggerClick();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return g.getChosenDataFolder().isEmpty(); }));
    EXPECT_EQ (g.folderField.getText(), "(default) " + ProductPaths::getInstance().getDefaultDataDirectory().getFullPathName());
    EXPECT_TRUE (dialog.getSettings().dataDirectory.isEmpty());
    EXPECT_TRUE (g.folderField.isReadOnly());
}

TEST (SettingsDialogTest, BrowsingCreatesNoFolderOnDisk)
{
    nuvel::test::prepareBareXServer();
    const auto base = juce::File::createTempFile ("browse");
    const auto missing = base.getChildFile ("not").getChildFile ("there");
    ASSERT_TRUE (base.createDirectory());

    {
        SettingsDialog dialog;
        Data data;
        data.dataDirectory = missing.getFullPathName();
        dialog.setSettings (data);
        auto& g = dialog.getGeneralTab();

        EXPECT_EQ (g.getBrowseStartFolder(), base);
        g.browseButton.triggerClick();
        ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return g.getFolderChooser() != nullptr; }));
        nuvel::test::pumpMessages (100);
        EXPECT_FALSE (missing.exists());
        EXPECT_FALSE (base.getChildFile ("not").exists());
        EXPECT_EQ (g.getChosenDataFolder(), missing.getFullPathName()) << "nothing chosen yet";
    }

    EXPECT_FALSE (base.getChildFile ("not").exists());
    base.deleteRecursively();
}

TEST (SettingsDialogTest, TheStatusLineShowsOnlyWithText)
{
    SettingsDialog dialog;
    EXPECT_FALSE (dialog.getStatusLabel().isVisible());
    dialog.setStatusText ("Please add an API key");
    EXPECT_TRUE (dialog.getStatusLabel().isVisible());
    EXPECT_EQ (dialog.getStatusLabel().getText(), "Please add an API key");
    dialog.setStatusText ({});
    EXPECT_FALSE (dialog.getStatusLabel().isVisible());
}

TEST (SettingsDialogTest, ALightPanelShowsTheLogoDrawnForLightBackgrounds)
{
    SettingsDialog dialog;
    bool sawLight = false, sawDark = false;

    for (const auto& theme : tovrin::ui::getThemeList())
    {
        dialog.applyTheme (theme);
        const auto bg = theme.panelBackground;
        const auto r = bg.getFloatRed(), g = bg.getFloatGreen(), b = bg.getFloatBlue();
        const bool light = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.52f;
        EXPECT_EQ (dialog.getGeneralTab().isShowingLightLogo(), light) << theme.name;
        (light ? sawLight : sawDark) = true;
    }

    EXPECT_TRUE (sawDark);

    tovrin::ui::ColourTheme white;
    white.panelBackground = juce::Colours::white;
    dialog.applyTheme (white);
    EXPECT_TRUE (dialog.getGeneralTab().isShowingLightLogo());
}

TEST (SettingsDialogTest, LayoutPutsTheTabsAndButtonsWhereTheEditorExpectsThem)
{
    SettingsDialog dialog;
    dialog.setSize (720, 655);
    EXPECT_EQ (dialog.getTabs().getBounds(), juce::Rectangle<int> (10, 16, 700, 581));
    EXPECT_EQ (dialog.getSaveButton().getBounds(), juce::Rectangle<int> (604, 610, 106, 34));
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (488, 610, 106, 34));
    EXPECT_EQ (dialog.getStatusLabel().getBounds(), juce::Rectangle<int> (10, 609, 468, 34));
    EXPECT_EQ (dialog.getTabs().getNumTabs(), 4);
    EXPECT_EQ (dialog.getTabs().getTabNames(), juce::StringArray ({ "General", "API Keys", "Downloads", "About" }));
}

TEST (SettingsDialogTest, TheControlStyleReachesExactlyTheNineGeneralSwitches)
{
    SettingsDialog dialog;
    tovrin::ui::ControlStyle style;
    style.pillNeonGlow = false;
    style.pillNeonGlowIntensity = 0.25f;
    dialog.applyControlStyle (style);

    for (auto* s : dialog.getGeneralTab().getSwitches())
    {
        EXPECT_FALSE (s->getNeonGlow());
        EXPECT_FLOAT_EQ (s->getNeonGlowIntensity(), 0.25f);
    }

    EXPECT_TRUE (dialog.getApiKeysTab().panel.fullListSwitch.getNeonGlow()) << "the panel's switch keeps its own";
}

TEST (SettingsDialogTest, AThemeRecoloursEveryLabelSliderAndTheTabs)
{
    SettingsDialog dialog;
    const auto theme = tovrin::ui::getThemeByIndex (17);
    dialog.applyTheme (theme);
    auto& g = dialog.getGeneralTab();

    for (auto* label : g.getLabels())
        EXPECT_EQ (label->findColour (juce::Label::textColourId), theme.labelText) << label->getText();

    namespace cc = tovrin::ui::ColourContrast;

    for (auto* slider : { &g.refreshRateSlider, &g.selfCheckSlider, &g.varietySlider })
    {
        EXPECT_EQ (slider->findColour (juce::Slider::trackColourId), theme.focusOutline);
        // The value box's fill hardly differs from the panel, and the theme's outline does not
        // stand out there either: the outline is lightened just far enough to show the box.
        const auto frame = slider->findColour (juce::Slider::textBoxOutlineColourId);
        ASSERT_LT (cc::ratio (theme.controlBackground, theme.panelBackground), cc::minimumMarkRatio);
        ASSERT_LT (cc::ratio (theme.controlOutline, theme.panelBackground), cc::minimumMarkRatio);
        EXPECT_GE (cc::ratio (frame, theme.panelBackground), cc::minimumMarkRatio);
        EXPECT_LT (cc::ratio (frame, theme.panelBackground), cc::minimumMarkRatio + 0.5);
        EXPECT_GT (frame.getPerceivedBrightness(), theme.controlOutline.getPerceivedBrightness());
    }

    for (int i = 0; i < dialog.getTabs().getNumTabs(); ++i)
        EXPECT_EQ (dialog.getTabs().getTabBackgroundColour (i), theme.panelBackground);

    EXPECT_EQ (dialog.getTabs().findColour (juce::TabbedComponent::outlineColourId), theme.border);
    EXPECT_EQ (dialog.getSaveButton().getBackgroundColour(), theme.controlBackground);
}

// On a small screen the settings window is lower than the dialog's preferred size (576 with its
// title bar on a 1024x600 screen): a page keeps the height its layout needs and scrolls, and
// the wheel reaches the General tab's last switches, which can then be used.
TEST (SettingsDialogTest, InALowWindowThePagesScrollAndTheWheelReachesTheLastSwitches)
{
    nuvel::test::prepareBareXServer();

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    SettingsDialog dialog;
    dialog.setSize (SettingsDialog::preferredWidth, SettingsDialog::preferredHeight);

    // At the preferred size no page scrolls: each fills its tab as it always has.
    for (auto* page : dialog.getPages())
    {
        auto& frame = dialog.getPageFrame (*page);
        EXPECT_FALSE (frame.getScroller().isScrolling()) << frame.getName();
        EXPECT_EQ (page->getBounds(), frame.getLocalBounds()) << frame.getName();
    }

    dialog.setSize (SettingsDialog::preferredWidth, 550);

    for (auto* page : dialog.getPages())
    {
        auto& frame = dialog.getPageFrame (*page);
        const bool tooLow = frame.getNeededSize().y > frame.getHeight();
        EXPECT_EQ (frame.getScroller().getVerticalScrollBar().isVisible(), tooLow) << frame.getName();
        EXPECT_FALSE (frame.getScroller().getHorizontalScrollBar().isVisible()) << frame.getName();
        EXPECT_EQ (page->getHeight(), juce::jmax (frame.getHeight(), frame.getNeededSize().y)) << frame.getName();
    }

    auto& general = dialog.getGeneralTab();
    auto& frame = dialog.getPageFrame (general);
    ASSERT_TRUE (frame.getScroller().isScrolling());

    auto options = windowOptions();
    tovrin::ui::TovrinDialogWindow window (&dialog, options);
    dialog.setSize (SettingsDialog::preferredWidth, 550);
    window.setVisible (true);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return general.isShowing(); }));

    const auto inView = [&] (juce::Component& c) {
        const auto area = frame.getLocalArea (&c, c.getLocalBounds());
        return frame.getLocalBounds().contains (area) && frame.getComponentAt (area.getCentre()) != nullptr
               && (frame.getComponentAt (area.getCentre()) == &c || c.isParentOf (frame.getComponentAt (area.getCentre())));
    };
    ASSERT_FALSE (inView (general.sustainSwitch)) << "the last switch was in view before any scrolling";

    // Notches over the page's margin, where nothing takes the wheel itself.
    nuvel::test::PeerInput input;

    for (int notches = 0; ! (inView (general.naturalPitchSwitch) && inView (general.sustainSwitch)) && notches < 20; ++notches)
        ASSERT_TRUE (input.wheel (frame, { 4, frame.getHeight() / 2 }, -1.0f));

    EXPECT_TRUE (inView (general.naturalPitchSwitch)) << "Natural pitch shift never came into view";
    EXPECT_TRUE (inView (general.sustainSwitch)) << "Sustain long notes never came into view";

    // And a click there reaches the switch.
    const bool before = general.sustainSwitch.getToggleState();
    ASSERT_TRUE (input.click (general.sustainSwitch, general.sustainSwitch.getLocalBounds().getCentre()));
    EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return general.sustainSwitch.getToggleState() != before; }));
}

// Every page scrolled with the wheel as far down as it goes, in the heights the dialog has on
// an 800x600 screen and on a desktop scaled by 2 and in a lower one still, still shows what it
// holds (all of it, where it all fits in the view): none scrolls on into an empty part of
// itself. The About tab's few lines, at the top of a page as high as the others, were scrolled
// out of sight and left a blank page.
TEST (SettingsDialogTest, EveryPageScrolledToItsEndStillShowsWhatItHolds)
{
    nuvel::test::prepareBareXServer();

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        NUVEL_NEED_MISSING ("needs a display (run under xvfb-run)");

    SettingsDialog dialog;
    tovrin::ui::TovrinDialogWindow window (&dialog, windowOptions());
    window.setVisible (true);
    nuvel::test::PeerInput input;

    for (const int height : { 574, 514, 420 })
    {
        dialog.setSize (SettingsDialog::preferredWidth, height);

        for (int tab = 0; tab < dialog.getTabs().getNumTabs(); ++tab)
        {
            auto* page = dialog.getPages()[(size_t) tab];
            auto& frame = dialog.getPageFrame (*page);
            SCOPED_TRACE (frame.getName() + " at " + juce::String (height));

            auto* tabButton = dialog.getTabs().getTabbedButtonBar().getTabButton (tab);
            ASSERT_NE (tabButton, nullptr);
            ASSERT_TRUE (input.click (*tabButton, tabButton->getLocalBounds().getCentre()));
            ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return frame.isShowing(); }));

            for (int notches = 0; notches < 60; ++notches)
            {
                const auto before = frame.getScroller().getScrollPosition();
                ASSERT_TRUE (input.wheel (frame, { 4, frame.getHeight() / 2 }, -1.0f));

                if (frame.getScroller().getScrollPosition() == before)
                    break;
            }

            const auto visible = frame.getScroller().getVisibleArea();
            juce::Rectangle<int> controls;
            bool showsSomething = false, showsAll = true;

            for (auto* child : page->getChildren())
            {
                if (! child->isVisible() || child->getBounds().isEmpty())
                    continue;

                controls = controls.isEmpty() ? child->getBounds() : controls.getUnion (child->getBounds());
                showsSomething = showsSomething || child->getBounds().intersects (visible);
                showsAll = showsAll && visible.contains (child->getBounds());
            }

            EXPECT_TRUE (showsSomething) << "scrolled to " << visible.toString() << ", the page shows none of its controls";

            // Controls that all fit in the view, with the margin the page keeps above them below
            // them too, are all in it, however far the wheel turned.
            if (controls.getBottom() + controls.getY() <= visible.getHeight())
            {
                EXPECT_TRUE (showsAll) << "scrolled to " << visible.toString() << ", the page hides some of its controls (" << controls.toString()
                                       << ") that fit in its view";
            }

            // A page whose controls all fit shows them without a scroll bar.
            if (frame.getNeededSize().y <= frame.getHeight())
            {
                EXPECT_FALSE (frame.getScroller().getVerticalScrollBar().isVisible());
            }

            // The last page at the smallest height, scrolled to its end, pictured for review.
            if (height == 420 && tab == dialog.getTabs().getNumTabs() - 1)
            {
                for (const auto& themeName : nuvel::test::reviewThemeNames())
                {
                    const auto theme = tovrin::ui::getThemeList()[nuvel::test::themeIndexNamed (themeName)];
                    dialog.applyTheme (theme);

                    // On the window's background, as the dialog window shows the page.
                    juce::Image picture (juce::Image::ARGB, dialog.getWidth(), dialog.getHeight(), true);
                    juce::Graphics g (picture);
                    g.fillAll (theme.windowBackground);
                    g.drawImageAt (dialog.createComponentSnapshot (dialog.getLocalBounds()), 0, 0);
                    nuvel::test::saveTestPicture (picture, "settings-last-page-scrolled-" + nuvel::test::pictureSlug (themeName) + ".png");
                }
            }

            frame.getScroller().setScrollPosition ({});
        }
    }
}
