// A provider's model list and the model catalogue (downloaded or saved as a file).

#include "FuzzTarget.h"

#include "engine/network/AiModelCatalog.h"
#include "engine/network/ProviderModelLists.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"

NUVEL_FUZZ_TARGET (ModelList)
{
    using namespace tovrin::network;

    const auto body = Utf8Text::fromBytes (data, size);

    for (const auto* provider : { "openai", "anthropic", "gemini", "openrouter", "deepseek", "together", "unknown" })
        juce::ignoreUnused (parseProviderModelList (provider, body));

    const auto parsed = BoundedJson::parse (body);
    juce::ignoreUnused (AiModelCatalog::parseProviders (parsed));
    juce::ignoreUnused (AiModelCatalog::parseProviders (parsed["providers"]));
}
