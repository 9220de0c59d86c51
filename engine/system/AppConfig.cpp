#include "AppConfig.h"

#include "OwnerOnlyFile.h"
#include "ProductPaths.h"
#include "SecretCipher.h"

#include "BinaryData.h"

namespace
{
void addPairs (juce::StringPairArray& target, const juce::StringPairArray& source)
{
    for (int i = 0; i < source.size(); ++i)
        target.set (source.getAllKeys()[i], source.getAllValues()[i]);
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

const AppConfig& AppConfig::getInstance()
{
    static const AppConfig instance = [] {
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("AppConfig_enc", size);

        // A key file replaces the key for stored secrets; the compiled text may still be
        // enciphered with the built-in one. Which key reads it is decided on the compiled
        // text alone, so pairs from the local file cannot hide the compiled ones.
        auto key = SecretCipher::getKey();

        if (AppConfig (data, size, key).values.size() == 0)
            key = SecretCipher::getBuiltInKey();

        return AppConfig (data, size, key, getLocalConfigFile());
    }();

    return instance;
}

juce::File AppConfig::getLocalConfigFile()
{
    return ProductPaths::getDefaultDataDirectoryFor ("Nuvel").getChildFile ("Nuvel.config");
}

juce::String AppConfig::get (const juce::String& key, const juce::String& defaultValue) const
{
    const auto value = values.getValue (key, {}).trim();
    return value.isEmpty() ? defaultValue : value;
}

bool AppConfig::getBool (const juce::String& key, bool defaultValue) const
{
    const auto value = values.getValue (key, {}).trim().toUpperCase();

    if (value == "TRUE" || value == "1" || value == "ON" || value == "YES")
        return true;

    if (value == "FALSE" || value == "0" || value == "OFF" || value == "NO")
        return false;

    return defaultValue;
}

int AppConfig::getInt (const juce::String& key, int defaultValue) const
{
    const auto value = values.getValue (key, {}).trim();
    return value.isEmpty() ? defaultValue : value.getIntValue();
}

bool AppConfig::getFlag (const juce::String& prefix, const juce::String& name, bool defaultValue) const
{
    const auto value = values.getValue ((prefix + name).toUpperCase(), {}).trim();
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

        pairs.set (line.substring (0, equals).trim(), line.substring (equals + 1).trim());
    }

    return pairs;
}
