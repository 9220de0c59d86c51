/*
 * Fetches a small KEY=VALUE version file, parses it and compares its dotted versions with local
 * ones. fetchVersionInfo collects the answer through fetchUrl under a size cap, checks it in a
 * fixed order and passes the bytes to parseVersionText. compareVersions compares versions part by
 * part as clamped integers, and listNewerEntries uses it to report each remote entry newer than
 * the local one.
 */
#include "settings/VersionCheck.h"

#include "engine/system/AppConfig.h"
#include "settings/ContentDownload.h"
#include "engine/system/AsciiText.h"

#include <limits>

namespace
{
// 1 << 20 is 1,048,576 bytes.
constexpr juce::int64 maxVersionFileBytes = 1 << 20;

/** The leading sign and digits of a version part, clamped to the 64-bit range. */
juce::int64 versionPartValue (const juce::String& part)
{
    auto p = part.getCharPointer();
    bool negative = false;

    // Only one leading sign is read, and digits stop at the first other character: "-3" gives -3,
    // "12rc1" gives 12.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    constexpr auto limit = std::numeric_limits<juce::int64>::max();

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // Clamps instead of overflowing. Once the value is pinned at the 64-bit maximum it stays
        // there, because the maximum is always above (limit - digit) / 10.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}

juce::StringArray versionParts (const juce::String& text)
{
    auto trimmed = text.trim();

    // One leading "v" or "V" is dropped, so "v1.4" splits as "1.4". A blank text gives no parts.
    if (AsciiText::startsWithIgnoreCase (trimmed, "v"))
        trimmed = trimmed.substring (1);

    juce::StringArray parts;

    if (trimmed.isNotEmpty())
        parts.addTokens (trimmed, ".", {});

    return parts;
}
} // namespace

bool fetchVersionInfo (const juce::String& address, juce::StringPairArray& pairs, juce::String& error, int timeoutMs,
                       const std::function<bool()>& shouldStop)
{
    juce::MemoryBlock data;
    bool tooLarge = false;

    const auto fetched = fetchUrl (
        address, timeoutMs,
        [&data, &tooLarge] (const char* bytes, size_t size, juce::int64) {
            // A chunk that would take the total past the cap is refused whole. The flag then turns
            // the fetch into a failure further down.
            if ((juce::int64) (data.getSize() + size) > maxVersionFileBytes)
            {
                tooLarge = true;
                return false;
            }

            data.append (bytes, size);
            return true;
        },
        shouldStop);

    // The checks run in this order, so a cancel, no answer (status 0) or a non-2xx status is
    // reported before the body's size or completeness.
    if (fetched.stopped)
    {
        error = "cancelled.";
        return false;
    }

    if (fetched.status == 0)
    {
        error = "server unreachable.";
        return false;
    }

    if (fetched.status < 200 || fetched.status > 299)
    {
        error = "server answered with status " + juce::String (fetched.status) + ".";
        return false;
    }

    if (tooLarge)
    {
        error = "server file was too large.";
        return false;
    }

    // Half a version file could name an older version than the server holds.
    if (! fetched.complete)
    {
        error = "the connection ended before the whole file arrived.";
        return false;
    }

    // No pairs counts as failure, so pairs is only added to from a parsed, non-empty file.
    const auto parsed = parseVersionText (data.getData(), data.getSize());

    if (parsed.size() == 0)
    {
        error = "server file was empty or unreadable.";
        return false;
    }

    pairs.addArray (parsed);
    return true;
}

juce::StringPairArray parseVersionText (const void* data, size_t size)
{
    auto bytes = static_cast<const char*> (data);

    // Skips a UTF-8 byte-order mark. A body that is only the mark then counts as empty.
    if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    // An HTML page (a portal or error page answered with 200) is not a version file.
    if (text.trimStart().startsWithChar ('<'))
        return {};

    return AppConfig::parseKeyValueText (text);
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = versionParts (a);
    const auto partsB = versionParts (b);

    // Walks the longer list. An index past the shorter list gives an empty part, which counts as
    // 0, so "1.2" equals "1.2.0" and "1.10" is newer than "1.9".
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto x = versionPartValue (partsA[i]);
        const auto y = versionPartValue (partsB[i]);

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

juce::StringArray listNewerEntries (const juce::StringPairArray& remote, const juce::StringPairArray& local)
{
    juce::StringArray lines;
    const auto& keys = remote.getAllKeys();
    const auto& values = remote.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto r = values[i].trim();

        if (r.isEmpty())
            continue;

        // The key match ignores case and does not stop at the first hit, so with duplicate local
        // keys the last value wins.
        juce::String l;
        for (int j = 0; j < local.size(); ++j)
            if (AsciiText::equalsIgnoreCase (local.getAllKeys()[j], keys[i]))
                l = local.getAllValues()[j].trim();

        // An empty local value counts as not installed. Example: remote Sounds=1.3 against local
        // sounds=1.2 gives "Sounds (1.2 -> 1.3)", while 1.3 against 1.3 is skipped.
        if (l.isNotEmpty() && compareVersions (r, l) <= 0)
            continue;

        lines.add (keys[i] + " (" + (l.isEmpty() ? juce::String ("not installed") : l) + " -> " + r + ")");
    }

    return lines;
}
