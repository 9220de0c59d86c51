#include "SettingsStore.h"

#include "OwnerOnlyPropertiesFile.h"
#include "ProductPaths.h"

#include <map>
#include <memory>
#include <vector>

namespace
{
struct SettingsFileCache
{
    juce::CriticalSection lock;
    std::map<juce::String, std::unique_ptr<OwnerOnlyPropertiesFile>> files;

    // Files dropped by flushAll stay alive: another thread may still hold the pointer it got
    // before the flush. They are saved already, and there are only ever a handful.
    std::vector<std::unique_ptr<OwnerOnlyPropertiesFile>> retired;
};

SettingsFileCache& getSettingsFileCache()
{
    static SettingsFileCache cache;
    return cache;
}
} // namespace

//==============================================================================
SettingsStore::SettingsStore (juce::String product, juce::String key, juce::String prefix,
                              juce::String vendor, juce::File folder, const ProductPaths* pathsToFollow)
    : productName (std::move (product))
    , vendorFolder (vendor.isNotEmpty() ? std::move (vendor) : "Tovrin/" + productName)
    , dataDirectory (std::move (folder))
    , cipherKey (std::move (key))
    , cipherPrefix (std::move (prefix))
    , paths (pathsToFollow)
{
}

SettingsStore& SettingsStore::getInstance()
{
    static SettingsStore instance ("Nuvel", SecretCipher::getKey(), SecretCipher::getPrefix(),
                                   "Tovrin/Nuvel", ProductPaths::getInstance().getDataDirectory(), &ProductPaths::getInstance());
    return instance;
}

juce::File SettingsStore::getSettingsFileLocation() const
{
    return getSettingsFileLocationIn (dataDirectory);
}

juce::File SettingsStore::getSettingsFileLocationIn (const juce::File& folder) const
{
    // The framework's default location on Linux is under the home folder, not the application
    // data folder, so the file is always given explicitly.
    const auto resolved = folder != juce::File() ? folder
                                                 : ProductPaths::getApplicationDataFolder().getChildFile (vendorFolder);

    return resolved.getChildFile (productName + ".settings");
}

OwnerOnlyPropertiesFile* SettingsStore::getSettingsFile() const
{
    return getSettingsFileIn (dataDirectory);
}

OwnerOnlyPropertiesFile* SettingsStore::getSettingsFileIn (const juce::File& folder) const
{
    auto& cache = getSettingsFileCache();
    const juce::ScopedLock sl (cache.lock);

    const auto cacheKey = (folder != juce::File() ? folder.getFullPathName() : vendorFolder) + "/" + productName;
    auto& slot = cache.files[cacheKey];

    if (slot == nullptr)
        slot = std::make_unique<OwnerOnlyPropertiesFile> (getSettingsFileLocationIn (folder),
                                                          OwnerOnlyPropertiesFile::makeOptions (productName, "settings", vendorFolder));

    return slot.get();
}

juce::StringArray SettingsStore::flushAll()
{
    juce::StringArray problems;
    auto& cache = getSettingsFileCache();
    const juce::ScopedLock sl (cache.lock);

    for (auto& entry : cache.files)
    {
        if (! entry.second->saveAtomicallyIfNeeded())
            problems.add (entry.second->getSaveProblem());

        cache.retired.push_back (std::move (entry.second));
    }

    cache.files.clear();
    return problems;
}

bool SettingsStore::copyToFolder (const juce::File& folder) const
{
    return folder != juce::File() && getSettingsFile()->writeCopyIfAbsent (getSettingsFileLocationIn (folder));
}

void SettingsStore::followMovedDataFolder (const juce::File& folder)
{
    // Held across the copy, so a change made meanwhile on another thread either is in the copy
    // or is merged after it; merged first, it would leave a file that the copy then skips.
    const juce::ScopedLock sl (movedFolderLock);
    const bool backHome = folder == juce::File() || getSettingsFileLocationIn (folder) == getSettingsFileLocation();

    if (! backHome)
        copyToFolder (folder);

    movedFolder = backHome ? juce::File() : folder;
}

void SettingsStore::followDataFolderInUse()
{
    // Another instance (a plug-in in a host, a second standalone program) may have moved the
    // data folder since this store was made; the next start reads the folder the paths name now.
    if (paths == nullptr)
        return;

    const auto inUse = paths->getDataDirectory();
    const auto followed = movedFolder != juce::File() ? movedFolder : dataDirectory;

    if (inUse != juce::File() && getSettingsFileLocationIn (inUse) != getSettingsFileLocationIn (followed))
        followMovedDataFolder (inUse);
}

bool SettingsStore::mergeIntoMovedFolder (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (movedFolderLock);

    if (movedFolder == juce::File())
        return true;

    // That folder's own file object, as a store there would use it: the save puts this one
    // change over what the file holds, under that folder's lock, and leaves every other value
    // there as it is (a damaged file gets back what the object read from it before). The object
    // may already hold the value from an earlier change while the file no longer does.
    auto* moved = getSettingsFileIn (movedFolder);
    moved->setValueAsOwnChange (key, value);

    if (moved->saveAtomicallyIfNeeded())
        return true;

    writeProblem = moved->getSaveProblem();
    return false;
}

//==============================================================================
juce::String SettingsStore::getValue (const juce::String& key, const juce::String& defaultValue) const
{
    return getSettingsFile()->getValue (key, defaultValue);
}

bool SettingsStore::setValue (const juce::String& key, const juce::String& value)
{
    // Held from the comparison to the last write: two threads storing one key would otherwise
    // merge in another order than they changed this file, and leave the two folders disagreeing.
    // Taken before the file's own lock, as followMovedDataFolder does.
    const juce::ScopedLock movedSl (movedFolderLock);
    auto* file = getSettingsFile();
    bool changed = false;

    {
        const juce::ScopedLock sl (file->getLock());
        changed = ! file->containsKey (key) || file->getValue (key) != value;
        file->setValue (key, value);
    }

    followDataFolderInUse();
    writeProblem.clear();

    // Only a real change goes to a folder moved to: the settings dialog stores every value on
    // each Save, and those left as they were must not replace what that folder holds. That
    // folder is written first: the next start reads it, so a process ended between the two
    // writes still finds the change there.
    const bool merged = ! changed || mergeIntoMovedFolder (key, value);
    const bool saved = file->saveAtomicallyIfNeeded();

    if (! saved && writeProblem.isEmpty())
        writeProblem = file->getSaveProblem();

    return merged && saved;
}

juce::String SettingsStore::getWriteProblem() const
{
    const juce::ScopedLock sl (movedFolderLock);
    return writeProblem;
}

bool SettingsStore::isStored (const juce::String& key) const
{
    const juce::ScopedLock sl (movedFolderLock);
    return getSettingsFile()->isSaved (key) && (movedFolder == juce::File() || getSettingsFileIn (movedFolder)->isSaved (key));
}

juce::String SettingsStore::takeLoadProblem() const
{
    return getSettingsFile()->takeLoadProblem();
}

juce::String SettingsStore::getSecureValue (const juce::String& key) const
{
    const auto raw = getValue (key, {});

    if (raw.isEmpty())
        return {};

    if (cipherPrefix.isNotEmpty() && raw.startsWith (cipherPrefix))
    {
        const auto cipher = raw.substring (cipherPrefix.length());
        return decipherText (cipher.toRawUTF8(), (int) cipher.getNumBytesAsUTF8(), cipherKey).trim();
    }

    return raw.trim();
}

bool SettingsStore::setSecureValue (const juce::String& key, const juce::String& value)
{
    const auto trimmed = value.trim();
    juce::String stored;

    if (trimmed.isNotEmpty() && cipherKey.isNotEmpty())
    {
        const auto cipher = SecretCipher::encipherText (trimmed, cipherKey);

        if (cipher.isNotEmpty())
            stored = cipherPrefix + cipher;
    }

    return setValue (key, stored);
}
