#include "engine/system/ContentArchive.h"

#include "engine/network/NetworkLog.h"
#include "engine/system/ProductPaths.h"

#include "BinaryData.h"

namespace
{
bool isFolderEntry (const juce::String& name)
{
    return name.endsWithChar ('/') || name.endsWithChar ('\\');
}

juce::String entryPathOf (const juce::ZipFile::ZipEntry& entry)
{
    return entry.filename.replaceCharacter ('\\', '/');
}

/** Writes one missing file entry through a temporary file, so an interrupted or short write
    never leaves a partial file behind that a later install would take for a complete one.
*/
juce::Result extractMissingEntry (juce::ZipFile& archive, int index, const juce::File& targetFolder)
{
    const auto& entry = *archive.getEntry (index);
    const auto path = entryPathOf (entry);

    if (path.isEmpty())
        return juce::Result::ok();

    const auto target = targetFolder.getChildFile (path);

    if (! target.isAChildOf (targetFolder))
        return juce::Result::fail ("Entry " + path + " is outside the target directory");

    if (isFolderEntry (path))
        return target.isDirectory() || target.createDirectory().wasOk()
                   ? juce::Result::ok()
                   : juce::Result::fail ("Failed to create target folder: " + target.getFullPathName());

    if (target.exists())
        return juce::Result::ok();

    if (entry.isSymbolicLink)
        return juce::Result::fail ("Entry " + path + " is a symbolic link");

    const auto folder = target.getParentDirectory();

    if (folder.existsAsFile() || ! folder.createDirectory())
        return juce::Result::fail ("Failed to create target folder: " + folder.getFullPathName());

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen())
            return juce::Result::fail ("Failed to write to target file: " + target.getFullPathName());

        const auto written = out.writeFromInputStream (*in, -1);
        out.flush();

        if (out.getStatus().failed() || written != entry.uncompressedSize)
            return juce::Result::fail ("Failed to write to target file: " + target.getFullPathName());
    }

    if (! temp.getFile().moveFileTo (target))
        return juce::Result::fail ("Failed to write to target file: " + target.getFullPathName());

    return juce::Result::ok();
}
} // namespace

//==============================================================================
void ContentArchive::installIntoDataFolder()
{
    juce::String error;

    if (! installArchive (getCompiledArchiveData(), getCompiledArchiveSize(), ProductPaths::getInstance().getDataDirectory(), &error))
        NetworkLog::getInstance().logEvent ("deploy_install_failed", error);
}

bool ContentArchive::installArchive (const void* data, size_t sizeInBytes, const juce::File& targetFolder, juce::String* errorOut)
{
    if (data == nullptr || sizeInBytes == 0)
        return true;

    juce::MemoryInputStream stream (data, sizeInBytes, false);
    juce::ZipFile archive (stream);

    if (! isAnyFileMissing (archive, targetFolder))
        return true;

    auto result = targetFolder.isDirectory() || targetFolder.createDirectory().wasOk()
                      ? juce::Result::ok()
                      : juce::Result::fail ("Failed to create target folder: " + targetFolder.getFullPathName());

    for (int i = 0; i < archive.getNumEntries() && result.wasOk(); ++i)
        result = extractMissingEntry (archive, i, targetFolder);

    if (result.failed())
    {
        if (errorOut != nullptr)
            *errorOut = result.getErrorMessage();

        return false;
    }

    return true;
}

bool ContentArchive::isAnyFileMissing (juce::ZipFile& archive, const juce::File& targetFolder)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto path = entryPathOf (*archive.getEntry (i));

        if (path.isEmpty() || isFolderEntry (path))
            continue;

        if (! targetFolder.getChildFile (path).existsAsFile())
            return true;
    }

    return false;
}

const void* ContentArchive::getCompiledArchiveData() noexcept
{
    return BinaryData::NuvelContent_zip;
}

size_t ContentArchive::getCompiledArchiveSize() noexcept
{
    return static_cast<size_t> (BinaryData::NuvelContent_zipSize);
}
