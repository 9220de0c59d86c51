#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The wire dialect a provider speaks; stored as a 32-bit integer. */
enum class AiApiKind : juce::int32
{
    openAIResponses = 0,   ///< base + "/responses"
    anthropicMessages = 1, ///< base + "/messages"
    gemini = 2,            ///< the base itself; the client adds the model path
    chatCompletions = 3    ///< base + "/chat/completions"
};

//==============================================================================
/** One row of the built-in provider table: how to reach a provider and how it wants the key. */
struct AiProviderDescriptor
{
    juce::String id;          ///< lower case; the key of every per-provider setting
    juce::String displayName; ///< shown to the user
    juce::String baseUrl;     ///< API base: scheme, host and path prefix
    AiApiKind apiKind = AiApiKind::openAIResponses;
    juce::String modelsUrl;       ///< model list; empty means base + "/models"
    juce::String authHeaderName;  ///< header carrying the key in model-list requests, or empty
    juce::String authValuePrefix; ///< put in front of the key in that header
    juce::String extraHeaderName; ///< one more model-list header, or empty
    juce::String extraHeaderValue;
    bool apiKeyInQuery = false; ///< model lists send the key as "?key=" instead
    juce::String defaultModel;  ///< used when the user chose none
    juce::String websiteUrl;    ///< the provider's console

    /** The request address for the provider's dialect: the trimmed base without one trailing
        "/", plus the dialect's suffix (none for gemini).
    */
    [[nodiscard]] juce::String getEndpointUrl() const;

    /** modelsUrl when set, else the trimmed base without one trailing "/" plus "/models". */
    [[nodiscard]] juce::String getModelsUrl() const;
};
