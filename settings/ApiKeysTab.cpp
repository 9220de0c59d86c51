/*
 * Connects the AI provider panel to the stored provider settings, the provider registry and the
 * saved model catalogue. The constructor wires each panel callback through a SafePointer, so a
 * call arriving after the tab is gone does nothing. Each change is written at once, and a failed
 * write reaches the dialog's status line through reportIfUnsaved. refreshProviders and
 * refreshModels rebuild the panel from stored state after changes. A model refresh either
 * downloads the shared catalogue or, for the Full list, asks each keyed provider in turn through
 * chained asynchronous calls. Any provider text from these paths passes through withoutSecrets
 * before it is shown.
 */
#include "settings/ApiKeysTab.h"

#include "engine/network/AiModelCatalog.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"

#include <memory>

using tovrin::network::AiCatalogModel;
using tovrin::network::AiCatalogProvider;
using tovrin::network::AiModelCatalog;

namespace
{
// The constructor joins these lines with newlines to form the panel's info text.
const char* const infoLines[] {
    "Fast vs Quality - which one to pick?",
    "- Fast model: answers in seconds and is cheap. Ideal for AI Enhance, self-check and quick experiments.",
    "   Examples: Claude Haiku 4.5, Gemini 2.5 / 3 Flash, gpt-4.1-mini, gpt-5.4-mini, DeepSeek V4 Flash, Groq gpt-oss-20b.",
    "- Thinking (reasoning) model: more accurate music theory and counting, but slower (often 30-120+ s) and more expensive. Pick it when "
    "the quality of the final result matters most.",
    "   Examples: Claude Opus / Sonnet, gpt-5.5, gpt-6 series, Gemini 2.5 / 3 Pro, DeepSeek V4 Pro, Grok 4.x.",
    "Flagship models (the provider's newest / largest model, e.g. Claude Opus, GPT flagship, Gemini Pro) usually give a much better MIDI "
    "result - better rhythm, harmony and musical structure - so choose one for MIDI generation.",
    "Tip: set a Fast model for AI Enhance / Accuracy check and a flagship / thinking model for MIDI generation - thinking models only slow "
    "the long Enhance prompts down.",
};

/** One Full-list run: the providers still to ask and the catalogue they are merged into. */
struct NativeRun
{
    // If the tab closes mid-run, the next step stops and nothing is saved.
    juce::Component::SafePointer<SettingsDialog::ApiKeysTab> tab;
    // These are the providers that had a key when the run started.
    juce::StringArray ids;
    // This starts as the saved catalogue, so providers that are not asked, or that fail, keep
    // their old entries.
    juce::Array<AiCatalogProvider> catalogue;
    int index = 0;
    // Each failure is stored as "display name (reason)".
    juce::StringArray failures;
};

// Each returned model id serves as both name and code. An entry with the same display name is
// replaced whole, dropping its old models; otherwise the entry is appended. refreshModels looks
// entries up by that same display name.
void mergeProvider (juce::Array<AiCatalogProvider>& catalogue, const AiProviderDescriptor& descriptor, const juce::StringArray& models)
{
    AiCatalogProvider provider;
    provider.name = descriptor.displayName;
    provider.url = descriptor.baseUrl;

    for (const auto& id : models)
    {
        AiCatalogModel model;
        model.name = id;
        model.code = id;
        provider.models.add (model);
    }

    for (auto& existing : catalogue)
    {
        if (existing.name == provider.name)
        {
            existing = provider;
            return;
        }
    }

    catalogue.add (provider);
}

// Only one request is in flight at a time. The next step starts from inside the previous answer's
// callback, and the shared_ptr keeps the run alive between callbacks.
void runNativeStep (std::shared_ptr<NativeRun> run)
{
    auto* tab = run->tab.getComponent();

    if (tab == nullptr)
        return;

    if (run->index >= run->ids.size())
    {
        // Once every id has been asked, the merged catalogue is saved and the status is built.
        // Example: two failures give "Models refreshed - could not list: A (timeout); B (no
        // answer)".
        AiModelCatalog::save (run->catalogue);
        auto status = juce::String ("Models refreshed");

        if (! run->failures.isEmpty())
            status << " - could not list: " << run->failures.joinIntoString ("; ");

        // Provider errors can echo the request, so the status is cleared of stored keys before
        // display.
        tab->panel.setRefreshing (false, SettingsDialog::ApiKeysTab::withoutSecrets (status));
        // The model list is reloaded from the catalogue that was just saved.
        tab->refreshModels (tab->panel.getSelectedProviderId());
        return;
    }

    const auto id = run->ids[run->index];
    const auto key = AiProviderSettings::getApiKey (id);

    tovrin::network::AiService::listModels (
        id, key,
        [run, id] (bool ok, const juce::StringArray& models, const juce::String& error) {
            const auto* descriptor = AiProviderRegistry::findProvider (id.trim());

            // An answer that succeeded for an id missing from the registry is neither merged nor
            // counted as a failure.
            if (ok && descriptor != nullptr)
            {
                mergeProvider (run->catalogue, *descriptor, models);
            }
            else if (! ok)
            {
                // One provider's failure keeps its old entry; the user still learns which one
                // failed and why.
                const auto name = descriptor != nullptr ? descriptor->displayName : id;
                const auto reason = error.trim().isNotEmpty() ? error.trim() : juce::String ("no answer");
                run->failures.add (name + " (" + reason + ")");
            }

            // The run advances after every answer, so one failure never stalls the rest.
            ++run->index;
            runNativeStep (run);
        },
        false);
}
} // namespace

//==============================================================================
SettingsDialog::ApiKeysTab::ApiKeysTab()
{
    addAndMakeVisible (panel);

    juce::StringArray lines;
    for (auto* line : infoLines)
        lines.add (line);
    panel.setInfoText (lines.joinIntoString ("\n"), 165);

    using SafeTab = juce::Component::SafePointer<ApiKeysTab>;

    // A selection change saves the choice and rebuilds the rows, since isCurrent depends on the
    // selection. It then loads that provider's models.
    panel.onProviderChanged = [safeThis = SafeTab (this)] (const juce::String& id) {
        if (safeThis == nullptr)
            return;

        safeThis->reportIfUnsaved (AiProviderSettings::setSelectedProvider (id));
        safeThis->refreshProviders();
        safeThis->refreshModels (id);
    };
    panel.onModelChanged = [safeThis = SafeTab (this)] (const juce::String& model) {
        if (safeThis != nullptr)
            safeThis->reportIfUnsaved (AiProviderSettings::setModel (safeThis->panel.getSelectedProviderId(), model));
    };
    // Max tokens is not tied to a provider, so it is stored even when the tab is already gone;
    // only the report needs the tab.
    panel.onMaxTokensChanged = [safeThis = SafeTab (this)] (int n) {
        const bool saved = AiProviderSettings::setMaxTokens (n);

        if (safeThis != nullptr)
            safeThis->reportIfUnsaved (saved);
    };
    panel.onEffortChanged = [safeThis = SafeTab (this)] (const juce::String& effort) {
        if (safeThis != nullptr)
            safeThis->reportIfUnsaved (AiProviderSettings::setEffort (safeThis->panel.getSelectedProviderId(), effort));
    };
    panel.onFastEffortChanged = [safeThis = SafeTab (this)] (const juce::String& effort) {
        if (safeThis != nullptr)
            safeThis->reportIfUnsaved (AiProviderSettings::setFastEffort (safeThis->panel.getSelectedProviderId(), effort));
    };
    panel.onFastModelChanged = [safeThis = SafeTab (this)] (const juce::String& model) {
        if (safeThis != nullptr)
            safeThis->reportIfUnsaved (AiProviderSettings::setFastModel (safeThis->panel.getSelectedProviderId(), model));
    };
    // If the tab is gone, done is never called and the popup stays open.
    panel.onApiKeySubmitted = [safeThis = SafeTab (this)] (const juce::String& id, const juce::String& key,
                                                          std::function<void (bool, const juce::String&)> done) {
        if (safeThis != nullptr)
            safeThis->submitApiKey (id, key, std::move (done));
    };
    // Refreshing is switched on first; every path that finishes, or that fails through its
    // callback, switches it off with a status text.
    panel.onRefreshModels = [safeThis = SafeTab (this)] {
        if (safeThis == nullptr)
            return;

        safeThis->panel.setRefreshing (true, {});

        if (safeThis->panel.isFullList())
            safeThis->refreshNativeModelLists();
        else
            safeThis->refreshFromCatalogue();
    };
    // The switch is read when Refresh is pressed and by the dialog's Save.
    panel.onFullListChanged = [] (bool) {};

    refreshProviders();
}

SettingsDialog::ApiKeysTab::~ApiKeysTab() = default;

void SettingsDialog::ApiKeysTab::resized()
{
    panel.setBounds (getLocalBounds().reduced (14));
}

//==============================================================================
void SettingsDialog::ApiKeysTab::refreshProviders()
{
    const auto selected = AiProviderSettings::getSelectedProvider();
    const auto& config = AppConfig::getInstance();
    juce::Array<tovrin::ui::TovrinAiProviderPanel::ProviderEntry> entries;

    for (const auto& descriptor : AiProviderRegistry::getProviders())
    {
        // Providers disabled in the configuration get no row, so they also drop out of the
        // Full-list refresh.
        if (! config.isProviderEnabled (descriptor.id))
            continue;

        tovrin::ui::TovrinAiProviderPanel::ProviderEntry entry;
        entry.id = descriptor.id;
        entry.displayName = descriptor.displayName;
        entry.hasKey = AiProviderSettings::getApiKey (descriptor.id).isNotEmpty();
        // A selected provider without a key is not marked as current.
        entry.isCurrent = entry.hasKey && descriptor.id == selected;
        entry.websiteUrl = descriptor.websiteUrl;
        entries.add (entry);
    }

    panel.setProviders (entries);
    // No notification is sent, so rebuilding the list cannot fire onProviderChanged and save the
    // selection again.
    panel.setSelectedProvider (selected, juce::dontSendNotification);
}

void SettingsDialog::ApiKeysTab::refreshModels (const juce::String& providerId)
{
    const auto catalogue = AiModelCatalog::loadSaved();
    const auto* descriptor = AiProviderRegistry::findProvider (providerId);
    // Catalogue entries are matched by display name; an unknown provider falls back to its raw id.
    const auto name = descriptor != nullptr ? descriptor->displayName : providerId;

    juce::StringArray models;

    for (const auto& provider : catalogue)
        if (provider.name == name)
            for (const auto& model : provider.models)
                models.add (model.code.isNotEmpty() ? model.code : model.name);

    const auto current = AiProviderSettings::getModel (providerId);

    // The stored model is kept selectable even when the catalogue lacks it. With a catalogue of a
    // and b and current c, the list is a, b, c. With no catalogue entries, it is the current model
    // or else the provider's default.
    if (models.isEmpty())
    {
        if (current.isNotEmpty())
            models.add (current);
        else if (descriptor != nullptr && descriptor->defaultModel.isNotEmpty())
            models.add (descriptor->defaultModel);
    }
    else if (current.isNotEmpty() && ! models.contains (current))
    {
        models.add (current);
    }

    const auto fast = AiProviderSettings::getFastModelSetting (providerId);

    // The fast model is appended in the same way, so the panel can show it even when the catalogue
    // does not list it.
    if (fast.isNotEmpty() && ! models.contains (fast))
        models.add (fast);

    panel.setModels (models, current);
    panel.setFastModel (fast);
    panel.setMaxTokens (AiProviderSettings::getMaxTokens());
    panel.setEffort (AiProviderSettings::getEffort (providerId));
    panel.setFastEffort (AiProviderSettings::getFastEffort (providerId));
}

void SettingsDialog::ApiKeysTab::submitApiKey (const juce::String& providerId, const juce::String& apiKey,
                                               std::function<void (bool ok, const juce::String& message)> done)
{
    // A key of only whitespace trims to empty and is refused before anything is stored.
    const auto key = apiKey.trim();

    if (key.isEmpty())
    {
        if (done)
            done (false, "Key cannot be empty");

        return;
    }

    const bool saved = AiProviderSettings::setApiKey (providerId, key);

    // Stored or not, the key is in use now; the rows show it.
    refreshProviders();

    // The model list is reloaded only when the key belongs to the provider currently shown.
    if (providerId == panel.getSelectedProviderId())
        refreshModels (providerId);

    if (! saved)
    {
        // Not closed as if it were saved: the call-out says what failed, where and why.
        if (done)
            done (false, "Key not saved: " + AiProviderSettings::getWriteProblem() + ". It is used until the program closes.");

        return;
    }

    if (done)
        done (true, {});
}

// A later successful change leaves any earlier status text in place.
void SettingsDialog::ApiKeysTab::reportIfUnsaved (bool saved)
{
    if (saved)
        return;

    // The dialog's status line: one line, replaced rather than added to on each failed change.
    if (auto* dialog = findParentComponentOfClass<SettingsDialog>())
        dialog->setStatusText (describeUnsavedSettings());
}

void SettingsDialog::ApiKeysTab::refreshFromCatalogue()
{
    AiModelCatalog::downloadFromServer (
        [safeThis = juce::Component::SafePointer<ApiKeysTab> (this)] (bool ok, const juce::Array<AiCatalogProvider>&, const juce::String error) {
            if (safeThis == nullptr)
                return;

            // The error text goes through withoutSecrets before it is shown.
            safeThis->panel.setRefreshing (false, ok ? juce::String ("Models refreshed") : withoutSecrets (error));

            if (ok)
                safeThis->refreshModels (safeThis->panel.getSelectedProviderId());
        },
        false);
}

void SettingsDialog::ApiKeysTab::refreshNativeModelLists()
{
    auto run = std::make_shared<NativeRun>();
    run->tab = this;

    // Only rows that had a key at the last refreshProviders are asked.
    for (const auto& entry : panel.getProviderEntries())
        if (entry.hasKey)
            run->ids.add (entry.id);

    run->catalogue = AiModelCatalog::loadSaved();
    runNativeStep (run);
}

// The key of every registered provider is masked, not only the enabled ones. Example: "bad key
// abc123" becomes "bad key ***" when abc123 is a stored key.
juce::String SettingsDialog::ApiKeysTab::withoutSecrets (const juce::String& text)
{
    auto result = text;

    for (const auto& descriptor : AiProviderRegistry::getProviders())
    {
        const auto key = AiProviderSettings::getApiKey (descriptor.id);

        // Empty keys are skipped.
        if (key.isNotEmpty())
            result = result.replace (key, "***");
    }

    return result;
}
