#include <gtest/gtest.h>

#include "engine/network/NetworkLog.h"
#include "engine/system/ProductPaths.h"
#include "support/ProcessLocale.h"

// Every log here writes under the per-process HOME that the test runner sets up.
namespace
{
juce::File logFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("logs_under_test");
}

NetworkLog makeLog (bool debug, int level)
{
    return NetworkLog ([] { return logFolder(); }, debug, level);
}

juce::StringArray filesWritten()
{
    juce::StringArray names;

    for (const auto& f : logFolder().findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

struct FakeResult
{
    bool success = false;
    int statusCode = 0;
    juce::String requestBody, requestHeaders, responseBody, errorMessage, outputText;
    juce::StringPairArray responseHeaders;
};
} // namespace

TEST (NetworkLogTest, HeaderRedactionTable)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Authorization: Bearer sk-secret", "Authorization: Bearer [REDACTED]" },
        { "authorization:sk-secret", "authorization: [REDACTED]" },
        { "  Authorization  :  Basic dXNlcjpwdw==", "Authorization: Basic [REDACTED]" },
        { "x-api-key: sk-ant-123", "x-api-key: [REDACTED]" },
        { "API-Key: abc", "API-Key: [REDACTED]" },
        { "x-goog-api-key-hint: visible", "x-goog-api-key-hint: visible" },
        { "Content-Type: application/json", "Content-Type: application/json" },
        { "GET https://h/v1/models?key=AIza123&pageSize=5", "GET https://h/v1/models?key=[REDACTED]&pageSize=5" },
        { "https://h/m:generateContent?alt=sse&key=AIza123", "https://h/m:generateContent?alt=sse&key=[REDACTED]" },
        { "https://h/x?key=abc", "https://h/x?key=[REDACTED]" },
        { "Authorization: Bearer a\r\nx-api-key: b\r\n", "Authorization: Bearer [REDACTED]\nx-api-key: [REDACTED]\n" },
        { "a\rb\nc", "a\nb\nc" },
        { "AUTHORIZATION: Bearer sk-secret", "AUTHORIZATION: Bearer [REDACTED]" },
    };

    // Header names match in any case under the locales a host may have set.
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& [input, expected] : cases)
            EXPECT_EQ (redactHeaders (input), expected) << locale << ": " << input;
    }
}

TEST (NetworkLogTest, RequestTextsAreCutUnlessDebugIsOn)
{
    const auto quietLog = makeLog (false, 0);
    EXPECT_EQ (quietLog.cutRequestText ("{\"input\":\"system text and prompt\"}"), "### Nuvel Request ###");
    EXPECT_EQ (quietLog.cutRequestText ("secret frame. Original instruction: make it warmer"),
               "### Nuvel Request ###\nOriginal instruction: make it warmer");
    EXPECT_EQ (quietLog.cutRequestText ("original instruction: lower case"), "### Nuvel Request ###");

    const auto debugLog = makeLog (true, 5);
    EXPECT_EQ (debugLog.cutRequestText ("whole text"), "whole text");
}

TEST (NetworkLogTest, ModesDecideWhatIsWritten)
{
    struct Case
    {
        bool debug;
        int level;
        bool quiet, verbose;
        const char* afterSuccess;
        const char* afterFailure;
        bool eventLogged;
    };

    const char* exchangeFiles = "ai_last_request.json,ai_last_request_headers.txt,ai_last_response.json,"
                                "ai_last_response_headers.txt";
    const char* failureFiles = "ai_last_error.txt,ai_last_request.json,ai_last_request_headers.txt,"
                               "ai_last_response.json,ai_last_response_headers.txt";
    const char* verboseFailureFiles = "ai_last_error.txt,ai_last_error_verbose.txt,ai_last_request.json,"
                                      "ai_last_request_headers.txt,ai_last_response.json,ai_last_response_headers.txt";

    const Case cases[] = {
        { false, 0, false, false, "", failureFiles, true },
        { false, 9, false, false, "", failureFiles, true },
        { true, 0, false, true, exchangeFiles, verboseFailureFiles, true },
        { true, 1, false, true, exchangeFiles, verboseFailureFiles, true },
        { true, -1, false, false, "", failureFiles, true },
        { true, 5, false, false, "", failureFiles, true },
        { true, 9, true, false, "", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.debug ? "debug " : "plain ") + juce::String (c.level));
        logFolder().deleteRecursively();
        const auto log = makeLog (c.debug, c.level);
        EXPECT_EQ (log.isQuiet(), c.quiet);
        EXPECT_EQ (log.isVerbose(), c.verbose);

        log.dumpExchange ("req", "h: v", "resp", {}, false);
        EXPECT_EQ (filesWritten().joinIntoString (","), c.afterSuccess);

        logFolder().deleteRecursively();
        log.writeFailure ("req", "h: v", "boom", 500, {}, false);
        EXPECT_EQ (filesWritten().joinIntoString (","), c.afterFailure);

        logFolder().deleteRecursively();
        log.logEvent ("generate_request", {});
        EXPECT_EQ (logFolder().getChildFile ("ai_connection.log").existsAsFile(), c.eventLogged);
    }

    // Forcing still dumps in quiet mode.
    logFolder().deleteRecursively();
    makeLog (true, 9).dumpExchange ("req", "", "resp", {}, true);
    EXPECT_EQ (filesWritten().joinIntoString (","), exchangeFiles);
}

TEST (NetworkLogTest, NoCredentialReachesAnyFileTheLogWrites)
{
    logFolder().deleteRecursively();
    const auto log = makeLog (true, 0); // verbose and debug: the most that is ever written

    juce::StringPairArray responseHeaders;
    responseHeaders.set ("content-type", "application/json");
    responseHeaders.set ("location", "https://h/next?key=SECRET5");

    const juce::String requestHeaders = "Authorization: Bearer SECRET1\r\nx-api-key: SECRET2\r\napi-key: SECRET3\r\n";
    log.writeFailure ("https://h/v1beta/models?key=SECRET4", requestHeaders,
                      "request to https://h/models?key=SECRET6 failed", 401, responseHeaders, true);
    log.dumpExchange ("POST https://h/m:generateContent?key=SECRET7&alt=json", requestHeaders, "{}", responseHeaders,
                      true);
    log.logEvent ("catalog", "https://h/list?x=1&key=SECRET8");

    const auto written = logFolder().findChildFiles (juce::File::findFiles, false);
    EXPECT_EQ (written.size(), 7);

    for (const auto& file : written)
    {
        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.contains ("SECRET")) << file.getFileName() << "\n"
                                                << text;
    }

    const auto report = logFolder().getChildFile ("ai_last_error.txt").loadFileAsString();
    EXPECT_TRUE (report.contains ("request_headers=\r\nAuthorization: Bearer [REDACTED]\r\nx-api-key: [REDACTED]\r\n"));
    EXPECT_TRUE (report.contains ("statusCode=401\r\n"));
    EXPECT_TRUE (report.contains ("response_headers=\r\ncontent-type = application/json, location = "
                                  "https://h/next?key=[REDACTED]\r\n"));
}

TEST (NetworkLogTest, FailureReportHasItsLinesAndTheReasonReadsBack)
{
    logFolder().deleteRecursively();
    const auto log = makeLog (false, 0);
    EXPECT_TRUE (log.readLastErrorReason().isEmpty());

    log.writeFailure ("body without anchor", "", "first line\nsecond line", 0, {}, false);

    const auto report = logFolder().getChildFile ("ai_last_error.txt").loadFileAsString();
    const auto lines = juce::StringArray::fromTokens (report, "\n", {});
    EXPECT_EQ (lines[0], "request failed\r");
    EXPECT_TRUE (lines[1].startsWith ("time="));
    EXPECT_TRUE (report.endsWith ("statusCode=0\r\nrequest_headers=\r\n\r\nresponse_headers=\r\n\r\n"
                                  "request=\r\n### Nuvel Request ###\r\n"));
    EXPECT_EQ (logFolder().getChildFile ("ai_last_response.json").loadFileAsString(), report);
    EXPECT_EQ (log.readLastErrorReason(), "first line\nsecond line");
}

TEST (NetworkLogTest, DumpResultChoosesExchangeOrFailure)
{
    logFolder().deleteRecursively();
    const auto log = makeLog (false, 0);

    FakeResult ok;
    ok.success = true;
    ok.outputText = "answer";
    ok.responseBody = "{\"a\":1}";
    log.dumpResult (ok, true, "fallback");
    EXPECT_EQ (logFolder().getChildFile ("ai_last_response.json").loadFileAsString(), "{\"a\":1}");
    EXPECT_FALSE (logFolder().getChildFile ("ai_last_error.txt").exists());

    FakeResult empty = ok;
    empty.outputText = {};
    log.dumpResult (empty, false, "The response contained no text content.");
    EXPECT_EQ (log.readLastErrorReason(), "The response contained no text content.");

    FakeResult failed;
    failed.errorMessage = "HTTP 500";
    log.dumpResult (failed, false, "fallback");
    EXPECT_EQ (log.readLastErrorReason(), "HTTP 500");
}

TEST (NetworkLogTest, EventLinesAreTimeStampedAppendedAndEndInCrLf)
{
    logFolder().deleteRecursively();
    const auto log = makeLog (false, 0);
    log.logEvent ("generate_request", {});
    log.logEvent ("deploy_install_failed", "disk full");

    const auto text = logFolder().getChildFile ("ai_connection.log").loadFileAsString();
    const auto lines = juce::StringArray::fromTokens (text.trimEnd(), "\n", {});
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith (" | event=generate_request\r"));
    EXPECT_TRUE (lines[1].endsWith (" | event=deploy_install_failed | disk full"));
    EXPECT_TRUE (text.endsWith ("\r\n"));

    EXPECT_EQ (NetworkLog::formatTimeStamp (juce::Time (2026, 2, 3, 16, 5, 9, 0, true)), "3 Mar 2026 4:05:09pm");
    EXPECT_EQ (NetworkLog::formatTimeStamp (juce::Time (2026, 11, 14, 0, 30, 0, 0, true)), "14 Dec 2026 12:30:00am");
}

TEST (NetworkLogTest, LastExchangeFilesKeepTheirBytesWhateverTheLineEndsAndHeaderCount)
{
    logFolder().deleteRecursively();
    const auto log = makeLog (true, 0); // debug: the request is logged whole

    const juce::String body ("{\"a\":1,\r\n\"b\":\"x\ny\"\r}\r\r\n\n");
    const juce::String request ("line one\nline two\r\nline three\r");

    // Many headers, as a hostile server may send: described as the framework describes them.
    juce::StringPairArray headers;

    for (int i = 0; i < 2000; ++i)
        headers.set ("x-h" + juce::String (i), "v" + juce::String (i));

    log.dumpExchange (request, "Accept: */*\r\n", body, headers, true);

    const auto oldConversion = [] (const juce::String& text) { return text.replace ("\r\n", "\n").replace ("\n", "\r\n"); };
    const auto bytesOf = [] (const juce::String& name) {
        juce::MemoryBlock block;
        logFolder().getChildFile (name).loadFileAsData (block);
        return block.toString();
    };

    EXPECT_EQ (bytesOf ("ai_last_response.json"), oldConversion (body));
    EXPECT_EQ (bytesOf ("ai_last_request.json"), oldConversion (request));
    EXPECT_EQ (bytesOf ("ai_last_response_headers.txt"), oldConversion (headers.getDescription()));

    log.writeFailure (request, {}, "first\r\nsecond\nthird\rfourth", 500, headers, false);
    EXPECT_EQ (log.readLastErrorReason(), "first\nsecond\nthird\rfourth");
    EXPECT_TRUE (bytesOf ("ai_last_error.txt").contains ("\r\nresponse_headers=\r\n" + headers.getDescription() + "\r\nrequest=\r\n"));
}

TEST (NetworkLogTest, FolderFallsBackToTheTemporaryFolderAndIsCreated)
{
    const NetworkLog withoutProvider ({}, false, 0);
    EXPECT_EQ (withoutProvider.getFolder(),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TovrinLogs"));

    logFolder().deleteRecursively();
    EXPECT_TRUE (makeLog (false, 0).getFolder().isDirectory());

    // A file where the folder should be: writes are skipped quietly.
    logFolder().deleteRecursively();
    logFolder().replaceWithText ("in the way");
    makeLog (false, 0).writeFailure ("r", "", "x", 1, {}, false);
    makeLog (false, 0).logEvent ("e", {});
    EXPECT_EQ (logFolder().loadFileAsString(), "in the way");
}

TEST (NetworkLogTest, TheProcessWideLogWritesIntoTheDataFoldersLogsFolder)
{
    const auto expected = ProductPaths::getApplicationDataFolder()
                              .getChildFile ("Tovrin/Nuvel/Logs");
    auto& log = NetworkLog::getInstance();
    EXPECT_EQ (log.getFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());

    // Built without configuration values: debug off, level 0.
    EXPECT_FALSE (log.isQuiet());
    EXPECT_FALSE (log.isVerbose());
    EXPECT_EQ (log.cutRequestText ("prompt"), "### Nuvel Request ###");
}
