#pragma once

#include "settings/ContentDownload.h"

#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the content package target: the bytes of a downloaded package, installed
    into a scratch folder the way the Downloads tab installs into the data folder.
*/
inline void packageZipOneInput (const std::uint8_t* data, std::size_t size)
{
    // Under the process's own home: the suite replays this corpus in other processes at the
    // same time, and a shared temporary folder would mix their files into this check.
    const auto scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("nuvel-package-fuzz", {}, false);
    scratch.createDirectory();

    const auto zip = scratch.getChildFile ("package.zip");
    zip.replaceWithData (data, size);

    const auto target = scratch.getChildFile ("data");
    const auto result = installZipArchive (zip, target, true);
    (void) result.message.length();

    // Whatever the archive says, nothing may land outside the target folder.
    for (const auto& file : scratch.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (file != zip && file != target && ! file.isAChildOf (target))
            __builtin_trap();

    // An install that fails takes back all it wrote, down to the folders it made.
    if (! result.ok && target.exists())
        __builtin_trap();

    scratch.deleteRecursively();
}
} // namespace nuvel::fuzz
