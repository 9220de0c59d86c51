#pragma once

#include "presets/PresetBrowserModel.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetSaveDialog.h"
#include "ui/ColourTheme.h"
#include "ui/FittingLabel.h"
#include "ui/FontFallbackLookAndFeel.h"
#include "ui/PastingTextEditor.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinPillSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <thread>

namespace tovrin::ui
{
//==============================================================================
/** The preset library browser. One class serves as the preset browser (the content of the preset
    toolbar's window) and as the sound browser of the editor: it lists the library rows of its
    mode's kind, narrows them with a search text, a favourites switch and five filter lists, edits
    the selected row's name, favourite flag, rating, tags and notes, auditions sounds, saves
    presets and rescans its folder.

    The rows, the selection, the background jobs and the connection live in a
    presets::PresetBrowserModel; this component shows them. Everything runs on the message thread.

    A selection that the browser makes itself (a query that keeps the selected row, a scan
    refresh) never loads or auditions: only a user's choice of a row, or the row that takes a
    deleted row's place, does. A selection made on the owner's behalf (selectByPath, or anything
    the owner selects while the browser is telling it of a selection) raises no callback at all,
    so the owner can mirror its own choice back without being called again.
*/
class TovrinPresetBrowserComponent final : public juce::Component,
                                           public juce::ListBoxModel,
                                           public juce::TextEditor::Listener
{
public:
    using PresetRecord = presets::PresetRecord;

    enum Mode
    {
        presetMode = 0,
        soundMode = 1
    };

    //==============================================================================
    /** One of the five filter columns: "All" first, then the values; a click toggles a value. */
    class FilterListBox final : public juce::ListBox,
                                public juce::ListBoxModel
    {
    public:
        FilterListBox();

        void setValues (const juce::StringArray& newValues);
        void setCounts (const juce::StringPairArray& counts, int total);

        int getNumRows() override { return values.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        std::function<void()> onSelectionChanged;
        std::function<void (const juce::String& value)> onRemoveValue;

        juce::StringArray values, labels, selectedValues;
        juce::Colour highlightColour { 0xffffa500 }, backgroundColour { 0xff15181f }, textColour { 0xffffffff };
        bool editMode = false;
        int lastRowWidth = 0;
    };

    //==============================================================================
    /** Ten stars; a click sets the rating, a click on the current rating clears it. */
    class StarRatingBar final : public juce::Component,
                                public juce::SettableTooltipClient
    {
    public:
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        [[nodiscard]] int starIndexAt (float x) const;

        std::function<void (int rating)> onRatingChanged;
        int rating = 0;
        int hoverIndex = -1;
        int maxStars = 10;
        juce::Colour filledColour { 0xff69d2ff }, emptyColour { 0x55ffffff };
    };

    //==============================================================================
    TovrinPresetBrowserComponent();
    ~TovrinPresetBrowserComponent() override;

    void setMode (int newMode);
    [[nodiscard]] int getMode() const noexcept { return mode; }
    bool openDatabase (const juce::File& file);
    [[nodiscard]] juce::File getDatabaseFile() const { return model.getDatabaseFile(); }
    void setPresetsFolder (const juce::File& folder) { model.setPresetsFolder (folder); }
    void setPresetExtensions (const juce::StringArray& extensions) { model.setPresetExtensions (extensions); }
    void setSoundsFolder (const juce::File& folder) { model.setSoundsFolder (folder); }
    /** The sounds folder first, then further folders a sound scan walks too. */
    void setSoundsFolders (const juce::Array<juce::File>& folders);
    [[nodiscard]] juce::File getSoundsFolder() const { return model.getSoundsFolder(); }
    [[nodiscard]] juce::File getPresetsFolder() const { return model.getPresetsFolder(); }
    void setSingleClickLoads (bool shouldLoad);
    [[nodiscard]] bool getSingleClickLoads() const noexcept { return singleClickLoads; }
    void setGenerateButtonText (const juce::String& text, const juce::String& tooltip);
    [[nodiscard]] juce::String getGenerateButtonText() const { return generateButtonText; }
    [[nodiscard]] juce::String getGenerateButtonTooltip() { return generateButton.getTooltip(); }
    void setGenerating (bool busy);
    void setSelectionText (const juce::String& text);
    void clearAuditionMarker();
    /** Shows the owner's word on what the user just did in this window (an audition that cannot
        be heard, say) in the status slot, where it stays until clearNotice or until a scan or an
        error takes the slot.
    */
    void showNotice (const juce::String& message);
    /** Hides the notice, if the status slot still shows it. */
    void clearNotice();
    [[nodiscard]] juce::String getAuditionPath() const { return model.getAuditionPath(); }
    [[nodiscard]] bool isNormalizeEnabled() const;
    [[nodiscard]] int getNormalizeNoteId() const { return noteBox.getSelectedId(); }
    [[nodiscard]] bool hasPresetRows();
    /** Whether a scan of this browser's kind ever ran to its end on the open library. */
    [[nodiscard]] bool wasLibraryScanned();

    void applyTheme (const ColourTheme& theme);
    void setThemeColours (juce::Colour background, juce::Colour panel, juce::Colour accent, juce::Colour text);
    void setAccentColour (juce::Colour colour);

    /** Scans the mode's folder into the library; the list follows as the scan proceeds. Does
        nothing while a scan runs.
    */
    void rescan();
    /** Selects the row of that file for the owner, which already knows of it: no callback is
        raised. When it is not listed, the selection is cleared and the selection label shows
        textWhenMissing.
    */
    void selectByPath (const juce::String& filePath, const juce::String& textWhenMissing);
    void selectPathAfterReload (const juce::String& filePath) { model.selectPathAfterReload (filePath); }
    /** Re-runs the query at once on the browser's connection (keeps the selected row). */
    void runQueryNow() { model.runQueryNow(); }

    void showSaveDialog();
    /** The browser's save with the dialog's values (the dialog calls it with its fields). The
        write runs on an owned worker; finishPresetSave runs on the message thread after it.
    */
    using SaveRequest = presets::PresetSaveDialog::Values;
    /** A refusal, then or when the write fails, opens the dialog again with the values and the
        reason when reopenDialogOnRefusal is set (as the dialog's own Save sets it).
    */
    void savePreset (const SaveRequest& request, bool reopenDialogOnRefusal = false);
    [[nodiscard]] bool isSaveRunning() const noexcept { return saveThread.joinable() && saveBusy.load(); }
    [[nodiscard]] juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    /** Asks, then deletes the preset of that row (preset mode with Edit on: the row's "x"). */
    void requestDelete (int row);
    /** The open delete confirmation, or null. */
    [[nodiscard]] juce::AlertWindow* getDeleteDialog() const noexcept { return deleteDialog.get(); }
    /** The open "Delete failed" message, or null. */
    [[nodiscard]] juce::AlertWindow* getDeleteFailedBox() const noexcept { return deleteFailedBox.get(); }

    //==============================================================================
    // Read access for the owner and tests.
    [[nodiscard]] const juce::Array<PresetRecord>& getResults() const noexcept { return model.getResults(); }
    [[nodiscard]] const PresetRecord& getSelection() const noexcept { return selection; }
    [[nodiscard]] presets::PresetFilter& getFilter() noexcept { return model.getFilter(); }
    [[nodiscard]] bool isQueryBusy() const noexcept { return model.isQueryBusy(); }
    [[nodiscard]] bool isScanBusy() const noexcept { return model.isScanBusy(); }
    [[nodiscard]] juce::ListBox& getResultList() noexcept { return resultList; }
    [[nodiscard]] juce::TextEditor& getSearchEditor() noexcept { return searchEditor; }
    [[nodiscard]] FilterListBox& getFilterList (int index) noexcept { return *filterLists[(size_t) index]; }
    [[nodiscard]] StarRatingBar& getRatingBar() noexcept { return ratingBar; }
    [[nodiscard]] juce::String getSelectionLabelText() const { return selectionLabel.getText(); }
    [[nodiscard]] juce::String getStatusText() const { return statusText; }
    /** The label that shows the status text (wrapped onto as many lines as it needs). */
    [[nodiscard]] const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    [[nodiscard]] bool isStatusShown() const { return statusLabel.isVisible(); }
    [[nodiscard]] TovrinComboBox& getNoteBox() noexcept { return noteBox; }
    [[nodiscard]] bool getHasDefaultMidiFile() const noexcept { return hasDefaultMidiFile; }
    [[nodiscard]] juce::String getDefaultSoundPathShown() const { return defaultSoundPath; }
    /** The rows, jobs and deletion behind the browser (tests hand it a failing file remover). */
    [[nodiscard]] presets::PresetBrowserModel& getModel() noexcept { return model; }
    /** The details text of a result row (author, type, style, package, then the tags). */
    [[nodiscard]] static juce::String describeRow (const PresetRecord& record);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    //==============================================================================
    std::function<void()> onScanFinished;
    std::function<void (PresetRecord&)> onSelectionChanged;
    std::function<void (PresetRecord&)> onLoadRequested;
    std::function<void (bool singleClickLoads)> onActivationModeChanged;
    std::function<juce::ValueTree()> stateProvider;
    std::function<void (const PresetRecord&)> onPresetSaved;
    /** A preset file was deleted from disk and from the library. */
    std::function<void (const juce::File& presetFile)> onPresetDeleted;
    std::function<bool()> canOpenSaveDialog;
    std::function<bool (const juce::File& presetFile)> hasDefaultMidi;
    std::function<juce::String (const juce::File& presetFile)> getDefaultSoundPath;
    std::function<void (const juce::File& soundFile)> onAudition;
    std::function<void()> onStopAudition;
    std::function<void()> onGenerate;
    std::function<void (const juce::File&)> onPathSelected;
    /** A save or delete that failed, with a message for the user (also shown in the status). */
    std::function<void (const juce::String& message)> onError;

private:
    class DeleteMarkArea;
    /** The delete mark at the right end of a result row, as painted and as clicked. */
    static constexpr int deleteMarkWidth = 22;

    /** Preset and sound names draw in any script an installed font has; first, so that every
        font of the browser is made after it. */
    const FontFallbackLookAndFeel::Installed fontFallback;
    presets::PresetBrowserModel model;
    int mode = presetMode;
    PresetRecord selection;
    juce::StringArray authorValues, typeValues, styleValues, packageValues;
    presets::FilterCounts storedCounts;
    bool showCounts = false;
    juce::String generateButtonText { "Gen pack" };
    bool hasDefaultMidiFile = false;
    juce::String defaultSoundPath;
    juce::Rectangle<int> defaultMidiMarkerArea, defaultSoundMarkerArea, defaultSoundTextArea;
    std::unique_ptr<juce::AlertWindow> saveDialog, deleteDialog, deleteFailedBox;
    juce::LookAndFeel_V4 dialogLookAndFeel;
    juce::Colour background { 0xff0f1217 }, panel { 0xff15181f }, accent { 0xff69d2ff }, text { 0xffffffff };
    juce::Colour selectedText { 0xff000000 }, mutedText { 0xff9eabb8 }, outline { 0xff526272 };
    juce::Colour filterHighlightColour { 0xffffa500 };
    bool singleClickLoads = false;
    bool deleteYesToAll = false;
    /** Why the model is selecting a row; decides which callbacks the selection raises. */
    enum class SelectionCause
    {
        browser,    ///< a query keeping or clearing the selection, a reload's remembered path
        user,       ///< a click or a key in the result list
        owner,      ///< selectByPath: the owner knows already, nothing is raised
        replacement ///< the row that took a deleted row's place
    };

    SelectionCause selectionCause = SelectionCause::browser;
    /** Set while a callback is raised: whatever the owner selects in answer is its own doing. */
    bool raisingCallback = false;
    /** Set while the list box is brought in line with the model (its callback is ignored). */
    bool syncingList = false;

    std::thread saveThread;
    std::atomic<bool> saveBusy { false };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    juce::Label titleLabel;
    /** Long messages (a failed save names the whole path) are shortened to its slot. */
    FittingLabel statusLabel;
    juce::Label selectionLabel;
    juce::String statusText;
    bool statusIsNotice = false; ///< the status slot shows the owner's notice
    bool goneNoticeShown = false; ///< the status slot says that a row's file is gone
    PastingTextEditor searchEditor { PastingTextEditor::singleLineMaximum };
    TovrinPillSwitch favoritesOnlySwitch;
    juce::Label favoritesOnlyLabel;
    juce::TextButton rescanButton, saveButton, generateButton;
    std::array<juce::Label, 5> filterLabels;
    std::array<std::unique_ptr<FilterListBox>, 5> filterLists;
    juce::TextButton editButton, createPackageButton, activationModeButton, databaseInfoButton;
    juce::ListBox resultList;
    PastingTextEditor nameEditor { PastingTextEditor::singleLineMaximum };
    TovrinPillSwitch favoriteSwitch;
    juce::Label favoriteLabel;
    TovrinPillSwitch normalizeSwitch;
    juce::Label normalizeLabel;
    TovrinComboBox noteBox;
    StarRatingBar ratingBar;
    PastingTextEditor tagsEditor { PastingTextEditor::singleLineMaximum };
    PastingTextEditor notesEditor { PastingTextEditor::multiLineMaximum };
    juce::Label soundInfoLabel;
    juce::Component defaultMidiMarker, defaultSoundMarker;
    TovrinPillSwitch autoplaySwitch;
    juce::Label autoplayLabel;

    [[nodiscard]] juce::String kindName() const { return mode == soundMode ? "sound" : "preset"; }
    /** Preset mode with Edit on: every result row ends in its delete mark. */
    [[nodiscard]] bool showsDeleteMarks() const { return mode == presetMode && editButton.getToggleState(); }
    void updateModeControls();
    void reloadFilterLists();
    void applyFilterCounts();
    void applyFilterSelections();
    void handleModelSelection (int row, bool scrollIntoView);
    /** Raises an owner callback; selections made during it raise nothing. */
    template <typename Callback, typename... Args>
    void raise (Callback& callback, Args&&... args);
    void deletePresetFile (const juce::String& filePath, int row);
    void showDeleteFailed();
    /** Builds a themed alert, centred on the browser. */
    std::unique_ptr<juce::AlertWindow> makeAlert (const juce::String& title, const juce::String& message);
    /** Shows an owned alert modally; it is deleted after any answer (then answer runs). */
    void showOwnedAlert (std::unique_ptr<juce::AlertWindow>& slot, std::function<void (int result)> answer);
    /** Says in the status slot that the row's file is gone. */
    void sayGone (const PresetRecord& record);
    /** When the row's file is gone: takes the row off the list (and the selection with it), says
        so and returns true. A row whose file is there is left alone: false.
    */
    bool dropIfGone (const PresetRecord& record);
    /** Says that a chosen row's file is gone, and takes the row off the list shortly after. */
    void sayGoneAndDropSoon (const PresetRecord& record);
    void setStatusShown (bool shown);
    void setStatusText (const juce::String& message);

    /** The status slot's width in the header: the usual width, or as wide as the text up to
        available, the header's free width; a longer text is shortened within the label.
    */
    [[nodiscard]] int statusWidth (int available) const;
    static constexpr int statusSlotWidth = 180;
    void refreshSelectionDetails();
    void commitNameEdit();
    void commitTagsEdit();
    void commitNotesEdit();
    /** Writes the edited selection into the model's copy of its row. */
    void storeSelection();
    void audition (const PresetRecord& record);
    void finishPresetSave (const juce::Result& written, const juce::File& file, const SaveRequest& request, bool reopenDialogOnRefusal);
    void openSaveDialog (const SaveRequest* refill, const juce::String& reason);
    void refuseSave (const juce::String& message, const SaveRequest& request, bool reopenDialog);
    void reportError (const juce::String& message);
    void updateDialogLookAndFeel();
    void paintMarker (juce::Graphics&, juce::Rectangle<int> area, bool active, bool midiGlyph) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinPresetBrowserComponent)
};

} // namespace tovrin::ui
