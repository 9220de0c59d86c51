#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The user's AI choices in the settings store: the selected provider and, per provider, the
    API key (enciphered), model, fast model and their efforts, plus the global answer-token
    limit. Nothing is cached: every call reads or writes the store, and setters write the file
    at once (their result is that write's). Getters never return an unknown provider id, an
    invalid effort or a token limit out of range.

    Ids are trimmed and lower-cased before they become part of a key.
*/
class AiProviderSettings final
{
public:
    /** "provider", or "openai" when it names no provider of the table. */
    [[nodiscard]] static juce::String getSelectedProvider();
    static bool setSelectedProvider (const juce::String& providerId);

    /** The deciphered key; empty means "no key". */
    [[nodiscard]] static juce::String getApiKey (const juce::String& providerId);
    static bool setApiKey (const juce::String& providerId, const juce::String& apiKey);

    /** Whether the key as getApiKey gives it is in the settings file too, rather than only in
        memory after a write that failed.
    */
    [[nodiscard]] static bool isApiKeyStored (const juce::String& providerId);

    /** Why the last write of a setter failed (the path and the system's reason); empty when
        it worked.
    */
    [[nodiscard]] static juce::String getWriteProblem();

    /** The stored model, else the provider's default model (empty for an unknown id). */
    [[nodiscard]] static juce::String getModel (const juce::String& providerId);
    static bool setModel (const juce::String& providerId, const juce::String& model);

    /** The stored fast model without fallback (empty means "same as main model"). */
    [[nodiscard]] static juce::String getFastModelSetting (const juce::String& providerId);

    /** Stored fast model, else stored model, else the provider's default model. */
    [[nodiscard]] static juce::String getFastModel (const juce::String& providerId);
    static bool setFastModel (const juce::String& providerId, const juce::String& model);

    /** "low", "medium", "high" or empty (no effort is sent). */
    [[nodiscard]] static juce::String getEffort (const juce::String& providerId);
    static bool setEffort (const juce::String& providerId, const juce::String& effort);
    [[nodiscard]] static juce::String getFastEffort (const juce::String& providerId);
    static bool setFastEffort (const juce::String& providerId, const juce::String& effort);

    /** "maxTokens" clamped to 8000..64000; 16000 when nothing positive is stored. */
    [[nodiscard]] static int getMaxTokens();

    /** Stores the value clamped to 8000..64000. */
    static bool setMaxTokens (int maxTokens);

    //==============================================================================
    /** "apiKey" (openai), "groqApiKey", "openRouterApiKey", else "apiKey_" + id. */
    [[nodiscard]] static juce::String apiKeyName (const juce::String& providerId);

    /** "model" (openai), "groqModel", "openRouterModel", else "model_" + id. */
    [[nodiscard]] static juce::String modelKeyName (const juce::String& providerId);

    /** Trimmed, lower case; "low", "medium" or "high", anything else empty. */
    [[nodiscard]] static juce::String normaliseEffort (const juce::String& effort);

    static constexpr int minTokens = 8000;
    static constexpr int maxTokensLimit = 64000;
    static constexpr int defaultTokens = 16000;

    AiProviderSettings() = delete;
};
