#pragma once

#include <juce_core/juce_core.h>

class OwnerOnlyPropertiesFile;

//==============================================================================
/** Finds the per-user data folder that every deliverable shares.

    The user may move the folder; the choice is kept in the paths file ("<product>.paths",
    always in the default folder) and handed from process to process through the registry
    value, so a plug-in in any host finds the folder the standalone program uses.
*/
class ProductPaths final
{
public:
    /** A non-shared instance; the system itself uses getInstance(). */
    explicit ProductPaths (juce::String productName);

    /** The process-wide instance for "Nuvel". The first call also hands the data folder to and
        from the registry value once (syncWithRegistry); other threads wait for that.
    */
    static ProductPaths& getInstance();

    //==============================================================================
    /** The data folder to use now: the override when it exists or can be created, else the
        default folder (created when missing). Never fails; any thread.
    */
    [[nodiscard]] juce::File getDataDirectory() const;

    /** The user's application-data folder: $XDG_CONFIG_HOME when it is set to an absolute path,
        else ~/.config. ~/.config also while its "Tovrin" folder holds an earlier version's
        files (holdsEarlierData) and $XDG_CONFIG_HOME holds no "Tovrin" folder, so data kept
        there before is still found. Every folder of the program's own under it (the default
        data folders, the registry values) is found through this one function.
    */
    [[nodiscard]] static juce::File getApplicationDataFolder();

    /** Whether a "Tovrin" folder holds the files an earlier version kept under ~/.config. */
    [[nodiscard]] static bool holdsEarlierData (const juce::File& vendorFolder);

    /** Whether a file can be made in the folder (which must exist): a folder that exists may
        still refuse every write (a read-only mount, a system folder, a folder of another user).
        When it cannot, problem names the path and the reason.
    */
    [[nodiscard]] static bool canWriteInto (const juce::File& folder, juce::String* problem = nullptr);

    /** A sentence for the user when the data folder cannot be used: it cannot be created or
        written to (nothing will be kept after the program closes), or the chosen folder is
        missing and the default one stands in. Empty when all is well. Probes the folder with
        a small file, so call it once, at start.
    */
    [[nodiscard]] juce::String describeDataFolderProblem() const;

    /** <application data>/Tovrin/<product>, created when missing. */
    [[nodiscard]] juce::File getDefaultDataDirectory() const;

    /** <application data>/Tovrin/<name>, created when missing. */
    [[nodiscard]] static juce::File getDefaultDataDirectoryFor (const juce::String& name);

    /** The stored override as a folder; an empty File when none (or not an absolute path).
        What another process saved into the paths file meanwhile is taken in first.
    */
    [[nodiscard]] juce::File getDataDirectoryOverride() const;

    /** An empty File removes the override. Otherwise the folder is created and, only when that
        works and a file can be written in it, stored. False when the folder cannot be created
        or written to, or the paths file not written. The registry value follows: it names the
        new folder, or is cleared when the override is removed.
    */
    bool setDataDirectoryOverride (const juce::File& folder);

    /** The product's paths file, shared process-wide and never null. Don't delete it; it stays
        alive for the whole process, though after flushAll() the next call gives a fresh one.
    */
    [[nodiscard]] OwnerOnlyPropertiesFile* getPathsFile() const;

    /** Writes every open paths file with unsaved changes and forgets them (program shutdown);
        why each file that could not be written was not.
    */
    static juce::StringArray flushAll();

    /** Fills a missing or vanished override from the registry value (unless that names the
        default folder, which applies anyway), then records the folder in use there. Always true.
    */
    bool syncWithRegistry();

    [[nodiscard]] const juce::String& getProductName() const noexcept { return productName; }

    /** "Software\Tovrin\Plugin\<product>", the key of the value "DataDirectory". */
    [[nodiscard]] static juce::String getRegistryKeyPath (const juce::String& productName);

    static constexpr const char* overrideKey = "dataDirectoryOverride";
    static constexpr const char* registryValueName = "DataDirectory";

private:
    juce::String productName;

    JUCE_LEAK_DETECTOR (ProductPaths)
};

//==============================================================================
/** The file that stands in for a registry value of the current user: the key path's parts
    (a leading "Software" dropped) as folders under the application-data folder, the value name
    as the file name, e.g. ~/.config/Tovrin/Plugin/Nuvel/DataDirectory. An empty File when a
    part would leave that folder (empty, "." or "..") or names a path.
*/
juce::File getRegistryValueFile (const juce::String& keyPath, const juce::String& valueName);

/** Reads a registry string: false (and out unchanged) when the value is missing or unreadable. */
bool readRegistryString (const juce::String& keyPath, const juce::String& valueName, juce::String& out);

/** Writes a registry string (owner-only, atomically); true when the value was set. */
bool writeRegistryString (const juce::String& keyPath, const juce::String& valueName, const juce::String& value);
