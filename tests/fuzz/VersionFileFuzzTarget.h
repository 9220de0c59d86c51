#pragma once

#include "settings/VersionCheck.h"

#include <cstddef>
#include <cstdint>

namespace nuvel::fuzz
{
/** One input of the version file target: the bytes of a version file, parsed and compared
    with itself and a fixed local file as the update and version checks do.
*/
inline void versionFileOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto pairs = parseVersionText (data, size);
    juce::StringPairArray local (true);
    local.set ("APP", "1.0.1");

    (void) listNewerEntries (pairs, local).size();
    (void) listNewerEntries (local, pairs).size();

    for (const auto& value : pairs.getAllValues())
        (void) compareVersions (value, "1.0.1");
}
} // namespace nuvel::fuzz
