#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/** Version files of the maker's service (KEY=VALUE text) and dotted version numbers. */

/** Reads the version file at @p address into @p pairs. Only a whole 2xx answer of valid UTF-8
    text (a leading byte-order mark is dropped) is parsed; false with a short reason otherwise.
    @p shouldStop (may be empty) ends the request at once, as for fetchUrl.
*/
bool fetchVersionInfo (const juce::String& address, juce::StringPairArray& pairs, juce::String& error, int timeoutMs,
                       const std::function<bool()>& shouldStop = {});

/** -1, 0 or 1 as dotted version @p a is older than, equal to or newer than @p b. Each part
    counts by its leading sign and digits (clamped to 64 bits); missing parts count as 0; a
    leading "v" or "V" is ignored, so "v2.0" equals "2".
*/
[[nodiscard]] int compareVersions (const juce::String& a, const juce::String& b);

/** "KEY (old -> new)" for every remote entry newer than the local one, in remote order;
    "not installed" stands for a missing local entry.
*/
[[nodiscard]] juce::StringArray listNewerEntries (const juce::StringPairArray& remote, const juce::StringPairArray& local);

/** The pairs of a version file's bytes: a byte-order mark is dropped; text that is not valid
    UTF-8 gives no pairs.
*/
[[nodiscard]] juce::StringPairArray parseVersionText (const void* data, size_t size);
