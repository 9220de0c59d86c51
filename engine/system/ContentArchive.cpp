#include "engine/system/ContentArchive.h"

#include "engine/network/NetworkLog.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/Utf8Text.h"
#include "engine/system/ZipEntryCopy.h"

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

/** Whether an entry name is a plain relative path that stays inside the target folder.

    Names come from the archive as they are: the framework takes their bytes as UTF-8
    unchecked, and its own "is inside" test recurses without end on some malformed names. So
    the name is checked as text here (valid UTF-8, no control characters, relative, no ".."
    step) before any File is built from it.
*/
bool isSafeEntryPath (const juce::String& path)
{
    constexpr size_t maximumPathBytes = 4096;

    if (! Utf8Text::isValid (path) || path.getNumBytesAsUTF8() > maximumPathBytes || path.startsWithChar ('/'))
        return false;

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "..")
            return false;

    return true;
}

/** The file an entry names inside the folder, or an invalid File when the name is refused. */
juce::File entryTargetOf (const juce::String& path, const juce::File& targetFolder)
{
    if (! isSafeEntryPath (path))
        return {};

    const auto target = targetFolder.getChildFile (path);
    const auto folderPath = targetFolder.getFullPathName();

    // A plain prefix test: the name is already known to hold no ".." step.
    return target.getFullPathName().startsWith (folderPath + juce::File::getSeparatorString()) ? target : juce::File();
}

/** Writes one missing file entry through a temporary file, so an interrupted or short write
    never leaves a partial file behind that a later install would take for a complete one.
*/
juce::Result extractMissingEntry (juce::ZipFile& archive, int index, const juce::File& targetFolder)
{
    const auto& entry = *archive.getEntry (index);

    // Checked before any string operation: those walk the name as UTF-8 without bounds.
    if (! Utf8Text::isValid (entry.filename))
        return juce::Result::fail ("An entry with a malformed name is refused");

    const auto path = entryPathOf (entry);

    if (path.isEmpty())
        return juce::Result::ok();

    const auto target = entryTargetOf (path, targetFolder);

    if (target == juce::File())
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

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    switch (ZipEntryCopy::toFile (archive, index, temp.getFile()))
    {
        case ZipEntryCopy::Outcome::copied:
            break;
        case ZipEntryCopy::Outcome::cannotRead:
            return juce::Result::fail ("Failed to open the zip file for reading");
        case ZipEntryCopy::Outcome::largerThanDeclared:
        case ZipEntryCopy::Outcome::shorterThanDeclared:
            return juce::Result::fail ("Entry " + path + " does not hold the size the archive gives it");
        case ZipEntryCopy::Outcome::cannotWrite:
        case ZipEntryCopy::Outcome::stopped:
        default:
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
        const auto& entry = *archive.getEntry (i);

        if (! Utf8Text::isValid (entry.filename))
            return true; // refused by the install, which then says so

        const auto path = entryPathOf (entry);

        if (path.isEmpty() || isFolderEntry (path))
            continue;

        // A refused name counts as missing, so the install runs and reports it.
        const auto target = entryTargetOf (path, targetFolder);

        if (target == juce::File() || ! target.existsAsFile())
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
