#include "settings/ContentDownload.h"

#include "engine/network/AiHttpExchange.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/Utf8Text.h"
#include "engine/system/ZipEntryCopy.h"
#include "engine/system/AsciiText.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int reportEveryBytes = 131072;

/** How long the transfer waits on the network before it looks at shouldStop again. */
constexpr int stopCheckIntervalMs = 50;

bool stopRequested (const std::function<bool()>& shouldStop)
{
    return shouldStop && shouldStop();
}

bool isSuccessStatus (int status)
{
    return status >= 200 && status <= 299;
}

//==============================================================================
struct Transfer
{
    CURL* curl = nullptr;
    const std::function<bool (const char*, size_t, juce::int64)>* sink = nullptr;
    const std::function<bool()>* shouldStop = nullptr;
    UrlFetch result;
    bool answerSeen = false;
};

void readAnswerInfo (Transfer& t)
{
    long status = 0;
    curl_easy_getinfo (t.curl, CURLINFO_RESPONSE_CODE, &status);
    t.result.status = (int) juce::jmax (0L, status);

    curl_off_t length = -1;
    if (curl_easy_getinfo (t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        t.result.total = (juce::int64) length;
}

size_t receiveBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const auto numBytes = size * count;

    // A fast server can deliver a great deal within one step of the transfer.
    if (stopRequested (*t.shouldStop))
    {
        t.result.stopped = true;
        return 0; // anything but numBytes ends the transfer
    }

    if (! t.answerSeen)
    {
        readAnswerInfo (t);
        t.answerSeen = true;
    }

    // The body of an error answer is a page for people, not the file.
    if (! isSuccessStatus (t.result.status))
        return 0;

    if (numBytes == 0)
        return 0;

    if (! (*t.sink) (data, numBytes, t.result.total))
        return 0;

    t.result.received += (juce::int64) numBytes;
    return numBytes;
}

//==============================================================================
/** The folders and files one package install makes, so that all of it can be taken back. */
class StagedInstall
{
public:
    explicit StagedInstall (const juce::File& rootFolder)
        : root (rootFolder)
    {
    }

    ~StagedInstall()
    {
        if (! committed)
            rollBack();
    }

    /** True when a folder between the root and @p file (the file itself included) is a
        symbolic link: writing through it would reach outside the target.
    */
    bool leadsThroughLink (const juce::File& file) const
    {
        for (auto f = file; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    /** Creates @p folder and every missing folder above it up to the root. */
    bool makeFolder (const juce::File& folder)
    {
        std::vector<juce::File> missing;

        for (auto f = folder; f != root && f.isAChildOf (root) && ! f.isDirectory(); f = f.getParentDirectory())
            missing.push_back (f);

        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        {
            if (! it->createDirectory())
                return false;

            createdFolders.push_back (*it);
        }

        return true;
    }

    /** A hidden name in @p folder that nothing uses, for an entry on its way in or a file on
        its way out; random, so no entry of the archive can name it ahead.
    */
    static juce::File spareFileIn (const juce::File& folder, const juce::String& purpose)
    {
        const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        return folder.getNonexistentChildFile (".nuvel-" + purpose + "-" + tag, ".tmp", false);
    }

    /** A folder made for the install outside makeFolder, to go again on a roll-back. */
    void noteCreatedFolder (const juce::File& folder) { createdFolders.push_back (folder); }

    void addStaged (const juce::File& temporary, const juce::File& target) { staged.push_back ({ temporary, target }); }

    /** Moves every staged file into place, keeping a replaced file aside until all are in.
        Returns false (with everything taken back) when one cannot be moved.
    */
    bool commit (juce::String& failedPath)
    {
        for (const auto& s : staged)
        {
            Move move { s.target, {}, false };

            if (exists (s.target))
            {
                move.backup = spareFileIn (s.target.getParentDirectory(), "replaced");

                if (s.target.isDirectory() || ! rename (s.target, move.backup))
                {
                    failedPath = s.target.getFullPathName();
                    return false;
                }
            }

            moves.push_back (move);

            if (! rename (s.temporary, s.target))
            {
                failedPath = s.target.getFullPathName();
                return false;
            }

            moves.back().placed = true;
        }

        for (const auto& move : moves)
            if (move.backup != juce::File())
                move.backup.deleteFile();

        committed = true;
        return true;
    }

    /** Takes back everything in reverse order; false when something could not be undone. */
    bool rollBack()
    {
        bool allUndone = true;

        for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        {
            if (it->placed)
                allUndone = it->target.deleteFile() && allUndone;

            if (it->backup != juce::File())
                allUndone = rename (it->backup, it->target) && allUndone;
        }

        moves.clear();

        for (const auto& s : staged)
            allUndone = s.temporary.deleteFile() && allUndone;

        staged.clear();

        // A folder only goes when it is empty again: never anything the install did not make.
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
            it->deleteFile();

        createdFolders.clear();
        committed = true;
        return allUndone;
    }

private:
    struct Staged
    {
        juce::File temporary, target;
    };

    struct Move
    {
        juce::File target, backup;
        bool placed = false;
    };

    static bool exists (const juce::File& f) { return f.exists() || f.isSymbolicLink(); }

    /** A plain rename: a symbolic link is moved itself, never what it points at. */
    static bool rename (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    juce::File root;
    std::vector<juce::File> createdFolders;
    std::vector<Staged> staged;
    std::vector<Move> moves;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedInstall)
};

/** "2 GB", "512 MB" for round sizes, else megabytes with one decimal. */
juce::String sizeText (juce::int64 bytes)
{
    constexpr juce::int64 mb = 1024 * 1024;
    constexpr juce::int64 gb = 1024 * mb;

    if (bytes > 0 && bytes % gb == 0)
        return juce::String (bytes / gb) + " GB";

    if (bytes > 0 && bytes % mb == 0)
        return juce::String (bytes / mb) + " MB";

    return juce::String ((double) bytes / (double) mb, 1) + " MB";
}
} // namespace

//==============================================================================
UrlFetch fetchUrl (const juce::String& address, int timeoutMs, const std::function<bool (const char*, size_t, juce::int64)>& sink,
                   const std::function<bool()>& shouldStop)
{
    tovrin::network::initialiseCurlOnce();

    Transfer t;
    t.sink = &sink;
    t.shouldStop = &shouldStop;

    if (stopRequested (shouldStop))
    {
        t.result.stopped = true;
        return t.result;
    }

    t.curl = curl_easy_init();
    auto* multi = curl_multi_init();

    if (t.curl == nullptr || multi == nullptr)
    {
        if (t.curl != nullptr)
            curl_easy_cleanup (t.curl);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        return t.result;
    }

    const auto url = address.toStdString();
    const long stallSeconds = ((long) juce::jmax (1, timeoutMs) + 999) / 1000;
    const auto userAgent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

    curl_easy_setopt (t.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (t.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (t.curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt (t.curl, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, timeoutMs));
    curl_easy_setopt (t.curl, CURLOPT_LOW_SPEED_LIMIT, 100L);
    curl_easy_setopt (t.curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt (t.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (t.curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (t.curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt (t.curl, CURLOPT_WRITEDATA, &t);
    curl_multi_add_handle (multi, t.curl);

    // The multi interface rather than one blocking call: the wait on the network is cut into
    // short slices, so a stop is seen within one slice even while the server says nothing.
    int running = 1;
    bool failed = false;

    while (running > 0 && ! t.result.stopped)
    {
        if (stopRequested (shouldStop))
        {
            t.result.stopped = true;
            break;
        }

        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            failed = true;
            break;
        }

        if (running > 0 && curl_multi_poll (multi, nullptr, 0, stopCheckIntervalMs, nullptr) != CURLM_OK)
        {
            failed = true;
            break;
        }
    }

    if (! t.result.stopped && ! failed)
    {
        int left = 0;

        while (auto* message = curl_multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == t.curl)
                t.result.complete = message->data.result == CURLE_OK;
    }

    // An answer without a body never reached the sink.
    if (! t.answerSeen)
        readAnswerInfo (t);

    curl_multi_remove_handle (multi, t.curl);
    curl_easy_cleanup (t.curl);
    curl_multi_cleanup (multi);
    return t.result;
}

bool downloadUrlToFile (const juce::String& address, const juce::File& target,
                        std::function<void (juce::int64, juce::int64)> progress, juce::String& error, int timeoutMs,
                        const std::function<bool()>& shouldStop)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "Could not create the target file.";
        return false;
    }

    const auto partFile = target.getSiblingFile (target.getFileName() + ".part");
    std::unique_ptr<juce::FileOutputStream> out;
    bool openFailed = false;
    bool writeFailed = false;
    juce::int64 count = 0;
    juce::int64 lastReport = 0;

    const auto fetched = fetchUrl (
        address, timeoutMs,
        [&] (const char* data, size_t size, juce::int64 total) {
            if (out == nullptr)
            {
                partFile.deleteFile();
                out = std::make_unique<juce::FileOutputStream> (partFile, 16384);

                if (! out->openedOk())
                {
                    openFailed = true;
                    return false;
                }
            }

            if (! out->write (data, size))
            {
                writeFailed = true;
                return false;
            }

            count += (juce::int64) size;

            if (progress && count - lastReport > reportEveryBytes - 1)
            {
                progress (count, total);
                lastReport = count;
            }

            return true;
        },
        shouldStop);

    if (out != nullptr)
    {
        out->flush();
        writeFailed = writeFailed || (out->openedOk() && out->getStatus().failed());
        out.reset();
    }

    if (progress && isSuccessStatus (fetched.status))
        progress (fetched.received, fetched.total);

    const auto fail = [&partFile, &error] (const juce::String& text) {
        partFile.deleteFile();
        error = text;
        return false;
    };

    if (fetched.stopped)
        return fail ("Download cancelled.");

    if (openFailed)
        return fail ("Could not create the target file.");

    if (writeFailed)
        return fail ("Could not write the downloaded file (is the disk full?)");

    if (fetched.status == 0)
        return fail ("Could not reach the download server.");

    if (! isSuccessStatus (fetched.status))
        return fail ("Download failed - the server answered with status " + juce::String (fetched.status) + ".");

    if (fetched.total >= 0 && fetched.received != fetched.total)
        return fail ("Download failed - the connection ended after " + juce::String (fetched.received) + " of " + juce::String (fetched.total) + " bytes.");

    // Without an announced length only the transfer itself can tell that the body was cut.
    if (! fetched.complete)
        return fail ("Download failed - the connection ended after " + juce::String (fetched.received) + " bytes.");

    if (fetched.received == 0)
        return fail ("Download failed - the server returned no data.");

    if (! partFile.moveFileTo (target))
        return fail ("Could not create the target file.");

    return true;
}

juce::String getDownloadFileName (const juce::String& address, const juce::String& fallbackName)
{
    auto path = address.trim().upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    auto name = juce::URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));

    // A leading "~" would make the framework read the name as a home folder.
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~') || name.containsAnyOf ("/\\:")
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

PackageEntryCheck checkPackageEntry (const juce::String& entryName, bool isSymbolicLink)
{
    using Fault = PackageEntryFault;

    // The archive reader takes the stored bytes as UTF-8 unchecked; the name is not even
    // shown then, since every text function would read past its malformed bytes.
    if (! Utf8Text::isValid (entryName))
        return { Fault::unreadableName, "it holds an entry whose name is not valid UTF-8" };

    // Too long to show either; no file system would take it.
    if (entryName.getNumBytesAsUTF8() > (size_t) maxPackageNameBytes)
        return { Fault::unreadableName, "it holds an entry name longer than " + juce::String (maxPackageNameBytes) + " bytes" };

    if (isSymbolicLink)
        return { Fault::leavesItsFolder, "it holds a symbolic link (" + entryName + ")" };

    if (entryName.isEmpty() || entryName.startsWithChar ('/') || entryName.startsWithChar ('\\')
        || (entryName.length() > 1 && entryName[1] == ':'))
        return { Fault::leavesItsFolder, "it holds an absolute path (" + entryName + ")" };

    const auto parts = juce::StringArray::fromTokens (entryName.replaceCharacter ('\\', '/'), "/", {});

    for (const auto& part : parts)
        if (part == ".." || part == "." || part.containsChar (':'))
            return { Fault::leavesItsFolder, "it holds a path leaving its folder (" + entryName + ")" };

    for (const auto& part : parts)
        if (part.getNumBytesAsUTF8() > (size_t) maxPackageNamePartBytes)
            return { Fault::nameTooLong, "it holds a file or folder name longer than " + juce::String (maxPackageNamePartBytes) + " bytes (" + entryName + ")" };

    // A file at the top would land among the program's own files (the settings, the preset
    // database), a folder entry there would start a folder of its own: both are outside the
    // only folders a package may fill.
    const bool insideAFolder = parts.size() > 1 || entryName.endsWithChar ('/');

    if (insideAFolder)
        for (const auto* allowed : { "Sounds", "Presets", "Documentation" })
            if (AsciiText::equalsIgnoreCase (parts[0], allowed))
                return {};

    return { Fault::outsideContentFolders, "it writes outside the Sounds, Presets and Documentation folders (" + entryName + ")" };
}

InstallResult installZipArchive (const juce::File& zipFile, const juce::File& targetFolder, bool overwrite,
                                 const std::function<bool()>& shouldStop)
{
    juce::ZipFile archive (zipFile);
    const auto numEntries = archive.getNumEntries();

    if (numEntries <= 0)
        return { false, 0, "Downloaded file was not a valid archive." };

    const auto refuse = [] (const juce::String& reason) {
        return InstallResult { false, 0, "The package was refused: " + reason + ". Nothing was installed." };
    };

    // Everything the archive declares is checked before anything is written, so a bad
    // package changes nothing. The names come first, and of those the worst fault: the
    // refusal then says what matters most, not merely what came first in the archive.
    PackageEntryCheck worst;

    for (int i = 0; i < numEntries && worst.fault != PackageEntryFault::leavesItsFolder; ++i)
    {
        const auto* entry = archive.getEntry (i);
        auto check = checkPackageEntry (entry->filename, entry->isSymbolicLink);

        if (check.fault < worst.fault)
            worst = std::move (check);
    }

    if (worst.fault != PackageEntryFault::none)
        return refuse (worst.reason);

    if (numEntries > maxPackageEntries)
        return refuse ("it holds more than " + juce::String (maxPackageEntries) + " entries");

    int fileCount = 0;
    juce::int64 declaredBytes = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry->filename.endsWithChar ('/'))
            continue;

        ++fileCount;

        if (entry->uncompressedSize > maxPackageEntryBytes)
            return refuse ("it holds a file larger than " + sizeText (maxPackageEntryBytes) + " (" + entry->filename + ")");

        declaredBytes += entry->uncompressedSize;
    }

    if (declaredBytes > maxPackageBytes)
        return refuse ("it would unpack to more than " + sizeText (maxPackageBytes));

    StagedInstall install (targetFolder);

    const auto fail = [&install] (const juce::String& text) {
        const auto undone = install.rollBack();
        return InstallResult { false, 0, text + (undone ? ". Nothing was installed." : ". Some files of this install could not be removed.") };
    };

    if (! targetFolder.isDirectory())
    {
        if (! targetFolder.createDirectory())
            return { false, 0, "Extraction failed: could not create " + targetFolder.getFullPathName() };

        install.noteCreatedFolder (targetFolder);
    }

    const auto freeBytes = targetFolder.getBytesFreeOnVolume();

    if (freeBytes > 0 && declaredBytes > freeBytes)
        return fail ("Extraction failed: the package needs " + sizeText (declaredBytes) + " but only " + sizeText (freeBytes) + " are free");

    for (int i = 0; i < numEntries; ++i)
    {
        if (stopRequested (shouldStop))
            return fail ("Installation cancelled");

        const auto* entry = archive.getEntry (i);
        const auto path = entry->filename.replaceCharacter ('\\', '/');
        const auto target = targetFolder.getChildFile (path);

        if (path.endsWithChar ('/'))
        {
            if (install.leadsThroughLink (target) || ! install.makeFolder (target))
                return fail ("Extraction failed: could not create the folder " + target.getFullPathName());

            continue;
        }

        if (! overwrite && (target.exists() || target.isSymbolicLink()))
            continue;

        const auto folder = target.getParentDirectory();

        if (install.leadsThroughLink (folder))
            return fail ("Extraction failed: the folder of " + target.getFullPathName() + " leads through a symbolic link");

        if (! install.makeFolder (folder))
            return fail ("Extraction failed: could not create the folder " + folder.getFullPathName());

        if (target.isDirectory())
            return fail ("Extraction failed: a folder stands where " + target.getFullPathName() + " must go");

        const auto temporary = StagedInstall::spareFileIn (folder, "install");

        switch (ZipEntryCopy::toFile (archive, i, temporary, shouldStop))
        {
            case ZipEntryCopy::Outcome::copied:
                temporary.setLastModificationTime (entry->fileTime);
                install.addStaged (temporary, target);
                break;
            case ZipEntryCopy::Outcome::stopped:
                return fail ("Installation cancelled");
            case ZipEntryCopy::Outcome::largerThanDeclared:
                return fail ("Extraction failed: " + path + " holds more data than the archive declares");
            case ZipEntryCopy::Outcome::shorterThanDeclared:
                return fail ("Extraction failed: " + path + " holds less data than the archive declares (the archive is damaged)");
            case ZipEntryCopy::Outcome::cannotRead:
                return fail ("Extraction failed: could not read " + path + " from the archive");
            case ZipEntryCopy::Outcome::cannotWrite:
            default:
                return fail ("Extraction failed: could not write " + target.getFullPathName() + " (is the disk full?)");
        }
    }

    juce::String failedPath;

    if (! install.commit (failedPath))
        return fail ("Extraction failed: could not put " + failedPath + " in place");

    return { true, fileCount, "Installed " + juce::String (fileCount) + " files." };
}
