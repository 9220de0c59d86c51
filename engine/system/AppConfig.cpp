#include "AppConfig.h"

#include "AsciiText.h"
#include "OwnerOnlyFile.h"
#include "ProductPaths.h"
#include "SecretCipher.h"

#include "BinaryData.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
/** Sets the value of the key, or of the first key that equals it by ASCII rules (keeping that
    key's spelling). The pairs' own case-blind matching follows the process locale: under a
    Turkish one "aip_openai" and "AIP_OPENAI" would be two keys.
*/
void setIgnoringAsciiCase (juce::StringPairArray& pairs, const juce::String& key, const juce::String& value)
{
    const auto index = AsciiText::indexOfIgnoreCase (pairs.getAllKeys(), key);
    const auto ignoresCase = pairs.getIgnoresCase();
    pairs.setIgnoresCase (false);
    pairs.set (index < 0 ? key : pairs.getAllKeys()[index], value);
    pairs.setIgnoresCase (ignoresCase);
}

void addPairs (juce::StringPairArray& target, const juce::StringPairArray& source)
{
    for (int i = 0; i < source.size(); ++i)
        setIgnoringAsciiCase (target, source.getAllKeys()[i], source.getAllValues()[i]);
}

juce::String valueOf (const juce::StringPairArray& pairs, const juce::String& key)
{
    const auto index = AsciiText::indexOfIgnoreCase (pairs.getAllKeys(), key);
    return index < 0 ? juce::String() : pairs.getAllValues()[index];
}
} // namespace

AppConfig::AppConfig (const char* resourceData, int resourceSize, const juce::String& key, const juce::File& localFile)
{
    if (resourceData != nullptr && resourceSize > 0)
        addPairs (values, parseKeyValueText (decipherText (resourceData, resourceSize, key)));

    // The local file may hold service credentials, so it only counts when no one else can read
    // or change it.
    if (OwnerOnlyFile::isOwnerOnly (localFile))
        addPairs (values, parseKeyValueText (localFile.loadFileAsString()));
}

namespace
{
/** The compiled resource with the key that reads it, and the local file, as they are now. */
AppConfig readForThisProcess()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("AppConfig_enc", size);

    // A key file replaces the key for stored secrets; the compiled text may still be
    // enciphered with the built-in one. Which key reads it is decided on the compiled
    // text alone, so pairs from the local file cannot hide the compiled ones.
    auto key = SecretCipher::getKey();

    if (AppConfig (data, size, key).getValues().size() == 0)
        key = SecretCipher::getBuiltInKey();

    return AppConfig (data, size, key, AppConfig::getLocalConfigFile());
}

/** Every configuration the process has read: the latest answers getInstance(), the earlier
    ones stay alive for whoever still holds a reference to them (reload is rare, so they are
    few). The first is read before the list is complete: the leak detector's count, made with
    it, then outlives every one of them.
*/
struct ProcessConfigurations
{
    explicit ProcessConfigurations (AppConfig first)
    {
        all.push_back (std::make_unique<const AppConfig> (std::move (first)));
        latest = all.back().get();
    }

    std::mutex lock;
    std::vector<std::unique_ptr<const AppConfig>> all;
    std::atomic<const AppConfig*> latest { nullptr };
};

ProcessConfigurations& getProcessConfigurations()
{
    static ProcessConfigurations configurations (readForThisProcess());
    return configurations;
}
} // namespace

const AppConfig& AppConfig::getInstance()
{
    return *getProcessConfigurations().latest.load (std::memory_order_acquire);
}

void AppConfig::reload()
{
    auto& configurations = getProcessConfigurations();
    auto fresh = std::make_unique<const AppConfig> (readForThisProcess());
    const std::lock_guard<std::mutex> g (configurations.lock);
    configurations.latest.store (fresh.get(), std::memory_order_release);
    configurations.all.push_back (std::move (fresh));
}

juce::File AppConfig::getLocalConfigFile()
{
    return ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Nuvel.config");
}

juce::String AppConfig::get (const juce::String& key, const juce::String& defaultValue) const
{
    const auto value = valueOf (values, key).trim();
    return value.isEmpty() ? defaultValue : value;
}

bool AppConfig::getBool (const juce::String& key, bool defaultValue) const
{
    const auto value = AsciiText::toUpperCase (valueOf (values, key).trim());

    if (value == "TRUE" || value == "1" || value == "ON" || value == "YES")
        return true;

    if (value == "FALSE" || value == "0" || value == "OFF" || value == "NO")
        return false;

    return defaultValue;
}

int AppConfig::getInt (const juce::String& key, int defaultValue) const
{
    const auto value = valueOf (values, key).trim();
    return value.isEmpty() ? defaultValue : value.getIntValue();
}

bool AppConfig::getFlag (const juce::String& prefix, const juce::String& name, bool defaultValue) const
{
    const auto value = valueOf (values, AsciiText::toUpperCase (prefix + name)).trim();
    return value.isEmpty() ? defaultValue : value == "1";
}

bool AppConfig::isProviderEnabled (const juce::String& providerId) const
{
    return getFlag ("AIP_", providerId, true);
}

juce::String AppConfig::getVersion() const
{
    return get ("VERSION", JucePlugin_VersionString);
}

AppConfig::CatalogueServer AppConfig::getCatalogueServer() const
{
    return { get ("CATALOGUE_SERVER"), get ("CATALOGUE_USER"), get ("CATALOGUE_PASSWORD") };
}

juce::StringPairArray AppConfig::parseKeyValueText (const juce::String& text)
{
    juce::StringPairArray pairs (true);

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();
        const auto equals = line.indexOfChar ('=');

        if (line.isEmpty() || line.startsWithChar ('#') || equals <= 0)
            continue;

        setIgnoringAsciiCase (pairs, line.substring (0, equals).trim(), line.substring (equals + 1).trim());
    }

    return pairs;
}
