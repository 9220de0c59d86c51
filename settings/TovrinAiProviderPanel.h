#pragma once

#include "settings/ProviderRowComponent.h"
#include "ui/ColourTheme.h"
#include "ui/TovrinComboBox.h"
#include "ui/TovrinIconTextButton.h"
#include "ui/TovrinPillSwitch.h"
#include "ui/TovrinTextInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tovrin::ui
{

//==============================================================================
/** The view through which the user picks the active AI provider, the models and their
    reasoning efforts and the answer-length limit, enters API keys per provider, filters the
    model list and asks for a fresh one.

    The panel holds no settings and touches no settings store: its owner fills it and binds the
    callbacks. The setters never raise a callback (except setFullList when asked to); only user
    actions do.
*/
class TovrinAiProviderPanel final : public juce::Component
{
public:
    /** One provider as the owner describes it. */
    struct ProviderEntry
    {
        juce::String id;
        juce::String displayName;
        bool hasKey = false;
        /** hasKey and the provider is the selected one. */
        bool isCurrent = false;
        /** Empty: no website button. */
        juce::String websiteUrl;
    };

    TovrinAiProviderPanel();
    ~TovrinAiProviderPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void (const juce::String& model)> onFastModelChanged;
    std::function<void (int)> onMaxTokensChanged;
    std::function<void (const juce::String& effort)> onEffortChanged;
    std::function<void (const juce::String& effort)> onFastEffortChanged;
    std::function<void (const juce::String& providerId)> onProviderChanged;
    std::function<void (const juce::String& model)> onModelChanged;
    /** The handler must call done: true closes the call-out, false shows the message in it. */
    std::function<void (const juce::String& providerId, const juce::String& apiKey, std::function<void (bool ok, const juce::String& message)> done)>
        onApiKeySubmitted;
    std::function<void()> onRefreshModels;
    std::function<void (bool on)> onFullListChanged;

    //==============================================================================
    /** Lists every entry as a row and the entries with a key in the provider box; keeps the
        selected provider when it is still in the box, else clears the selection. */
    void setProviders (const juce::Array<ProviderEntry>& newEntries);
    /** An id not in the box changes nothing. */
    void setSelectedProvider (const juce::String& id, juce::NotificationType notification);
    [[nodiscard]] juce::String getSelectedProviderId() const { return selectedProviderId; }
    [[nodiscard]] const juce::Array<ProviderEntry>& getProviderEntries() const noexcept { return entries; }

    /** The full model list and the model to select (kept when the filter shows it). */
    void setModels (const juce::StringArray& models, const juce::String& selected);
    /** The fast model to select; empty means "Same as main model". */
    void setFastModel (const juce::String& model);
    void setEffort (const juce::String& effort);
    void setFastEffort (const juce::String& effort);
    /** Selects the item of that value, or 16000 when there is none. */
    void setMaxTokens (int value);
    void setFullList (bool on, bool notify);
    [[nodiscard]] bool isFullList() const { return fullListSwitch.getToggleState(); }
    /** Busy disables Refresh and shows "Refreshing..."; otherwise the status text is shown. */
    void setRefreshing (bool busy, const juce::String& status);
    /** A non-empty text is shown in a block of that height above the status line. */
    void setInfoText (const juce::String& text, int height);
    void applyTheme (const ColourTheme& theme);

    /** Reruns the word filter over the full model list (also on every search-field change). */
    void applyModelFilter();

    /** "low" 2, "medium" 3, "high" 4, anything else 1 ("Effort: default"). */
    [[nodiscard]] static int effortToItemId (const juce::String& effort);
    /** The inverse: 2..4 give the effort names, anything else "". */
    [[nodiscard]] static juce::String itemIdToEffort (int itemId);

    [[nodiscard]] static juce::Image createKeyIcon (juce::Colour colour);
    [[nodiscard]] static juce::Image createOpenWebsiteIcon (juce::Colour colour, int size);

    //==============================================================================
    /** Opens a web address; replaceable for tests. Returns an error text for the status line,
        empty on success. */
    std::function<juce::String (const juce::String&)> openWebsite;

    /** Opens the API-key call-out for the row of that provider (the row's key button). */
    void openApiKeyCallOut (const juce::String& providerId);

    //==============================================================================
    // The children, reachable for the owner's tests and the demo registry.
    juce::Label titleLabel, providerLabel, modelLabel;
    TovrinComboBox providerBox, modelBox, fastModelBox, effortBox, fastEffortBox, maxTokensBox;
    juce::Label maxTokensLabel, fastModelLabel;
    TovrinTextInput searchField;
    TovrinIconTextButton refreshButton { "Refresh AI models" };
    TovrinPillSwitch fullListSwitch;
    juce::Label fullListLabel;
    juce::Label statusLabel, infoLabel;

    [[nodiscard]] const juce::StringArray& getProviderIds() const noexcept { return providerIds; }
    [[nodiscard]] const juce::StringArray& getAllModels() const noexcept { return allModels; }
    [[nodiscard]] int getNumRows() const noexcept { return rows.size(); }
    [[nodiscard]] ProviderRowComponent* getRow (int index) const noexcept { return rows[index]; }
    [[nodiscard]] juce::Viewport& getListViewport() noexcept { return listViewport; }
    [[nodiscard]] int getInfoHeight() const noexcept { return infoHeight; }
    [[nodiscard]] juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    /** The open API-key call-out, or null. */
    [[nodiscard]] juce::CallOutBox* getActiveCallOut() const noexcept { return keyCallOut.get(); }

private:
    void layoutProviderRows();
    void closeApiKeyCallOut();

    juce::String pendingFastModel;
    juce::StringArray providerIds;
    juce::StringArray allModels;
    juce::String pendingModel;
    juce::Array<ProviderEntry> entries;
    juce::String selectedProviderId;

    juce::Component listContent;
    juce::Viewport listViewport;
    juce::OwnedArray<ProviderRowComponent> rows;

    juce::Image keyIcon, websiteIcon;
    /** The API-key call-out and its content, owned here rather than by the framework so that
        they go with the panel at once; the content is declared first, so the box goes first.
    */
    std::unique_ptr<juce::Component> keyPopup;
    std::unique_ptr<juce::CallOutBox> keyCallOut;
    int infoHeight = 0;

    ColourTheme theme;
    juce::Colour backgroundColour { 0xff11161d };
    juce::Colour outlineColour { 0xff2b3440 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinAiProviderPanel)
};

} // namespace tovrin::ui
