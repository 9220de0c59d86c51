#include "ProductPaths.h"

#include "OwnerOnlyFile.h"
#include "OwnerOnlyPropertiesFile.h"
#include "AsciiText.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace
{
struct PathsFileCache
{
    juce::CriticalSection lock;
    std::map<juce::String, std::unique_ptr<OwnerOnlyPropertiesFile>> files;

    // Files dropped by flushAll stay alive: another thread may still hold the pointer it got
    // before the flush. They are saved already, and there are only ever a handful.
    std::vector<std::unique_ptr<OwnerOnlyPropertiesFile>> retired;
};

PathsFileCache& getPathsFileCache()
{
    static PathsFileCache cache;
    return cache;
}

juce::File folderFromStoredPath (const juce::String& text)
{
    // A relative path would be resolved against whatever the host's working folder is.
    const auto path = text.trim();
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isSafePathPart (const juce::String& part)
{
    return part.isNotEmpty() && part != "." && part != ".." && ! part.containsAnyOf ("/\\") && ! part.containsChar (0);
}
} // namespace

//==============================================================================
ProductPaths::ProductPaths (juce::String name)
    : productName (std::move (name))
{
}

ProductPaths& ProductPaths::getInstance()
{
    static ProductPaths instance ("Nuvel");
    static const bool synced = instance.syncWithRegistry();
    juce::ignoreUnused (synced);
    return instance;
}

juce::File ProductPaths::getApplicationDataFolder()
{
    // The framework's own answer on Linux comes from ~/.config/user-dirs.dirs and never looks
    // at the environment, so XDG_CONFIG_HOME is read here. A value that is not an absolute path
    // is to be ignored (the framework would take "~..." as one).
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto homeConfig = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    if (! configHome.startsWithChar ('/'))
        return homeConfig;

    // Earlier versions kept everything under ~/.config whatever the variable said. Data found
    // there only stays where it is, or settings, the chosen data folder and the key that
    // deciphers stored API keys would all seem gone after an upgrade.
    // Only files of that data count: an empty "Tovrin" folder (left after deleting the data)
    // holds nothing to find, and taking it would put everything where the variable says not to.
    const juce::File xdgConfig (configHome);
    const juce::String vendor ("Tovrin");

    if (! xdgConfig.getChildFile (vendor).isDirectory() && holdsEarlierData (homeConfig.getChildFile (vendor)))
        return homeConfig;

    return xdgConfig;
}

bool ProductPaths::holdsEarlierData (const juce::File& vendorFolder)
{
    // The files every start of an earlier version left there: the folder handed on, the
    // override, the settings and the key that deciphers the stored API keys.
    const char* const files[] = { "Plugin/Nuvel/DataDirectory", "Nuvel/Nuvel.paths", "Nuvel/Nuvel.settings", "Nuvel/Nuvel.key" };

    for (const auto* name : files)
        if (vendorFolder.getChildFile (name).existsAsFile())
            return true;

    return false;
}

bool ProductPaths::canWriteInto (const juce::File& folder, juce::String* problem)
{
    // A fresh name, so no file of the user's is touched, and written the owner-only way, which
    // replaces rather than follows a symbolic link.
    const auto probe = folder.getNonexistentChildFile (".nuvel-write-check", ".tmp", false);

    if (! OwnerOnlyFile::writeText (probe, "x", problem))
        return false;

    probe.deleteFile();
    return true;
}

juce::File ProductPaths::getDataDirectory() const
{
    const auto folder = getDataDirectoryOverride();

    if (folder != juce::File() && (folder.isDirectory() || folder.createDirectory().wasOk()))
        return folder;

    return getDefaultDataDirectory();
}

juce::File ProductPaths::getDefaultDataDirectory() const
{
    return getDefaultDataDirectoryFor (productName);
}

juce::File ProductPaths::getDefaultDataDirectoryFor (const juce::String& name)
{
    auto folder = getApplicationDataFolder().getChildFile ("Tovrin").getChildFile (name);
    folder.createDirectory();
    return folder;
}

juce::File ProductPaths::getDataDirectoryOverride() const
{
    // Another instance (the standalone program beside a plug-in, a second standalone) may have
    // moved the folder since this one read the paths file; the next start reads what it says.
    auto* pathsFile = getPathsFile();
    pathsFile->takeInChangesOnDisk();
    return folderFromStoredPath (pathsFile->getValue (overrideKey));
}

juce::String ProductPaths::describeDataFolderProblem() const
{
    const auto chosen = getDataDirectoryOverride();
    const auto folder = getDataDirectory();
    juce::String problem;

    const bool usable = folder.isDirectory() ? canWriteInto (folder, &problem) : OwnerOnlyFile::createFolder (folder, &problem);

    if (! usable)
        return "Cannot use the data folder: " + problem + " - settings and API keys are kept only until the program closes.";

    // The chosen folder is gone (an unplugged drive, say): what is saved now goes elsewhere.
    if (chosen != juce::File() && chosen != folder)
    {
        OwnerOnlyFile::createFolder (chosen, &problem);
        return "The chosen data folder is not available: " + problem + " - using " + folder.getFullPathName() + " instead.";
    }

    return {};
}

bool ProductPaths::setDataDirectoryOverride (const juce::File& folder)
{
    auto* paths = getPathsFile();

    if (folder == juce::File())
    {
        paths->removeValue (overrideKey);
    }
    else
    {
        if (! folder.createDirectory().wasOk() || ! canWriteInto (folder))
            return false;

        paths->setValue (overrideKey, folder.getFullPathName());
    }

    if (! paths->saveAtomicallyIfNeeded())
        return false;

    // The registry value follows at once. Left alone, it would still name the previous folder
    // at the next start, which takes it for a missing override and brings that folder back.
    // Removing the override clears the value, so that start uses the default folder again
    // (and records it there itself).
    writeRegistryString (getRegistryKeyPath (productName), registryValueName,
                         folder == juce::File() ? juce::String() : folder.getFullPathName());
    return true;
}

OwnerOnlyPropertiesFile* ProductPaths::getPathsFile() const
{
    auto& cache = getPathsFileCache();
    const juce::ScopedLock sl (cache.lock);

    auto& slot = cache.files[productName];

    if (slot == nullptr)
    {
        const auto file = getDefaultDataDirectory().getChildFile (productName + ".paths");
        slot = std::make_unique<OwnerOnlyPropertiesFile> (
            file, OwnerOnlyPropertiesFile::makeOptions (productName, "paths", "Tovrin/" + productName));
    }

    return slot.get();
}

juce::StringArray ProductPaths::flushAll()
{
    juce::StringArray problems;
    auto& cache = getPathsFileCache();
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

bool ProductPaths::syncWithRegistry()
{
    const auto keyPath = getRegistryKeyPath (productName);

    if (! getDataDirectoryOverride().isDirectory())
    {
        juce::String stored;

        if (readRegistryString (keyPath, registryValueName, stored))
        {
            const auto folder = folderFromStoredPath (stored);

            // The default folder applies anyway when there is no override; storing it would
            // turn every later start's "(default)" into a fixed path.
            if (folder.isDirectory() && folder != getDefaultDataDirectory())
                setDataDirectoryOverride (folder);
        }
    }

    const auto folder = getDataDirectory();

    if (folder != juce::File())
        writeRegistryString (keyPath, registryValueName, folder.getFullPathName());

    return true;
}

juce::String ProductPaths::getRegistryKeyPath (const juce::String& name)
{
    return "Software\\Tovrin\\Plugin\\" + name;
}

//==============================================================================
juce::File getRegistryValueFile (const juce::String& keyPath, const juce::String& valueName)
{
    auto parts = juce::StringArray::fromTokens (keyPath, "\\/", {});
    parts.removeEmptyStrings (false);

    if (! parts.isEmpty() && AsciiText::equalsIgnoreCase (parts[0], "Software"))
        parts.remove (0);

    parts.add (valueName);

    auto file = ProductPaths::getApplicationDataFolder();

    for (const auto& part : parts)
    {
        if (! isSafePathPart (part))
            return {};

        file = file.getChildFile (part);
    }

    return file;
}

bool readRegistryString (const juce::String& keyPath, const juce::String& valueName, juce::String& out)
{
    const auto file = getRegistryValueFile (keyPath, valueName);

    if (! file.existsAsFile())
        return false;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return false;

    // Like a registry string, the value ends at its first zero.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto length = (int) std::distance (bytes, std::find (bytes, bytes + data.getSize(), '\0'));

    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return false;

    out = juce::String::fromUTF8 (bytes, length);
    return true;
}

bool writeRegistryString (const juce::String& keyPath, const juce::String& valueName, const juce::String& value)
{
    const auto file = getRegistryValueFile (keyPath, valueName);
    return file != juce::File() && OwnerOnlyFile::writeText (file, value);
}
