#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace tovrin::presets
{
//==============================================================================
/** Whether a walk takes files and folders whose names start with ".". */
enum class HiddenEntries
{
    skipped, ///< sound folders: such files are another system's leftovers ("._kick.wav"), not sounds
    taken    ///< preset folders: the save dialogs accept names that start with "."
};

/** Whether a walk leaves a name out whatever its HiddenEntries: the metadata files other systems
    leave beside copied files ("._Drift Arp.xml"), the unfinished file of a preset save
    (".Drift Arp.xml~0a1b2c3d", see PresetFiles::temporaryFileFor), and trash and
    version-control folders.
*/
[[nodiscard]] bool isLeftOutOfLibraries (const juce::String& name, bool isFolder);

/** Lists the files below a library folder whose names end in one of the extensions (letter
    case ignored, a missing "." added).

    Symbolic links are followed, but every folder is walked once and every file is listed once,
    whatever links lead to it again: a link loop ends, and a linked folder inside the library
    adds no second copy of its files. What links lead to is walked after everything reachable
    without one, so a file keeps its own path however its links are named. The list holds the files of the first extension first,
    then those of the second and so on; within one extension folders are walked in name order.
    Files are listed however deep they lie, by the rule the preview's sound list follows too
    (FolderWalkRule).

    @param cancel   optional; the walk stops early once it is set.
    @param hidden   whether files and folders whose names start with "." are walked too; those
                    isLeftOutOfLibraries names are never walked.
*/
[[nodiscard]] juce::Array<juce::File> listLibraryFiles (const juce::File& root, const juce::StringArray& extensions,
                                                        const std::atomic<bool>* cancel = nullptr,
                                                        HiddenEntries hidden = HiddenEntries::skipped);

/** The extension with a leading ".", or empty for an empty text. */
[[nodiscard]] juce::String normaliseExtension (const juce::String& extension);

} // namespace tovrin::presets
