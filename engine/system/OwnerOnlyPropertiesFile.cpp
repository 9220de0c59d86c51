#include "OwnerOnlyPropertiesFile.h"

#include "OwnerOnlyFile.h"
#include "PropertiesFileText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
/** An exclusive lock on a folder (flock on the folder itself, so no lock file is left lying
    around), held while a save reads, merges and replaces a file in it. Every process that saves
    there takes the same lock, as does every other file object in this process.

    A process that hangs while holding it must not freeze every other one: after a while the
    save goes ahead unlocked, which is no worse than a save without any lock.
*/
class FolderLock final
{
public:
    explicit FolderLock (const juce::File& folder)
        : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd < 0)
            return;

        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUpAt)
            {
                ::close (fd);
                fd = -1;
                return;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    ~FolderLock()
    {
        // Closing the descriptor releases the lock.
        if (fd >= 0)
            ::close (fd);
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};

/** The file's values as they are on disk now; an absent file holds none. False when the file
    is there but cannot be read: writing over it would throw away what it holds.

    Plain reads rather than the framework's streams and XML classes: this also runs while static
    objects are destroyed at process exit, when those can no longer be used.
*/
bool readValuesOnDisk (const juce::File& file, PropertiesFileText::Values& values)
{
    values.clear();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return errno == ENOENT;

    std::string bytes;
    char buffer[16384];
    bool ok = true;

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            ok = false;
            break;
        }

        bytes.append (buffer, (size_t) got);
    }

    ::close (fd);

    if (ok)
        values = PropertiesFileText::read (bytes.data(), bytes.size());

    return ok;
}

void setIn (PropertiesFileText::Values& values, const juce::String& key, const juce::String& value)
{
    for (auto& entry : values)
    {
        if (entry.first == key)
        {
            entry.second = value;
            return;
        }
    }

    values.emplace_back (key, value);
}

void removeFrom (PropertiesFileText::Values& values, const juce::String& key)
{
    values.erase (std::remove_if (values.begin(), values.end(), [&key] (const auto& entry) { return entry.first == key; }), values.end());
}
} // namespace

//==============================================================================
OwnerOnlyPropertiesFile::OwnerOnlyPropertiesFile (const juce::File& f, const Options& o)
    : juce::PropertiesFile (f, o)
{
    // Automatic saving would go through the framework's writer, which creates world-readable
    // files; every save of this class goes through OwnerOnlyFile instead.
    jassert (o.millisecondsBeforeSaving < 0);

    // The framework read the file while it was constructed.
    rememberSyncedValues();
}

OwnerOnlyPropertiesFile::~OwnerOnlyPropertiesFile()
{
    saveAtomicallyIfNeeded();

    // Keeps the base class from trying again with its own writer.
    setNeedsToBeSaved (false);
}

juce::PropertiesFile::Options OwnerOnlyPropertiesFile::makeOptions (const juce::String& applicationName,
                                                                    const juce::String& filenameSuffix,
                                                                    const juce::String& folderName)
{
    Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = filenameSuffix;
    options.folderName = folderName;
    options.storageFormat = storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

bool OwnerOnlyPropertiesFile::saveAtomically()
{
    // The lock is held across the write so a value set meanwhile is not marked as saved.
    const juce::ScopedLock sl (getLock());

    const auto target = getFile();
    target.getParentDirectory().createDirectory();
    const FolderLock folderLock (target.getParentDirectory());

    PropertiesFileText::Values merged;

    if (! readValuesOnDisk (target, merged))
        return false;

    // Only this object's own changes go over what the file holds now: a value another process
    // saved meanwhile stays, unless this object changed that very value too.
    auto& props = getAllProperties();
    const auto& keys = props.getAllKeys();
    const auto& texts = props.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto synced = lastSynced.find (keys[i]);

        if (synced == lastSynced.end() || synced->second != texts[i])
            setIn (merged, keys[i], texts[i]);
    }

    for (const auto& [key, text] : lastSynced)
        if (! keys.contains (key))
            removeFrom (merged, key);

    if (! OwnerOnlyFile::writeText (target, PropertiesFileText::write (merged)))
        return false;

    props.clear();

    for (const auto& [key, text] : merged)
        props.set (key, text);

    rememberSyncedValues();
    setNeedsToBeSaved (false);
    return true;
}

bool OwnerOnlyPropertiesFile::saveAtomicallyIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || saveAtomically();
}

bool OwnerOnlyPropertiesFile::reload()
{
    const juce::ScopedLock sl (getLock());
    const auto ok = juce::PropertiesFile::reload();
    rememberSyncedValues();
    return ok;
}

void OwnerOnlyPropertiesFile::rememberSyncedValues()
{
    const juce::ScopedLock sl (getLock());
    const auto& props = getAllProperties();
    lastSynced.clear();

    for (int i = 0; i < props.size(); ++i)
        lastSynced[props.getAllKeys()[i]] = props.getAllValues()[i];
}
