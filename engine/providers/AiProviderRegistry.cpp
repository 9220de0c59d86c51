/*
 * Keeps the built-in provider table in one function-local static, created on first use and then
 * adjusted by per-provider environment variables, which are accepted only when they point at
 * loopback addresses. findProvider and getProviders read that table. setAddressOverride and
 * clearAddressOverrides rewrite only the base and models addresses of its rows and never change
 * its size, so pointers returned by findProvider stay valid. getIgnoredEnvironmentOverrides runs
 * the same environment pass on a fresh copy only to collect the reasons a variable was refused.
 */
#include "AiProviderRegistry.h"
#include "engine/system/AsciiText.h"

namespace
{
// With modelsWrittenOut, the models address is stored as baseUrl + "/models" instead of being left
// empty. applyOverride uses that difference to decide whether to re-derive it from a new base.
AiProviderDescriptor row (const char* id, const char* displayName, const char* baseUrl, AiApiKind kind,
                          bool modelsWrittenOut, const char* authHeader, const char* authPrefix,
                          const char* defaultModel, const char* websiteUrl)
{
    AiProviderDescriptor d;
    d.id = id;
    d.displayName = displayName;
    d.baseUrl = baseUrl;
    d.apiKind = kind;
    d.modelsUrl = modelsWrittenOut ? juce::String (baseUrl) + "/models" : juce::String();
    d.authHeaderName = authHeader;
    d.authValuePrefix = authPrefix;
    d.defaultModel = defaultModel;
    d.websiteUrl = websiteUrl;
    return d;
}

/** Applies a validated override to one row. */
void applyOverride (AiProviderDescriptor& d, const juce::String& baseUrl, const juce::String& modelsUrl)
{
    const auto base = baseUrl.trim();
    const bool modelsWasWrittenOut = d.modelsUrl.isNotEmpty();

    d.baseUrl = base;

    if (modelsUrl.trim().isNotEmpty())
        d.modelsUrl = modelsUrl.trim();
    else if (modelsWasWrittenOut)
        d.modelsUrl = (base.endsWithChar ('/') ? base.dropLastCharacters (1) : base) + "/models";
}

/** Applies the environment's overrides; a variable refused for not naming a loopback address
    is listed in ignored (when given) by its name and the reason. */
void applyEnvironmentOverrides (juce::Array<AiProviderDescriptor>& providers, juce::StringArray* ignored = nullptr)
{
    // Reasons are recorded only when a list was passed. createConfiguredProviders passes none, so
    // it drops refused variables silently.
    const auto refuse = [ignored] (const juce::String& name) {
        if (ignored != nullptr)
            ignored->add (name + " is ignored: not a loopback address (only http or https on 127.0.0.1, ::1 or localhost is accepted)");
    };

    for (auto& d : providers)
    {
        // Variable names end in the upper-cased id, so the row "groq" reads the base and models
        // variables ending in "GROQ".
        const auto suffix = AsciiText::toUpperCase (d.id);
        const auto baseName = "NUVEL_PROVIDER_BASE_" + suffix, modelsName = "NUVEL_PROVIDER_MODELS_" + suffix;
        const auto base = juce::SystemStats::getEnvironmentVariable (baseName, {}).trim();
        auto models = juce::SystemStats::getEnvironmentVariable (modelsName, {}).trim();

        // A refused base leaves the row's base untouched. A refused models address is also
        // cleared, so it cannot be applied below.
        if (base.isNotEmpty() && ! AiProviderRegistry::isLoopbackAddress (base))
            refuse (baseName);

        if (models.isNotEmpty() && ! AiProviderRegistry::isLoopbackAddress (models))
        {
            refuse (modelsName);
            models = {};
        }

        // A valid base brings its models address with it, or re-derives one when models is empty.
        // A models address on its own replaces only modelsUrl.
        if (base.isNotEmpty() && AiProviderRegistry::isLoopbackAddress (base))
            applyOverride (d, base, models);
        else if (models.isNotEmpty())
            d.modelsUrl = models;
    }
}

juce::Array<AiProviderDescriptor> createConfiguredProviders()
{
    auto providers = AiProviderRegistry::createDefaultProviders();
    applyEnvironmentOverrides (providers);
    return providers;
}

juce::Array<AiProviderDescriptor>& getMutableProviders()
{
    // C++ initialises a function-local static once, even with several threads, so every call
    // returns the same array.
    static juce::Array<AiProviderDescriptor> providers = createConfiguredProviders();
    return providers;
}
} // namespace

//==============================================================================
juce::Array<AiProviderDescriptor> AiProviderRegistry::createDefaultProviders()
{
    constexpr auto responses = AiApiKind::openAIResponses;
    constexpr auto chat = AiApiKind::chatCompletions;

    juce::Array<AiProviderDescriptor> providers;
    providers.add (row ("openai", "OpenAI", "https://api.openai.com/v1", responses, false,
                        "Authorization", "Bearer ", "gpt-5.4-nano", "https://platform.openai.com/api-keys"));

    // This row and the Gemini row store their models address explicitly. This row also carries the
    // extra version header that model-list requests send.
    auto anthropic = row ("anthropic", "Anthropic", "https://api.anthropic.com/v1", AiApiKind::anthropicMessages, true,
                          "x-api-key", "", "claude-sonnet-4-5", "https://console.anthropic.com/settings/keys");
    anthropic.extraHeaderName = "anthropic-version";
    anthropic.extraHeaderValue = "2023-06-01";
    providers.add (anthropic);

    providers.add (row ("openrouter", "OpenRouter", "https://openrouter.ai/api/v1", responses, false,
                        "Authorization", "Bearer ", "openrouter/free", "https://openrouter.ai/settings/keys"));
    providers.add (row ("groq", "Groq", "https://api.groq.com/openai/v1", responses, false,
                        "Authorization", "Bearer ", "openai/gpt-oss-120b", "https://console.groq.com/keys"));
    providers.add (row ("grok", "Grok (xAI)", "https://api.x.ai/v1", responses, false,
                        "Authorization", "Bearer ", "grok-4", "https://console.x.ai"));

    auto gemini = row ("gemini", "Gemini", "https://generativelanguage.googleapis.com/v1beta", AiApiKind::gemini, true,
                       "", "", "gemini-flash-lite-latest", "https://aistudio.google.com/app/apikey");
    // Gemini takes its key in the query, so its auth header name and prefix stay empty.
    gemini.apiKeyInQuery = true;
    providers.add (gemini);

    providers.add (row ("deepseek", "DeepSeek", "https://api.deepseek.com/v1", chat, false,
                        "Authorization", "Bearer ", "deepseek-chat", "https://platform.deepseek.com/api_keys"));
    providers.add (row ("together", "Together AI", "https://api.together.xyz/v1", chat, false,
                        "Authorization", "Bearer ", "meta-llama/Llama-3.3-70B-Instruct-Turbo", "https://api.together.ai/settings/api-keys"));
    providers.add (row ("fireworks", "Fireworks AI", "https://api.fireworks.ai/inference/v1", responses, false,
                        "Authorization", "Bearer ", "accounts/fireworks/models/llama-v3p1-70b-instruct", "https://fireworks.ai/account/api-keys"));
    providers.add (row ("cerebras", "Cerebras", "https://api.cerebras.ai/v1", chat, false,
                        "Authorization", "Bearer ", "llama-3.3-70b", "https://cloud.cerebras.ai"));
    providers.add (row ("huggingface", "Hugging Face", "https://router.huggingface.co/v1", chat, false,
                        "Authorization", "Bearer ", "meta-llama/Llama-3.3-70B-Instruct", "https://huggingface.co/settings/tokens"));
    return providers;
}

const juce::Array<AiProviderDescriptor>& AiProviderRegistry::getProviders()
{
    return getMutableProviders();
}

const AiProviderDescriptor* AiProviderRegistry::findProvider (const juce::String& id)
{
    // Ids are matched exactly after trimming, so case matters; the table's ids are lower case.
    const auto wanted = id.trim();

    for (const auto& d : getProviders())
        if (d.id == wanted)
            return &d;

    return nullptr;
}

juce::StringArray AiProviderRegistry::getIgnoredEnvironmentOverrides()
{
    // Works on a fresh default table, so the running table is not touched.
    auto providers = createDefaultProviders();
    juce::StringArray ignored;
    applyEnvironmentOverrides (providers, &ignored);
    return ignored;
}

bool AiProviderRegistry::setAddressOverride (const juce::String& id, const juce::String& baseUrl, const juce::String& modelsUrl)
{
    // Both addresses must be loopback, though an empty models address is allowed. If either is
    // refused, or the id is unknown, nothing changes and false is returned.
    if (! isLoopbackAddress (baseUrl) || (modelsUrl.trim().isNotEmpty() && ! isLoopbackAddress (modelsUrl)))
        return false;

    for (auto& d : getMutableProviders())
    {
        if (d.id == id.trim())
        {
            applyOverride (d, baseUrl, modelsUrl);
            return true;
        }
    }

    return false;
}

void AiProviderRegistry::clearAddressOverrides()
{
    // Restores the environment-configured addresses, not the built-in defaults, so environment
    // overrides survive a clear. Index i pairs the rows because both tables come from
    // createDefaultProviders in the same order.
    const auto configured = createConfiguredProviders();
    auto& providers = getMutableProviders();

    for (int i = 0; i < providers.size(); ++i)
    {
        providers.getReference (i).baseUrl = configured[i].baseUrl;
        providers.getReference (i).modelsUrl = configured[i].modelsUrl;
    }
}

bool AiProviderRegistry::isLoopbackAddress (const juce::String& url)
{
    const auto text = url.trim();
    juce::String rest;

    // The scheme is matched case-insensitively, and anything other than http or https is refused.
    if (AsciiText::startsWithIgnoreCase (text, "http://"))
        rest = text.substring (7);
    else if (AsciiText::startsWithIgnoreCase (text, "https://"))
        rest = text.substring (8);
    else
        return false;

    // The authority ends at the first "/", "?" or "#".
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);

    // User information ("user@host") could hide the real host behind a loopback-looking name.
    if (authority.containsChar ('@'))
        return false;

    juce::String host, port;

    // Bracketed IPv6: "[::1]:8080" gives host "::1" and port "8080". Text after "]" that does not
    // begin with ':' is refused.
    if (authority.startsWithChar ('['))
    {
        host = authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
        port = authority.fromFirstOccurrenceOf ("]", false, false);

        if (port.isNotEmpty() && ! port.startsWithChar (':'))
            return false;

        port = port.substring (1);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", false, false);
    }

    // A port, when present, must be digits only; its numeric range is not checked.
    if (port.isNotEmpty() && ! port.containsOnly ("0123456789"))
        return false;

    return host == "127.0.0.1" || host == "::1" || AsciiText::equalsIgnoreCase (host, "localhost");
}
