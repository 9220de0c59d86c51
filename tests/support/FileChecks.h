#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <sys/stat.h>

namespace nuvel::test
{
/** Makes a small file at the path, creating its folder first. */
inline juce::File touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
    return file;
}

/** The permission bits of a file (lstat), or -1 when it cannot be examined. */
inline int fileMode (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** Every file below the folder whose bytes contain the text (searched as raw bytes, so any
    file format is covered).
*/
inline juce::Array<juce::File> filesContaining (const juce::File& folder, const juce::String& text)
{
    juce::Array<juce::File> found;
    const juce::MemoryBlock needle (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);

        const auto* begin = static_cast<const char*> (data.getData());
        const auto* end = begin + data.getSize();

        if (std::search (begin, end, static_cast<const char*> (needle.getData()),
                         static_cast<const char*> (needle.getData()) + needle.getSize()) != end)
            found.add (entry.getFile());
    }

    return found;
}

/** A product name no other test in this process uses, so process-wide caches keyed by the
    product never carry state from one test into the next.
*/
inline juce::String uniqueProductName()
{
    return "NuvelTest" + juce::Uuid().toString().substring (0, 8);
}

} // namespace nuvel::test
