#include <gtest/gtest.h>

#include "settings/ContentDownload.h"
#include "support/LoopbackHttpServer.h"
#include "support/RawReplyServer.h"


namespace
{
using nuvel::test::LoopbackHttpServer;
using nuvel::test::RawReplyServer;

juce::File scratch()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch");
    folder.createDirectory();
    return folder;
}

std::string bodyOfSize (size_t n)
{
    std::string s (n, 'x');
    for (size_t i = 0; i < n; ++i)
        s[i] = (char) ('a' + (i * 7) % 26);
    return s;
}

std::vector<std::pair<juce::int64, juce::int64>> reports;
auto recordProgress() { reports.clear(); return [] (juce::int64 d, juce::int64 t) { reports.emplace_back (d, t); }; }
} // namespace

TEST (ContentDownloadTest, AContentLengthDownloadReportsProgressAndRenamesThePartFile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    const auto body = bodyOfSize (300000);
    server.setScript ({ LoopbackHttpServer::Response::text (body) });

    const auto target = scratch().getChildFile ("pack.zip");
    juce::String error;
    ASSERT_TRUE (downloadUrlToFile (server.getBaseUrl() + "/pack.zip", target, recordProgress(), error, 15000)) << error;

    EXPECT_EQ (target.loadFileAsString().toStdString(), body);
    EXPECT_FALSE (target.getSiblingFile ("pack.zip.part").exists());
    ASSERT_GE (reports.size(), 3u); // two 128 KiB steps plus the final report
    EXPECT_EQ (reports.back(), std::make_pair ((juce::int64) 300000, (juce::int64) 300000));
    for (size_t i = 1; i + 1 < reports.size(); ++i)
        EXPECT_GE (reports[i].first - reports[i - 1].first, 131072);
}

TEST (ContentDownloadTest, AChunkedDownloadReportsAnUnknownTotal)
{
    RawReplyServer server ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    const auto target = scratch().getChildFile ("doc.pdf");
    juce::String error;
    ASSERT_TRUE (downloadUrlToFile (server.url ("/doc.pdf"), target, recordProgress(), error, 15000)) << error;

    EXPECT_EQ (target.loadFileAsString(), "hello world");
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().first, 11);
    EXPECT_LT (reports.back().second, 0);
}

TEST (ContentDownloadTest, FailedDownloadsKeepThePreviousFileAndLeaveNoPartFile)
{
    struct Case
    {
        const char* name;
        std::string reply;
        const char* errorStart;
    };

    const Case cases[] {
        { "empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "Download failed - the server returned no data." },
        { "not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found", "Download failed - the server answered with status 404" },
        { "server error", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\nConnection: close\r\n\r\noops", "Download failed - the server answered with status 500" },
        { "dropped mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + bodyOfSize (400), "" }, // the transport may report it either way
    };

    for (const auto& c : cases)
    {
        RawReplyServer server (c.reply);
        const auto target = scratch().getChildFile ("presets.zip");
        ASSERT_TRUE (target.replaceWithText ("the good copy"));

        juce::String error;
        EXPECT_FALSE (downloadUrlToFile (server.url ("/presets.zip"), target, {}, error, 15000)) << c.name;
        EXPECT_TRUE (error.startsWith (c.errorStart)) << c.name << ": " << error;
        EXPECT_EQ (target.loadFileAsString(), "the good copy") << c.name;
        EXPECT_FALSE (target.getSiblingFile ("presets.zip.part").exists()) << c.name;
    }
}

TEST (ContentDownloadTest, NoServerGivesTheUnreachableText)
{
    juce::StreamingSocket closed;
    closed.createListener (0, "127.0.0.1");
    const auto port = closed.getBoundPort();
    closed.close();

    juce::String error;
    EXPECT_FALSE (downloadUrlToFile ("http://127.0.0.1:" + juce::String (port) + "/x.zip", scratch().getChildFile ("x.zip"), {}, error, 3000));
    EXPECT_EQ (error, "Could not reach the download server.");
}

TEST (ContentDownloadTest, TheFileNameComesFromTheDecodedLastSegmentOrTheFallback)
{
    const std::pair<const char*, const char*> cases[] {
        { "http://h/files/presets-2.zip", "presets-2.zip" },
        { "http://h/files/pack.zip?token=1#top", "pack.zip" },
        { "http://h/files/My%20Sounds.zip", "My Sounds.zip" },
        { "http://h/files/", "fallback.zip" },
        { "http://h/files/.", "fallback.zip" },
        { "http://h/files/..", "fallback.zip" },
        { "http://h/files/%2E%2E", "fallback.zip" },
        { "http://h/files/..%2F..%2Fevil.zip", "fallback.zip" },
        { "http://h/files/a%5Cb.zip", "fallback.zip" },
        { "", "fallback.zip" },
        { "plainname.zip", "plainname.zip" },
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (getDownloadFileName (address, "fallback.zip"), juce::String (expected)) << address;
}

TEST (ContentDownloadTest, ZipPackagesInstallOnlyIntoTheContentFolders)
{
    const auto source = scratch().getChildFile ("source");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (source.getChildFile ("a.wav").replaceWithText ("AAA"));
    ASSERT_TRUE (source.getChildFile ("b.xml").replaceWithText ("<preset/>"));
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (source.getChildFile ("link"), true)
                 || juce::File ("/etc/passwd").createSymbolicLink (source.getChildFile ("link"), true));

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries; // stored name, source file
        bool ok;
    };

    const Case cases[] {
        { "good package", { { "Sounds/Pads/a.wav", "a.wav" }, { "Presets/b.xml", "b.xml" }, { "Documentation/readme.xml", "b.xml" } }, true },
        { "traversal", { { "Sounds/a.wav", "a.wav" }, { "Sounds/../../evil.wav", "a.wav" } }, false },
        { "absolute path", { { "Sounds/a.wav", "a.wav" }, { "/tmp/evil.wav", "a.wav" } }, false },
        { "symbolic link", { { "Sounds/a.wav", "a.wav" }, { "Sounds/link", "link" } }, false },
        { "settings file", { { "Sounds/a.wav", "a.wav" }, { "Nuvel-LiltWarden.settings", "b.xml" } }, false },
        { "preset database", { { "Sounds/a.wav", "a.wav" }, { "NuvelPresetLibrary.sqlite", "b.xml" } }, false },
        { "download folder", { { "Sounds/a.wav", "a.wav" }, { "download/presets.zip", "b.xml" } }, false },
        { "version file", { { "Presets/b.xml", "b.xml" }, { "version.txt", "b.xml" } }, false },
    };

    for (const auto& c : cases)
    {
        const auto zip = scratch().getChildFile ("package.zip");
        {
            juce::ZipFile::Builder builder;
            for (const auto& [stored, file] : c.entries)
                builder.addFile (source.getChildFile (file), 0, stored);
            zip.deleteFile();
            juce::FileOutputStream out (zip);
            ASSERT_TRUE (builder.writeToStream (out, nullptr)) << c.name;
        }

        const auto target = scratch().getChildFile ("data");
        target.deleteRecursively();
        ASSERT_TRUE (target.createDirectory());

        const auto result = installZipArchive (zip, target, true);
        EXPECT_EQ (result.ok, c.ok) << c.name << ": " << result.message;

        if (c.ok)
        {
            EXPECT_EQ (result.fileCount, 3);
            EXPECT_EQ (result.message, "Installed 3 files.");
            EXPECT_EQ (target.getChildFile ("Sounds/Pads/a.wav").loadFileAsString(), "AAA");
        }
        else
        {
            EXPECT_TRUE (result.message.startsWith ("The package was refused: ")) << result.message;
            EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
            EXPECT_FALSE (scratch().getChildFile ("evil.wav").exists());
        }
    }
}

TEST (ContentDownloadTest, AFileThatIsNotAnArchiveIsRefused)
{
    const auto notZip = scratch().getChildFile ("page.zip");
    ASSERT_TRUE (notZip.replaceWithText ("<html>Not found</html>"));
    EXPECT_EQ (installZipArchive (notZip, scratch().getChildFile ("data"), true).message, "Downloaded file was not a valid archive.");
    EXPECT_EQ (installZipArchive (scratch().getChildFile ("missing.zip"), scratch().getChildFile ("data"), true).message,
               "Downloaded file was not a valid archive.");
}

TEST (ContentDownloadTest, AnEntryNameThatIsNotUtf8IsRefusedWithoutReadingIt)
{
    const auto zip = scratch().getChildFile ("odd-name.zip");
    ASSERT_TRUE (juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PackageZip/entry-name-invalid-utf8.zip").copyFileTo (zip));

    const auto target = scratch().getChildFile ("data");
    ASSERT_TRUE (target.createDirectory());

    const auto result = installZipArchive (zip, target, true);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "The package was refused: it holds an entry whose name is not valid UTF-8. Nothing was installed.");
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
