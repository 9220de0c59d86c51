#pragma once

#include "AiProviderDescriptor.h"

//==============================================================================
/** The built-in table of the eleven providers, built once per process and read-only after.

    For tests and for checking the built program against a local server, a provider's addresses
    can be pointed at a loopback server (http or https on 127.0.0.1, ::1 or localhost; nothing
    else is accepted), either through the environment when the table is first built:
        NUVEL_PROVIDER_BASE_<ID>=http://127.0.0.1:<port>/<prefix>     (ID: the id in upper case)
        NUVEL_PROVIDER_MODELS_<ID>=http://127.0.0.1:<port>/<path>     (optional)
    or with setAddressOverride. The dialect stays the table's. Without an override only the
    table's own HTTPS addresses are used.
*/
class AiProviderRegistry final
{
public:
    /** A new array with the eleven rows, in the order every provider list is shown. */
    [[nodiscard]] static juce::Array<AiProviderDescriptor> createDefaultProviders();

    /** The process-wide table (built on first use, thread-safe). Don't change it. */
    [[nodiscard]] static const juce::Array<AiProviderDescriptor>& getProviders();

    /** The row whose id equals the trimmed argument (case-sensitive), or null. The pointer
        stays valid for the life of the process.
    */
    [[nodiscard]] static const AiProviderDescriptor* findProvider (const juce::String& id);

    //==============================================================================
    /** Points a provider at a loopback server. The models address becomes the given one, or
        is derived from the new base when empty. False (and nothing changed) for an unknown id
        or an address that is not loopback. Call before requests start: rows are read without
        a lock.
    */
    static bool setAddressOverride (const juce::String& id, const juce::String& baseUrl, const juce::String& modelsUrl = {});

    /** One line for each override variable of the environment that names no loopback address
        and is therefore ignored: the variable's name and why. The program prints these at start,
        so that a mistyped address is not taken for a provider that cannot be reached.
    */
    [[nodiscard]] static juce::StringArray getIgnoredEnvironmentOverrides();

    /** Puts every row's addresses back to the table's own (environment overrides included). */
    static void clearAddressOverrides();

    /** True for an http or https address whose host is 127.0.0.1, ::1 or localhost. */
    [[nodiscard]] static bool isLoopbackAddress (const juce::String& url);

    AiProviderRegistry() = delete;
};
