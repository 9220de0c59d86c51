#include "OwnerOnlyPropertiesFile.h"

#include "OwnerOnlyFile.h"
#include "PropertiesFileText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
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

enum class DiskState
{
    absent,
    whole,
    damaged, // there, readable, but no whole properties file: cut short, emptied, edited by hand
    unreadable
};

/** The file's values as they are on disk now; an absent file holds none, a damaged one what
    can still be read from it.

    Plain reads rather than the framework's streams and XML classes: this also runs while static
    objects are destroyed at process exit, when those can no longer be used.
*/
DiskState readValuesOnDisk (const juce::File& file, PropertiesFileText::Values& values, int& error)
{
    values.clear();
    error = 0;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
    {
        // A file where one of its folders must be means the file cannot be there either; the
        // write that follows says what stands in the way.
        error = errno;
        return error == ENOENT || error == ENOTDIR ? DiskState::absent : DiskState::unreadable;
    }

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

            error = errno;
            ok = false;
            break;
        }

        bytes.append (buffer, (size_t) got);
    }

    ::close (fd);

    if (! ok)
        return DiskState::unreadable;

    bool complete = false;
    values = PropertiesFileText::read (bytes.data(), bytes.size(), &complete);
    return complete ? DiskState::whole : DiskState::damaged;
}

juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}

/** Gives a damaged file a name of its own beside it ("<name>.damaged", then "-2", "-3" ...), so
    the save that replaces it throws nothing away that someone may want back. An empty file
    holds nothing to keep, and a file kept already under such a name is not kept twice. False
    when the file could not be kept; otherwise keptAs names the copy (empty when none was needed).
*/
bool keepDamagedFileAside (const juce::File& file, juce::File& keptAs)
{
    keptAs = juce::File();
    const std::string path (file.getFullPathName().toRawUTF8());
    struct stat info {};

    if (::stat (path.c_str(), &info) != 0)
        return errno == ENOENT;

    if (info.st_size == 0)
        return true;

    for (int n = 1; n <= 1000; ++n)
    {
        const auto aside = path + ".damaged" + (n > 1 ? "-" + std::to_string (n) : std::string());

        // A second name for the same file: the save then replaces the first name only, and an
        // existing file of that name is never written over.
        bool kept = ::link (path.c_str(), aside.c_str()) == 0;

        if (! kept)
        {
            struct stat existing {};
            const bool taken = ::lstat (aside.c_str(), &existing) == 0;

            // Kept already (a repair that could not be written leaves the damaged file there).
            if (taken && existing.st_dev == info.st_dev && existing.st_ino == info.st_ino)
            {
                keptAs = juce::File (juce::String::fromUTF8 (aside.c_str()));
                return true;
            }

            if (taken)
                continue;

            // A file system without hard links: the file itself takes the new name.
            kept = errno == ENOENT && ::rename (path.c_str(), aside.c_str()) == 0;
        }

        // It may still hold secrets, whoever wrote it last.
        if (kept)
        {
            ::chmod (aside.c_str(), 0600);
            keptAs = juce::File (juce::String::fromUTF8 (aside.c_str()));
        }

        return kept;
    }

    return false;
}

/** What tells one state of a file on disk from another: a save elsewhere replaces the file, so
    its identity and time change.
*/
OwnerOnlyPropertiesFile::DiskIdentity identityOnDisk (const juce::File& file)
{
    OwnerOnlyPropertiesFile::DiskIdentity identity;
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        identity = { true, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
                     (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };

    return identity;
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

    // The framework read the file while it was constructed, but gives up on the whole file at
    // the first fault; the values are read again the way a save reads them.
    loadFromDisk();
}

void OwnerOnlyPropertiesFile::loadFromDisk()
{
    const juce::ScopedLock sl (getLock());
    const auto target = getFile();

    PropertiesFileText::Values values;
    int error = 0;
    auto onDisk = readValuesOnDisk (target, values, error);
    loadProblem.clear();

    if (onDisk == DiskState::damaged)
    {
        // Kept aside and written again whole at once, as the next save would, so that every
        // later reader (another process, the next start) finds what could be read, and the user
        // can be told where the damaged file went. Under the folder's lock, and read again
        // there, in case another process repaired it meanwhile.
        const FolderLock folderLock (target.getParentDirectory());
        onDisk = readValuesOnDisk (target, values, error);

        if (onDisk == DiskState::damaged)
        {
            juce::File keptAs;
            // An emptied file (a full disk, a crash of whatever wrote it) has nothing to keep
            // aside, but everything it held is gone: the user hears of that as well.
            const bool emptied = target.existsAsFile() && target.getSize() == 0;

            if (! keepDamagedFileAside (target, keptAs))
                loadProblem = target.getFullPathName() + " is damaged; what could still be read from it is in use, but no copy of it could be kept";
            else if (keptAs != juce::File())
                loadProblem = target.getFullPathName() + " was damaged; what could still be read from it is in use, and the damaged file is kept as "
                              + keptAs.getFullPathName();
            else if (emptied)
                loadProblem = target.getFullPathName() + " was empty; everything saved in it is gone";

            if (keptAs != juce::File() || emptied)
                OwnerOnlyFile::writeText (target, PropertiesFileText::write (values));
        }
    }
    else if (onDisk == DiskState::unreadable)
    {
        loadProblem = "cannot read " + target.getFullPathName() + " (" + describeError (error) + ")";
    }

    auto& props = getAllProperties();
    props.clear();

    for (const auto& [key, text] : values)
        props.set (key, text);

    rememberSyncedValues();
    diskIdentity = identityOnDisk (target);
    setNeedsToBeSaved (false);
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
    int error = 0;
    const auto onDisk = readValuesOnDisk (target, merged, error);

    // A folder named like the file cannot be read, nor written over: the write says so.
    if (onDisk == DiskState::unreadable && error != EISDIR)
        return failSave ("cannot read " + target.getFullPathName() + " (" + describeError (error) + ")");

    // A damaged file would otherwise count as one that lost every value this object holds. It
    // is kept aside, and all of this object's values go over what could still be read from it.
    // A file deleted since this object last read or wrote it would lose them the same way.
    const bool damaged = onDisk == DiskState::damaged;
    const bool writeEverything = damaged || (onDisk == DiskState::absent && ! lastSynced.empty());
    juce::File keptAs;

    if (damaged && ! keepDamagedFileAside (target, keptAs))
        return failSave ("cannot keep the damaged " + target.getFullPathName() + " aside (" + describeError (errno) + ")");

    // Only this object's own changes go over what the file holds now: a value another process
    // saved meanwhile stays, unless this object changed that very value too.
    auto& props = getAllProperties();
    const auto& keys = props.getAllKeys();
    const auto& texts = props.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto synced = lastSynced.find (keys[i]);

        if (writeEverything || synced == lastSynced.end() || synced->second != texts[i])
            setIn (merged, keys[i], texts[i]);
    }

    for (const auto& [key, text] : lastSynced)
        if (! keys.contains (key))
            removeFrom (merged, key);

    juce::String problem;

    if (! OwnerOnlyFile::writeText (target, PropertiesFileText::write (merged), &problem))
        return failSave (problem);

    props.clear();

    for (const auto& [key, text] : merged)
        props.set (key, text);

    rememberSyncedValues();
    diskIdentity = identityOnDisk (target);
    saveProblem.clear();
    setNeedsToBeSaved (false);
    return true;
}

bool OwnerOnlyPropertiesFile::failSave (const juce::String& problem)
{
    saveProblem = problem;
    return false;
}

juce::String OwnerOnlyPropertiesFile::getSaveProblem() const
{
    const juce::ScopedLock sl (getLock());
    return saveProblem;
}

juce::String OwnerOnlyPropertiesFile::takeLoadProblem()
{
    const juce::ScopedLock sl (getLock());
    return std::exchange (loadProblem, {});
}

bool OwnerOnlyPropertiesFile::isSaved (const juce::String& key) const
{
    const juce::ScopedLock sl (getLock());
    const auto synced = lastSynced.find (key);

    if (! containsKey (key))
        return synced == lastSynced.end();

    return synced != lastSynced.end() && synced->second == getValue (key);
}

bool OwnerOnlyPropertiesFile::takeInChangesOnDisk()
{
    const juce::ScopedLock sl (getLock());
    const auto target = getFile();
    const auto now = identityOnDisk (target);

    if (now == diskIdentity)
        return false;

    PropertiesFileText::Values values;
    int error = 0;

    // Only a whole file is news. One that went missing or is damaged loses nothing here; the
    // next save deals with it as with any other.
    if (readValuesOnDisk (target, values, error) != DiskState::whole)
        return false;

    // What this object changed itself stays, to be written by its next save; everything else
    // becomes what the file holds now.
    auto& props = getAllProperties();
    std::map<juce::String, juce::String> onDisk (values.begin(), values.end());

    for (const auto& key : juce::StringArray (props.getAllKeys()))
    {
        const auto synced = lastSynced.find (key);
        const bool ownChange = synced == lastSynced.end() || synced->second != props[key];

        if (ownChange)
            continue;

        if (const auto there = onDisk.find (key); there != onDisk.end())
            props.set (key, there->second);
        else
            props.remove (juce::StringRef (key));
    }

    for (const auto& [key, text] : onDisk)
        if (! props.containsKey (key) && lastSynced.find (key) == lastSynced.end())
            props.set (key, text);

    lastSynced = std::move (onDisk);
    diskIdentity = now;
    return true;
}

bool OwnerOnlyPropertiesFile::writeCopyIfAbsent (const juce::File& target)
{
    const juce::ScopedLock sl (getLock());

    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // Under the folder's lock, so a process that saves its own file there meanwhile is not
    // written over.
    const FolderLock folderLock (target.getParentDirectory());
    struct stat info {};

    if (::lstat (target.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT)
        return false;

    const auto& props = getAllProperties();
    PropertiesFileText::Values values;

    for (int i = 0; i < props.size(); ++i)
        values.emplace_back (props.getAllKeys()[i], props.getAllValues()[i]);

    return OwnerOnlyFile::writeText (target, PropertiesFileText::write (values));
}

bool OwnerOnlyPropertiesFile::saveAtomicallyIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || saveAtomically();
}

void OwnerOnlyPropertiesFile::setValueAsOwnChange (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (getLock());
    setValue (key, value);

    // What the file held when last read may have been replaced since by another process; a
    // value that only matches that old reading must still be written.
    lastSynced.erase (key);
    setNeedsToBeSaved (true);
}

bool OwnerOnlyPropertiesFile::reload()
{
    const juce::ScopedLock sl (getLock());
    loadFromDisk();
    return ! getFile().exists() || loadProblem.isEmpty();
}

void OwnerOnlyPropertiesFile::rememberSyncedValues()
{
    const juce::ScopedLock sl (getLock());
    const auto& props = getAllProperties();
    lastSynced.clear();

    for (int i = 0; i < props.size(); ++i)
        lastSynced[props.getAllKeys()[i]] = props.getAllValues()[i];
}
