#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The content compiled into the program (model catalogue, initial presets, version file)
    and its installation into the data folder.

    Installing only ever adds what is missing: a file the user has edited or replaced is
    never written over, so the install can run every time an editor opens.
*/
class ContentArchive final
{
public:
    /** Installs the compiled archive into the data folder; a failure is logged as the event
        "deploy_install_failed" and otherwise ignored.
    */
    static void installIntoDataFolder();

    /** Extracts every missing file of a ZIP archive held in memory into @p targetFolder.

        Nothing is touched when no file is missing. Returns false with the reason in
        @p errorOut (when given) when an entry could not be written; files written before
        that stay. No data (or a size of 0) counts as success.
    */
    static bool installArchive (const void* data, size_t sizeInBytes, const juce::File& targetFolder, juce::String* errorOut);

    /** True when a file entry of the archive does not exist as a file under @p targetFolder.
        Folder entries are not checked.
    */
    [[nodiscard]] static bool isAnyFileMissing (juce::ZipFile& archive, const juce::File& targetFolder);

    /** The archive compiled into the program. */
    [[nodiscard]] static const void* getCompiledArchiveData() noexcept;
    [[nodiscard]] static size_t getCompiledArchiveSize() noexcept;

private:
    ContentArchive() = delete;
};
