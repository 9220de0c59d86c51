#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

//==============================================================================
/** A framework properties file (XML storage) that is only ever written through
    OwnerOnlyFile: mode 0600 and replaced atomically. The framework's own saving is never used,
    so open it with Options whose millisecondsBeforeSaving is negative (see makeOptions).

    Several processes may share one file (the standalone program and plug-ins in hosts), each
    with its own copy in memory. A save therefore writes only what this object changed since it
    last read or wrote the file (values set, changed or removed), over what the file holds at
    that moment, and takes what the others saved in return. The read, the merge and the write
    happen under a lock that every process sharing the folder takes.
*/
class OwnerOnlyPropertiesFile final : public juce::PropertiesFile
{
public:
    /** Reads the file the way a save reads it: a damaged file gives what can still be read,
        is kept aside as a save would keep it, and is written again whole (see takeLoadProblem).
    */
    OwnerOnlyPropertiesFile (const juce::File& file, const Options& options);

    /** Writes whatever is unsaved at destruction, so values are not lost at process exit. */
    ~OwnerOnlyPropertiesFile() override;

    /** Options for the given names with the framework's automatic saving turned off. */
    static Options makeOptions (const juce::String& applicationName,
                                const juce::String& filenameSuffix,
                                const juce::String& folderName);

    /** Writes this object's changes over the file's current values, then holds the result.
        A file that is there but damaged (cut short, emptied, not a properties file) is kept
        aside as "<name>.damaged" (then "-2", "-3" ...) and all of this object's values are
        written over what could still be read from it, as they are when the file was deleted
        after this object last read or wrote it. False when the file could not be read
        or replaced (the old one stays, and the changes stay unsaved in memory); getSaveProblem
        then says why.
    */
    bool saveAtomically();

    /** Why the last save failed, naming the path and the system's reason ("cannot write
        /x/Nuvel.settings (Is a directory)"); empty once a save has worked.
    */
    [[nodiscard]] juce::String getSaveProblem() const;

    /** What the reading of the file met, once: a damaged file (and where it is kept), or a file
        that could not be read. Empty after the first call, and when the file read well.
    */
    juce::String takeLoadProblem();

    /** True when the file holds the key's value as this object has it (or, for a key this
        object does not hold, holds none either), as far as this object read or wrote it last.
    */
    [[nodiscard]] bool isSaved (const juce::String& key) const;

    /** Takes in what another process saved into the file since this object last read or wrote
        it, keeping this object's own unsaved changes. Cheap when the file is unchanged (one
        status query). True when values were taken in.
    */
    bool takeInChangesOnDisk();

    /** Writes only when there are unsaved changes; true when there were none. */
    bool saveAtomicallyIfNeeded();

    /** Writes all of this object's values, unsaved ones included, as a new owner-only file at
        target, unless a file of that name is there already. True when the copy was written.
    */
    bool writeCopyIfAbsent (const juce::File& target);

    /** Sets a value and counts it as this object's own change even when the object holds that
        value already, so the next save writes it over whatever the file holds by then.
    */
    void setValueAsOwnChange (const juce::String& key, const juce::String& value);

    /** Reads the file again, dropping unsaved changes. Hides the framework's reload, which
        would leave this object unaware of what the file held.
    */
    bool reload();

    /** Which file on disk this object last read or wrote: the file is replaced on every save. */
    struct DiskIdentity
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modifiedNs = 0;

        bool operator== (const DiskIdentity& other) const noexcept
        {
            return exists == other.exists && device == other.device && inode == other.inode && size == other.size
                   && modifiedNs == other.modifiedNs;
        }

        bool operator!= (const DiskIdentity& other) const noexcept { return ! operator== (other); }
    };

private:
    /** The values as the file held them when this object last read or wrote it: what is
        different in memory is this object's own change.
    */
    std::map<juce::String, juce::String> lastSynced;
    DiskIdentity diskIdentity;
    juce::String saveProblem, loadProblem;

    void loadFromDisk();
    bool failSave (const juce::String& problem);
    void rememberSyncedValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OwnerOnlyPropertiesFile)
};
