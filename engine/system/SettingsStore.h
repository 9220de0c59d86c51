#pragma once

#include "SecretCipher.h"

#include <juce_core/juce_core.h>

class OwnerOnlyPropertiesFile;
class ProductPaths;

//==============================================================================
/** The per-user settings file ("<product>.settings" in the data folder) that every deliverable
    shares. Plain values are text; secret values (API keys) are stored enciphered behind the
    prefix "NUVEL-KEY2:", so the file never holds a key in clear text. The file is owner-only
    and every change is written at once, atomically.

    The standalone program and plug-ins in hosts may run at the same time on the one file, each
    with its own copy in memory: a write puts only this process's changes over what the file
    holds by then, so no value another process saved is lost (see OwnerOnlyPropertiesFile).
*/
class SettingsStore final
{
public:
    /** An empty vendor folder becomes "Tovrin/" + product; an empty data folder means the
        vendor folder under the application-data folder. With paths given, every change also
        goes to the data folder those paths name by then (see followMovedDataFolder), so one
        moved by another instance still gets it.
    */
    SettingsStore (juce::String productName, juce::String cipherKey, juce::String cipherPrefix,
                   juce::String vendorFolder, juce::File dataDirectory, const ProductPaths* pathsToFollow = nullptr);

    /** The store for "Nuvel" in the data folder resolved when it is first asked for. */
    static SettingsStore& getInstance();

    //==============================================================================
    /** The stored text, or the default when the key is absent. */
    [[nodiscard]] juce::String getValue (const juce::String& key, const juce::String& defaultValue = {}) const;

    /** Stores the text and writes the file at once (a change also into the folder this store
        follows, see followMovedDataFolder, and into that folder first, since the next start
        reads it); false when a write failed (the value then stays in memory for the rest of
        the process, and getWriteProblem says why).
    */
    bool setValue (const juce::String& key, const juce::String& value);

    /** Why the last write failed, naming the path and the system's reason; empty when the last
        write worked (every earlier change was written with it).
    */
    [[nodiscard]] juce::String getWriteProblem() const;

    /** Whether the key's value as this store has it is in the settings file, and in the folder
        this store follows: false for a value that only lives in memory.
    */
    [[nodiscard]] bool isStored (const juce::String& key) const;

    /** What reading the settings file met, once per process: a damaged file (and where its copy
        is kept), or a file that could not be read. Empty when there is nothing to tell.
    */
    juce::String takeLoadProblem() const;

    /** The deciphered, trimmed secret; a value stored without the prefix is returned as it is
        (trimmed). Empty when absent, empty or not deciphering.
    */
    [[nodiscard]] juce::String getSecureValue (const juce::String& key) const;

    /** Stores the trimmed value enciphered (an empty text when it is blank) and writes the file. */
    bool setSecureValue (const juce::String& key, const juce::String& value);

    /** Writes this store's values (secrets still enciphered) as the settings file of another
        data folder, unless that folder holds one already: a folder the user moves to starts
        with the settings of the one left behind, while one that has settings of its own keeps
        them. True when the file was written.
    */
    bool copyToFolder (const juce::File& folder) const;

    /** Follows a move of the data folder that this process made. This store keeps its own file
        until the next start, which reads the settings of the new folder; so the new folder gets
        a copy when it has none (copyToFolder), and from now on every change made through this
        store is merged into its settings file as well, the same way as into the store's own.
        Values that folder held already stay, unless they are changed here later. The store's
        own folder (a move back) or an empty File ends that.
    */
    void followMovedDataFolder (const juce::File& folder);

    /** Writes every open settings file with unsaved changes and forgets them; the next access
        reads the file from disk again (program shutdown). Why each file that could not be
        written was not.
    */
    static juce::StringArray flushAll();

    /** The shared file object for this store's folder and product. It stays alive for the whole
        process, though after flushAll() the next call gives a fresh one.
    */
    [[nodiscard]] OwnerOnlyPropertiesFile* getSettingsFile() const;

    /** Where the settings file lives. */
    [[nodiscard]] juce::File getSettingsFileLocation() const;

    [[nodiscard]] const juce::File& getDataDirectory() const noexcept { return dataDirectory; }

private:
    juce::String productName;
    juce::String vendorFolder;
    juce::File dataDirectory;
    juce::String cipherKey;
    juce::String cipherPrefix;

    const ProductPaths* paths = nullptr;

    juce::CriticalSection movedFolderLock;
    juce::File movedFolder;
    juce::String writeProblem;

    void followDataFolderInUse();
    bool mergeIntoMovedFolder (const juce::String& key, const juce::String& value);
    [[nodiscard]] juce::File getSettingsFileLocationIn (const juce::File& folder) const;
    [[nodiscard]] OwnerOnlyPropertiesFile* getSettingsFileIn (const juce::File& folder) const;

    JUCE_LEAK_DETECTOR (SettingsStore)
};
