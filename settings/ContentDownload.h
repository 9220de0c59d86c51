#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/** Downloads from the maker's service and installation of content packages. Callable from
    any thread.
*/

/** Result of installZipArchive. */
struct InstallResult
{
    bool ok = false;
    juce::int32 fileCount = 0;
    juce::String message;
};

/** What one GET of fetchUrl brought. */
struct UrlFetch
{
    int status = 0;           ///< status of the final answer; 0 when none arrived
    juce::int64 total = -1;   ///< the announced body length, -1 when none was announced
    juce::int64 received = 0; ///< body bytes the sink took
    bool complete = false;    ///< the transfer ran to its end without an error
    bool stopped = false;     ///< shouldStop ended it
};

/** Runs a GET of @p address on the calling thread and hands the body of a 2xx answer to
    @p sink block by block, with the announced length (or -1); the sink returns false to end
    the transfer. The answer must begin within @p timeoutMs and may never stall for as long.

    @p shouldStop (may be empty) is asked at least every 50 ms, waiting or not: once it holds,
    the transfer ends and the connection is closed before this returns, so an owner that goes
    away never waits for a slow or silent server.
*/
UrlFetch fetchUrl (const juce::String& address, int timeoutMs, const std::function<bool (const char* data, size_t size, juce::int64 total)>& sink,
                   const std::function<bool()>& shouldStop = {});

/** Streams the body at @p address into @p target. The body goes to "<target name>.part" first
    and replaces @p target only when it arrived whole (a 2xx status, every write done, the
    announced length reached), so a failed retry keeps the previous copy; whatever ends the
    download early (@p shouldStop included) removes the ".part" file before this returns.
    @p progress (may be empty) gets (received, total or -1) at most once per 128 KiB plus once
    at the end.
*/
bool downloadUrlToFile (const juce::String& address, const juce::File& target,
                        std::function<void (juce::int64, juce::int64)> progress, juce::String& error, int timeoutMs,
                        const std::function<bool()>& shouldStop = {});

/** The file name a download from @p address is stored under: the last path segment without
    query or fragment, percent-decoded; @p fallbackName when that is empty, "." or "..", or
    holds a separator or a character a file name may not have.
*/
[[nodiscard]] juce::String getDownloadFileName (const juce::String& address, const juce::String& fallbackName);

/** The data folder's "download" folder (created) child named by getDownloadFileName. */
[[nodiscard]] juce::File getDownloadTarget (const juce::String& address, const juce::String& fallbackName);

//==============================================================================
/** What a content package may hold. A sound package is some dozens of megabytes in a few
    hundred files and the preset library a few thousand small files, so these leave ample
    room while an archive of a few kilobytes can no longer unpack to fill the disk.
*/
constexpr int maxPackageEntries = 20000;
constexpr juce::int64 maxPackageEntryBytes = (juce::int64) 512 * 1024 * 1024;
constexpr juce::int64 maxPackageBytes = (juce::int64) 2 * 1024 * 1024 * 1024;
/** Bytes of UTF-8 in a whole entry name, and in one of its folder or file names. */
constexpr int maxPackageNameBytes = 1024;
constexpr int maxPackageNamePartBytes = 255;

/** What an entry of a content package breaks, worst first. A package is refused for its worst
    entry, so that the refusal names what matters most: an entry that would leave the data
    folder outweighs one that merely lands outside the content folders.
*/
enum class PackageEntryFault
{
    leavesItsFolder,       ///< an absolute path, "." or "..", a drive or stream name, or a symbolic link
    unreadableName,        ///< not valid UTF-8, or a whole name longer than maxPackageNameBytes
    nameTooLong,           ///< a folder or file name longer than maxPackageNamePartBytes
    outsideContentFolders, ///< not inside "Sounds", "Presets" or "Documentation"
    none
};

/** The verdict on one entry name: its fault and the reason shown to the user, which names the
    entry wherever the name can be shown. The reason is empty when the entry may be unpacked.
*/
struct PackageEntryCheck
{
    PackageEntryFault fault = PackageEntryFault::none;
    juce::String reason;
};

/** Whether an entry name may be unpacked into the data folder. A package only fills the
    "Sounds", "Presets" and "Documentation" folders; never "..", an absolute path, a symbolic
    link, or a name longer than the limits above.
*/
[[nodiscard]] PackageEntryCheck checkPackageEntry (const juce::String& entryName, bool isSymbolicLink);

/** Unpacks a content package into @p targetFolder, all or nothing.

    Every entry is checked first (names, the entry count, the sizes the archive declares
    against the limits above and the free disk space): a single bad entry refuses the whole
    archive before anything is written, and the refusal names the worst entry. The entries are then unpacked next to their places
    under temporary names, each cut off at its declared size, and moved into place only when
    every one arrived whole. A failure, or @p shouldStop (asked between entries and every
    64 KiB), removes what the install wrote and created and leaves every file that was there
    before as it was.
*/
[[nodiscard]] InstallResult installZipArchive (const juce::File& zipFile, const juce::File& targetFolder, bool overwrite,
                                               const std::function<bool()>& shouldStop = {});
