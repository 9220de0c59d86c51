/*
 * Shows the AI provider settings: a box of the providers that have a saved key, main and fast
 * model boxes narrowed by a search field, effort and max-token boxes, a Refresh button, a
 * full-list switch, and a scrolling list with one row per provider for entering keys and opening
 * websites. The setters fill the controls without notification, and only user actions reach the
 * owner through the on... callbacks. setModels and setFastModel leave their selection in
 * pendingModel and pendingFastModel, and applyModelFilter uses them once when it rebuilds both
 * model boxes from allModels. setProviders rebuilds the rows, applyTheme redraws the icons and
 * hands them to every row, and resized places the controls and then the rows.
 */
#include "settings/TovrinAiProviderPanel.h"

#include "settings/ApiKeyPopupComponent.h"
#include "ui/ColourContrast.h"
#include "ui/LinkOpener.h"
#include "engine/system/AsciiText.h"
#include "engine/system/TextFolding.h"

namespace tovrin::ui
{

namespace
{
    // Sets the text without notification, then the font size and weight, then the justification.
    void setUpLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
        label.setJustificationType (justification);
    }

    // Clamps the amount to what the area holds, so a panel that is too small gets empty
    // rectangles, never negative ones. For example, an area 10 px high asked for 16 gives up 10
    // and is left 0 high.
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromTop (juce::jlimit (0, area.getHeight(), amount));
    }

    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromBottom (juce::jlimit (0, area.getHeight(), amount));
    }

    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromLeft (juce::jlimit (0, area.getWidth(), amount));
    }

    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
    {
        return area.removeFromRight (juce::jlimit (0, area.getWidth(), amount));
    }

    // Each value is also the item id in maxTokensBox, so the selected id is the token count
    // itself. setMaxTokens and the box's onChange fall back to 16000.
    const int maxTokenItems[] = { 8000, 12000, 16000, 24000, 32000, 48000, 64000 };
    // Always item id 1 in fastModelBox, and real models start at id 2. Choosing it is reported as
    // an empty model name.
    constexpr const char* sameAsMainModel = "Same as main model";
    // Passed to the key popup's done callback as the failure reason when the panel is gone or has
    // no submit handler.
    constexpr const char* noHandlerMessage = "This panel has no onApiKeySubmitted handler wired up";
} // namespace

//==============================================================================
TovrinAiProviderPanel::TovrinAiProviderPanel()
{
    setUpLabel (titleLabel, "AI Provider", 12.0f, true, juce::Justification::centredLeft);
    setUpLabel (providerLabel, "Provider", 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (modelLabel, "Model (MIDI generation)", 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (maxTokensLabel, "Max tokens (answer length limit)", 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (fastModelLabel, "Fast model (AI Enhance / Accuracy check)", 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (fullListLabel, "Full list", 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (statusLabel, {}, 11.0f, false, juce::Justification::centredLeft);
    setUpLabel (infoLabel, {}, 12.0f, false, juce::Justification::topLeft);
    infoLabel.setMinimumHorizontalScale (1.0f);

    providerBox.setTooltip ("Selects which AI provider is currently active - only providers with a saved key are listed");
    modelBox.setTooltip ("Selects which model the active provider uses");

    // Both effort boxes use ids 1..4 for default, low, medium and high, which effortToItemId and
    // itemIdToEffort convert in both directions.
    const juce::String effortTip ("Reasoning effort sent with the request. \"default\" sends nothing (the provider's own default). Models that "
                                  "do not support an effort setting are handled automatically - the request is simply repeated without it.");
    for (auto* box : { &effortBox, &fastEffortBox })
    {
        box->addItem ("Effort: default", 1);
        box->addItem ("Effort: low", 2);
        box->addItem ("Effort: medium", 3);
        box->addItem ("Effort: high", 4);
        box->setSelectedId (1, juce::dontSendNotification);
        box->setTooltip (effortTip);
    }

    for (auto n : maxTokenItems)
        maxTokensBox.addItem (juce::String (n), n);
    maxTokensBox.setSelectedId (16000, juce::dontSendNotification);
    maxTokensBox.setTooltip ("Maximum length of the AI's answer, including the model's own thinking. Too low and long MIDI answers get cut off "
                             "(\"response incomplete\") - raise it if you see that, especially with high effort.");

    fastModelBox.setTooltip ("Optional separate, faster model for AI Enhance and the accuracy check. \"Same as main model\" uses the model "
                             "selected for MIDI generation.");

    searchField.setPlaceholderText ("Search models... (e.g. free code)");
    searchField.setTooltip ("Type to filter the Model list");
    // Every keystroke rebuilds both model boxes from the full list.
    searchField.onTextChange = [this] { applyModelFilter(); };
    searchField.onNotice = [this] (const juce::String& message) { statusLabel.setText (message, juce::dontSendNotification); };

    refreshButton.setIconPlacement (TovrinIconTextButton::iconLeft);
    refreshButton.setTooltip ("Fetch the current list of available AI models for the active provider");
    fullListSwitch.setTooltip ("On: Refresh fetches each provider's own native model list with your saved keys. Off: Refresh fetches the "
                               "maker's curated model catalogue instead.");

    // User actions only: every setter fills the boxes without notification.
    providerBox.onChange = [this] {
        // Box positions match providerIds because setProviders adds both in step. With no
        // selection the index is -1, so an empty id is reported.
        const int index = providerBox.getSelectedItemIndex();
        selectedProviderId = juce::isPositiveAndBelow (index, providerIds.size()) ? providerIds[index] : juce::String();

        if (onProviderChanged)
            onProviderChanged (selectedProviderId);
    };
    modelBox.onChange = [this] {
        if (onModelChanged)
            onModelChanged (modelBox.getText());
    };
    fastModelBox.onChange = [this] {
        if (onFastModelChanged)
            onFastModelChanged (fastModelBox.getSelectedId() > 1 ? fastModelBox.getText() : juce::String());
    };
    effortBox.onChange = [this] {
        if (onEffortChanged)
            onEffortChanged (itemIdToEffort (effortBox.getSelectedId()));
    };
    fastEffortBox.onChange = [this] {
        if (onFastEffortChanged)
            onFastEffortChanged (itemIdToEffort (fastEffortBox.getSelectedId()));
    };
    maxTokensBox.onChange = [this] {
        const int id = maxTokensBox.getSelectedId();

        if (onMaxTokensChanged)
            onMaxTokensChanged (id > 0 ? id : 16000);
    };
    refreshButton.onClick = [this] {
        if (onRefreshModels)
            onRefreshModels();
    };
    fullListSwitch.onClick = [this] {
        if (onFullListChanged)
            onFullListChanged (fullListSwitch.getToggleState());
    };

    // Returns error text, which the row handler shows in the status line; an empty string means
    // success.
    openWebsite = [] (const juce::String& address) { return LinkOpener::openInBrowser (address); };

    for (juce::Component* c : { static_cast<juce::Component*> (&titleLabel), static_cast<juce::Component*> (&providerLabel),
                                static_cast<juce::Component*> (&modelLabel), static_cast<juce::Component*> (&providerBox),
                                static_cast<juce::Component*> (&modelBox), static_cast<juce::Component*> (&fastModelBox),
                                static_cast<juce::Component*> (&effortBox), static_cast<juce::Component*> (&fastEffortBox),
                                static_cast<juce::Component*> (&maxTokensBox), static_cast<juce::Component*> (&maxTokensLabel),
                                static_cast<juce::Component*> (&fastModelLabel), static_cast<juce::Component*> (&searchField),
                                static_cast<juce::Component*> (&refreshButton), static_cast<juce::Component*> (&fullListSwitch),
                                static_cast<juce::Component*> (&fullListLabel), static_cast<juce::Component*> (&statusLabel) })
        addAndMakeVisible (c);

    // Stays hidden until setInfoText gives it text.
    addChildComponent (infoLabel);
    // False: the viewport does not own listContent, which is a member of the panel.
    listViewport.setViewedComponent (&listContent, false);
    listViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (listViewport);

    // Fills the boxes even with no models yet, so fastModelBox already offers "Same as main
    // model".
    applyModelFilter();
    applyTheme (ColourTheme());
    setSize (420, 300);
}

TovrinAiProviderPanel::~TovrinAiProviderPanel()
{
    // The owner's callbacks are cleared before the teardown below, so none of its handlers runs
    // while the children go.
    onFastModelChanged = nullptr;
    onMaxTokensChanged = nullptr;
    onEffortChanged = nullptr;
    onFastEffortChanged = nullptr;
    onProviderChanged = nullptr;
    onModelChanged = nullptr;
    onApiKeySubmitted = nullptr;
    onRefreshModels = nullptr;
    onFullListChanged = nullptr;

    // The call-out is our child; take it down with us rather than leave it modal and orphaned.
    closeApiKeyCallOut();

    // Detaches the member content, because the viewport does not own it.
    listViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void TovrinAiProviderPanel::setProviders (const juce::Array<ProviderEntry>& newEntries)
{
    entries = newEntries;
    // Copied before the box is rebuilt, so the earlier choice can be restored by id.
    const auto remembered = selectedProviderId;

    providerBox.clear (juce::dontSendNotification);
    providerIds.clear();

    for (const auto& e : entries)
    {
        // Providers without a key are left out of the box but still get a row below, so a key can
        // be entered for them.
        if (! e.hasKey)
            continue;

        providerBox.addItem (e.displayName, providerIds.size() + 1);
        providerIds.add (e.id);
    }

    // The old choice survives only if its provider still has a key. Otherwise the id is cleared
    // and the box is left with no selection, and nothing is reported.
    const int index = providerIds.indexOf (remembered);

    if (index >= 0)
        providerBox.setSelectedItemIndex (index, juce::dontSendNotification);
    else
        selectedProviderId = {};

    // The old rows are dropped and rebuilt from every entry.
    rows.clear();

    for (const auto& e : entries)
    {
        auto* row = rows.add (new ProviderRowComponent());
        row->setTheme (theme);
        row->setIcons (keyIcon, websiteIcon);
        row->setProvider (e.id, e.displayName, e.hasKey, e.isCurrent, e.websiteUrl);
        // Captures the provider id by value, so the handler finds its row again by id when
        // clicked.
        row->onEnterKey = [this, id = e.id] { openApiKeyCallOut (id); };
        row->onOpenWebsite = [this] (const juce::String& address) {
            const auto error = openWebsite ? openWebsite (address) : juce::String();

            if (error.isNotEmpty())
                statusLabel.setText (error, juce::dontSendNotification);
        };
        listContent.addAndMakeVisible (row);
    }

    layoutProviderRows();
}

void TovrinAiProviderPanel::setSelectedProvider (const juce::String& id, juce::NotificationType notification)
{
    const int index = providerIds.indexOf (id);

    // An unknown id, or one without a key, leaves the current choice as it is.
    if (index < 0)
        return;

    providerBox.setSelectedItemIndex (index, notification);

    // When a notification is sent, the box's onChange sets selectedProviderId. Without one it has
    // to be set here.
    if (notification == juce::dontSendNotification)
        selectedProviderId = id;
}

void TovrinAiProviderPanel::setModels (const juce::StringArray& models, const juce::String& selected)
{
    allModels = models;
    // Used once by applyModelFilter as the model to select, in place of the box's current text.
    pendingModel = selected;
    applyModelFilter();
}

void TovrinAiProviderPanel::setFastModel (const juce::String& model)
{
    pendingFastModel = model;
    applyModelFilter();
    // Cleared after one pass, so later filtering (typing in the search field) keeps whatever the
    // fast box then shows.
    pendingFastModel = {};
}

void TovrinAiProviderPanel::setEffort (const juce::String& effort)
{
    effortBox.setSelectedId (effortToItemId (effort), juce::dontSendNotification);
}

void TovrinAiProviderPanel::setFastEffort (const juce::String& effort)
{
    fastEffortBox.setSelectedId (effortToItemId (effort), juce::dontSendNotification);
}

void TovrinAiProviderPanel::setMaxTokens (int value)
{
    bool found = false;

    // Only exact list values count: 20000, for example, selects 16000.
    for (auto n : maxTokenItems)
        found = found || n == value;

    maxTokensBox.setSelectedId (found ? value : 16000, juce::dontSendNotification);
}

void TovrinAiProviderPanel::setFullList (bool on, bool notify)
{
    fullListSwitch.setToggleState (on, juce::dontSendNotification);

    // The switch itself is always set silently, and the caller decides whether the owner hears of
    // it.
    if (notify && onFullListChanged)
        onFullListChanged (on);
}

void TovrinAiProviderPanel::setRefreshing (bool busy, const juce::String& status)
{
    refreshButton.setEnabled (! busy);
    // While busy the button is disabled and "Refreshing..." replaces the status. When the refresh
    // ends, the given status is shown.
    statusLabel.setText (busy ? juce::String ("Refreshing...") : status, juce::dontSendNotification);
}

void TovrinAiProviderPanel::setInfoText (const juce::String& text, int height)
{
    // The height is kept only for non-empty text. Calling resized at once moves the list to make
    // room for the label or to take the room back.
    infoHeight = text.isNotEmpty() ? height : 0;
    infoLabel.setText (text, juce::dontSendNotification);
    infoLabel.setVisible (text.isNotEmpty());
    resized();
}

//==============================================================================
int TovrinAiProviderPanel::effortToItemId (const juce::String& effort)
{
    // Trimmed and lowercased: " High " gives 4, while empty or unknown text gives 1 (default).
    const auto e = AsciiText::toLowerCase (effort.trim());

    if (e == "low")
        return 2;
    if (e == "medium")
        return 3;
    if (e == "high")
        return 4;

    return 1;
}

juce::String TovrinAiProviderPanel::itemIdToEffort (int itemId)
{
    // Id 1 and anything unknown give an empty string, meaning no effort setting is sent.
    switch (itemId)
    {
        case 2: return "low";
        case 3: return "medium";
        case 4: return "high";
        default: return {};
    }
}

void TovrinAiProviderPanel::applyModelFilter()
{
    juce::StringArray words;

    // The search text is split on commas, spaces and tabs, and a model is kept only if its folded
    // name contains every folded word. For example, "free code" keeps a model whose name contains
    // both "free" and "code", in any order.
    for (auto word : juce::StringArray::fromTokens (searchField.getText(), ", \t", {}))
        if ((word = word.trim()).isNotEmpty())
            words.add (TextFolding::fold (word));

    juce::StringArray filtered;

    for (const auto& model : allModels)
    {
        const auto folded = TextFolding::fold (model);
        bool all = true;

        for (const auto& w : words)
            all = all && folded.contains (w);

        if (all)
            filtered.add (model);
    }

    juce::String keep;

    // A pending model from setModels wins once. Otherwise the box's current text is kept across
    // the rebuild.
    if (pendingModel.isNotEmpty())
    {
        keep = pendingModel;
        pendingModel = {};
    }
    else
    {
        keep = modelBox.getText();
    }

    modelBox.clear (juce::dontSendNotification);

    for (int i = 0; i < filtered.size(); ++i)
        modelBox.addItem (filtered[i], i + 1);

    const int keptIndex = filtered.indexOf (keep);

    // If the kept model was filtered out, the first match is selected silently, so the owner is
    // not told. An empty result leaves the box with no selection.
    if (keptIndex >= 0)
        modelBox.setSelectedId (keptIndex + 1, juce::dontSendNotification);
    else if (! filtered.isEmpty())
        modelBox.setSelectedId (1, juce::dontSendNotification);

    juce::String keepFast;

    // A pending fast model from setFastModel wins. Otherwise a real fast choice (id above 1) is
    // kept.
    if (pendingFastModel.isNotEmpty())
        keepFast = pendingFastModel;
    else if (fastModelBox.getSelectedId() > 1)
        keepFast = fastModelBox.getText();

    auto fastList = filtered;

    // A fast model hidden by the search but still in allModels is put back at the top, so a search
    // does not drop it. For example, with fast model "a" and search "b", the list becomes "a"
    // followed by the b matches.
    if (keepFast.isNotEmpty() && ! fastList.contains (keepFast) && allModels.contains (keepFast))
        fastList.insert (0, keepFast);

    fastModelBox.clear (juce::dontSendNotification);
    fastModelBox.addItem (sameAsMainModel, 1);

    for (int i = 0; i < fastList.size(); ++i)
        fastModelBox.addItem (fastList[i], i + 2);

    // List index i becomes id i + 2, after the fixed item 1. A fast model that is unknown or empty
    // falls back to id 1.
    const int fastIndex = keepFast.isNotEmpty() ? fastList.indexOf (keepFast) : -1;
    fastModelBox.setSelectedId (fastIndex >= 0 ? fastIndex + 2 : 1, juce::dontSendNotification);
}

//==============================================================================
void TovrinAiProviderPanel::openApiKeyCallOut (const juce::String& providerId)
{
    ProviderRowComponent* row = nullptr;

    // If more than one row has the id, the last one is used. If none does, nothing opens.
    for (auto* r : rows)
        if (r->providerId == providerId)
            row = r;

    if (row == nullptr)
        return;

    auto popup = std::make_unique<ApiKeyPopupComponent> (row->providerId, row->displayName);
    // Checks that the panel still exists before using it. With no panel or no handler, done is
    // told false with the reason.
    popup->onSubmit = [safeThis = juce::Component::SafePointer<TovrinAiProviderPanel> (this)] (const juce::String& id, const juce::String& key,
                                                                                                  ApiKeyPopupComponent::DoneCallback done) {
        if (safeThis == nullptr || ! safeThis->onApiKeySubmitted)
        {
            if (done)
                done (false, noHandlerMessage);

            return;
        }

        safeThis->onApiKeySubmitted (id, key, std::move (done));
    };
    popup->applyTheme (theme);

    // The user should be able to paste at once, without clicking into the field first.
    juce::Component::SafePointer<ApiKeyPopupComponent> safePopup (popup.get());
    // The key button's bounds in the panel's coordinates, which the call-out box points at.
    const auto area = getLocalArea (&row->keyButton, row->keyButton.getLocalBounds());

    // Any open call-out is closed first, so at most one is open at a time.
    closeApiKeyCallOut();
    keyPopup = std::move (popup);
    // The panel is the call-out's parent, which is why the destructor closes it.
    keyCallOut = std::make_unique<juce::CallOutBox> (*keyPopup, area, this);

    // Dismissed (Save, a click elsewhere, Escape): the modal manager reports it later, and only
    // then may the box go.
    keyCallOut->enterModalState (true, juce::ModalCallbackFunction::create (
                                           [safeThis = juce::Component::SafePointer<TovrinAiProviderPanel> (this),
                                            box = juce::Component::SafePointer<juce::CallOutBox> (keyCallOut.get())] (int) {
                                               // Closes only if the box reporting is still the
                                               // current one. A late callback from a box that a
                                               // newer call-out replaced then leaves the newer one
                                               // open.
                                               if (safeThis != nullptr && box != nullptr && box == safeThis->keyCallOut.get())
                                                   safeThis->closeApiKeyCallOut();
                                           }),
                                 false);

    // Deferred so the popup is on screen before it takes focus. The SafePointer skips this if the
    // popup is already gone.
    juce::MessageManager::callAsync ([safePopup] {
        if (safePopup != nullptr && safePopup->isShowing())
            safePopup->keyField.grabKeyboardFocus();
    });
}

void TovrinAiProviderPanel::closeApiKeyCallOut()
{
    // The box goes before the popup, because the box shows the popup as its content.
    keyCallOut.reset();
    keyPopup.reset();
}

//==============================================================================
juce::Image TovrinAiProviderPanel::createKeyIcon (juce::Colour colour)
{
    // A fixed transparent 18x18 image with a ring and a bar with two teeth, drawn in the given
    // colour.
    juce::Image image (juce::Image::ARGB, 18, 18, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.drawEllipse (2.52f, 4.98f, 8.04f, 8.04f, 1.45f);
    g.fillRect (juce::Rectangle<float> (9.75f, 8.04f, 5.73f, 1.93f));
    g.fillRect (juce::Rectangle<float> (12.70f, 9.96f, 1.16f, 1.93f));
    g.fillRect (juce::Rectangle<float> (14.44f, 9.96f, 1.16f, 1.93f));
    return image;
}

juce::Image TovrinAiProviderPanel::createOpenWebsiteIcon (juce::Colour colour, int size)
{
    // The size is raised to at least 1 px, so a zero or negative size still gives a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, size), juce::jmax (1, size), true);
    juce::Graphics g (image);
    g.setColour (colour);

    const auto s = (float) size;
    // m is the margin on each side, c the drawing span and e the far edge. At size 18, m is 2.52,
    // c is 12.96, e is 15.48 and the stroke is about 1.43 px wide.
    const float m = 0.14f * s;
    const float c = juce::jmax (0.0f, s - 2.0f * m);
    const float e = m + c;
    const juce::PathStrokeType stroke (0.11f * c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path box;
    // The open box leaves its top-right corner free for the arrow.
    box.startNewSubPath (e - 0.32f * c, m + 0.28f * c);
    box.lineTo (m, m + 0.28f * c);
    box.lineTo (m, e);
    box.lineTo (e, e);
    box.lineTo (e, m + 0.28f * c + 0.32f * juce::jmax (0.0f, e - m - 0.28f * c));
    g.strokePath (box, stroke);

    juce::Path arrow;
    arrow.startNewSubPath (m + 0.44f * c, m + 0.46f * c);
    arrow.lineTo (e, m);
    arrow.startNewSubPath (e - 0.32f * c, m);
    arrow.lineTo (e, m);
    arrow.lineTo (e, m + 0.32f * c);
    g.strokePath (arrow, stroke);
    return image;
}

//==============================================================================
void TovrinAiProviderPanel::applyTheme (const ColourTheme& newTheme)
{
    // The colours are stored for paint.
    theme = newTheme;
    backgroundColour = theme.panelBackground;
    outlineColour = theme.border;
    titleLabel.setColour (juce::Label::textColourId, theme.titleText);

    for (auto* label : { &providerLabel, &modelLabel, &fullListLabel, &statusLabel, &infoLabel, &maxTokensLabel, &fastModelLabel })
        label->setColour (juce::Label::textColourId, theme.labelText);

    for (auto* box : { &providerBox, &modelBox, &fastModelBox, &effortBox, &fastEffortBox, &maxTokensBox })
        box->applyTheme (theme);

    searchField.applyTheme (theme);
    refreshButton.applyTheme (theme);
    refreshButton.setBackgroundColour (theme.focusOutline);
    refreshButton.setHoverColour (theme.focusOutline.brighter (0.15f));
    refreshButton.setPressedColour (theme.focusOutline.darker (0.15f));
    refreshButton.setTextColour (ColourContrast::readableOn (theme.focusOutline, theme.selectedText));
    fullListSwitch.applyTheme (theme);

    // The icons are redrawn in the new text colour and handed to the existing rows. Rows made
    // later get them in setProviders.
    keyIcon = createKeyIcon (theme.selectedText);
    websiteIcon = createOpenWebsiteIcon (theme.selectedText, 18);

    for (auto* row : rows)
    {
        row->setTheme (theme);
        row->setIcons (keyIcon, websiteIcon);
    }

    repaint();
}

void TovrinAiProviderPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (outlineColour);
    // Inset by half a pixel so the 1 px outline lies inside the bounds, with the same 8 px corners
    // as the fill.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f)),
                            8.0f, 1.0f);
}

void TovrinAiProviderPanel::resized()
{
    // Fixed 108 px top block, split into two equal columns with a 10 px gap. At the default 420 px
    // width, the 400 px inner area gives each column 195 px.
    auto area = getLocalBounds().reduced (10);
    titleLabel.setBounds (takeTop (area, 16));
    takeTop (area, 8);
    auto block = takeTop (area, 108);

    auto left = takeLeft (block, (block.getWidth() - 10) / 2);
    takeLeft (block, 10);
    auto right = block;

    providerLabel.setBounds (takeTop (left, 12));
    auto switchRow = takeTop (left, 28);
    auto switchArea = takeRight (switchRow, 100).reduced (0, 2);
    auto switchSlot = takeLeft (switchArea, 40);
    // The switch is centred in its 40 px slot at 40x22 at most, and shrinks if the slot is
    // smaller.
    fullListSwitch.setBounds (switchSlot.withSizeKeepingCentre (juce::jmin (40, switchSlot.getWidth()), juce::jmin (22, switchSlot.getHeight())));
    takeLeft (switchArea, 4);
    fullListLabel.setBounds (switchArea);
    providerBox.setBounds (takeTop (left, 24));
    takeTop (left, 6);
    maxTokensLabel.setBounds (takeTop (left, 12));
    takeTop (left, 2);
    maxTokensBox.setBounds (takeTop (left, 24));

    modelLabel.setBounds (takeTop (right, 12));
    takeTop (right, 2);
    auto refreshRow = takeTop (right, 24);
    refreshButton.setBounds (takeLeft (refreshRow, 132));
    takeLeft (refreshRow, 10);
    searchField.setBounds (refreshRow);
    takeTop (right, 2);
    auto modelRow = takeTop (right, 24);
    effortBox.setBounds (takeRight (modelRow, 128));
    takeRight (modelRow, 6);
    modelBox.setBounds (modelRow);
    takeTop (right, 6);
    fastModelLabel.setBounds (takeTop (right, 12));
    takeTop (right, 2);
    auto fastRow = takeTop (right, 24);
    fastEffortBox.setBounds (takeRight (fastRow, 128));
    takeRight (fastRow, 6);
    fastModelBox.setBounds (fastRow);

    // The status line, then the info label when it is shown, are taken from the bottom before the
    // list gets the rest.
    statusLabel.setBounds (takeBottom (area, 16));
    takeBottom (area, 4);

    if (infoHeight > 0)
    {
        infoLabel.setBounds (takeBottom (area, infoHeight));
        takeBottom (area, 8);
    }

    takeTop (area, 8);
    // The list is never less than 90 px high, even when that runs past the space left.
    listViewport.setBounds (area.withHeight (juce::jmax (90, area.getHeight())));
    layoutProviderRows();
}

void TovrinAiProviderPanel::layoutProviderRows()
{
    // Before the first layout the viewport's width is still 0, so the panel width minus the two 10
    // px margins is used instead.
    const int viewWidth = listViewport.getWidth() > 0 ? listViewport.getWidth() : getWidth() - 20;
    const int width = juce::jmax (0, viewWidth - 10);
    const int n = rows.size();
    // Rows are 26 px high on a 29 px pitch with no gap after the last one. For example, 3 rows
    // make the content 84 px high, and 0 rows make it 0.
    listContent.setSize (width, n > 0 ? 29 * n - 3 : 0);

    for (int i = 0; i < n; ++i)
        rows[i]->setBounds (0, 29 * i, width, 26);
}

} // namespace tovrin::ui
