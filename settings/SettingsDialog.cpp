/*
 * Builds a settings dialog from four tab pages, each wrapped in a scrolling frame, and moves
 * values between a SettingsData record and those pages' controls. setSettings fills the controls
 * without raising their change callbacks; getSettings reads them back with clamping and rounding.
 * Theme and text-colour changes on the General tab reach the owner at once through their
 * callbacks. Save passes getSettings to onSave before hiding the enclosing DialogWindow; Close
 * only hides it. applyTheme recolours every page, the buttons, the tabs and the scroll bars
 * together.
 */
#include "settings/SettingsDialog.h"

#include "settings/AboutTab.h"
#include "settings/ApiKeysTab.h"
#include "settings/DownloadsTab.h"
#include "settings/GeneralTab.h"
#include "engine/providers/AiProviderSettings.h"
#include "ui/ColourContrast.h"

#include <cmath>

namespace
{
// Tab colour used only until applyTheme replaces it with the theme's panel background.
const juce::Colour tabColour { 0xff14181f };

/** Halves away from zero, as a user who types 2.5 expects 3. */
int roundHalfAway (double value, int lo, int hi)
{
    // std::lround rounds halves away from zero (2.5 gives 3, -2.5 gives -3), and the result is
    // then clamped, so 12.4 with hi 10 gives 10; lo and hi are widened to long to match lround's
    // type.
    return (int) juce::jlimit ((long) lo, (long) hi, std::lround (value));
}
} // namespace

//==============================================================================
SettingsDialog::SettingsDialog()
{
    // The label starts hidden (addChildComponent) and shows only once setStatusText gives it
    // non-empty text.
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    statusLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (statusLabel);

    // These raw pointers pass into their frames' unique_ptrs, and addTab is told to delete the
    // frames, so the pages live as long as the tabs keep them.
    generalTab = new GeneralTab();
    apiKeysTab = new ApiKeysTab();
    downloadsTab = new DownloadsTab();
    aboutTab = new AboutTab();
    // Each page in a frame of its own that scrolls it when the dialog is smaller than usual.
    const auto addPage = [this] (const juce::String& name, juce::Component* page) {
        // getPageFrame later finds each frame as its page's parent, so every page must be wrapped
        // here.
        auto* frame = new tovrin::ui::ScrollingPage (std::unique_ptr<juce::Component> (page));
        frame->setName (name);
        tabs.addTab (name, tabColour, frame, true);
    };
    addPage ("General", generalTab);
    addPage ("API Keys", apiKeysTab);
    addPage ("Downloads", downloadsTab);
    addPage ("About", aboutTab);

    // Previews the chosen theme at once: an empty theme list falls back to a default ColourTheme,
    // and a missing selection (index -1) is clamped to item 0 both for the preview and for the
    // callback.
    generalTab->themeBox.onChange = [this] {
        const int index = generalTab->themeBox.getSelectedItemIndex();
        const auto themes = tovrin::ui::getThemeList();
        const auto previewed = themes.isEmpty() ? tovrin::ui::ColourTheme()
                                                : themes.getReference (juce::jlimit (0, themes.size() - 1, index));
        applyTheme (tovrin::ui::ColourContrast::readableTheme (previewed));

        if (onThemeChanged)
            onThemeChanged (juce::jmax (0, index));
    };
    generalTab->textColourSwitch.onClick = [this] {
        if (onThemeTextColourChanged)
            onThemeTextColourChanged (generalTab->textColourSwitch.getToggleState());
    };

    tabs.setColour (juce::TabbedComponent::backgroundColourId, tabColour);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0x66ffffff));
    addAndMakeVisible (tabs);

    saveButton.onClick = [this] { save(); };
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (closeButton);

    // Every page's layout was made for the room it has at the preferred size: what it shows
    // there is what each needs before it scrolls. Their rows take whatever width they get
    // beyond their fixed parts, so a vertical scroll bar's width less brings no second bar.
    setSize (preferredWidth, preferredHeight);

    // Runs after setSize so that the frames already have their preferred-size widths; taking the
    // bar's thickness off the width keeps a vertical bar from forcing a horizontal one.
    for (auto* page : getPages())
    {
        auto& frame = getPageFrame (*page);
        frame.setNeededSize ({ frame.getWidth() - tovrin::ui::ContentScroller::barThickness, getNeededHeight (*page) });
    }
}

// Example: on a 400-high page whose laid-out children span 10 to 120, the result is 120 + 10 =
// 130; a negative top counts as 0, the result never exceeds the page height, and a page without
// laid-out children needs its full height.
int SettingsDialog::getNeededHeight (const juce::Component& page)
{
    // A page whose rows end high up (the About tab's four lines) needs no more than they
    // reach, with the margin it keeps above them below them too: scrolled through the empty
    // rest of its preferred height, it would show a blank page.
    int top = page.getHeight(), bottom = 0;

    for (auto* child : page.getChildren())
    {
        // Children with empty bounds have not been placed, and their zero origin would otherwise
        // pull top up to 0.
        if (child->getBounds().isEmpty())
            continue;

        top = juce::jmin (top, child->getY());
        bottom = juce::jmax (bottom, child->getBottom());
    }

    return bottom > 0 ? juce::jmin (page.getHeight(), bottom + juce::jmax (0, top)) : page.getHeight();
}

SettingsDialog::~SettingsDialog()
{
    // The owner's callbacks are dropped first, so whatever they capture is released before the
    // child components are destroyed.
    onSave = nullptr;
    onThemeChanged = nullptr;
    onThemeTextColourChanged = nullptr;
    onControlStyleChanged = nullptr;
    onGeneratePackage = nullptr;
    onStopPackageGeneration = nullptr;
}

//==============================================================================
void SettingsDialog::setSettings (const SettingsData& data)
{
    // The provider list is refreshed before the saved provider is selected, so its id can match a
    // listed item; the full-list mode is set before the models are refreshed.
    apiKeysTab->refreshProviders();
    apiKeysTab->panel.setFullList (data.aiModelListNativeMode, false);
    apiKeysTab->panel.setSelectedProvider (data.provider, juce::dontSendNotification);
    // A record without a provider still shows the models of the one the panel selected.
    apiKeysTab->refreshModels (data.provider.isNotEmpty() ? data.provider : apiKeysTab->panel.getSelectedProviderId());

    auto& g = *generalTab;
    const int numThemes = g.themeBox.getNumItems();
    // The index is clamped into the list's range, and nothing is selected when the list is empty;
    // dontSendNotification keeps loading from triggering the theme preview and onThemeChanged.
    if (numThemes > 0)
        g.themeBox.setSelectedItemIndex (juce::jlimit (0, numThemes - 1, (int) data.themeIndex), juce::dontSendNotification);

    g.textColourSwitch.setToggleState (data.themeTextColour, juce::dontSendNotification);
    g.animatedBackgroundSwitch.setToggleState (data.animatedBackground, juce::dontSendNotification);

    // Stored values are clamped into the sliders' ranges, so a corrupt 0 Hz refresh rate loads as
    // 1.
    g.refreshRateSlider.setValue (juce::jlimit (1, 30, (int) data.guiRefreshRateHz), juce::dontSendNotification);
    g.selfCheckSlider.setValue (juce::jlimit (0, 10, (int) data.aiSelfCheckRounds), juce::dontSendNotification);
    g.varietySlider.setValue (juce::jlimit (0, 100, (int) data.soundVariety), juce::dontSendNotification);

    g.autoAccuracySwitch.setToggleState (data.autoAccuracyCheckEnabled, juce::dontSendNotification);
    g.compactPreviewSwitch.setToggleState (data.compactMidiPreview, juce::dontSendNotification);
    g.autoLoadMidiSwitch.setToggleState (data.autoLoadMidi, juce::dontSendNotification);
    g.autoLoadSoundSwitch.setToggleState (data.autoLoadDefaultSound, juce::dontSendNotification);
    g.showHintsSwitch.setToggleState (data.showHints, juce::dontSendNotification);
    g.naturalPitchSwitch.setToggleState (data.naturalPitchShiftEnabled, juce::dontSendNotification);
    g.sustainSwitch.setToggleState (data.sustainLongNotesEnabled, juce::dontSendNotification);

    // The data folder is set before the download-folder label is refreshed.
    g.setDataFolder (data.dataDirectory);
    downloadsTab->updateDownloadFolderLabel();
}

SettingsDialog::SettingsData SettingsDialog::getSettings() const
{
    SettingsData data;
    const auto& g = *generalTab;

    data.provider = apiKeysTab->panel.getSelectedProviderId();
    data.themeIndex = g.themeBox.getSelectedItemIndex();
    data.themeTextColour = g.textColourSwitch.getToggleState();
    data.animatedBackground = g.animatedBackgroundSwitch.getToggleState();
    // The refresh rate is truncated by the cast (12.7 gives 12), while self-check rounds and
    // variety are rounded half away and clamped.
    data.guiRefreshRateHz = (juce::int32) g.refreshRateSlider.getValue();
    data.aiSelfCheckRounds = roundHalfAway (g.selfCheckSlider.getValue(), 0, 10);
    data.autoAccuracyCheckEnabled = g.autoAccuracySwitch.getToggleState();
    data.compactMidiPreview = g.compactPreviewSwitch.getToggleState();
    data.autoLoadMidi = g.autoLoadMidiSwitch.getToggleState();
    data.autoLoadDefaultSound = g.autoLoadSoundSwitch.getToggleState();
    data.showHints = g.showHintsSwitch.getToggleState();
    data.aiModelListNativeMode = apiKeysTab->panel.isFullList();
    data.dataDirectory = g.getChosenDataFolder();
    data.soundVariety = roundHalfAway (g.varietySlider.getValue(), 0, 100);
    data.naturalPitchShiftEnabled = g.naturalPitchSwitch.getToggleState();
    data.sustainLongNotesEnabled = g.sustainSwitch.getToggleState();
    return data;
}

juce::String SettingsDialog::describeUnsavedSettings()
{
    // Uses the provider settings' reported write problem when there is one, otherwise a generic
    // cause.
    const auto problem = AiProviderSettings::getWriteProblem();
    return "Settings not saved: " + (problem.isNotEmpty() ? problem : juce::String ("the settings file could not be written"))
           + ". They stay in use until the program closes.";
}

void SettingsDialog::setStatusText (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setVisible (text.isNotEmpty());

    // Raised without taking focus so that it stays drawn above its neighbours.
    if (text.isNotEmpty())
        statusLabel.toFront (false);
}

std::array<juce::Component*, 4> SettingsDialog::getPages() const
{
    return { generalTab, apiKeysTab, downloadsTab, aboutTab };
}

tovrin::ui::ScrollingPage& SettingsDialog::getPageFrame (const juce::Component& page) const
{
    // Relies on addPage having wrapped every page; the jassert only checks this in debug builds.
    auto* frame = dynamic_cast<tovrin::ui::ScrollingPage*> (page.getParentComponent());
    jassert (frame != nullptr);
    return *frame;
}

void SettingsDialog::applyTheme (const tovrin::ui::ColourTheme& newTheme)
{
    theme = newTheme;
    generalTab->applyTheme (theme);
    apiKeysTab->theme = theme;
    apiKeysTab->panel.applyTheme (theme);
    downloadsTab->applyTheme (theme);
    aboutTab->applyTheme (theme);
    saveButton.applyTheme (theme);
    closeButton.applyTheme (theme);
    statusLabel.setColour (juce::Label::textColourId, tovrin::ui::ColourContrast::readableOn (theme.panelBackground, juce::Colour (0xffff0000)));

    tabs.setColour (juce::TabbedComponent::backgroundColourId, theme.panelBackground);
    tabs.setColour (juce::TabbedComponent::outlineColourId, theme.border);

    // Each tab button gets the panel colour too, so the tab strip matches the pages.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, theme.panelBackground);

    // The scroll bars of a page that does not fit: a sunken track on the panel, a thumb that
    // stands out from it as a control's outline must.
    const auto track = tovrin::ui::ColourContrast::shownOver (theme.surfaceSunken, tovrin::ui::ColourContrast::shownPanel (theme));
    // The thumb keeps at least the minimum mark contrast against the track, which is itself the
    // sunken surface as shown over the panel.
    const auto thumb = tovrin::ui::ColourContrast::readableOn (track, theme.mutedText, tovrin::ui::ColourContrast::minimumMarkRatio);

    for (auto* page : getPages())
        getPageFrame (*page).getScroller().setColours (track, thumb);

    repaint();
}

void SettingsDialog::applyControlStyle (const tovrin::ui::ControlStyle& style)
{
    // Only the General tab's switches take the glow style.
    for (auto* s : generalTab->getSwitches())
    {
        s->setNeonGlow (style.pillNeonGlow);
        s->setNeonGlowIntensity (style.pillNeonGlowIntensity);
    }
}

// Package-generation status and running state are accepted and ignored by this dialog.
void SettingsDialog::setPackageGenerationStatus (const juce::String&, bool) {}

void SettingsDialog::setPackageGenerationRunning (bool) {}

//==============================================================================
void SettingsDialog::save()
{
    // The owner receives a fresh snapshot of the controls; the folder label is refreshed after the
    // owner has handled it, and the window is only hidden, not destroyed.
    if (onSave)
        onSave (getSettings());

    downloadsTab->updateDownloadFolderLabel();
    hideEnclosingWindow();
}

void SettingsDialog::close()
{
    hideEnclosingWindow();
}

void SettingsDialog::hideEnclosingWindow()
{
    // Does nothing when the dialog is not inside a DialogWindow.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->setVisible (false);
}

//==============================================================================
void SettingsDialog::paint (juce::Graphics& g)
{
    g.fillAll (theme.panelBackground);
    g.setColour (theme.border);
    const auto b = getLocalBounds().toFloat();
    // The 1 px outline is inset by one pixel, and jmax keeps its size from going negative when the
    // dialog is tiny.
    g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, b.getWidth() - 2.0f), juce::jmax (0.0f, b.getHeight() - 2.0f)),
                            12.0f, 1.0f);
}

void SettingsDialog::resized()
{
    // Every cut is capped by what is left, so a very small dialog yields empty rectangles rather
    // than negative ones; at 600 high the tabs get 580 - 6 - 44 - 4 = 526.
    auto area = getLocalBounds().reduced (10);
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    auto bottom = area.removeFromBottom (juce::jmin (44, area.getHeight()));
    area.removeFromBottom (juce::jmin (4, area.getHeight()));
    tabs.setBounds (area);

    bottom.removeFromTop (juce::jmin (8, bottom.getHeight()));
    auto row = bottom;
    // The 44-high bottom row loses 8 at the top, leaving 36, inside which the 34-high buttons are
    // centred.
    const auto centred = [&row] (juce::Rectangle<int> r) { return r.withSizeKeepingCentre (r.getWidth(), juce::jmin (34, row.getHeight())); };
    saveButton.setBounds (centred (row.removeFromRight (juce::jmin (106, row.getWidth()))));
    row.removeFromRight (juce::jmin (10, row.getWidth()));
    closeButton.setBounds (centred (row.removeFromRight (juce::jmin (106, row.getWidth()))));

    // 232 is the two 106-wide buttons plus the 10 gap between them and 10 more, so the status text
    // stops short of Close.
    statusLabel.setBounds (bottom.getX(), bottom.getY(), juce::jmax (0, bottom.getWidth() - 232), juce::jmin (34, bottom.getHeight()));
}
