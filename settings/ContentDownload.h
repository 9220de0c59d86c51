#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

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

/** Streams the body at @p address into @p target. The body goes to "<target name>.part" first
    and replaces @p target only when it arrived whole (a 2xx status, every write done, the
    announced length reached), so a failed retry keeps the previous copy. @p progress (may be
    empty) gets (received, total or -1) at most once per 128 KiB plus once at the end.
    Setting @p shouldStop ends the transfer early as a failure.
*/
/** Opens a GET of the address; null when the server cannot be reached (status 0) or answers
    with anything but 2xx (its status in status).
*/
std::unique_ptr<juce::InputStream> openSuccessfulDownload (const juce::String& address, int timeoutMs, int& status);

bool downloadUrlToFile (const juce::String& address, const juce::File& target,
                        std::function<void (juce::int64, juce::int64)> progress, juce::String& error, int timeoutMs,
                        const std::atomic<bool>* shouldStop = nullptr);

/** The file name a download from @p address is stored under: the last path segment without
    query or fragment, percent-decoded; @p fallbackName when that is empty, "." or "..", or
    holds a separator or a character a file name may not have.
*/
[[nodiscard]] juce::String getDownloadFileName (const juce::String& address, const juce::String& fallbackName);

/** The data folder's "download" folder (created) child named by getDownloadFileName. */
[[nodiscard]] juce::File getDownloadTarget (const juce::String& address, const juce::String& fallbackName);

/** Why an entry name may not be unpacked into the data folder, or empty when it may. A package
    only fills the "Sounds", "Presets" and "Documentation" folders; never "..", an absolute
    path, a symbolic link, or one of the program's own files.
*/
[[nodiscard]] juce::String checkPackageEntry (const juce::String& entryName, bool isSymbolicLink);

/** Unpacks a content package into @p targetFolder after checking every entry; a single bad
    entry refuses the whole archive and nothing is written.
*/
[[nodiscard]] InstallResult installZipArchive (const juce::File& zipFile, const juce::File& targetFolder, bool overwrite);
