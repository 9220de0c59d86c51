#include "settings/ContentDownload.h"

#include "engine/system/ProductPaths.h"
#include "engine/system/Utf8Text.h"

#include <memory>

namespace
{
constexpr int reportEveryBytes = 131072;

bool stopRequested (const std::atomic<bool>* shouldStop)
{
    return shouldStop != nullptr && shouldStop->load();
}
} // namespace

std::unique_ptr<juce::InputStream> openSuccessfulDownload (const juce::String& address, int timeoutMs, int& status)
{
    status = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (timeoutMs)
                             .withStatusCode (&status);
    std::unique_ptr<juce::InputStream> stream (juce::URL (address).createInputStream (options));

    if (stream == nullptr)
    {
        status = 0;
        return {};
    }

    if (status < 200 || status > 299)
        return {};

    return stream;
}

bool downloadUrlToFile (const juce::String& address, const juce::File& target,
                        std::function<void (juce::int64, juce::int64)> progress, juce::String& error, int timeoutMs,
                        const std::atomic<bool>* shouldStop)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "Could not create the target file.";
        return false;
    }

    int status = 0;
    const auto stream = openSuccessfulDownload (address, timeoutMs, status);

    if (stream == nullptr)
    {
        error = status == 0 ? juce::String ("Could not reach the download server.")
                            : "Download failed - the server answered with status " + juce::String (status) + ".";
        return false;
    }

    const auto total = stream->getTotalLength();
    const auto partFile = target.getSiblingFile (target.getFileName() + ".part");
    partFile.deleteFile();

    juce::int64 count = 0;
    bool writeFailed = false;

    {
        juce::FileOutputStream out (partFile, 16384);

        if (! out.openedOk())
        {
            error = "Could not create the target file.";
            return false;
        }

        juce::HeapBlock<char> buffer (65536);
        juce::int64 lastReport = 0;

        while (! stream->isExhausted() && ! stopRequested (shouldStop))
        {
            const auto got = stream->read (buffer.get(), 65536);

            if (got <= 0)
                break;

            if (! out.write (buffer.get(), (size_t) got))
            {
                writeFailed = true;
                break;
            }

            count += got;

            if (progress && count - lastReport > reportEveryBytes - 1)
            {
                progress (count, total);
                lastReport = count;
            }
        }

        out.flush();
        writeFailed = writeFailed || out.getStatus().failed();
    }

    if (progress)
        progress (count, total);

    const auto fail = [&partFile, &error] (const juce::String& text) {
        partFile.deleteFile();
        error = text;
        return false;
    };

    if (stopRequested (shouldStop))
        return fail ("Download cancelled.");

    if (writeFailed)
        return fail ("Could not write the downloaded file - is the disk full?");

    if (total >= 0 && count != total)
        return fail ("Download failed - the connection ended after " + juce::String (count) + " of " + juce::String (total) + " bytes.");

    if (count == 0)
        return fail ("Download failed - the server returned no data.");

    if (! partFile.moveFileTo (target))
        return fail ("Could not create the target file.");

    return true;
}

juce::String getDownloadFileName (const juce::String& address, const juce::String& fallbackName)
{
    auto path = address.trim().upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    auto name = juce::URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));

    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:")
        || name != juce::File::createLegalFileName (name) || ! juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), -1))
        return fallbackName;

    return name;
}

juce::File getDownloadTarget (const juce::String& address, const juce::String& fallbackName)
{
    const auto folder = ProductPaths::getInstance().getDataDirectory().getChildFile ("download");
    folder.createDirectory();
    return folder.getChildFile (getDownloadFileName (address, fallbackName));
}

juce::String checkPackageEntry (const juce::String& entryName, bool isSymbolicLink)
{
    // The archive reader takes the stored bytes as UTF-8 unchecked; the name is not even
    // shown then, since every text function would read past its malformed bytes.
    if (! Utf8Text::isValid (entryName))
        return "it holds an entry whose name is not valid UTF-8";

    if (isSymbolicLink)
        return "it holds a symbolic link (" + entryName + ")";

    if (entryName.isEmpty() || entryName.startsWithChar ('/') || entryName.startsWithChar ('\\')
        || (entryName.length() > 1 && entryName[1] == ':'))
        return "it holds an absolute path (" + entryName + ")";

    const auto parts = juce::StringArray::fromTokens (entryName.replaceCharacter ('\\', '/'), "/", {});

    for (const auto& part : parts)
        if (part == ".." || part == "." || part.containsChar (':'))
            return "it holds a path leaving its folder (" + entryName + ")";

    if (parts.size() < 2 && ! entryName.endsWithChar ('/'))
        return "it would replace a file of the program (" + entryName + ")";

    for (const auto* allowed : { "Sounds", "Presets", "Documentation" })
        if (parts[0].equalsIgnoreCase (allowed))
            return {};

    return "it writes outside the Sounds, Presets and Documentation folders (" + entryName + ")";
}

InstallResult installZipArchive (const juce::File& zipFile, const juce::File& targetFolder, bool overwrite)
{
    juce::ZipFile archive (zipFile);

    if (archive.getNumEntries() <= 0)
        return { false, 0, "Downloaded file was not a valid archive." };

    // Every entry is checked before anything is written, so a bad package changes nothing.
    int fileCount = 0;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto reason = checkPackageEntry (entry->filename, entry->isSymbolicLink);

        if (reason.isNotEmpty())
            return { false, 0, "The package was refused: " + reason + ". Nothing was installed." };

        if (! entry->filename.endsWithChar ('/'))
            ++fileCount;
    }

    if (! targetFolder.createDirectory())
        return { false, 0, "Extraction failed: could not create " + targetFolder.getFullPathName() };

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto result = archive.uncompressEntry (i, targetFolder, overwrite ? juce::ZipFile::OverwriteFiles::yes : juce::ZipFile::OverwriteFiles::no,
                                                   juce::ZipFile::FollowSymlinks::no);

        if (result.failed())
            return { false, 0, "Extraction failed: " + result.getErrorMessage() };
    }

    return { true, fileCount, "Installed " + juce::String (fileCount) + " files." };
}
