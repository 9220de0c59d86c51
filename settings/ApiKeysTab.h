#pragma once

#include "settings/SettingsDialog.h"
#include "settings/TovrinAiProviderPanel.h"

//==============================================================================
/** The settings dialog's "API Keys" tab: the AI provider panel, filled from the provider
    table, the configuration, the saved provider settings and the model catalogue. Every change
    the user makes in the panel is stored at once; only the selected provider and the Full list
    switch travel with the dialog's Save.

    API keys are stored enciphered and never shown, logged or put into a status text; error
    texts that come back from a provider are cleared of any saved key before they are shown.
*/
class SettingsDialog::ApiKeysTab final : public juce::Component
{
public:
    ApiKeysTab();
    ~ApiKeysTab() override;

    void resized() override;

    /** Rebuilds the panel's provider entries and reselects the saved provider. */
    void refreshProviders();
    /** Fills the panel's model lists and the provider's current values. */
    void refreshModels (const juce::String& providerId);
    /** The panel's key call-out: stores a trimmed, non-empty key. */
    void submitApiKey (const juce::String& providerId, const juce::String& apiKey,
                       std::function<void (bool ok, const juce::String& message)> done);
    /** Full list: each keyed provider's own model list, one after another, merged into the
        saved catalogue. Failures are named in the status line; the others still merge. */
    void refreshNativeModelLists();

    /** The text with every saved API key replaced by "***". */
    [[nodiscard]] static juce::String withoutSecrets (const juce::String& text);

    tovrin::ui::TovrinAiProviderPanel panel;
    tovrin::ui::ColourTheme theme;

private:
    void refreshFromCatalogue();
    /** Tells the user in the dialog's status line when a change could not be stored. */
    void reportIfUnsaved (bool saved);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiKeysTab)
};
