/*
 * Implements a library browser that works in a preset mode and a sound mode. Five category filter
 * lists, a search field and a favorites switch build the model's filter; the model runs queries
 * and reports results, selections, counts and scan progress back through callbacks. A detail panel
 * edits the selected record's name, favorite flag, rating, tags and notes, and writes each change
 * to the database. Each selection carries a cause (user, browser, owner or replacement), which
 * handleModelSelection uses to decide which owner callbacks to raise and whether to load or
 * audition. Deleting goes through an overlay on each row's delete mark and an owned confirmation
 * window. Saving validates the request, builds the preset element on the message thread, writes it
 * on one joined worker thread and finishes back on the message thread, guarded by the alive token.
 */
#include "presets/TovrinPresetBrowserComponent.h"

#include "presets/PresetFiles.h"
#include "presets/PresetSaveDialogWindow.h"
#include "presets/SoundMetadata.h"
#include "ui/ColourContrast.h"

#include <limits>

namespace tovrin::ui
{
namespace
{
    // The five category arrays run in the same order as filterLists, the count tables in
    // applyFilterCounts and the filter fields in applyFilterSelections: 0 author, 1 type, 2 style,
    // 3 tags, 4 package. Reordering one without the others would put a list's values, counts or
    // selections under the wrong category.
    const char* const filterCategories[] { "author", "type", "style", "tags", "package" };
    const char* const filterTitles[] { "Author", "Type", "Style", "Tags", "Package" };
    // filterIds only builds component IDs, such as TovrinPresetBrowser_ListBox_tagsFilter, while
    // filterCategories names the database category that a removal goes to.
    const char* const filterIds[] { "author", "type", "style", "tags", "package" };
    const char* const filterTips[] {
        "Filter results by author - click a value to toggle it, click All to clear",
        "Filter results by type - click a value to toggle it, click All to clear",
        "Filter results by style - click a value to toggle it, click All to clear",
        "Filter results by tag - click a value to toggle it, click All to clear",
        "Filter results by package - click a value to toggle it, click All to clear",
    };

    // Puts the "All" entry that FilterListBox treats as row 0 (the clear-all row) at the front. A
    // list that already holds "All" anywhere is returned unchanged, so repeated calls do not stack
    // it, and an empty list becomes just {"All"}.
    juce::StringArray prependAll (juce::StringArray values)
    {
        if (! values.contains ("All"))
            values.insert (0, "All");

        return values;
    }

    // Builds a String from UTF-8 bytes, so the multi-byte star glyphs are decoded as UTF-8 rather
    // than taken byte by byte.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** Cuts a piece of at most size off the top (or what is left). */
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int size) { return area.removeFromTop (juce::jmin (size, area.getHeight())); }
    // These apply the same clamp to the other edges. Asking for more than remains takes only what
    // is left, so a narrow window shrinks the last pieces to nothing instead of handing out
    // rectangles outside the area.
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int size) { return area.removeFromLeft (juce::jmin (size, area.getWidth())); }
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int size) { return area.removeFromRight (juce::jmin (size, area.getWidth())); }
    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int size) { return area.removeFromBottom (juce::jmin (size, area.getHeight())); }

    // Centres a 44 by 22 switch in a cell; a 44 by 28 cell at (0, 0) gives (0, 3, 44, 22). A cell
    // smaller than the switch gives a negative offset, so the switch overhangs it evenly on both
    // sides.
    juce::Rectangle<int> switchIn (juce::Rectangle<int> cell)
    {
        return { cell.getX() + (cell.getWidth() - 44) / 2, cell.getY() + (cell.getHeight() - 22) / 2, 44, 22 };
    }

    /** The mouse glyph of the activation-mode button (the emoji does not render here). */
    void drawMouseGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
    {
        // The glyph is sized at 60% of the shorter side. For a 42 by 28 button, size is 16.8 and
        // the body is 10.4 wide by 16.8 tall, centred in the button.
        const auto size = juce::jmin (area.getWidth(), area.getHeight()) * 0.6f;
        auto body = juce::Rectangle<float> (size * 0.62f, size).withCentre (area.getCentre());
        g.setColour (colour);
        // A corner radius of nearly half the width rounds the body into a mouse shape; stroke
        // widths never go below one pixel.
        g.drawRoundedRectangle (body, body.getWidth() * 0.45f, juce::jmax (1.0f, size * 0.08f));
        // A vertical line down the top 38% of the body and a horizontal line across at that height
        // mark off the two mouse buttons.
        g.drawLine (body.getCentreX(), body.getY(), body.getCentreX(), body.getY() + body.getHeight() * 0.38f, juce::jmax (1.0f, size * 0.07f));
        g.drawLine (body.getX(), body.getY() + body.getHeight() * 0.38f, body.getRight(), body.getY() + body.getHeight() * 0.38f,
                    juce::jmax (1.0f, size * 0.07f));
    }
} // namespace

//==============================================================================
TovrinPresetBrowserComponent::FilterListBox::FilterListBox()
    : juce::ListBox ({}, nullptr)
{
    // The box is its own model, and its rows come from values and labels. The ListBox's own
    // multiple selection is off because chosen values live in selectedValues and are only painted;
    // the ListBox selection is never read.
    setModel (this);
    setRowHeight (22);
    setMultipleSelectionEnabled (false);
}

void TovrinPresetBrowserComponent::FilterListBox::setValues (const juce::StringArray& newValues)
{
    // labels is reset to the bare values, so counts shown earlier are gone until setCounts runs
    // again; reloadFilterLists calls applyFilterCounts right after for that reason.
    values = newValues;
    labels = newValues;

    // Selections whose value has left the list are dropped. The loop runs backwards so that
    // removing an entry does not skip the next one. The query is not re-run here; callers that
    // need the pruned selection in the query call applyFilterSelections.
    for (int i = selectedValues.size(); --i >= 0;)
        if (! values.contains (selectedValues[i]))
            selectedValues.remove (i);

    // updateContent picks up a changed row count, and repaint redraws rows whose text changed
    // while the count stayed the same.
    updateContent();
    repaint();
}

void TovrinPresetBrowserComponent::FilterListBox::setCounts (const juce::StringPairArray& counts, int total)
{
    // Counts are shown when a table or a total is given. An empty table with a zero total, which
    // applyFilterCounts passes when counts are off, restores the plain values. Row 0 shows the
    // total and each other row its own count: values {All, Ann} with Ann counted 3 and a total of
    // 10 give "All [10]" and "Ann [3]".
    if (total != 0 || counts.size() > 0)
    {
        labels.clear();

        for (int i = 0; i < values.size(); ++i)
        {
            const auto count = juce::String (i == 0 ? total : presets::FilterCounts::countOf (counts, values[i]));
            labels.add (values[i] + " [" + count + "]");
        }
    }
    else
    {
        labels = values;
    }

    repaint();
}

void TovrinPresetBrowserComponent::FilterListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // Rows outside values paint nothing.
    if (! juce::isPositiveAndBelow (row, values.size()))
        return;

    // The painted width is kept so that listBoxItemClicked can find the 22-pixel remove cross at
    // the row's right edge.
    lastRowWidth = width;
    // labels falls back to values whenever the two differ in size, so a row always has text.
    const auto label = labels.size() == values.size() ? labels[row] : values[row];
    // Row 0, the "All" row, counts as chosen when no value is selected.
    const bool chosen = row == 0 ? selectedValues.isEmpty() : selectedValues.contains (values[row]);
    // In edit mode every row except All gets a remove cross, and its label is shortened by the
    // cross's 22 pixels.
    const bool showX = editMode && row != 0;

    g.fillAll (chosen ? highlightColour : backgroundColour);
    g.setColour (chosen ? highlightColour.contrasting (1.0f) : textColour);
    g.setFont (13.0f);
    // The text starts 8 pixels in and stops 12 short of the right edge or of the cross, and is cut
    // with an ellipsis when too long.
    g.drawText (label, 8, 0, width - (showX ? 22 : 0) - 12, height, juce::Justification::centredLeft, true);

    if (showX)
    {
        g.setColour (juce::Colour (0xffff4500));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("x", width - 22, 0, 22, height, juce::Justification::centred, false);
    }
}

void TovrinPresetBrowserComponent::FilterListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, values.size()))
        return;

    // A click on the cross's 22 pixels removes the value instead of toggling it. The edge is taken
    // from the width of the last paint.
    if (editMode && row != 0 && e.x >= lastRowWidth - 22)
    {
        if (onRemoveValue != nullptr)
            onRemoveValue (values[row]);

        return;
    }

    // Row 0 clears every selection, and any other row toggles its value, so several values of one
    // category can be chosen together.
    if (row == 0)
        selectedValues.clear();
    else if (selectedValues.contains (values[row]))
        selectedValues.removeString (values[row]);
    else
        selectedValues.add (values[row]);

    repaint();

    // The owner is told after the repaint; the browser hooks this to applyFilterSelections, which
    // re-runs the query.
    if (onSelectionChanged != nullptr)
        onSelectionChanged();
}

//==============================================================================
int TovrinPresetBrowserComponent::StarRatingBar::starIndexAt (float x) const
{
    // Each star gets an equal share of the width, never less than one pixel, and maxStars is taken
    // as at least 1 so an empty bar does not divide by zero. x is cut to a whole pixel first: with
    // width 100 and 5 stars the cell is 20, and x = 45 gives 2.25, truncated to 2, plus 1, so star
    // 3.
    const auto cell = juce::jmax ((double) getWidth() / juce::jmax (1, maxStars), 1.0);
    return (int) ((double) (int) x / cell) + 1;
}

void TovrinPresetBrowserComponent::StarRatingBar::mouseMove (const juce::MouseEvent& e)
{
    // Hover follows the pointer only while the bar is enabled, clamped to 0..maxStars; the repaint
    // runs either way.
    if (isEnabled())
        hoverIndex = juce::jlimit (0, maxStars, starIndexAt (e.position.x));

    repaint();
}

void TovrinPresetBrowserComponent::StarRatingBar::mouseExit (const juce::MouseEvent&)
{
    // -1 means no hover, so paint falls back to the stored rating.
    hoverIndex = -1;
    repaint();
}

void TovrinPresetBrowserComponent::StarRatingBar::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // A negative index, from a pointer well left of the bar, means no stars, and an index past the
    // end clamps to maxStars. Clicking the star equal to the current rating clears it: with rating
    // 3, a click on star 3 sets 0.
    auto index = starIndexAt (e.position.x);

    if (index < 0)
        index = 0;
    else
    {
        index = juce::jmin (index, maxStars);

        if (index == rating)
            index = 0;
    }

    // The new rating is stored and repainted before onRatingChanged runs, so the callback sees the
    // bar already updated.
    rating = index;
    repaint();

    if (onRatingChanged != nullptr)
        onRatingChanged (rating);
}

void TovrinPresetBrowserComponent::StarRatingBar::paint (juce::Graphics& g)
{
    if (maxStars <= 0)
        return;

    // While the pointer hovers, stars up to the hovered one are drawn filled as a preview; the
    // stored rating stays unchanged until a click.
    const auto shown = hoverIndex >= 0 ? hoverIndex : rating;
    // Cells here use the real width, without the one-pixel floor that starIndexAt applies. Each
    // star is a filled or hollow glyph centred in its cell, drawn at 40% alpha when the bar is
    // disabled.
    const auto cell = (double) getWidth() / maxStars;
    const auto alpha = isEnabled() ? 1.0f : 0.4f;
    g.setFont ((float) getHeight() * 0.8f);

    for (int i = 0; i < maxStars; ++i)
    {
        const auto colour = i < shown ? filledColour : emptyColour;
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawText (utf8 (i < shown ? "\xe2\x98\x85" : "\xe2\x98\x86"), juce::roundToInt (i * cell), 0, juce::roundToInt (cell), getHeight(),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
template <typename Callback, typename... Args>
void TovrinPresetBrowserComponent::raise (Callback& callback, Args&&... args)
{
    // A callback that is not set is skipped. While one runs, raisingCallback is true, and
    // ScopedValueSetter restores the earlier value afterwards, so nested raises keep it set until
    // the outermost returns. handleModelSelection reads this flag to treat any selection made from
    // inside a callback as the owner's.
    if (callback == nullptr)
        return;

    const juce::ScopedValueSetter<bool> raising (raisingCallback, true);
    callback (std::forward<Args> (args)...);
}

TovrinPresetBrowserComponent::TovrinPresetBrowserComponent()
{
    // Every child gets a component ID under this prefix, for example
    // TovrinPresetBrowser_Button_rescan.
    const auto prefix = juce::String ("TovrinPresetBrowser_");

    titleLabel.setComponentID (prefix + "Label_title");
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);
    selectionLabel.setComponentID (prefix + "Label_selectedPreset");
    selectionLabel.setJustificationType (juce::Justification::centredRight);
    selectionLabel.setText ("No preset selected", juce::dontSendNotification);
    addAndMakeVisible (selectionLabel);

    searchEditor.setComponentID (prefix + "TextEditor_search");
    searchEditor.setTooltip ("Type to filter the results by name, author, or tag");
    searchEditor.addListener (this);
    addAndMakeVisible (searchEditor);

    // Each of the four editors can raise a notice, which showNotice puts in the header's status
    // label.
    for (auto* field : { &searchEditor, &nameEditor, &tagsEditor, &notesEditor })
        field->onNotice = [this] (const juce::String& message) { showNotice (message); };

    favoritesOnlySwitch.setComponentID (prefix + "ToggleButton_favoritesOnly");
    favoritesOnlySwitch.setTooltip ("Show only entries marked as favorites");
    favoritesOnlySwitch.setNeonGlowIntensity (0.3f);
    // Toggling favorites-only changes the filter and runs the query at once.
    favoritesOnlySwitch.onClick = [this]
    {
        model.getFilter().favoritesOnly = favoritesOnlySwitch.getToggleState();
        model.runQueryNow();
    };
    addAndMakeVisible (favoritesOnlySwitch);
    favoritesOnlyLabel.setText ("Favorites only", juce::dontSendNotification);
    addAndMakeVisible (favoritesOnlyLabel);

    rescanButton.setComponentID (prefix + "Button_rescan");
    rescanButton.setButtonText ("Rescan");
    rescanButton.setTooltip ("Rescan the folder on disk and refresh the list");
    rescanButton.onClick = [this] { rescan(); };
    addAndMakeVisible (rescanButton);

    saveButton.setComponentID (prefix + "Button_savePreset");
    saveButton.setButtonText ("Save Preset...");
    saveButton.setTooltip ("Save the current settings as a new preset");
    saveButton.onClick = [this]
    {
        // Saving is offered only in preset mode, and the owner may veto opening the dialog through
        // canOpenSaveDialog; with no veto set, the dialog always opens.
        if (mode == presetMode && (canOpenSaveDialog == nullptr || canOpenSaveDialog()))
            showSaveDialog();
    };
    addAndMakeVisible (saveButton);

    generateButton.setComponentID (prefix + "Button_generatePackage");
    generateButton.setButtonText (generateButtonText);
    generateButton.setTooltip ("Generate a new batch of files for this package");
    generateButton.onClick = [this]
    {
        if (onGenerate != nullptr)
            onGenerate();
    };
    // Added hidden: updateModeControls shows it in sound mode only, and it shares its bounds with
    // the save button.
    addChildComponent (generateButton);

    for (size_t i = 0; i < filterLists.size(); ++i)
    {
        auto& label = filterLabels[i];
        label.setComponentID (prefix + "Label_" + filterIds[i] + "Filter");
        label.setText (filterTitles[i], juce::dontSendNotification);
        label.setFont (juce::Font (12.0f, juce::Font::bold));
        addAndMakeVisible (label);

        // Each list is made with the panel, text and highlight colours current at construction.
        auto list = std::make_unique<FilterListBox>();
        list->setComponentID (prefix + "ListBox_" + filterIds[i] + "Filter");
        list->setTooltip (filterTips[i]);
        list->setColour (juce::ListBox::backgroundColourId, panel);
        list->backgroundColour = panel;
        list->textColour = text;
        list->highlightColour = filterHighlightColour;
        // A toggle in any list rewrites all five filter categories from the lists and re-runs the
        // query.
        list->onSelectionChanged = [this] { applyFilterSelections(); };
        const juce::String category = filterCategories[i];
        // Removing a value deletes it from the database for this mode's kind. The lists are then
        // reloaded, which also drops the removed value from the selection, and the pruned
        // selections are pushed into the query.
        list->onRemoveValue = [this, category] (const juce::String& value)
        {
            model.getDatabase().removeCategory (kindName(), category, value);
            reloadFilterLists();
            applyFilterSelections();
        };
        addAndMakeVisible (*list);
        filterLists[i] = std::move (list);
    }

    editButton.setComponentID (prefix + "Button_editCategories");
    editButton.setButtonText ("Edit");
    editButton.setTooltip ("Toggle edit mode to remove unwanted filter values");
    editButton.setClickingTogglesState (true);
    editButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff4500).withAlpha (0.75f));
    editButton.onClick = [this]
    {
        // Edit mode is mirrored into every filter list, and only lists that change are repainted,
        // so their remove crosses appear or disappear.
        const auto on = editButton.getToggleState();

        for (auto& list : filterLists)
        {
            if (list->editMode != on)
            {
                list->editMode = on;
                list->repaint();
            }
        }

        // Leaving edit mode ends Yes to All, so the first delete after re-entering edit mode asks
        // again.
        if (! on)
            deleteYesToAll = false;

        // Result rows are repainted because deleting from them is tied to edit mode; requestDelete
        // checks this button.
        resultList.repaint();
    };
    addAndMakeVisible (editButton);

    createPackageButton.setComponentID (prefix + "Button_createPackage");
    createPackageButton.setButtonText ("Create Package");
    createPackageButton.setTooltip ("Bundle the currently visible entries into a new package");
    addAndMakeVisible (createPackageButton);

    activationModeButton.setComponentID (prefix + "Button_activationMode");
    activationModeButton.setTooltip ("Single click loads preset; off uses double-click");
    activationModeButton.setClickingTogglesState (true);
    // The button toggles itself. setSingleClickLoads is called only on a real change, and it sets
    // the toggle state without notification, so this handler does not loop.
    activationModeButton.onClick = [this]
    {
        if (activationModeButton.getToggleState() != singleClickLoads)
            setSingleClickLoads (activationModeButton.getToggleState());
    };
    addAndMakeVisible (activationModeButton);

    databaseInfoButton.setComponentID (prefix + "Button_databaseInfo");
    databaseInfoButton.setButtonText ("i");
    databaseInfoButton.setTooltip ("Show or hide database counts for every filter value");
    databaseInfoButton.setClickingTogglesState (true);
    databaseInfoButton.onClick = [this]
    {
        // Counts come from the last counts the model reported; turning them off restores the plain
        // labels.
        showCounts = databaseInfoButton.getToggleState();
        applyFilterCounts();
    };
    addAndMakeVisible (databaseInfoButton);

    resultList.setName ("TovrinPresetResultsList");
    resultList.setComponentID (prefix + "ListBox_results");
    // The browser is the result list's model: rows come from model.getResults(), and selections go
    // through selectedRowsChanged.
    resultList.setModel (this);
    resultList.setTooltip ("Click an entry to select it, double-click to load it");
    resultList.setRowHeight (24);
    resultList.setOutlineThickness (1);
    resultList.setColour (juce::ListBox::backgroundColourId, panel);
    addAndMakeVisible (resultList);

    nameEditor.setComponentID (prefix + "TextEditor_name");
    nameEditor.setTooltip ("Edit the display name of the selected entry");
    nameEditor.setFont (juce::Font (14.0f, juce::Font::bold));
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    favoriteSwitch.setComponentID (prefix + "ToggleButton_favorite");
    favoriteSwitch.setTooltip ("Mark the selected entry as a favorite");
    favoriteSwitch.setNeonGlowIntensity (0.3f);
    // As with the rating, a click is ignored with no selection, and a file that has gone drops its
    // row. The database is written first, then the local copy, then the model's row through
    // storeSelection.
    favoriteSwitch.onClick = [this]
    {
        if (! selection.isValid() || dropIfGone (selection))
            return;

        selection.favorite = favoriteSwitch.getToggleState();
        model.getDatabase().setFavorite (selection.id, selection.favorite);
        storeSelection();
        resultList.repaint();
    };
    addAndMakeVisible (favoriteSwitch);
    favoriteLabel.setText ("Favorite", juce::dontSendNotification);
    addAndMakeVisible (favoriteLabel);

    normalizeSwitch.setComponentID (prefix + "Toggle_normalize");
    normalizeSwitch.setTooltip ("Audition the selected sample pitch-shifted to the note chosen on the right, instead of its own native pitch");
    normalizeSwitch.setNeonGlowIntensity (0.3f);
    addChildComponent (normalizeSwitch);
    normalizeLabel.setText ("Normalize", juce::dontSendNotification);
    addChildComponent (normalizeLabel);

    noteBox.setComponentID (prefix + "ComboBox_normalizeNote");
    noteBox.setTooltip ("Note to normalize playback to when Normalize is on");

    // Eight items, C0 to C7, with IDs 1 to 8; ID 5 selects C4 as the default.
    for (int i = 0; i < 8; ++i)
        noteBox.addItem ("C" + juce::String (i), i + 1);

    noteBox.setSelectedId (5, juce::dontSendNotification);
    addChildComponent (noteBox);

    ratingBar.setComponentID (prefix + "StarRatingBar_rating");
    ratingBar.setTooltip ("Click a star to set the rating for the selected entry");
    // Rating changes are ignored with no selection, and a selection whose file has gone is dropped
    // and reported instead of rated.
    ratingBar.onRatingChanged = [this] (int rating)
    {
        if (! selection.isValid() || dropIfGone (selection))
            return;

        model.getDatabase().setRating (selection.id, rating);
        selection.rating = rating;
        storeSelection();
    };
    addAndMakeVisible (ratingBar);

    tagsEditor.setComponentID (prefix + "TextEditor_tags");
    tagsEditor.setTooltip ("Comma-separated tags for the selected entry, used by the Tags filter");
    tagsEditor.addListener (this);
    addAndMakeVisible (tagsEditor);

    notesEditor.setComponentID (prefix + "TextEditor_notes");
    notesEditor.setTooltip ("Free-form notes for the selected entry");
    notesEditor.setMultiLine (true, true);
    notesEditor.setReturnKeyStartsNewLine (true);
    notesEditor.addListener (this);
    addAndMakeVisible (notesEditor);

    soundInfoLabel.setComponentID (prefix + "Label_soundInfo");
    soundInfoLabel.setTooltip ("The root note actually embedded in this WAV file at generation time, and the file's own name");
    soundInfoLabel.setFont (juce::Font (12.0f));
    soundInfoLabel.setMinimumHorizontalScale (1.0f);
    addChildComponent (soundInfoLabel);

    defaultMidiMarker.setComponentID (prefix + "Marker_defaultMidi");
    defaultSoundMarker.setComponentID (prefix + "Marker_defaultSound");

    for (auto* marker : { &defaultMidiMarker, &defaultSoundMarker })
    {
        // Markers take no clicks, either themselves or through their children.
        marker->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*marker);
    }

    autoplaySwitch.setComponentID (prefix + "Toggle_autoplay");
    autoplaySwitch.setTooltip ("Automatically play the sound when a row is selected");
    addChildComponent (autoplaySwitch);
    autoplayLabel.setText ("Autoplay", juce::dontSendNotification);
    addChildComponent (autoplayLabel);

    // Initial text colours; setThemeColours repeats this with the theme's text colour and also
    // covers autoplayLabel.
    for (auto* label : std::initializer_list<juce::Label*> { &titleLabel, &statusLabel, &selectionLabel, &favoritesOnlyLabel, &favoriteLabel, &normalizeLabel })
        label->setColour (juce::Label::textColourId, text);

    for (auto& label : filterLabels)
        label.setColour (juce::Label::textColourId, text);

    nameEditor.setColour (juce::TextEditor::textColourId, text);

    model.onResultsChanged = [this]
    {
        // A shorter list makes the list box drop a selected row past its end and report that as
        // a selection change; the model keeps its own selection and re-selects the row when
        // the query ends, so this is no choice of the user's.
        const juce::ScopedValueSetter<bool> syncing (syncingList, true);
        resultList.updateContent();
        resultList.repaint();
    };
    // The model reports each selection as a row, negative for none, and whether to scroll it into
    // view.
    model.onSelectRow = [this] (int row, bool scroll) { handleModelSelection (row, scroll); };
    // Counts are kept so that toggling the info button can show them later without a new query.
    model.onCountsChanged = [this] (const presets::FilterCounts& counts)
    {
        storedCounts = counts;
        applyFilterCounts();
    };
    // The row showing the path is repainted before the owner is told through raise, so anything
    // the owner selects in reply counts as its own.
    model.onPathSelected = [this] (const juce::File& file)
    {
        resultList.repaint();
        raise (onPathSelected, file);
    };
    // When finished, the text is cleared and the label hidden; otherwise it shows done of total,
    // for example "Scanning preset 12 / 40".
    model.onScanProgress = [this] (int done, int total, bool finished)
    {
        // The same words in both modes.
        setStatusText (finished ? juce::String() : "Scanning preset " + juce::String (done) + " / " + juce::String (total));
        setStatusShown (! finished);
        statusLabel.repaint();
    };
    // A scan refresh may bring new category values, so the lists are reloaded.
    model.onScanRefresh = [this] (bool) { reloadFilterLists(); };
    model.onScanFinished = [this]
    {
        setStatusShown (false);
        raise (onScanFinished);
    };

    // Sets up the controls for the starting mode and empties the detail fields, as no record is
    // selected yet.
    updateModeControls();
    refreshSelectionDetails();
}

TovrinPresetBrowserComponent::~TovrinPresetBrowserComponent()
{
    // alive is dropped first, so pending message-thread work holding a weak copy (the save
    // worker's callAsync, the alert callbacks) finds it expired and does nothing. The save worker
    // is then joined, so no thread still uses the browser's members.
    alive.reset();

    if (saveThread.joinable())
        saveThread.join();

    // Modal windows still open leave their modal state before they are destroyed.
    for (auto* dialog : { saveDialog.get(), deleteDialog.get(), deleteFailedBox.get() })
        if (dialog != nullptr && dialog->isCurrentlyModal())
            dialog->exitModalState (0);

    // The dialog and its children drop dialogLookAndFeel before the dialog goes, so nothing still
    // points at that member when it is destroyed with the browser.
    if (saveDialog != nullptr)
        for (auto* child : saveDialog->getChildren())
            child->setLookAndFeel (nullptr);

    if (saveDialog != nullptr)
        saveDialog->setLookAndFeel (nullptr);

    saveDialog.reset();
    deleteDialog.reset();
    deleteFailedBox.reset();
    // The list stops calling back into this model before the members it reads are destroyed.
    resultList.setModel (nullptr);
}

//==============================================================================
void TovrinPresetBrowserComponent::setMode (int newMode)
{
    // Choosing the current mode changes nothing and runs no query. Otherwise the controls and
    // filter are reset for the new mode before the query starts.
    if (newMode == mode)
        return;

    mode = newMode;
    updateModeControls();
    model.startQuery();
}

void TovrinPresetBrowserComponent::updateModeControls()
{
    const bool sounds = mode == soundMode;
    // Save and Generate share one slot, and each mode shows only one of them, together with the
    // sound-only controls: autoplay, normalize and the root-note line.
    titleLabel.setText (sounds ? "Tovrin Sound Browser" : "Tovrin Preset Browser", juce::dontSendNotification);
    saveButton.setVisible (! sounds);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &generateButton, &autoplaySwitch, &autoplayLabel, &normalizeSwitch,
                                                                        &normalizeLabel, &noteBox, &soundInfoLabel })
        c->setVisible (sounds);

    // Leaving sound mode clears the audition marker, so no row shows as playing.
    if (! sounds)
        model.setAuditionPath ({});

    auto& filter = model.getFilter();
    // The filter goes back to its defaults and takes this mode's kind. The search box and
    // favorites switch are reset silently to match, so neither starts a query of its own.
    filter = {};
    filter.kind = kindName();
    searchEditor.setText ({}, juce::dontSendNotification);
    favoritesOnlySwitch.setToggleState (false, juce::dontSendNotification);

    for (auto& list : filterLists)
    {
        list->selectedValues.clear();
        list->repaint();
    }

    // The lists get this kind's values, and resized lays out the mode-specific controls.
    reloadFilterLists();
    resized();
}

bool TovrinPresetBrowserComponent::openDatabase (const juce::File& file)
{
    // The kind is set before opening, so the model's filter already names this browser's mode when
    // the database opens. On failure, the lists keep what they showed.
    model.getFilter().kind = kindName();

    if (! model.openDatabase (file))
        return false;

    reloadFilterLists();
    return true;
}

void TovrinPresetBrowserComponent::setSingleClickLoads (bool shouldLoad)
{
    // Setting the current mode again does nothing and fires no callback. Otherwise the button and
    // tooltip update silently, then the owner is told.
    if (shouldLoad == singleClickLoads)
        return;

    singleClickLoads = shouldLoad;
    activationModeButton.setToggleState (shouldLoad, juce::dontSendNotification);
    activationModeButton.setTooltip (shouldLoad ? "Single click loads preset" : "Double-click loads preset");

    if (onActivationModeChanged != nullptr)
        onActivationModeChanged (shouldLoad);
}

void TovrinPresetBrowserComponent::setGenerateButtonText (const juce::String& newText, const juce::String& tooltip)
{
    // The text is kept so that setGenerating can restore it after "Generating..."; an empty
    // tooltip leaves the previous one in place.
    generateButtonText = newText;
    generateButton.setButtonText (newText);

    if (tooltip.isNotEmpty())
        generateButton.setTooltip (tooltip);
}

void TovrinPresetBrowserComponent::setGenerating (bool busy)
{
    // While busy, the button is disabled and reads "Generating...".
    generateButton.setEnabled (! busy);
    generateButton.setButtonText (busy ? juce::String ("Generating...") : generateButtonText);
}

void TovrinPresetBrowserComponent::setSelectionText (const juce::String& newText)
{
    selectionLabel.setText (newText, juce::dontSendNotification);
}

void TovrinPresetBrowserComponent::clearAuditionMarker()
{
    // Only a set audition path needs clearing and a repaint.
    if (model.getAuditionPath().isEmpty())
        return;

    model.setAuditionPath ({});
    resultList.repaint();
}

bool TovrinPresetBrowserComponent::isNormalizeEnabled() const
{
    // Normalize counts only in sound mode; a switch state left over from sound mode is ignored in
    // preset mode.
    return mode == soundMode && normalizeSwitch.getToggleState();
}

bool TovrinPresetBrowserComponent::hasPresetRows()
{
    // Both this and wasLibraryScanned answer false while no database is open, without asking
    // anything further.
    return model.getDatabase().isOpen() && model.hasPresetRows();
}

bool TovrinPresetBrowserComponent::wasLibraryScanned()
{
    // Scanning is recorded per kind, so each mode answers for its own library.
    return model.getDatabase().isOpen() && model.getDatabase().wasScanned (kindName());
}

void TovrinPresetBrowserComponent::setSoundsFolders (const juce::Array<juce::File>& folders)
{
    // The first folder is the main sounds folder and the rest are extra ones: for {A, B, C}, A is
    // the main folder and {B, C} the extras. An empty list gives a default File and no extras.
    model.setSoundsFolder (folders.isEmpty() ? juce::File() : folders.getFirst());
    juce::Array<juce::File> more (folders);

    if (! more.isEmpty())
        more.remove (0);

    model.setMoreSoundsFolders (more);
}

void TovrinPresetBrowserComponent::rescan()
{
    // The running scan goes on and keeps its progress showing; no second one is queued.
    if (model.isScanBusy())
        return;

    // The label shows "Scanning..." before the model starts. If the model does not start, the
    // label is hidden again; otherwise the model's progress callback takes over the text.
    setStatusText ("Scanning...");
    setStatusShown (true);
    statusLabel.repaint();

    if (! model.rescan (kindName()))
        setStatusShown (false);
}

void TovrinPresetBrowserComponent::showNotice (const juce::String& message)
{
    // setStatusText clears the notice flags, so the flag is set after it; clearNotice later hides
    // only text shown this way.
    setStatusText (message);
    statusIsNotice = true;
    setStatusShown (true);
    statusLabel.repaint();
}

void TovrinPresetBrowserComponent::clearNotice()
{
    // Only a notice is hidden, so a scan's progress text stays up; both flags are reset either
    // way.
    if (statusIsNotice)
        setStatusShown (false);

    statusIsNotice = false;
    goneNoticeShown = false;
}

void TovrinPresetBrowserComponent::sayGone (const PresetRecord& record)
{
    // showNotice resets goneNoticeShown through setStatusText, so the flag is set afterwards;
    // handleModelSelection uses it to clear the message on the user's next choice.
    showNotice ("The " + kindName() + " \"" + record.name + "\" is gone: its file no longer exists, so it was taken off the list.");
    goneNoticeShown = true;
}

bool TovrinPresetBrowserComponent::dropIfGone (const PresetRecord& record)
{
    // While the file still exists, this returns false and does nothing.
    if (! presets::PresetBrowserModel::isFileGone (record.filePath))
        return false;

    // A copy: the record may be the selection, which the drop clears. The row may have gone
    // already (a scan took it); it is said all the same.
    const auto gone = record;
    model.dropIfFileGone (gone.filePath);
    sayGone (gone);
    return true;
}

void TovrinPresetBrowserComponent::sayGoneAndDropSoon (const PresetRecord& record)
{
    // Said at once; the row goes once a double click on it would have ended: a row taken away
    // under the pointer would hand the second click, and its load, to the next preset.
    sayGone (record);
    // The delay is the double-click timeout plus 50 ms. The SafePointer turns the timer into a
    // no-op if the browser is deleted first, and the path is captured by value for the same
    // reason.
    juce::Timer::callAfterDelay (juce::MouseEvent::getDoubleClickTimeout() + 50,
                                 [safe = juce::Component::SafePointer<TovrinPresetBrowserComponent> (this), path = record.filePath]
                                 {
                                     if (safe != nullptr)
                                         safe->model.dropIfFileGone (path);
                                 });
}

void TovrinPresetBrowserComponent::setStatusText (const juce::String& message)
{
    // Any new text is plain status, so the notice and gone flags are cleared; callers that want
    // them set them afterwards.
    statusText = message;
    statusIsNotice = false;
    goneNoticeShown = false;
    statusLabel.setText (message, juce::dontSendNotification);

    // A shown text takes a slot as wide as it needs (as far as the header allows).
    if (statusLabel.isVisible())
        resized();
}

int TovrinPresetBrowserComponent::statusWidth (int available) const
{
    // The width is the text's one-line width rounded up, plus the label's border and 4 pixels. It
    // is at least statusSlotWidth, at most available and never below 0. For text 180.2 pixels wide
    // and a 3-pixel border on each side, that gives 181 + 10 = 191, provided statusSlotWidth is
    // smaller and 191 fits.
    const auto spare = statusLabel.getBorderSize().getLeftAndRight() + 4; // the label's border and a little air
    // Measured with the font the label paints with (the look-and-feel may pick another family
    // for text the default font lacks); the look-and-feel only reads the label.
    auto& label = const_cast<tovrin::ui::FittingLabel&> (statusLabel);
    const auto oneLine = (int) std::ceil (label.getLookAndFeel().getLabelFont (label).getStringWidthFloat (statusText)) + spare;
    return juce::jmax (0, juce::jmin (available, juce::jmax (statusSlotWidth, oneLine)));
}

void TovrinPresetBrowserComponent::setStatusShown (bool shown)
{
    // Layout runs only when visibility actually changes, since resized gives the label space or
    // takes it away.
    if (statusLabel.isVisible() == shown)
        return;

    statusLabel.setVisible (shown);
    resized();
}

void TovrinPresetBrowserComponent::selectByPath (const juce::String& filePath, const juce::String& textWhenMissing)
{
    // A selection the owner asks for is marked as its own, so it is not reported back. When no row
    // holds the path and a text is given, the selection label shows that text instead.
    const juce::ScopedValueSetter<SelectionCause> cause (selectionCause, SelectionCause::owner);

    if (model.selectByPath (filePath) < 0 && textWhenMissing.isNotEmpty())
        selectionLabel.setText (textWhenMissing, juce::dontSendNotification);
}

//==============================================================================
void TovrinPresetBrowserComponent::reloadFilterLists()
{
    auto& db = model.getDatabase();
    const auto kind = kindName();
    // Author, type, style and package values are kept for the save dialog's combo boxes, while
    // tags go straight to their list. Each list prunes its selections to the new values, then
    // counts are re-applied because setValues reset the labels.
    authorValues = prependAll (db.categoryValues (kind, "author"));
    typeValues = prependAll (db.categoryValues (kind, "type"));
    styleValues = prependAll (db.categoryValues (kind, "style"));
    packageValues = prependAll (db.categoryValues (kind, "package"));
    filterLists[0]->setValues (authorValues);
    filterLists[1]->setValues (typeValues);
    filterLists[2]->setValues (styleValues);
    filterLists[3]->setValues (prependAll (db.tagValues (kind)));
    filterLists[4]->setValues (packageValues);
    applyFilterCounts();
}

void TovrinPresetBrowserComponent::applyFilterCounts()
{
    // The tables run in filterLists order, so table i labels list i.
    const juce::StringPairArray* tables[] { &storedCounts.authors, &storedCounts.types, &storedCounts.styles, &storedCounts.tags,
                                            &storedCounts.packages };

    for (size_t i = 0; i < filterLists.size(); ++i)
    {
        if (showCounts)
            filterLists[i]->setCounts (*tables[i], storedCounts.total);
        else
            filterLists[i]->setCounts ({}, 0);
    }
}

void TovrinPresetBrowserComponent::applyFilterSelections()
{
    // All five categories are copied each time, whichever list changed, so the filter always
    // matches what the lists show.
    auto& filter = model.getFilter();
    filter.authors = filterLists[0]->selectedValues;
    filter.types = filterLists[1]->selectedValues;
    filter.styles = filterLists[2]->selectedValues;
    filter.tags = filterLists[3]->selectedValues;
    filter.packages = filterLists[4]->selectedValues;
    model.runQueryNow();
}

//==============================================================================
void TovrinPresetBrowserComponent::selectedRowsChanged (int lastRowSelected)
{
    // List selections the browser makes itself, such as mirroring the model or a list shrinking
    // under its selected row, are ignored here.
    if (syncingList)
        return;

    // Edits of the row being left are written before the selection moves on.
    commitNameEdit();
    commitTagsEdit();
    commitNotesEdit();

    // The user cause lasts while the model selects, so the selection it reports through
    // onSelectRow is treated as the user's.
    const juce::ScopedValueSetter<SelectionCause> cause (selectionCause, SelectionCause::user);
    model.selectRow (lastRowSelected, false);
}

void TovrinPresetBrowserComponent::handleModelSelection (int row, bool scrollIntoView)
{
    {
        // The list is brought into line with the model under syncingList, so selectedRowsChanged
        // does not take this as a user choice. selectRow's second argument means "don't scroll",
        // hence the negation; true deselects other rows first.
        const juce::ScopedValueSetter<bool> syncing (syncingList, true);

        if (row >= 0)
        {
            resultList.selectRow (row, ! scrollIntoView, true);
        }
        else
        {
            resultList.deselectAllRows();
        }
    }

    // The id from before the copy tells a re-selection of the same record apart from a new one.
    const auto previousId = selection.id;
    // The local selection is a copy of the model's; edits change this copy and go back to the
    // model through storeSelection.
    selection = model.getSelection();
    refreshSelectionDetails();
    selectionLabel.setText (selection.isValid() ? selection.name : juce::String ("No preset selected"), juce::dontSendNotification);

    if (! selection.isValid())
        return;

    // The owner answers a selection by mirroring its own choice back (the editor selects the
    // sound it just loaded): that, and anything else selected while the owner is being told,
    // is the owner's doing and is not reported to it again.
    const auto cause = raisingCallback ? SelectionCause::owner : selectionCause;

    // Owner selections stop here, after the details and label are refreshed, so the panel still
    // shows them.
    if (cause == SelectionCause::owner)
        return;

    // The same row chosen again by the browser itself (a query that keeps the selection, a
    // scan refresh) is no new choice.
    if (cause == SelectionCause::browser && selection.id == previousId)
        return;

    // A preset another program deleted while its row was shown has nothing to load.
    if (cause == SelectionCause::user && mode == presetMode && presets::PresetBrowserModel::isFileGone (selection.filePath))
    {
        // In preset mode, a user's pick of a file that has gone is reported and its row dropped
        // once a double-click would have ended; no callback, load or audition follows.
        sayGoneAndDropSoon (selection);
        return;
    }

    // The user's next choice clears a gone notice still on screen; other notices stay.
    if (cause == SelectionCause::user && goneNoticeShown)
        clearNotice();

    // Every callback gets this choice, even should the owner select another row meanwhile.
    const auto choice = selection;
    auto record = choice;
    // onSelectionChanged is raised for every cause that gets this far, but the load and autoplay
    // below run only for the user's choice. A replacement after a delete, or a browser selection
    // of a different record, reaches this callback and stops.
    raise (onSelectionChanged, record);

    if (cause != SelectionCause::user)
        return;

    if (singleClickLoads)
    {
        // record is refilled from choice because onSelectionChanged received it and may have
        // altered it.
        record = choice;
        raise (onLoadRequested, record);
    }

    // Autoplay runs only for user choices in sound mode, whichever click mode is set.
    if (mode == soundMode && autoplaySwitch.getToggleState())
        audition (choice);
}

void TovrinPresetBrowserComponent::audition (const PresetRecord& record)
{
    // Without an audition callback nothing is marked, so the play marker only shows sounds that
    // were sent to play.
    if (onAudition == nullptr)
        return;

    const auto path = record.filePath;
    // The path is set before the owner is told, so a row painted during the callback already shows
    // the pause bars.
    model.setAuditionPath (path);
    raise (onAudition, juce::File (path));
    resultList.repaint();
}

void TovrinPresetBrowserComponent::refreshSelectionDetails()
{
    // With no selection every field empties, the placeholder names the mode's kind of entry, and
    // both default markers lose their state.
    const bool has = selection.isValid();

    if (! has)
    {
        nameEditor.setText ({}, juce::dontSendNotification);
        nameEditor.setTextToShowWhenEmpty (mode == soundMode ? "No sound selected" : "No preset selected", mutedText);
        favoriteSwitch.setToggleState (false, juce::dontSendNotification);
        ratingBar.rating = 0;
        tagsEditor.setText ({}, juce::dontSendNotification);
        notesEditor.setText ({}, juce::dontSendNotification);
        soundInfoLabel.setText ({}, juce::dontSendNotification);
        hasDefaultMidiFile = false;
        defaultSoundPath.clear();
    }
    else
    {
        nameEditor.setText (selection.name, juce::dontSendNotification);
        favoriteSwitch.setToggleState (selection.favorite, juce::dontSendNotification);
        // The rating is clamped to 0..maxStars, so a stored value out of range shows as the
        // nearest end.
        ratingBar.rating = juce::jlimit (0, ratingBar.maxStars, selection.rating);
        tagsEditor.setText (selection.tags.joinIntoString (", "), juce::dontSendNotification);
        notesEditor.setText (selection.notes, juce::dontSendNotification);
        const juce::File file (selection.filePath);
        const bool presets = mode == presetMode;
        // Default MIDI and default sound are looked up only in preset mode, only for an absolute
        // path and only when the owner supplied the lookup; otherwise they read as absent.
        hasDefaultMidiFile = presets && hasDefaultMidi != nullptr && file.isAbsolutePath (selection.filePath) && hasDefaultMidi (file);
        defaultSoundPath = presets && getDefaultSoundPath != nullptr && juce::File::isAbsolutePath (selection.filePath)
                               ? getDefaultSoundPath (file)
                               : juce::String();
        // The root-note line is read from the file only in sound mode and only for an absolute
        // path, through describeRootNote: "Root: " and the note or "n/a", three blanks, then the
        // file name.
        soundInfoLabel.setText (mode == soundMode && juce::File::isAbsolutePath (selection.filePath) ? presets::describeRootNote (file)
                                                                                                   : juce::String(),
                                juce::dontSendNotification);
    }

    // The edit fields accept input only while a record is selected.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &nameEditor, &favoriteSwitch, &ratingBar, &tagsEditor, &notesEditor })
        c->setEnabled (has);

    ratingBar.repaint();
    repaint();
}

void TovrinPresetBrowserComponent::storeSelection()
{
    // Writes the local selection into the model's result rows, so the list shows the edit without
    // a new query.
    model.updateResult (selection);
}

void TovrinPresetBrowserComponent::commitNameEdit()
{
    if (! selection.isValid())
        return;

    // The name is trimmed. An empty or unchanged name is not written, and the editor keeps
    // whatever was typed until the details are refreshed.
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty() || name == selection.name)
        return;

    model.getDatabase().setName (selection.id, name);
    selection.name = name;
    storeSelection();
    resultList.repaint();
}

void TovrinPresetBrowserComponent::commitTagsEdit()
{
    if (! selection.isValid())
        return;

    // Tags are parsed from the comma-separated text and compared as arrays, so only a real change
    // is written. Each tag is also added as a tags category value so the Tags filter lists it, and
    // only that list is reloaded.
    const auto tags = presets::PresetFiles::parseTags (tagsEditor.getText());

    if (tags == selection.tags)
        return;

    auto& db = model.getDatabase();
    db.setTags (selection.id, tags);

    for (const auto& tag : tags)
        db.addCategory (selection.kind, "tags", tag);

    selection.tags = tags;
    storeSelection();
    resultList.repaint();
    filterLists[3]->setValues (prependAll (db.tagValues (kindName())));
}

void TovrinPresetBrowserComponent::commitNotesEdit()
{
    if (! selection.isValid())
        return;

    // Notes are taken as typed, without trimming, and written only when they differ.
    const auto notes = notesEditor.getText();

    if (notes == selection.notes)
        return;

    model.getDatabase().setNotes (selection.id, notes);
    selection.notes = notes;
    storeSelection();
}

//==============================================================================
int TovrinPresetBrowserComponent::getNumRows()
{
    // One row per query result.
    return model.getResults().size();
}

juce::String TovrinPresetBrowserComponent::describeRow (const PresetRecord& record)
{
    // Joins the non-empty category values other than "unknown", then the tags joined by bare
    // commas. Author "Ann", type "Bass", style "unknown", no package and tags {dark, warm} give
    // "Ann, Bass, dark,warm".
    juce::StringArray parts;

    for (const auto* value : { &record.author, &record.type, &record.style, &record.package })
        if (value->isNotEmpty() && *value != "unknown")
            parts.add (*value);

    if (! record.tags.isEmpty())
        parts.add (record.tags.joinIntoString (","));

    return parts.joinIntoString (", ");
}

void TovrinPresetBrowserComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& results = model.getResults();

    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    // A reference into the model's results, read only while this row paints.
    const auto& record = results.getReference (row);
    // The selection tints the row's own colour, so the row's text keeps standing out from it
    // (the list behind the rows keeps its construction colour in every theme).
    const auto rowColour = row % 2 == 1 ? panel.darker (0.12f) : panel;
    // Selected rows lay the accent at 28% over the row colour, and the text colour is chosen to
    // read on that fill.
    const auto fill = selected ? rowColour.overlaidWith (accent.withAlpha (0.28f)) : rowColour;
    const auto rowText = ColourContrast::readableOn (fill, text);
    g.fillAll (fill);

    const bool deleteMark = showsDeleteMarks();
    const bool sounds = mode == soundMode;

    if (sounds)
    {
        // In sound mode the left 28 pixels hold a play control: two pause bars on the row being
        // auditioned, a triangle on the others. For a 24-pixel row, inner is 12, so the bars run
        // from y 6 to 18 and the triangle has corners (6, 6), (6, 18) and (22, 12).
        const bool playing = record.filePath == model.getAuditionPath();
        g.setColour (playing ? accent : rowText.withAlpha (0.75f));
        const auto inner = (float) juce::jmax (0, height - 12);

        if (playing)
        {
            g.fillRect (6.0f, 6.0f, 4.8f, inner);
            g.fillRect (17.2f, 6.0f, 4.8f, inner);
        }
        else
        {
            juce::Path triangle;
            // Rows 12 pixels high or less collapse the triangle to zero height, so nothing visible
            // is drawn.
            triangle.addTriangle (6.0f, 6.0f, 6.0f, height > 12 ? (float) height - 6.0f : 6.0f, 22.0f, (float) (juce::jmax (0, height - 12) / 2 + 6));
            g.fillPath (triangle);
        }
    }

    const auto name = (record.favorite ? utf8 ("\xe2\x98\x85 ") : juce::String()) + record.name;
    g.setColour (rowText);
    g.setFont (juce::Font (14.0f));
    // The name takes the left 60% of the row, starting after the play control in sound mode, less
    // the delete mark and 12 pixels. A 500-pixel sound row with no mark puts the name at x 36, 300
    // - 28 - 12 = 260 pixels wide.
    const auto nameX = sounds ? 36 : 8;
    const auto nameWidth = (int) (0.6 * width) - (sounds ? 28 : 0) - (deleteMark ? deleteMarkWidth : 0) - 12;
    g.drawText (name, nameX, 0, nameWidth, height, juce::Justification::centredLeft, true);

    // The details are small, and the renderer draws thin dark strokes fainter than light ones:
    // on a row lighter than the text no pixel of it shows its whole colour, so there the colour
    // is chosen for the part of it such a stroke shows. Light details on a darker row show
    // their colour whole and keep it.
    const auto details = rowText.withAlpha (0.65f);
    // Comparing the dimmed detail colour, as it shows over the fill, with the fill itself decides
    // between the thin-stroke rule and the plain readability rule.
    const bool darkOnLight = ColourContrast::relativeLuminance (ColourContrast::shownOver (details, fill)) < ColourContrast::relativeLuminance (fill);
    g.setColour (darkOnLight ? ColourContrast::readableInThinStrokesOn (fill, details, ColourContrast::smallTextStrokeCoverage)
                             : ColourContrast::readableOn (fill, details));
    const auto description = describeRow (record);
    g.setFont (juce::Font (11.0f));
    // The details fill the right 40%, right-aligned, keeping 30 pixels clear for the delete mark,
    // or 8 without one.
    g.drawText (description, (int) (0.6 * width), 0, (int) (0.4 * width) - (deleteMark ? 30 : 8), height,
                juce::Justification::centredRight, true);

    if (deleteMark)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        // The mark sits in the rightmost deleteMarkWidth pixels, the same strip DeleteMarkArea
        // hit-tests.
        g.drawText ("x", width - deleteMarkWidth, 0, deleteMarkWidth, height, juce::Justification::centred, false);
    }
}

void TovrinPresetBrowserComponent::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto& results = model.getResults();

    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    // Only a click on the play control (x up to 28) in sound mode is handled here; clicks
    // elsewhere select through the list box. Clicking the playing row's control stops it, clearing
    // the marker and raising onStopAudition, while any other row's control starts that row
    // instead.
    if (mode == soundMode && e.x <= 28)
    {
        const auto& record = results.getReference (row);

        const auto path = record.filePath;

        if (path == model.getAuditionPath())
        {
            model.setAuditionPath ({});
            raise (onStopAudition);
        }
        else
        {
            model.setAuditionPath (path);
            raise (onAudition, juce::File (path));
        }

        resultList.repaint();
    }
}

//==============================================================================
/** Lies over a result row and takes the clicks on its delete mark, before the list box sees
    them: the list box selects a clicked row before it says which row was clicked, and a
    selection loads the preset in single-click mode, so a click meant to delete would replace
    the editor's settings whatever the answer to the confirmation. Elsewhere on the row, and
    whenever no mark is shown, clicks go through to the row.
*/
class TovrinPresetBrowserComponent::DeleteMarkArea final : public juce::Component
{
public:
    explicit DeleteMarkArea (TovrinPresetBrowserComponent& browserToUse)
        : browser (browserToUse)
    {
        // The overlay is hidden from accessibility, so assistive tools see the rows beneath it.
        setAccessible (false);
    }

    bool hitTest (int x, int) override
    {
        // Claims a point only when marks are shown, the row exists and x lies in the rightmost
        // deleteMarkWidth pixels. Elsewhere it answers false, and the click falls through to the
        // row below.
        return browser.showsDeleteMarks() && juce::isPositiveAndBelow (row, browser.getResults().size()) && x >= getWidth() - deleteMarkWidth;
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // Deletion needs the release still on the mark and inside the overlay, with no drag since
        // the press.
        if (hitTest (e.x, e.y) && getLocalBounds().contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown())
            browser.requestDelete (row);
    }

    // The row this overlay lies over, set by refreshComponentForRow; it is -1 until then, which
    // hitTest rejects.
    int row = -1;

private:
    TovrinPresetBrowserComponent& browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteMarkArea)
};

juce::Component* TovrinPresetBrowserComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box keeps and reuses row components; one of another type is deleted and replaced.
    // The row is reassigned each time because a reused overlay may now lie over a different row.
    auto* area = dynamic_cast<DeleteMarkArea*> (existing);

    if (area == nullptr)
    {
        delete existing;
        area = new DeleteMarkArea (*this);
    }

    area->row = row;
    return area;
}

void TovrinPresetBrowserComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    const auto& results = model.getResults();

    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    // A copy, so the record stays intact if the results change during the callbacks.
    auto record = results.getReference (row);

    // A preset whose file has gone is reported and its row dropped after the double-click ends,
    // instead of being loaded.
    if (mode == presetMode && presets::PresetBrowserModel::isFileGone (record.filePath))
    {
        sayGoneAndDropSoon (record);
        return;
    }

    // A double-click auditions in sound mode and loads only in double-click mode, since in
    // single-click mode the selection already loaded the row.
    if (mode == soundMode)
        audition (record);

    if (! singleClickLoads)
        raise (onLoadRequested, record);
}

//==============================================================================
void TovrinPresetBrowserComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchEditor)
        return;

    // The search runs on every keystroke.
    model.getFilter().searchText = searchEditor.getText();
    model.runQueryNow();
}

void TovrinPresetBrowserComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return takes focus away from these one-line editors, and for name and tags losing focus
    // commits the edit. Notes keep Return for new lines.
    if (&editor == &searchEditor || &editor == &nameEditor || &editor == &tagsEditor)
        editor.giveAwayKeyboardFocus();
}

void TovrinPresetBrowserComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    // Each detail editor commits when it loses focus; the search box has nothing to commit.
    if (&editor == &nameEditor)
        commitNameEdit();
    else if (&editor == &tagsEditor)
        commitTagsEdit();
    else if (&editor == &notesEditor)
        commitNotesEdit();
}

//==============================================================================
void TovrinPresetBrowserComponent::requestDelete (int row)
{
    // Deleting works only in preset mode with edit mode on, and only for an existing row that has
    // a file path.
    if (mode != presetMode || ! editButton.getToggleState())
        return;

    const auto& results = model.getResults();

    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    const auto record = results.getReference (row);

    if (record.filePath.isEmpty())
        return;

    // After Yes to All, further deletes skip the question until edit mode is left.
    if (deleteYesToAll)
    {
        deletePresetFile (record.filePath, row);
        return;
    }

    // A second delete replaces the open confirmation.
    deleteDialog = makeAlert ("Delete preset", "Delete \"" + record.name + "\" from the database and disk?");
    // Answer codes are 1 for Yes, 2 for Yes to All and 0 for Cancel; Return answers Yes and Escape
    // answers Cancel.
    deleteDialog->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    deleteDialog->addButton ("Yes to All", 2);
    deleteDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The path and row are captured, so the answer acts on the row as it was when the question was
    // asked.
    const auto path = record.filePath;
    showOwnedAlert (deleteDialog, [this, path, row] (int result)
    {
        // Yes to All deletes this file and skips the question from then on; Cancel or Escape (0)
        // deletes nothing.
        if (result == 2)
            deleteYesToAll = true;

        if (result == 1 || result == 2)
            deletePresetFile (path, row);
    });
}

void TovrinPresetBrowserComponent::deletePresetFile (const juce::String& filePath, int row)
{
    presets::PresetBrowserModel::DeleteResult result;

    {
        // The model's delete may select the next row. Marking that as a replacement keeps
        // handleModelSelection from loading or auditioning it, because the load below is raised
        // explicitly instead.
        const juce::ScopedValueSetter<SelectionCause> cause (selectionCause, SelectionCause::replacement);
        result = model.deletePresetFile (filePath, row);
    }

    if (result.outcome != presets::PresetBrowserModel::DeleteOutcome::deleted)
    {
        // Any outcome other than deleted shows the failure window and leaves the lists as they
        // were.
        showDeleteFailed();
        return;
    }

    raise (onPresetDeleted, juce::File (filePath));

    // The row that took the deleted one's place is loaded, whichever way rows load otherwise
    // (in the preset window the editor takes the next preset).
    if (result.newSelection >= 0 && juce::isPositiveAndBelow (result.newSelection, model.getResults().size()))
    {
        // The next record is copied from the results as they stand after the delete.
        auto next = model.getResults()[result.newSelection];
        raise (onLoadRequested, next);
    }

    // A category may have lost its last preset, so the lists are reloaded. The list update runs
    // under syncingList, so a shorter list dropping its selected row is not read as a user choice.
    reloadFilterLists();
    {
        const juce::ScopedValueSetter<bool> syncing (syncingList, true);
        resultList.updateContent();
    }
    refreshSelectionDetails();
    resultList.repaint();
}

void TovrinPresetBrowserComponent::showDeleteFailed()
{
    // Replaces any earlier failure window; Return and Escape both answer OK, and no answer
    // callback is attached.
    deleteFailedBox = makeAlert ("Delete failed", "The preset file could not be deleted.");
    deleteFailedBox->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    showOwnedAlert (deleteFailedBox, {});
}

std::unique_ptr<juce::AlertWindow> TovrinPresetBrowserComponent::makeAlert (const juce::String& title, const juce::String& message)
{
    // The window has a warning icon, this browser as its associated component, and the browser's
    // current colours.
    auto alert = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::WarningIcon, this);
    alert->setColour (juce::AlertWindow::backgroundColourId, background);
    alert->setColour (juce::AlertWindow::textColourId, text);
    alert->setColour (juce::AlertWindow::outlineColourId, outline);
    return alert;
}

void TovrinPresetBrowserComponent::showOwnedAlert (std::unique_ptr<juce::AlertWindow>& slot, std::function<void (int)> answer)
{
    // The window's address is kept so the answer can check whether slot still holds this window.
    auto* shown = slot.get();
    std::weak_ptr<bool> weak = alive;

    // The browser owns the window (the framework would leave it on screen after an answer):
    // it goes with every answer, Escape included, unless a newer window has replaced it in the
    // meantime (deleting the older one answers it with 0).
    shown->enterModalState (true, juce::ModalCallbackFunction::create ([weak, &slot, shown, answer] (int result)
                                                                       {
                                                                           if (weak.lock() == nullptr || slot.get() != shown)
                                                                               return;

                                                                           // The slot is emptied before answer runs, so answer
                                                                           // may open a new window into the same slot.
                                                                           slot.reset();

                                                                           if (answer != nullptr)
                                                                               answer (result);
                                                                       }),
                            false);
}

void TovrinPresetBrowserComponent::reportError (const juce::String& message)
{
    // Errors go to the status label, which is made visible with the layout redone, and are passed
    // on to onError when it is set.
    setStatusText (message);
    statusLabel.setVisible (true);
    resized();

    if (onError != nullptr)
        onError (message);
}

//==============================================================================
void TovrinPresetBrowserComponent::showSaveDialog()
{
    // A fresh dialog, with nothing to refill and no reason shown.
    openSaveDialog (nullptr, {});
}

void TovrinPresetBrowserComponent::openSaveDialog (const SaveRequest* refill, const juce::String& reason)
{
    if (mode != presetMode)
        return;

    // An open dialog is replaced: it and its children drop the look-and-feel before it is
    // destroyed.
    if (saveDialog != nullptr)
    {
        for (auto* child : saveDialog->getChildren())
            child->setLookAndFeel (nullptr);

        saveDialog->setLookAndFeel (nullptr);
        saveDialog.reset();
    }

    // The look-and-feel colours are brought up to date before the new dialog is built with them.
    updateDialogLookAndFeel();
    saveDialog = std::make_unique<presets::PresetSaveDialogWindow> ("Save Preset", "Enter preset details, then click Save.");
    auto& dialog = *saveDialog;
    dialog.setLookAndFeel (&dialogLookAndFeel);
    const bool has = selection.isValid();
    // Fields start from the selected record (name, notes as the description, tags), or from "New
    // Preset" and empty text.
    dialog.addTextEditor ("name", has ? selection.name : juce::String ("New Preset"), "Preset name:");
    // The combo boxes offer the filter values without the "All" entry that prependAll added.
    const auto withoutAll = [] (juce::StringArray values)
    {
        values.removeString ("All");
        return values;
    };
    dialog.addComboBox ("author", withoutAll (authorValues), "Author:");
    dialog.addComboBox ("type", withoutAll (typeValues), "Type:");
    dialog.addComboBox ("style", withoutAll (styleValues), "Style:");
    dialog.addComboBox ("package", withoutAll (packageValues), "Package:");
    dialog.addTextEditor ("description", has ? selection.notes : juce::String(), "Description:");
    dialog.addTextEditor ("tags", has ? selection.tags.joinIntoString (", ") : juce::String(), "Tags (comma separated):");

    // The category boxes are handed to prepareCategoryBoxes with the last saved categories read
    // for this database file, and a component ID prefix.
    presets::PresetSaveDialog::prepareCategoryBoxes (dialog, presets::PresetFiles::readLastSave (model.getDatabaseFile()),
                                                     "TovrinPresetBrowser_SaveDialog_ComboBox_");

    const std::pair<const char*, const char*> editors[] { { "name", "Name the new preset will be saved and listed under" },
                                                          { "description", "Optional description saved as this preset's notes" },
                                                          { "tags", "Comma-separated tags to save with this preset" } };

    for (const auto& [field, tip] : editors)
    {
        // Any field the dialog does not return is skipped, so the others still get their IDs and
        // tooltips.
        if (auto* editor = dialog.getTextEditor (field))
        {
            editor->setComponentID (juce::String ("TovrinPresetBrowser_SaveDialog_TextEditor_") + field);
            editor->setTooltip (tip);
        }
    }

    // Save answers 1 and Cancel 0; Return saves and Escape cancels.
    dialog.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The children added above take the look-and-feel once they all exist.
    for (auto* child : dialog.getChildren())
        child->setLookAndFeel (&dialogLookAndFeel);

    // The save callback always asks for the dialog to reopen on refusal, so a rejected request
    // comes back in a new dialog with its reason. refill and reason carry that request when this
    // call is the reopening.
    presets::PresetSaveDialog::show (saveDialog, alive, [this] (const SaveRequest& request) { savePreset (request, true); }, refill, reason);
}

void TovrinPresetBrowserComponent::savePreset (const SaveRequest& request, bool reopenDialogOnRefusal)
{
    if (mode != presetMode)
        return;

    // The checks run in order, and each refusal reports its reason and ends the save: an empty
    // name, a closed database, a missing presets folder, then no usable target file.
    const auto name = request.name.trim();

    if (name.isEmpty())
    {
        refuseSave ("Enter a preset name to save.", request, reopenDialogOnRefusal);
        return;
    }

    if (! model.getDatabase().isOpen())
    {
        refuseSave ("The preset library could not be opened, so the preset was not saved.", request, reopenDialogOnRefusal);
        return;
    }

    const auto presetsFolder = model.getPresetsFolder();

    if (! presetsFolder.isDirectory())
    {
        refuseSave ("The presets folder does not exist: " + presetsFolder.getFullPathName(), request, reopenDialogOnRefusal);
        return;
    }

    SaveRequest fields = request;
    fields.name = name;
    fields.description = request.description.trim();
    // The chosen categories are recorded as the last save before the target file is chosen, so
    // they are kept even if the save is refused later.
    presets::PresetFiles::writeLastSave (model.getDatabaseFile(), { fields.author, fields.type, fields.style, fields.package });

    // The selected preset's file is offered as replaceable only when its path is absolute;
    // otherwise an empty File is passed.
    const juce::File replaceable (selection.isValid() && juce::File::isAbsolutePath (selection.filePath) ? juce::File (selection.filePath) : juce::File());
    juce::File file;
    // browserPresetFile writes the target into file and returns a Result; a failure's message
    // becomes the refusal.
    const auto where = presets::PresetFiles::browserPresetFile (presetsFolder, fields.author, fields.package, name, replaceable, file);

    if (where.failed())
    {
        refuseSave (where.getErrorMessage(), request, reopenDialogOnRefusal);
        return;
    }

    presets::PresetFiles::SaveFields saveFields;
    saveFields.name = name;
    saveFields.author = fields.author;
    saveFields.type = fields.type;
    saveFields.style = fields.style;
    saveFields.package = fields.package;
    saveFields.description = fields.description;
    saveFields.tags = presets::PresetFiles::parseTags (fields.tags);
    // Without a stateProvider, an empty ValueTree is saved. The element is built here on the
    // message thread and held in a shared_ptr, so the worker's copy of the lambda keeps it alive.
    const auto state = stateProvider != nullptr ? stateProvider() : juce::ValueTree();
    std::shared_ptr<juce::XmlElement> element (
        presets::PresetFiles::makeBrowserPresetElement (saveFields, juce::Time::currentTimeMillis(), state).release());

    // One save at a time; the worker is owned and joined (never detached), so it can neither
    // outlive the browser nor post after the message loop has gone.
    if (saveThread.joinable())
        saveThread.join();

    // saveBusy stays true until finishPresetSave runs on the message thread.
    saveBusy = true;
    std::weak_ptr<bool> weak = alive;
    saveThread = std::thread ([this, weak, element, file, fields, reopenDialogOnRefusal]
    {
        // Only the file write runs on the worker. The result is posted back to the message thread,
        // and the weak token skips the finish if the browser has gone in the meantime.
        const auto written = presets::PresetFiles::writePresetFile (*element, file);
        juce::MessageManager::callAsync ([this, weak, written, file, fields, reopenDialogOnRefusal]
        {
            if (weak.lock() != nullptr)
                finishPresetSave (written, file, fields, reopenDialogOnRefusal);
        });
    });
}

void TovrinPresetBrowserComponent::refuseSave (const juce::String& message, const SaveRequest& request, bool reopenDialog)
{
    reportError (message);

    // What was typed (a long description, say) comes back with the reason, to mend and save;
    // not over a dialog opened meanwhile.
    if (reopenDialog && saveDialog == nullptr)
        openSaveDialog (&request, message);
}

void TovrinPresetBrowserComponent::finishPresetSave (const juce::Result& written, const juce::File& file, const SaveRequest& request,
                                                     bool reopenDialogOnRefusal)
{
    // Busy is cleared first, whether the write failed or not.
    saveBusy = false;

    if (written.failed())
    {
        // A failed write is refused like an invalid request, with the path and the error, and may
        // reopen the dialog.
        refuseSave ("Could not write the preset file " + file.getFullPathName() + ": " + written.getErrorMessage(), request,
                    reopenDialogOnRefusal);
        return;
    }

    auto& db = model.getDatabase();
    const auto path = file.getFullPathName();
    const auto tags = presets::PresetFiles::parseTags (request.tags);
    // The saved file is added to or updated in the database under kind "preset" with the request's
    // fields. Its package is registered as a category so the Package filter lists it, then the
    // lists and the query are refreshed.
    db.upsertSaved (path, "preset", request.name, request.author, request.type, request.style, request.package, tags, request.description);

    db.addCategory (kindName(), "package", request.package);
    reloadFilterLists();
    model.runQueryNow();

    // The owner gets the record looked up again by path.
    if (onPresetSaved != nullptr)
        onPresetSaved (db.findByPath (path));
}

void TovrinPresetBrowserComponent::updateDialogLookAndFeel()
{
    auto& lf = dialogLookAndFeel;
    // The field outline is derived from the background, the panel and the faded outline, the same
    // way setThemeColours derives it for the browser's own fields.
    const auto fieldOutline = ColourContrast::fieldOutlineOn (background, panel, outline.withAlpha (0.55f));
    lf.setColour (juce::AlertWindow::backgroundColourId, background);
    lf.setColour (juce::AlertWindow::textColourId, text);
    lf.setColour (juce::AlertWindow::outlineColourId, accent);
    lf.setColour (juce::ComboBox::backgroundColourId, panel);
    lf.setColour (juce::ComboBox::textColourId, text);
    // The dialog's fields copy the boxes' outline: it must show where they are.
    lf.setColour (juce::ComboBox::outlineColourId, fieldOutline);
    lf.setColour (juce::ComboBox::arrowColourId, text);
    lf.setColour (juce::PopupMenu::backgroundColourId, panel);
    lf.setColour (juce::PopupMenu::textColourId, text);
    // Highlighted menu items and pressed buttons use the accent with selectedText, which
    // applyTheme made readable on the accent.
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    lf.setColour (juce::PopupMenu::highlightedTextColourId, selectedText);
    lf.setColour (juce::TextEditor::backgroundColourId, panel);
    lf.setColour (juce::TextEditor::textColourId, text);
    // The name comes up selected: what is selected must read on the selection as the rest reads.
    const auto selectedBackground = accent.withAlpha (0.35f);
    lf.setColour (juce::TextEditor::highlightColourId, selectedBackground);
    lf.setColour (juce::TextEditor::highlightedTextColourId,
                  ColourContrast::readableOn (ColourContrast::shownOver (selectedBackground, panel.withAlpha (1.0f)), text));
    lf.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    lf.setColour (juce::TextButton::buttonColourId, panel);
    lf.setColour (juce::TextButton::buttonOnColourId, accent);
    lf.setColour (juce::TextButton::textColourOffId, text);
    lf.setColour (juce::TextButton::textColourOnId, selectedText);

    if (saveDialog != nullptr)
    {
        // An open dialog and its children are told the look-and-feel changed, so they pick up the
        // new colours.
        saveDialog->sendLookAndFeelChange();

        for (auto* child : saveDialog->getChildren())
            child->sendLookAndFeelChange();
    }
}

//==============================================================================
void TovrinPresetBrowserComponent::applyTheme (const ColourTheme& theme)
{
    // Here the selected text stands on the accent (pressed buttons, the highlighted menu item),
    // which need not be the theme's selection colour.
    selectedText = ColourContrast::readableOn (theme.accent, theme.selectedText);
    // mutedText, outline and selectedText are set before setThemeColours because it reads all
    // three for placeholders, field outlines and selected text.
    mutedText = theme.mutedText;
    outline = theme.controlOutline;
    setThemeColours (theme.windowBackground, theme.controlBackground, theme.accent, theme.controlText);
    // The secondary accent highlights chosen filter values.
    setAccentColour (theme.secondaryAccent);
}

void TovrinPresetBrowserComponent::setThemeColours (juce::Colour newBackground, juce::Colour newPanel, juce::Colour newAccent, juce::Colour newText)
{
    background = newBackground;
    panel = newPanel;
    accent = newAccent;
    text = newText;

    // The stars are glyphs on the background: a filled one shows its colour whole, an empty
    // one only in the thin strokes of its outline.
    ratingBar.filledColour = ColourContrast::readableOn (background, accent, ColourContrast::minimumMarkRatio);
    ratingBar.emptyColour = ColourContrast::readableInThinStrokesOn (background, text.withAlpha (0.25f), ColourContrast::smallTextStrokeCoverage,
                                                                     ColourContrast::minimumMarkRatio);
    ratingBar.repaint();

    // The status label too: its messages must stay readable on a light background.
    for (auto* label : std::initializer_list<juce::Label*> { &titleLabel, &statusLabel, &selectionLabel, &favoritesOnlyLabel, &favoriteLabel, &normalizeLabel, &autoplayLabel })
        label->setColour (juce::Label::textColourId, text);

    for (auto& label : filterLabels)
        label.setColour (juce::Label::textColourId, text);

    // The root-note line uses the muted colour, adjusted to read on the background.
    soundInfoLabel.setColour (juce::Label::textColourId, ColourContrast::readableOn (background, mutedText));

    // The fields stand on the browser's background: their outline must show where they are.
    const auto fieldOutline = ColourContrast::fieldOutlineOn (background, panel, outline.withAlpha (0.55f));

    for (auto* editor : { &searchEditor, &nameEditor, &tagsEditor, &notesEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, panel);
        editor->setColour (juce::TextEditor::textColourId, text);
        editor->setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.35f));
        editor->setColour (juce::TextEditor::highlightedTextColourId, selectedText);
        editor->setColour (juce::TextEditor::outlineColourId, fieldOutline);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, accent);
        editor->setColour (juce::ScrollBar::thumbColourId, accent.withAlpha (0.7f));
        editor->setColour (juce::ScrollBar::trackColourId, background.withAlpha (0.35f));
        // applyColourToAllText recolours text already in the editor; setColour alone reaches only
        // text typed afterwards.
        editor->applyColourToAllText (text);
    }

    // The placeholders are set again so they take the new muted colour.
    searchEditor.setTextToShowWhenEmpty ("Search presets by name, author or tag...", mutedText);
    tagsEditor.setTextToShowWhenEmpty ("Tags (comma separated)...", mutedText);
    notesEditor.setTextToShowWhenEmpty ("Notes...", mutedText);

    for (auto* button : { &rescanButton, &saveButton, &generateButton, &editButton, &createPackageButton, &activationModeButton, &databaseInfoButton })
    {
        button->setColour (juce::TextButton::buttonColourId, panel);
        button->setColour (juce::TextButton::buttonOnColourId, accent);
        button->setColour (juce::TextButton::textColourOffId, text);
        button->setColour (juce::TextButton::textColourOnId, selectedText);
        button->repaint();
    }

    for (auto* pill : { &favoritesOnlySwitch, &favoriteSwitch, &autoplaySwitch, &normalizeSwitch })
    {
        // Switches use the accent, adjusted to read on the background, as their on colour.
        pill->setOnColour (ColourContrast::readableOn (background, accent, ColourContrast::minimumMarkRatio));
        pill->setBackdropColour (background);
    }

    // The box draws with its own look-and-feel, which its pop-up menu takes too.
    auto& noteLook = noteBox.getComboLookAndFeel();
    noteLook.setBackgroundColour (panel);
    noteLook.setOutlineColour (fieldOutline);
    noteLook.setTextColour (text);
    noteLook.setArrowColour (ColourContrast::arrowColourOn (panel, accent));
    noteLook.setPopupBackgroundColour (panel);
    noteLook.setPopupHighlightColour (accent);
    noteLook.setPopupHighlightedTextColour (selectedText);
    noteBox.setColour (juce::ComboBox::backgroundColourId, panel);
    noteBox.setColour (juce::ComboBox::outlineColourId, fieldOutline);
    noteBox.setColour (juce::ComboBox::textColourId, text);
    noteBox.setColour (juce::ComboBox::arrowColourId, ColourContrast::arrowColourOn (panel, accent));
    noteBox.repaint();

    // The save dialog's look-and-feel follows the new colours whether or not a dialog is open.
    updateDialogLookAndFeel();
    resultList.repaint();
    repaint();
}

void TovrinPresetBrowserComponent::setAccentColour (juce::Colour colour)
{
    // The colour is stored and applied to every filter list as its highlight.
    filterHighlightColour = colour;

    for (auto& list : filterLists)
    {
        list->highlightColour = colour;
        list->repaint();
    }
}

//==============================================================================
void TovrinPresetBrowserComponent::resized()
{
    // Layout runs top down inside an 8-pixel margin: header 28, gap 6, tools 28, gap 8, filters
    // 160, gap 8, then results and details share the rest. Every piece is cut with the clamping
    // helpers, so a small window gives empty bounds rather than overlapping ones.
    auto area = getLocalBounds().reduced (8);

    auto header = takeTop (area, 28);
    // The title takes at most half the header, capped at 170 pixels. The right side takes the info
    // button, the activation button and a 200-pixel selection slot, with 6-pixel gaps, and a shown
    // status label takes its width from the space left between.
    titleLabel.setBounds (takeLeft (header, juce::jmin (header.getWidth() / 2, 170)));
    databaseInfoButton.setBounds (takeRight (header, 42));
    takeRight (header, 6);
    activationModeButton.setBounds (takeRight (header, 42));
    takeRight (header, 6);
    const auto selectionSlot = takeRight (header, 200);
    selectionLabel.setBounds (selectionSlot);

    if (statusLabel.isVisible())
    {
        takeRight (header, 6);

        // A text longer than the header's room takes two smaller lines before it is shortened.
        statusLabel.setFont (juce::Font (15.0f));
        // The first width is measured at 15 points within the room left. If that falls short of
        // the text's full one-line width, the font drops to 12.5 for the two-line fallback.
        const auto width = statusWidth (header.getWidth());

        if (width < statusWidth (std::numeric_limits<int>::max()))
            statusLabel.setFont (juce::Font (12.5f));

        statusLabel.setBounds (takeRight (header, width));

        // Where two lines would still cut it (a narrow window), the selection's name, which the
        // details beside the list show too, gives its place to the text while it is shown: a
        // refusal's reason is said nowhere else.
        if (statusLabel.isShortened())
        {
            selectionLabel.setBounds ({});
            // The status label then stretches over the selection slot as well, its right edge
            // moved to the slot's.
            statusLabel.setBounds (statusLabel.getBounds().withRight (selectionSlot.getRight()));
        }
    }

    takeTop (area, 6);
    auto tools = takeTop (area, 28);
    // Save and Generate share one 120-pixel slot; only one of them is visible in each mode.
    const auto slot = takeRight (tools, 120);
    saveButton.setBounds (slot);
    generateButton.setBounds (slot);
    takeRight (tools, 6);
    rescanButton.setBounds (takeRight (tools, 80));
    takeRight (tools, 6);
    editButton.setBounds (takeRight (tools, 60));
    takeRight (tools, 6);
    // The favorites group is 150 pixels, with a 44-pixel switch on the left and its label in the
    // rest. The search box fills whatever the tools row has left.
    auto favourites = takeRight (tools, 150);
    favoritesOnlySwitch.setBounds (switchIn (takeLeft (favourites, 44)));
    favoritesOnlyLabel.setBounds (favourites);
    takeRight (tools, 6);
    searchEditor.setBounds (tools);

    takeTop (area, 8);
    auto filters = takeTop (area, 160);
    takeTop (area, 8);
    // Four columns of one fifth each get a 4-pixel gap after them, and the last column takes the
    // rest. A 500-pixel row gives four columns of 100 and a last one of 500 - 4 x 104 = 84.
    const auto columnWidth = filters.getWidth() / 5;

    for (size_t i = 0; i < 5; ++i)
    {
        auto column = i < 4 ? takeLeft (filters, columnWidth) : filters;

        if (i < 4)
            takeLeft (filters, 4);

        filterLabels[i].setBounds (takeTop (column, 20));
        filterLists[i]->setBounds (column);
    }

    // Details take a third of the remaining width, at least 220 but never more than all of it: 900
    // gives 300 and 600 gives 220. The results get the rest, less an 8-pixel gap.
    auto details = takeRight (area, juce::jmin (area.getWidth(), juce::jmax (220, area.getWidth() / 3)));
    takeRight (area, 8);
    resultList.setBounds (area);

    nameEditor.setBounds (takeTop (details, 24));
    takeTop (details, 4);
    auto favouriteRow = takeTop (details, 24);

    // In sound mode, autoplay's label and switch sit at the right of the favorite row, with
    // favorite on the left.
    if (mode == soundMode)
    {
        autoplayLabel.setBounds (takeRight (favouriteRow, 70));
        takeRight (favouriteRow, 4);
        autoplaySwitch.setBounds (takeRight (favouriteRow, 40));
        takeRight (favouriteRow, 6);
    }

    favoriteSwitch.setBounds (switchIn (takeLeft (favouriteRow, 44)));
    favoriteLabel.setBounds (favouriteRow);

    if (mode == soundMode)
    {
        takeTop (details, 6);
        // The normalize switch, its label and the note box share a row of their own, in sound mode
        // only.
        auto normalizeRow = takeTop (details, 24);
        normalizeSwitch.setBounds (switchIn (takeLeft (normalizeRow, 44)));
        takeLeft (normalizeRow, 2);
        normalizeLabel.setBounds (takeLeft (normalizeRow, 72));
        takeLeft (normalizeRow, 6);
        noteBox.setBounds (takeLeft (normalizeRow, 70));
    }

    takeTop (details, 4);
    ratingBar.setBounds (takeTop (details, 28));
    takeTop (details, 6);
    tagsEditor.setBounds (takeTop (details, 24));
    takeTop (details, 6);

    if (mode == soundMode)
    {
        // In sound mode the root-note line sits at the bottom and notes fill the middle. The
        // marker areas are emptied, so paint draws no markers.
        takeBottom (details, 4);
        soundInfoLabel.setBounds (takeBottom (details, 18));
        notesEditor.setBounds (details);
        defaultMidiMarkerArea = defaultSoundMarkerArea = defaultSoundTextArea = {};
        defaultMidiMarker.setBounds ({});
        defaultSoundMarker.setBounds ({});
    }
    else
    {
        // In preset mode a 24-pixel marker row sits at the bottom: the MIDI marker (24), a gap of
        // 6, the sound marker (24), another gap of 6, then the default-sound path text.
        takeBottom (details, 6);
        auto markers = takeBottom (details, 24);
        takeBottom (details, 6);
        notesEditor.setBounds (details);
        soundInfoLabel.setBounds ({});
        defaultMidiMarkerArea = takeLeft (markers, 24);
        takeLeft (markers, 6);
        defaultSoundMarkerArea = takeLeft (markers, 24);
        takeLeft (markers, 6);
        defaultSoundTextArea = markers;
        defaultMidiMarker.setBounds (defaultMidiMarkerArea);
        // The default-sound marker component covers both its icon and the path text when both have
        // room, and only the icon otherwise.
        defaultSoundMarker.setBounds (! defaultSoundMarkerArea.isEmpty() && ! defaultSoundTextArea.isEmpty()
                                          ? defaultSoundMarkerArea.getUnion (defaultSoundTextArea)
                                          : defaultSoundMarkerArea);
    }
}

void TovrinPresetBrowserComponent::paintMarker (juce::Graphics& g, juce::Rectangle<int> area, bool active, bool midiGlyph) const
{
    // Empty areas, as in sound mode or a tiny window, draw nothing.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto r = area.toFloat();
    g.setColour (active ? accent : panel.brighter (0.08f));
    g.fillRoundedRectangle (r, 4.0f);
    // An active marker's glyph is black on a bright accent (perceived brightness above 0.5) and
    // white otherwise; an inactive marker is a faint panel tone with dimmed text.
    g.setColour (active ? (accent.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white) : text.withAlpha (0.55f));
    const auto w = r.getWidth(), h = r.getHeight(), x = r.getX(), y = r.getY();

    if (! midiGlyph)
    {
        // The sound glyph is a note: a filled head at 38% across and 72% down with a radius of 16%
        // of the width, and a stem beside its right edge rising to 14% from the top.
        const auto cx = x + 0.38f * w, cy = y + 0.72f * h, radius = 0.16f * w;
        g.fillEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
        g.fillRect (x + 0.468f * w, y + 0.14f * h, 0.09f * w, 0.58f * h);
        return;
    }

    // The MIDI glyph is a ring inset by 16% of the width on each side, with five dots on a circle
    // of 32% of the ring's width. Angles run clockwise with 0 pointing up, so 210 to 330 degrees
    // place the dots from lower left, through left at 270, to upper left.
    const auto inset = r.reduced (juce::jmin (0.16f * w, w / 2.0f), juce::jmin (0.16f * w, h / 2.0f));
    g.drawEllipse (inset, 0.08f * w);
    const auto ring = 0.32f * inset.getWidth(), dot = 0.1f * w;

    for (const auto degrees : { 210.0f, 240.0f, 270.0f, 300.0f, 330.0f })
    {
        const auto a = juce::degreesToRadians (degrees);
        const auto px = inset.getCentreX() + ring * std::sin (a), py = inset.getCentreY() - ring * std::cos (a);
        g.fillEllipse (px - dot / 2.0f, py - dot / 2.0f, dot, dot);
    }
}

void TovrinPresetBrowserComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    // The markers show only in preset mode with a selection; the path text reads "No default
    // sound" when no default sound is known.
    if (mode == presetMode && selection.isValid())
    {
        paintMarker (g, defaultMidiMarkerArea, hasDefaultMidiFile, true);
        paintMarker (g, defaultSoundMarkerArea, defaultSoundPath.isNotEmpty(), false);

        if (defaultSoundTextArea.getWidth() > 0 && defaultSoundTextArea.getHeight() > 0)
        {
            g.setColour (ColourContrast::readableOn (background, text.withAlpha (0.8f)));
            g.setFont (12.0f);
            g.drawText (defaultSoundPath.isNotEmpty() ? defaultSoundPath : juce::String ("No default sound"), defaultSoundTextArea,
                        juce::Justification::centredLeft, true);
        }
    }
}

void TovrinPresetBrowserComponent::paintOverChildren (juce::Graphics& g)
{
    // The mouse glyph is drawn over the button after the children paint, in selectedText when
    // toggled on (the text colour used on the accent) and in the plain text colour otherwise.
    if (activationModeButton.isVisible() && ! activationModeButton.getBounds().isEmpty())
        drawMouseGlyph (g, activationModeButton.getBounds().toFloat(),
                        activationModeButton.getToggleState() ? selectedText : text);
}

} // namespace tovrin::ui
