#pragma once

#include "ui/ColourTheme.h"
#include "ui/ControlStyle.h"
#include "ui/ScrollingPage.h"
#include "ui/TovrinIconTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

//==============================================================================
/** The content of the editor's settings window: the General, API Keys, Downloads and About
    tabs, a status line and the Save and Close buttons.

    Each tab's page is laid out for the room it has at the dialog's preferred size; where the
    dialog is smaller (a small screen's window) the page keeps that size and scrolls.

    The dialog never stores the General values itself: Save hands a SettingsData to onSave and
    the editor applies and persists it. The API Keys tab, by contrast, writes every provider
    setting at once. Message thread only.
*/
class SettingsDialog final : public juce::Component
{
public:
    //==============================================================================
    /** What the dialog's Save hands to the editor. The dialog never stores these itself: the
        editor applies them and keeps them in the processor's state tree, except dataDirectory,
        which becomes the data-folder override.
    */
    struct SettingsData
    {
        /** Selected provider id. */
        juce::String provider;
        /** Index into the built-in theme list (-1 when the box has no selection). */
        juce::int32 themeIndex = 0;
        bool themeTextColour = true;
        bool animatedBackground = true;
        juce::int32 guiRefreshRateHz = 20;
        /** 0..10 from the dialog; the editor keeps at most 5. */
        juce::int32 aiSelfCheckRounds = 0;
        bool autoAccuracyCheckEnabled = false;
        bool compactMidiPreview = true;
        bool autoLoadMidi = true;
        bool autoLoadDefaultSound = true;
        bool showHints = true;
        bool aiModelListNativeMode = true;
        /** The chosen data folder; empty means the default folder. */
        juce::String dataDirectory;
        juce::int32 soundVariety = 10;
        bool naturalPitchShiftEnabled = false;
        bool sustainLongNotesEnabled = true;
    };

    /** A request for a whole package of AI-written presets. */
    struct PackageGenerationRequest
    {
        /** Empty (after trimming) means "Generated". */
        juce::String packageName;
        /** Overall theme of the package; required. */
        juce::String description;
        /** True: the preset prompts go straight to MIDI generation; false: they are briefs. */
        bool directGenerationPrompts = true;
        /** Clamped to 1..20 by the workflow. */
        juce::int32 presetCount = 1;
    };

    class GeneralTab;
    class ApiKeysTab;
    class DownloadsTab;
    class AboutTab;

    SettingsDialog();
    ~SettingsDialog() override;

    /** The size the dialog is shown at where the screen holds it. */
    static constexpr int preferredWidth = 720;
    static constexpr int preferredHeight = 655;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Save, with the result of getSettings. */
    std::function<void (const SettingsData&)> onSave;
    /** A user's choice in the theme box (the dialog has already previewed it). */
    std::function<void (int themeIndex)> onThemeChanged;
    /** A click on the Text colour switch. */
    std::function<void (bool)> onThemeTextColourChanged;
    /** Held for the owner; no control of the dialog raises it. */
    std::function<void (const tovrin::ui::ControlStyle&, std::function<void (bool ok)>)> onControlStyleChanged;
    /** Held for the owner; no control of the dialog raises it. */
    std::function<void (const PackageGenerationRequest&)> onGeneratePackage;
    /** Held for the owner; no control of the dialog raises it. */
    std::function<void()> onStopPackageGeneration;

    //==============================================================================
    /** Fills every tab from the record (values clamped to their controls' ranges) without
        raising any callback. */
    void setSettings (const SettingsData& data);
    /** Reads the controls into a new record. */
    [[nodiscard]] SettingsData getSettings() const;
    /** The red status line; shown exactly when the text is non-empty. */
    void setStatusText (const juce::String& text);
    /** What the user is told when provider settings could not be stored: the path and the
        reason of the failed write, and that the values stay in use until the program closes.
    */
    [[nodiscard]] static juce::String describeUnsavedSettings();
    /** Stores the theme and recolours the whole dialog. */
    void applyTheme (const tovrin::ui::ColourTheme& theme);
    /** The style's pill glow on the General tab's nine switches. */
    void applyControlStyle (const tovrin::ui::ControlStyle& style);
    /** The progress of an AI preset package; the dialog shows nothing of it. */
    void setPackageGenerationStatus (const juce::String& text, bool ok);
    void setPackageGenerationRunning (bool running);

    //==============================================================================
    [[nodiscard]] GeneralTab& getGeneralTab() const noexcept { return *generalTab; }
    [[nodiscard]] ApiKeysTab& getApiKeysTab() const noexcept { return *apiKeysTab; }
    [[nodiscard]] DownloadsTab& getDownloadsTab() const noexcept { return *downloadsTab; }
    [[nodiscard]] AboutTab& getAboutTab() const noexcept { return *aboutTab; }
    [[nodiscard]] juce::TabbedComponent& getTabs() noexcept { return tabs; }
    [[nodiscard]] const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    [[nodiscard]] tovrin::ui::TovrinIconTextButton& getSaveButton() noexcept { return saveButton; }
    [[nodiscard]] tovrin::ui::TovrinIconTextButton& getCloseButton() noexcept { return closeButton; }
    [[nodiscard]] const tovrin::ui::ColourTheme& getTheme() const noexcept { return theme; }
    /** The four tabs' pages, in the tabs' order. */
    [[nodiscard]] std::array<juce::Component*, 4> getPages() const;
    /** The frame that scrolls a tab's page (getGeneralTab() and the others). */
    [[nodiscard]] tovrin::ui::ScrollingPage& getPageFrame (const juce::Component& page) const;

private:
    /** The height a page's layout shows at the preferred size: no page scrolls further. */
    [[nodiscard]] static int getNeededHeight (const juce::Component& page);
    void save();
    void close();
    void hideEnclosingWindow();

    juce::Label statusLabel;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    GeneralTab* generalTab = nullptr;
    ApiKeysTab* apiKeysTab = nullptr;
    DownloadsTab* downloadsTab = nullptr;
    AboutTab* aboutTab = nullptr;
    tovrin::ui::TovrinIconTextButton saveButton { "Save" };
    tovrin::ui::TovrinIconTextButton closeButton { "Close" };
    tovrin::ui::ColourTheme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
