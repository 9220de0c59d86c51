/*
 * Tests the version-check helpers: how dotted versions compare, which remote entries count as
 * newer than the local ones, how downloaded version text is parsed, and how a fetch over HTTP
 * succeeds or fails. The fetch cases run against a loopback server that answers with one scripted
 * response per case. Each comparison case is checked in both argument orders.
 */
#include <gtest/gtest.h>

#include "settings/VersionCheck.h"
#include "support/LoopbackHttpServer.h"

using nuvel::test::LoopbackHttpServer;

TEST (VersionCheckTest, CompareVersionsOrdersDottedNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    // The expected values demand this: missing parts count as zero, so "1.0" equals "1.0.0". Text
    // after a dash and a leading "v" or "V" are ignored, and so is surrounding space. A part too
    // large for 64 bits compares as the largest 64-bit value, so it equals 9223372036854775807 and
    // beats 9223372036854775806.
    const Case cases[] {
        { "1.0", "1.0.0", 0 },         { "1.10", "1.9", 1 },        { "2.0-beta", "2.0", 0 },    { "1.0.10", "1.0.9", 1 },
        { " 1.2 ", "1.2", 0 },         { "", "0", 0 },              { "", "0.1", -1 },           { "1..2", "1.0.2", 0 },
        { "v2.0", "1.9", 1 },          { "V2.0", "2", 0 },          { "-1", "0", -1 },
        { "99999999999999999999", "9223372036854775807", 0 },
        { "99999999999999999999", "9223372036854775806", 1 },
        { "3000000000", "2147483647", 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must negate the result, so the function may return only -1, 0 or 1
        // here.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (VersionCheckTest, ListNewerEntriesNamesEveryNewerOrMissingEntryInServerOrder)
{
    // Both arrays ignore case, so "APP" is matched with "app". Sounds " 2.0 " equals "2.0" once
    // trimmed, and Presets 1.0 is older than 1.5; neither is listed. Docs has an empty version and
    // is never listed, even when there are no local entries.
    juce::StringPairArray remote (true), local (true);
    remote.set ("APP", "1.2.0");
    remote.set ("Sounds", " 2.0 ");
    remote.set ("Presets", "1.0");
    remote.set ("Docs", "");
    remote.set ("Extra", "0.5");
    local.set ("app", "1.1.9");
    local.set ("SOUNDS", "2.0");
    local.set ("presets", "1.5");

    EXPECT_EQ (listNewerEntries (remote, local).joinIntoString ("|"), "APP (1.1.9 -> 1.2.0)|Extra (not installed -> 0.5)");
    EXPECT_EQ (listNewerEntries (remote, {}).joinIntoString ("|"),
               "APP (not installed -> 1.2.0)|Sounds (not installed -> 2.0)|Presets (not installed -> 1.0)|Extra (not installed -> 0.5)");
}

TEST (VersionCheckTest, VersionTextIsCheckedAsUtf8BeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int pairs;
    };

    // A byte order mark and CR LF line ends are accepted. Lines starting with "#", and lines
    // without "=", give no pairs. One invalid UTF-8 byte rejects the whole text.
    const Case cases[] {
        { "plain", "APP=1.2\nSOUNDS=3\n", 2 },
        { "bom and CR LF", "\xef\xbb\xbf" "APP=1.2\r\nSOUNDS=3\r\n", 2 },
        { "comments only", "# nothing\n\n#APP=1\nno equals here\n", 0 },
        { "html page", "<!DOCTYPE html>\n<html><meta charset=\"utf-8\"></html>", 0 },
        { "invalid utf-8", "APP=1.\xff\xfe\n", 0 },
        { "empty", "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseVersionText (c.bytes.data(), c.bytes.size()).size(), c.pairs) << c.name;

    const std::string bom = "\xef\xbb\xbf" "APP=1.2\r\n";
    EXPECT_EQ (parseVersionText (bom.data(), bom.size()).getValue ("APP", {}), "1.2");
}

TEST (VersionCheckTest, FetchVersionInfoAcceptsOnlyASuccessfulAnswerWithPairs)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());

    struct Case
    {
        LoopbackHttpServer::Response response;
        bool ok;
        const char* error;
    };

    // A body that shows its pairs only inside HTML counts as unreadable. A status other than
    // success is reported with its number, whatever the body holds.
    const Case cases[] {
        { LoopbackHttpServer::Response::text (juce::String::fromUTF8 ("\xef\xbb\xbf" "APP = 1.0.10 \r\nSounds=2\r\n")), true, "" },
        { LoopbackHttpServer::Response::text ("# only a comment\n"), false, "server file was empty or unreadable." },
        { LoopbackHttpServer::Response::text ("<html><body>APP=9.9</body></html>"), false, "server file was empty or unreadable." },
        { LoopbackHttpServer::Response::text ("<html>Not here</html>", 404), false, "server answered with status 404." },
        { LoopbackHttpServer::Response::text ("APP=9.9", 500), false, "server answered with status 500." },
    };

    for (const auto& c : cases)
    {
        server.setScript ({ c.response });
        juce::StringPairArray pairs (true);
        juce::String error;
        EXPECT_EQ (fetchVersionInfo (server.getBaseUrl() + "/version.txt", pairs, error, 10000), c.ok) << c.response.body;
        EXPECT_EQ (error, juce::String (c.error));

        if (c.ok)
        {
            // The key and the value were trimmed, and the lookup ignores case.
            EXPECT_EQ (pairs.getValue ("app", {}), "1.0.10");
        }
    }
}
