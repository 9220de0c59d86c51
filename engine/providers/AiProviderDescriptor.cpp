#include "AiProviderDescriptor.h"

namespace
{
juce::String trimmedBase (const juce::String& baseUrl)
{
    const auto base = baseUrl.trim();
    // Only one slash is removed, so a base ending in "//" still ends in "/".
    return base.endsWithChar ('/') ? base.dropLastCharacters (1) : base;
}
} // namespace

juce::String AiProviderDescriptor::getEndpointUrl() const
{
    const auto base = trimmedBase (baseUrl);

    switch (apiKind)
    {
        case AiApiKind::openAIResponses: return base + "/responses";
        case AiApiKind::anthropicMessages: return base + "/messages";
        case AiApiKind::chatCompletions: return base + "/chat/completions";
        case AiApiKind::gemini: break;
    }

    return base;
}

juce::String AiProviderDescriptor::getModelsUrl() const
{
    return modelsUrl.isNotEmpty() ? modelsUrl : trimmedBase (baseUrl) + "/models";
}
