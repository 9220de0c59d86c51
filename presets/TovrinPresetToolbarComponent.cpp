/*
 * Drives a strip of four buttons that step through, browse and save preset files, and ties them to
 * background jobs and a preset browser window that is built on first use. Stepping looks up
 * currentPresetFile in presetFiles, which the list job fills whenever refreshPresetList runs. It
 * then hands the chosen file to the load job, whose callback updates the shown name and passes the
 * state on through onPresetLoaded. Saving goes from a modal dialog to savePreset, which checks the
 * values and builds the XML on the message thread, writes it on saveThread, and returns to
 * finishPresetSave through an async call guarded by the alive token. The browser window gets the
 * same folder, extension, database file, theme and look-and-feel, and its callbacks feed the same
 * list refresh and save bookkeeping.
 */
#include "presets/TovrinPresetToolbarComponent.h"

#include "presets/PresetFiles.h"
#include "presets/PresetSaveDialogWindow.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "ui/ColourContrast.h"
#include "ui/IconPainters.h"
#include "ui/ScreenFit.h"
#include "ui/ScreenFitWatch.h"

#include <utility>

namespace tovrin::ui
{
namespace
{
    // Reads the bytes as UTF-8, so button texts given as multi-byte sequences keep their
    // characters rather than going through juce::String's plain char constructor.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** The preset browser window: closing it only hides it (it lives as long as the toolbar). */
    class PresetBrowserWindow final : public juce::DocumentWindow
    {
    public:
        // A dark window with only a close button; the final true adds it to the desktop at once.
        PresetBrowserWindow()
            : juce::DocumentWindow ("Preset Browser", juce::Colour (0xff0a0d15), juce::DocumentWindow::closeButton, true)
        {
        }

        // Hiding keeps the window and its browser alive, so openPresetBrowser can show the same
        // one again.
        void closeButtonPressed() override { setVisible (false); }

        // Wholly inside the screen it shows on, however small that is, and where the window
        // manager puts it under its title bar.
        void visibilityChanged() override
        {
            // The base handling runs first; each time the window becomes visible, fitWatch is
            // told, and its callback is fitOnTheScreen.
            juce::DocumentWindow::visibilityChanged();

            if (isVisible())
                fitWatch.windowShown();
        }

        // Fits the window to its screen without going below the constrainer's minimum size; with
        // no constrainer the minimum passed is (0, 0).
        void fitOnTheScreen()
        {
            const auto* limits = getConstrainer();
            ScreenFit::fitWindow (*this, limits != nullptr ? juce::Point<int> (limits->getMinimumWidth(), limits->getMinimumHeight()) : juce::Point<int>());
        }

    private:
        // The callback captures this and calls back into the window, so the watch needs nothing
        // beyond the window itself.
        ScreenFitWatch fitWatch { *this, [this] { fitOnTheScreen(); } };
    };

    // Starts from the text colour at 0.96 alpha and lets readableOn adjust it against the
    // background (background first, as in every call here).
    juce::Colour readable (juce::Colour textColour, juce::Colour backgroundColour)
    {
        return ColourContrast::readableOn (backgroundColour, textColour.withAlpha (0.96f));
    }
} // namespace

//==============================================================================
TovrinPresetToolbarComponent::TovrinPresetToolbarComponent()
    : lookAndFeel (std::make_unique<juce::LookAndFeel_V4>())
{
    // The label is given as raw UTF-8 bytes through utf8; the next button below does the same.
    previousButton.setButtonText (utf8 ("\xe2\x96\xb2"));
    previousButton.setTooltip ("Load previous preset");
    previousButton.setComponentID ("presetToolbarPreviousButton");
    previousButton.onClick = [this] { stepPreset (-1); };
    nextButton.setButtonText (utf8 ("\xe2\x96\xbc"));
    nextButton.setTooltip ("Load next preset");
    nextButton.setComponentID ("presetToolbarNextButton");
    nextButton.onClick = [this] { stepPreset (1); };
    // The name button doubles as the current-name display and starts as "None".
    browseButton.setButtonText (currentPresetName);
    browseButton.setTooltip ("Open the preset browser");
    browseButton.setComponentID ("presetToolbarOpenButton");
    browseButton.onClick = [this] { openPresetBrowser(); };
    // The floppy glyph has no font here: the button is painted with the save icon instead.
    saveButton.setTooltip ("Save preset");
    saveButton.setComponentID ("presetToolbarSaveButton");
    saveButton.setTitle ("Save preset");
    saveButton.onClick = [this] { showSaveDialog(); };

    // The order of buttons (previous, next, browse, save) is what layoutItems and getButton index
    // into.
    for (auto* button : buttons)
        addAndMakeVisible (*button);

    setComponentID ("presetToolbar");

    // Each finished listing replaces the whole list.
    listJob.onListed = [this] (const juce::Array<juce::File>& files)
    {
        presetFiles = files;
        // The flag is cleared before any rerun, so that refreshPresetList's exchange can claim it
        // again; left set, the rerun would only set listAgain once more.
        listBusy = false;

        // The list just made may miss a file saved, or name a folder left, while it was made.
        if (std::exchange (listAgain, false))
            refreshPresetList();
    };

    // Runs for every finished load, good or bad.
    loadJob.onLoaded = [this] (const juce::File& file, const juce::ValueTree& state, const juce::String& name)
    {
        // Ends the disable from startLoad as soon as a result arrives, before its 4000 ms fallback
        // timer.
        previousButton.setEnabled (true);
        nextButton.setEnabled (true);

        // The position stays on the file, so the next step moves on past it.
        if (! state.isValid())
        {
            // An existing file that gives no valid state and a file that is missing get different
            // messages.
            reportError (file.existsAsFile() ? "The preset file \"" + file.getFileName() + "\" holds no settings this program can read, so nothing was loaded."
                                             : "The preset \"" + presets::PresetFiles::displayNameFromFileName (file) + "\" is gone: its file no longer exists.");
            return;
        }

        // The file and name change only on success; onPresetLoaded never sees an invalid state.
        currentPresetFile = file;
        setCurrentPresetName (name);

        if (onPresetLoaded != nullptr)
            onPresetLoaded (state, name);
    };

    // Runs with the default-constructed theme member, so the buttons and the look-and-feel have
    // colours before any theme is set.
    applyTheme (theme);
}

TovrinPresetToolbarComponent::~TovrinPresetToolbarComponent()
{
    // Resetting the token first makes every weak copy expire: a save completion queued before or
    // during the join below then skips finishPresetSave.
    alive.reset();

    // Waits for a running write; std::thread would terminate the program if it were destroyed
    // while still joinable.
    if (saveThread.joinable())
        saveThread.join();

    // Ends a modal loop before the dialog it belongs to is deleted.
    if (saveDialog != nullptr && saveDialog->isCurrentlyModal())
        saveDialog->exitModalState (0);

    if (saveDialog != nullptr)
    {
        // Every reference to the owned LookAndFeel_V4 is dropped while it still exists. The
        // buttons are declared before it, so they outlive it and are cleared too.
        for (auto* child : saveDialog->getChildren())
            child->setLookAndFeel (nullptr);

        saveDialog->setLookAndFeel (nullptr);
        saveDialog.reset();
    }

    for (auto* button : buttons)
        button->setLookAndFeel (nullptr);

    if (browser != nullptr)
        browser->setLookAndFeel (nullptr);

    // Deleting the window also deletes the browser it owns, so the raw pointer is nulled after.
    window.reset();
    browser = nullptr;
    database.close();
}

//==============================================================================
void TovrinPresetToolbarComponent::setPresetFolder (const juce::File& folder)
{
    // The list is refreshed at once; a folder that is not a directory leaves the old list in place
    // (see refreshPresetList).
    presetFolder = folder;

    if (browser != nullptr)
        browser->setPresetsFolder (folder);

    refreshPresetList();
}

void TovrinPresetToolbarComponent::setPresetFileExtension (const juce::String& ext)
{
    // A missing dot is added: "fxp" becomes ".fxp", and ".fxp" stays as given.
    extension = ext.startsWith (".") ? ext : "." + ext;

    if (browser != nullptr)
        browser->setPresetExtensions ({ extension });

    refreshPresetList();
}

void TovrinPresetToolbarComponent::setDatabaseFile (const juce::File& file)
{
    databaseFile = file;
    // The result of open is dropped. A database that failed to open reports not open, which skips
    // the category writes and upserts in the save path.
    database.close();
    (void) database.open (file);

    if (browser != nullptr)
        browser->openDatabase (file);
}

void TovrinPresetToolbarComponent::setNameLabelWidthRange (int minimum, int maximum)
{
    // Values below 2 become 1, so (0, 50) gives 1..50; the maximum is raised to the minimum, so
    // (100, 50) gives 100..100.
    minimumNameWidth = minimum < 2 ? 1 : minimum;
    maximumNameWidth = juce::jmax (minimumNameWidth, maximum);
    resized();
}

void TovrinPresetToolbarComponent::setButtonSizes (int newNavigationWidth, int newButtonWidth, int height)
{
    // Each size is kept at 1 or more, so the layout never gets zero or negative widths from here.
    navigationWidth = newNavigationWidth < 2 ? 1 : newNavigationWidth;
    buttonWidth = newButtonWidth < 2 ? 1 : newButtonWidth;
    buttonHeight = height < 2 ? 1 : height;
    resized();
}

void TovrinPresetToolbarComponent::setCurrentPresetName (const juce::String& name)
{
    // An empty name shows as "None", which openSaveDialog looks for in order to offer "New
    // Preset".
    currentPresetName = name.isEmpty() ? juce::String ("None") : name;
    browseButton.setButtonText (currentPresetName);

    if (browser != nullptr)
        browser->setSelectionText (currentPresetName);
}

// Themes the buttons, the browser if it exists, and the look-and-feel that the dialog and browser
// use, then repaints for the save icon.
void TovrinPresetToolbarComponent::applyTheme (const ColourTheme& newTheme)
{
    theme = newTheme;

    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, theme.controlBackground);
        button->setColour (juce::TextButton::buttonOnColourId, theme.accent);
        button->setColour (juce::TextButton::textColourOffId, theme.controlText);
        // Text on a pressed button is made readable on the accent colour.
        button->setColour (juce::TextButton::textColourOnId, ColourContrast::readableOn (theme.accent, theme.selectedText));
    }

    if (browser != nullptr)
        browser->applyTheme (theme);

    updateLookAndFeelColours();
    repaint();
}

void TovrinPresetToolbarComponent::updateLookAndFeelColours()
{
    auto& lf = *lookAndFeel;
    // One colour for text on control backgrounds, shared by editors, combo boxes, menus and
    // buttons.
    const auto onControls = readable (theme.controlText, theme.controlBackground);
    lf.setColour (juce::AlertWindow::backgroundColourId, theme.windowBackground);
    lf.setColour (juce::AlertWindow::textColourId, readable (theme.controlText, theme.windowBackground));
    lf.setColour (juce::AlertWindow::outlineColourId, theme.accent);
    lf.setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    lf.setColour (juce::TextEditor::textColourId, onControls);
    // The name comes up selected: what is selected must read on the selection as the rest reads.
    const auto selection = theme.selectedBackground.withAlpha (0.4f);
    lf.setColour (juce::TextEditor::highlightColourId, selection);
    // Checked against the selection as it shows over an opaque control background, because the
    // selection colour itself is 40% transparent.
    lf.setColour (juce::TextEditor::highlightedTextColourId,
                  ColourContrast::readableOn (ColourContrast::shownOver (selection, theme.controlBackground.withAlpha (1.0f)), onControls));
    // The save dialog's fields copy the boxes' outline: it must show where they are.
    const auto fieldOutline = ColourContrast::fieldOutlineOn (theme.windowBackground, theme.controlBackground, theme.controlOutline.withAlpha (0.55f));
    lf.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    lf.setColour (juce::ComboBox::backgroundColourId, theme.controlBackground);
    lf.setColour (juce::ComboBox::textColourId, onControls);
    lf.setColour (juce::ComboBox::outlineColourId, fieldOutline);
    lf.setColour (juce::ComboBox::arrowColourId, onControls);
    lf.setColour (juce::PopupMenu::backgroundColourId, theme.controlBackground);
    lf.setColour (juce::PopupMenu::textColourId, onControls);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    lf.setColour (juce::PopupMenu::highlightedTextColourId, ColourContrast::readableOn (theme.accent, theme.selectedText));
    lf.setColour (juce::TextButton::buttonColourId, theme.controlBackground);
    lf.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    lf.setColour (juce::TextButton::textColourOffId, onControls);
    lf.setColour (juce::TextButton::textColourOnId, ColourContrast::readableOn (theme.accent, theme.selectedText));
    lf.setColour (juce::Label::textColourId, readable (theme.controlText, theme.windowBackground));
}

//==============================================================================
void TovrinPresetToolbarComponent::resized()
{
    // Widths per item index; the 0 for the name slot is replaced by nameWidth below.
    const int widths[] { navigationWidth, navigationWidth, 0, buttonWidth };
    const auto fixed = navigationWidth * 2 + buttonWidth;
    // Width left for the name after the three gaps and the fixed buttons: at a width of 400 with
    // the defaults, 400 - 12 - 80 = 308.
    const auto available = getWidth() - gap * ((int) layoutItems.size() - 1) - fixed;
    // 308 is capped to the maximum of 284. When less than the minimum is left (for example 58
    // against 60), the minimum is used and the clipping below cuts the row at the right edge.
    const auto nameWidth = available < minimumNameWidth ? minimumNameWidth : juce::jmin (available, maximumNameWidth);
    const auto height = juce::jmax (0, buttonHeight);
    // Centres the buttons vertically; a toolbar shorter than buttonHeight gives a negative y, so
    // the buttons overhang equally above and below.
    const auto y = (getHeight() - buttonHeight) / 2;
    int x = 0;

    for (const auto item : layoutItems)
    {
        const auto want = item == 2 ? nameWidth : widths[item];
        // Each item is cut to the width still left, so on a narrow toolbar the trailing buttons
        // shrink down to zero width instead of spilling out.
        const auto width = juce::jmax (0, juce::jmin (want, getWidth() - x));
        buttons[(size_t) item]->setBounds (x, y, width, height);
        x += width;
        // The gap is clipped the same way, so x never passes getWidth().
        x += juce::jmax (0, juce::jmin (gap, getWidth() - x));
    }
}

// The save button has no text, so its icon is drawn on top of it here.
void TovrinPresetToolbarComponent::paintOverChildren (juce::Graphics& g)
{
    const auto area = saveButton.getBounds();
    // Two thirds of the button's shorter side: a 32 by 28 button gives an 18-pixel icon.
    const auto size = juce::jmin (area.getWidth(), area.getHeight()) * 2 / 3;

    if (size <= 0)
        return;

    // Dimmed while the save button is disabled, which is the whole time a write is running.
    const auto colour = saveButton.isEnabled() ? theme.controlText : theme.controlText.withAlpha (0.4f);
    g.drawImageAt (IconPainters::paintSave (size, colour), area.getCentreX() - size / 2, area.getCentreY() - size / 2);
}

//==============================================================================
int TovrinPresetToolbarComponent::steppedIndex (int index, int delta, int count)
{
    // An empty list has no index to step to.
    if (count <= 0)
        return -1;

    // C++'s % keeps the sign, so it is added to count and taken again. For example, 0 - 1 in 5
    // gives (5 + -1) % 5 = 4, and 4 + 1 gives (5 + 0) % 5 = 0.
    return (count + (index + delta) % count) % count;
}

void TovrinPresetToolbarComponent::stepPreset (int delta)
{
    // With no list yet, a press only asks for one and loads nothing.
    if (presetFiles.isEmpty())
    {
        refreshPresetList();
        return;
    }

    auto index = presetFiles.indexOf (currentPresetFile);

    // A current file not in the list starts next from -1 (so it lands on the first file) and
    // previous from 0 (so it lands on the last).
    if (index < 0)
        index = delta > 0 ? -1 : 0;

    // The position moves before the load result is known.
    currentPresetFile = presetFiles[steppedIndex (index, delta, presetFiles.size())];
    startLoad (currentPresetFile);
}

void TovrinPresetToolbarComponent::loadPresetFile (const juce::File& file)
{
    // Only existing files go on; the browser's load request calls startLoad directly, without this
    // check.
    if (file.existsAsFile())
        startLoad (file);
}

void TovrinPresetToolbarComponent::startLoad (const juce::File& file)
{
    // Stepping stays off until onLoaded runs or 4000 ms pass, whichever comes first. The
    // SafePointer makes the timer do nothing if the toolbar has been deleted.
    previousButton.setEnabled (false);
    nextButton.setEnabled (false);
    juce::Component::SafePointer<TovrinPresetToolbarComponent> safe (this);
    juce::Timer::callAfterDelay (4000, [safe]
    {
        if (safe != nullptr)
        {
            safe->previousButton.setEnabled (true);
            safe->nextButton.setEnabled (true);
        }
    });
    loadJob.load (file);
}

void TovrinPresetToolbarComponent::refreshPresetList()
{
    // Without a usable folder nothing runs and listBusy is left untouched.
    if (presetFolder == juce::File() || ! presetFolder.isDirectory())
        return;

    // The exchange claims the flag in one step. Requests made while a listing runs collapse into a
    // single rerun through listAgain.
    if (listBusy.exchange (true))
    {
        listAgain = true;
        return;
    }

    // If the job does not start, the flag is freed; otherwise every later refresh would only set
    // listAgain.
    if (! listJob.start (presetFolder, extension))
        listBusy = false;
}

//==============================================================================
void TovrinPresetToolbarComponent::openPresetBrowser()
{
    // Builds the window on the first call only; later calls show the same, possibly hidden,
    // window.
    createPresetBrowserWindow();
    window->setVisible (true);
    window->toFront (true);
}

void TovrinPresetToolbarComponent::closePresetBrowser()
{
    if (window != nullptr)
        window->setVisible (false);
}

void TovrinPresetToolbarComponent::createPresetBrowserWindow()
{
    if (window != nullptr)
        return;

    // The browser pointer is kept raw, and ownership goes to the window at setContentOwned.
    auto content = std::make_unique<TovrinPresetBrowserComponent>();
    browser = content.get();
    browser->setLookAndFeel (lookAndFeel.get());
    browser->applyTheme (theme);

    // Empty files are not passed on, so the browser keeps its own defaults for them.
    if (presetFolder != juce::File())
        browser->setPresetsFolder (presetFolder);

    if (databaseFile != juce::File())
        browser->openDatabase (databaseFile);

    browser->setPresetExtensions ({ extension });
    browser->setSelectionText (currentPresetName);
    // Looks up the toolbar's stateProvider at call time, so one assigned later still reaches the
    // browser.
    browser->stateProvider = [this] { return stateProvider != nullptr ? stateProvider() : juce::ValueTree(); };
    // Browser loads go through startLoad, so they disable stepping and end in onLoaded like steps
    // do.
    browser->onLoadRequested = [this] (presets::PresetRecord& row) { startLoad (juce::File (row.filePath)); };
    browser->onPresetSaved = [this] (const presets::PresetRecord& row)
    {
        currentPresetFile = juce::File (row.filePath);
        setCurrentPresetName (row.name);
        refreshPresetList();

        if (onPresetSaved != nullptr)
            onPresetSaved (row.name);
    };
    // A scan may have found files the list lacks; a deleted file must not be stepped onto.
    browser->onScanFinished = [this] { refreshPresetList(); };
    // The file is removed at once, so a step taken before the new list arrives cannot land on it.
    browser->onPresetDeleted = [this] (const juce::File& file)
    {
        presetFiles.removeAllInstancesOf (file);
        refreshPresetList();
    };
    browser->hasDefaultMidi = hasDefaultMidi;
    // These two are copied now: assigning them on the toolbar later does not reach a browser that
    // already exists.
    browser->getDefaultSoundPath = getDefaultSoundPath;
    browser->onError = [this] (const juce::String& message)
    {
        if (onError != nullptr)
            onError (message);
    };
    browser->setSingleClickLoads (true);
    // The content is sized first and the window centred at the same size, then shrunk if needed to
    // fit its screen.
    browser->setSize (1020, 720);

    auto browserWindow = std::make_unique<PresetBrowserWindow>();
    browserWindow->setContentOwned (content.release(), true);
    browserWindow->setResizable (true, true);
    browserWindow->setUsingNativeTitleBar (true);
    browserWindow->centreWithSize (1020, 720);
    browserWindow->fitOnTheScreen();
    window = std::move (browserWindow);

    // A library no scan has finished on yet lacks the presets on disk, even when a preset
    // saved meanwhile has given it a row.
    if (! browser->wasLibraryScanned())
        browser->rescan();
}

//==============================================================================
void TovrinPresetToolbarComponent::showSaveDialog()
{
    // A fresh dialog, with no earlier values and no reason line.
    openSaveDialog (nullptr, {});
}

void TovrinPresetToolbarComponent::openSaveDialog (const SaveRequest* refill, const juce::String& reason)
{
    // A dialog that still exists blocks a second one, including the reopen after a refusal.
    if (saveDialog != nullptr)
        return;

    // The toolbar's dialog shows no message line. An alert window paints its message itself,
    // with no child to hide, so this one is made without a message (a refusal adds one).
    saveDialog = std::make_unique<presets::PresetSaveDialogWindow> ("Save Preset", juce::String());
    auto& dialog = *saveDialog;
    dialog.setLookAndFeel (lookAndFeel.get());
    // "None" means nothing is loaded, so a default name is offered instead.
    dialog.addTextEditor ("name", currentPresetName == "None" ? juce::String ("New Preset") : currentPresetName, "Preset name:");

    // Authors and packages fall back to one entry when the database has none, while type and style
    // may start empty.
    auto authors = database.categoryValues ("preset", "author");
    auto packages = database.categoryValues ("preset", "package");
    dialog.addComboBox ("author", authors.isEmpty() ? juce::StringArray { "Tovrin" } : authors, "Author:");
    dialog.addComboBox ("type", database.categoryValues ("preset", "type"), "Type:");
    dialog.addComboBox ("style", database.categoryValues ("preset", "style"), "Style:");
    dialog.addComboBox ("package", packages.isEmpty() ? juce::StringArray { "Initial" } : packages, "Package:");
    dialog.addTextEditor ("description", lastDescription, "Description:");
    dialog.addTextEditor ("tags", {}, "Tags (comma separated):");

    // Preselects the categories of the last save, which is read through databaseFile.
    presets::PresetSaveDialog::prepareCategoryBoxes (dialog, presets::PresetFiles::readLastSave (databaseFile), {});

    if (auto* e = dialog.getTextEditor ("name"))
        e->setTooltip ("Name the preset will be saved and listed under");
    if (auto* e = dialog.getTextEditor ("description"))
        e->setTooltip ("Optional description saved as this preset's notes");
    if (auto* e = dialog.getTextEditor ("tags"))
        e->setTooltip ("Comma-separated tags to save with this preset");

    // Return gives result 1 (Save) and Escape gives 0 (Cancel).
    dialog.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Every child takes the owned look-and-feel, but only visible labels are recoloured.
    for (auto* child : dialog.getChildren())
    {
        child->setLookAndFeel (lookAndFeel.get());

        // The window's own unseen label, which reads its title to screen readers, stays unseen.
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && ! label->findColour (juce::Label::textColourId).isTransparent())
            label->setColour (juce::Label::textColourId, readable (theme.controlText, theme.windowBackground));
    }

    // The dialog's Save calls savePreset with reopen set. The alive token lets show tell when the
    // toolbar is gone.
    presets::PresetSaveDialog::show (saveDialog, alive, [this] (const SaveRequest& request) { savePreset (request, true); }, refill, reason);
}

bool TovrinPresetToolbarComponent::savePreset (const SaveRequest& request, bool reopenDialogOnRefusal)
{
    // A name that is empty after cleaning is refused before anything is written.
    const auto name = presets::PresetFiles::cleanToolbarText (request.name);

    if (name.isEmpty())
    {
        refuseSave ("Enter a preset name to save.", request, reopenDialogOnRefusal);
        return false;
    }

    if (presetFolder == juce::File())
    {
        refuseSave ("No preset folder is set, so the preset was not saved.", request, reopenDialogOnRefusal);
        return false;
    }

    // With no stateProvider, an invalid ValueTree goes into the preset element.
    const auto state = stateProvider != nullptr ? stateProvider() : juce::ValueTree();
    presets::PresetFiles::SaveFields fields;
    fields.name = name;
    fields.author = request.author;
    fields.type = request.type;
    fields.style = request.style;
    fields.package = request.package;
    fields.description = request.description.trim();
    fields.tagsText = request.tags.trim();
    const auto now = juce::Time::getCurrentTime();
    // Held in a shared_ptr so the writer thread's copied lambda can share the element.
    std::shared_ptr<juce::XmlElement> element (presets::PresetFiles::makeToolbarPresetElement (fields, now, now, state).release());

    // The chosen categories are remembered before the write, and they stay remembered even if it
    // fails.
    presets::PresetFiles::writeLastSave (databaseFile, { fields.author, fields.type, fields.style, fields.package });

    if (database.isOpen())
    {
        database.addCategory ("preset", "author", fields.author);
        database.addCategory ("preset", "type", fields.type);
        database.addCategory ("preset", "style", fields.style);
        database.addCategory ("preset", "package", fields.package);
    }

    juce::File file;
    // Where the file goes depends on author, package, name and the current file; an error from it
    // is a refusal.
    const auto where = presets::PresetFiles::toolbarPresetFile (presetFolder, fields.author, fields.package, name, extension, currentPresetFile, file);

    if (where.failed())
    {
        refuseSave (where.getErrorMessage(), request, reopenDialogOnRefusal);
        return false;
    }

    // A disabled save button is what isSaving reports and what paintOverChildren dims.
    saveButton.setEnabled (false);
    repaint();

    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // writer is joined first.
    if (saveThread.joinable())
        saveThread.join();

    std::weak_ptr<bool> weak = alive;
    // Everything is captured by value; only the weak token says whether this toolbar still exists.
    saveThread = std::thread ([this, weak, element, file, fields, request, reopenDialogOnRefusal]
    {
        const auto written = presets::PresetFiles::writePresetFile (*element, file);
        // The result is handed back to the message thread, where the UI and the database are
        // touched.
        juce::MessageManager::callAsync ([this, weak, written, file, fields, request, reopenDialogOnRefusal]
        {
            if (weak.lock() != nullptr)
                finishPresetSave (written, file, fields, request, reopenDialogOnRefusal);
        });
    });

    // True only means the write has started; its outcome arrives in finishPresetSave.
    return true;
}

void TovrinPresetToolbarComponent::finishPresetSave (const juce::Result& written, const juce::File& file,
                                                     const presets::PresetFiles::SaveFields& fields, const SaveRequest& request,
                                                     bool reopenDialogOnRefusal)
{
    saveButton.setEnabled (true);
    repaint();

    // The message names the full path and the write error, and the typed values can come back
    // through refuseSave.
    if (written.failed())
    {
        refuseSave ("Could not write the preset file " + file.getFullPathName() + ": " + written.getErrorMessage(), request,
                    reopenDialogOnRefusal);
        return;
    }

    // The row a scan would write, written now: the preset is listed even while a scan runs that
    // listed the folder before the file was there (its rescan request is then dropped).
    if (database.isOpen())
    {
        // Tags are parsed from the comma-separated text into the form the database row takes.
        const auto path = file.getFullPathName();
        const auto tags = presets::PresetFiles::parseTags (fields.tagsText);
        database.upsertSaved (path, "preset", fields.name, fields.author, fields.type, fields.style, fields.package, tags, fields.description);
    }

    currentPresetFile = file;
    lastDescription = fields.description;
    setCurrentPresetName (fields.name);
    // The list is refreshed so that the new file can be stepped onto.
    refreshPresetList();

    // The browser rescans to pick up the file, whatever row the upsert wrote.
    if (browser != nullptr)
        browser->rescan();

    if (onPresetSaved != nullptr)
        onPresetSaved (fields.name);
}

void TovrinPresetToolbarComponent::reportError (const juce::String& message)
{
    // Messages go nowhere when onError is unset.
    if (onError != nullptr)
        onError (message);
}

void TovrinPresetToolbarComponent::refuseSave (const juce::String& message, const SaveRequest& request, bool reopenDialog)
{
    reportError (message);

    // What was typed (a long description, say) comes back with the reason, to mend and save.
    if (reopenDialog)
        openSaveDialog (&request, message);
}

} // namespace tovrin::ui
