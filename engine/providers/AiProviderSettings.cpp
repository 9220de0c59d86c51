/*
 * Reads and writes each AI choice straight through SettingsStore, under keys built from the
 * normalised provider id, so "OpenAI " and "openai" share one entry. Getters repair what they
 * read: an unknown provider becomes "openai", a blank model falls back to the table's default
 * model, an effort outside low, medium and high becomes empty, and the token limit is clamped.
 * Setters make the same repairs before they write, so a value a setter stored already passes its
 * getter's check.
 */
#include "AiProviderSettings.h"

#include "AiProviderRegistry.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/AsciiText.h"

namespace
{
// Trimming and ASCII lower-casing keep key names the same under any process locale, so "OPENAI"
// gives "openai" even under a Turkish one.
juce::String normaliseId (const juce::String& id)
{
    return AsciiText::toLowerCase (id.trim());
}

SettingsStore& store()
{
    return SettingsStore::getInstance();
}

juce::String storedTrimmed (const juce::String& key)
{
    return store().getValue (key, {}).trim();
}

// The id is looked up as given; when the table has no such row the model is empty.
juce::String tableDefaultModel (const juce::String& providerId)
{
    const auto* provider = AiProviderRegistry::findProvider (providerId);
    return provider != nullptr ? provider->defaultModel : juce::String();
}
} // namespace

//==============================================================================
juce::String AiProviderSettings::getSelectedProvider()
{
    const auto id = normaliseId (store().getValue ("provider", {}));
    // An empty or unknown stored value reads as "openai", so callers always get an id of the
    // table.
    return AiProviderRegistry::findProvider (id) != nullptr ? id : juce::String ("openai");
}

bool AiProviderSettings::setSelectedProvider (const juce::String& providerId)
{
    const auto id = normaliseId (providerId);
    // An unknown id is not refused: "openai" is written in its place, and the result is still that
    // write's.
    return store().setValue ("provider", AiProviderRegistry::findProvider (id) != nullptr ? id : juce::String ("openai"));
}

juce::String AiProviderSettings::getApiKey (const juce::String& providerId)
{
    return store().getSecureValue (apiKeyName (providerId));
}

bool AiProviderSettings::setApiKey (const juce::String& providerId, const juce::String& apiKey)
{
    return store().setSecureValue (apiKeyName (providerId), apiKey);
}

bool AiProviderSettings::isApiKeyStored (const juce::String& providerId)
{
    return store().isStored (apiKeyName (providerId));
}

juce::String AiProviderSettings::getWriteProblem()
{
    return store().getWriteProblem();
}

juce::String AiProviderSettings::getModel (const juce::String& providerId)
{
    // Trimmed, so a stored value of only spaces counts as unset and falls through to the table's
    // default.
    const auto model = storedTrimmed (modelKeyName (providerId));
    return model.isNotEmpty() ? model : tableDefaultModel (providerId);
}

bool AiProviderSettings::setModel (const juce::String& providerId, const juce::String& model)
{
    // Storing an empty or blank model therefore makes getModel return the table's default again.
    return store().setValue (modelKeyName (providerId), model.trim());
}

juce::String AiProviderSettings::getFastModelSetting (const juce::String& providerId)
{
    return storedTrimmed ("fastModel_" + normaliseId (providerId));
}

juce::String AiProviderSettings::getFastModel (const juce::String& providerId)
{
    const auto fast = getFastModelSetting (providerId);
    // Falls back through getModel, so an unset fast model follows the stored model and, when that
    // is blank too, the table default.
    return fast.isNotEmpty() ? fast : getModel (providerId);
}

bool AiProviderSettings::setFastModel (const juce::String& providerId, const juce::String& model)
{
    return store().setValue ("fastModel_" + normaliseId (providerId), model.trim());
}

juce::String AiProviderSettings::getEffort (const juce::String& providerId)
{
    return normaliseEffort (store().getValue ("effort_" + normaliseId (providerId), {}));
}

bool AiProviderSettings::setEffort (const juce::String& providerId, const juce::String& effort)
{
    // An invalid effort such as "max" is stored as empty, which clears any earlier effort; "High "
    // is stored as "high".
    return store().setValue ("effort_" + normaliseId (providerId), normaliseEffort (effort));
}

juce::String AiProviderSettings::getFastEffort (const juce::String& providerId)
{
    return normaliseEffort (store().getValue ("fastEffort_" + normaliseId (providerId), {}));
}

bool AiProviderSettings::setFastEffort (const juce::String& providerId, const juce::String& effort)
{
    return store().setValue ("fastEffort_" + normaliseId (providerId), normaliseEffort (effort));
}

int AiProviderSettings::getMaxTokens()
{
    // Read wide so that an absurdly long number cannot wrap around into the valid range.
    const auto stored = store().getValue ("maxTokens", {}).trim().getLargeIntValue();

    // Empty, non-numeric and negative text all give zero or less from getLargeIntValue and fall
    // back to the default.
    if (stored <= 0)
        return defaultTokens;

    // For example "100" gives 8000 and "99999999999" gives 64000; a value inside the range is
    // returned as stored.
    return (int) juce::jlimit ((juce::int64) minTokens, (juce::int64) maxTokensLimit, stored);
}

bool AiProviderSettings::setMaxTokens (int maxTokens)
{
    // Clamped before storing, so setMaxTokens (0) stores 8000; getMaxTokens gives 8000 for it, not
    // the default of 16000.
    return store().setValue ("maxTokens", juce::String (juce::jlimit (minTokens, maxTokensLimit, maxTokens)));
}

//==============================================================================
juce::String AiProviderSettings::apiKeyName (const juce::String& providerId)
{
    const auto id = normaliseId (providerId);

    // These three ids have key names of their own; any other id is appended, so "abc" gives
    // "apiKey_abc".
    if (id == "openai")
        return "apiKey";

    if (id == "groq")
        return "groqApiKey";

    if (id == "openrouter")
        return "openRouterApiKey";

    return "apiKey_" + id;
}

juce::String AiProviderSettings::modelKeyName (const juce::String& providerId)
{
    const auto id = normaliseId (providerId);

    // The same three exceptions as apiKeyName; other ids give "model_" + id.
    if (id == "openai")
        return "model";

    if (id == "groq")
        return "groqModel";

    if (id == "openrouter")
        return "openRouterModel";

    return "model_" + id;
}

juce::String AiProviderSettings::normaliseEffort (const juce::String& effort)
{
    const auto e = AsciiText::toLowerCase (effort.trim());
    return (e == "low" || e == "medium" || e == "high") ? e : juce::String();
}
