#include <gtest/gtest.h>

#include "settings/ContentDownload.h"
#include "support/LoopbackHttpServer.h"
#include "support/RawReplyServer.h"
#include "support/RawZip.h"

#include <set>

namespace
{
using nuvel::test::LoopbackHttpServer;
using nuvel::test::RawReplyServer;
using nuvel::test::RawZip;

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

/** Every file and folder under the folder (hidden ones too), as paths relative to it. */
std::set<juce::String> listing (const juce::File& folder)
{
    std::set<juce::String> paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.insert (entry.getFile().getRelativePathFrom (folder));
    return paths;
}

/** A data folder the user has filled: a preset folder with a preset of their own. */
juce::File userDataFolder()
{
    const auto data = scratch().getChildFile ("data");
    data.deleteRecursively();
    data.getChildFile ("Presets/Shop").createDirectory();
    data.getChildFile ("Presets/Shop/keep.xml").replaceWithText ("<preset name=\"the user's own\"/>");
    return data;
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

TEST (ContentDownloadTest, ARedirectIsFollowedAndOnlyTheFinalBodyIsSaved)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());
    auto moved = LoopbackHttpServer::Response::text ("moved to the mirror", 302);
    moved.headers.set ("Location", server.getBaseUrl() + "/mirror/presets.zip");
    server.setScript ({ moved, LoopbackHttpServer::Response::text ("the package") });

    const auto target = scratch().getChildFile ("presets.zip");
    juce::String error;
    ASSERT_TRUE (downloadUrlToFile (server.getBaseUrl() + "/presets.zip", target, {}, error, 15000)) << error;
    EXPECT_EQ (target.loadFileAsString(), "the package");
    ASSERT_EQ (server.getRequestCount(), 2u);
    EXPECT_EQ (server.getRequest (1).target, "/mirror/presets.zip");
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
        { "http://h/~root", "fallback.zip" },
        { "http://h/%7Euser.zip", "fallback.zip" },
        { "http://h/files/a~b.zip", "a~b.zip" },
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (getDownloadFileName (address, "fallback.zip"), juce::String (expected)) << address;

    // A leading "~" would name a home folder or the working folder instead of the download folder.
    EXPECT_EQ (getDownloadTarget ("http://h/~root", "fallback.zip").getParentDirectory().getFileName(), "download");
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

TEST (ContentDownloadTest, ARefusalNamesTheWorstEntryAndTheRuleItBreaks)
{
    const std::string longPart ((size_t) maxPackageNamePartBytes + 1, 'n');

    RawZip manyWithTraversal;
    for (int i = 0; i <= maxPackageEntries; ++i)
        manyWithTraversal.add ("Presets/Many/p" + std::to_string (i) + ".xml", {});
    manyWithTraversal.add ("Presets/../../x", "evil");

    struct Case
    {
        const char* name;
        RawZip zip;
        juce::String reason;
    };

    const Case cases[] {
        { "a file at the top", RawZip().add ("Presets/a.xml", "<preset/>").add ("ok.txt", "ok"),
          "it writes outside the Sounds, Presets and Documentation folders (ok.txt)" },
        { "a folder of its own", RawZip().add ("Presets/a.xml", "<preset/>").add ("Tools/run.sh", "x"),
          "it writes outside the Sounds, Presets and Documentation folders (Tools/run.sh)" },
        { "a path leaving the folder after a file at the top",
          RawZip().add ("ok.txt", "ok").add ("Presets/a.xml", "<preset/>").add ("../../../../x", "evil"),
          "it holds a path leaving its folder (../../../../x)" },
        { "a backslash path leaving the folder", RawZip().add ("Tools/run.sh", "x").add ("Sounds\\..\\..\\x", "evil"),
          "it holds a path leaving its folder (Sounds\\..\\..\\x)" },
        { "an absolute path after a long name", RawZip().add ("Presets/" + longPart + ".xml", "x").add ("/etc/x", "evil"),
          "it holds an absolute path (/etc/x)" },
        { "a drive after a file at the top", RawZip().add ("ok.txt", "ok").add ("C:/x", "evil"), "it holds an absolute path (C:/x)" },
        { "a long name after a file at the top", RawZip().add ("ok.txt", "ok").add ("Presets/" + longPart + ".xml", "x"),
          "it holds a file or folder name longer than 255 bytes (Presets/" + juce::String (longPart) + ".xml)" },
        { "a path leaving the folder after a name that is not UTF-8", RawZip().add ("Presets/\xff\xfe.xml", "x").add ("../x", "evil"),
          "it holds a path leaving its folder (../x)" },
        { "too many entries, one of them leaving the folder", manyWithTraversal, "it holds a path leaving its folder (Presets/../../x)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = userDataFolder();
        const auto before = listing (data);
        const auto file = scratch().getChildFile ("package.zip");
        ASSERT_TRUE (c.zip.writeTo (file));

        const auto result = installZipArchive (file, data, true);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, "The package was refused: " + c.reason + ". Nothing was installed.");
        EXPECT_EQ (listing (data), before);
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

//==============================================================================
TEST (ContentDownloadTest, ADownloadAskedToStopEndsAtOnceClosesTheConnectionAndLeavesNoPartFile)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.start());

    LoopbackHttpServer::Response silent;
    silent.delayMs = 600000; // answers only after ten minutes
    auto endless = LoopbackHttpServer::Response::text (juce::String (bodyOfSize (300000)));
    endless.endless = true; // and then never ends

    struct Case
    {
        const char* name;
        LoopbackHttpServer::Response response;
    };

    const Case cases[] { { "waiting for the answer", silent }, { "in an endless body", endless } };
    size_t hangUps = 0;

    for (const auto& c : cases)
    {
        server.setScript ({ c.response });
        const auto requestsBefore = server.getRequestCount();
        const auto target = scratch().getChildFile ("sounds_wav.zip");
        ASSERT_TRUE (target.replaceWithText ("the good copy"));

        // Asked to stop once the server has the request and, where there is a body, once it flows.
        bool flowing = ! c.response.endless;
        const auto stop = [&] { return flowing && server.getRequestCount() > requestsBefore; };

        juce::String error;
        EXPECT_FALSE (downloadUrlToFile (server.getBaseUrl() + "/sounds_wav.zip", target, [&] (juce::int64, juce::int64) { flowing = true; },
                                         error, 15000, stop))
            << c.name;
        EXPECT_EQ (error, "Download cancelled.") << c.name;
        EXPECT_EQ (target.loadFileAsString(), "the good copy") << c.name;
        EXPECT_FALSE (target.getSiblingFile ("sounds_wav.zip.part").exists()) << c.name;

        // The server would have gone on for ever: only the client can have ended it.
        EXPECT_TRUE (server.waitForHangUps (++hangUps, 60000)) << c.name;
    }
}

TEST (ContentDownloadTest, ArchivesBeyondTheLimitsAreRefusedBeforeAnythingIsWritten)
{
    RawZip tooMany;
    for (int i = 0; i <= maxPackageEntries; ++i)
        tooMany.add ("Presets/Many/p" + std::to_string (i) + ".xml", {});

    RawZip bigEntry;
    bigEntry.add ("Presets/Shop/small.xml", "<preset/>").add ("Sounds/huge.wav", "RIFF", false, maxPackageEntryBytes + 1);

    RawZip bigTotal;
    for (int i = 0; i < 5; ++i)
        bigTotal.add ("Sounds/part" + std::to_string (i) + ".wav", "RIFF", false, maxPackageBytes / 4);

    RawZip longName;
    longName.add ("Presets/Shop/small.xml", "<preset/>").add ("Presets/" + std::string ((size_t) maxPackageNameBytes, 'n'), "<preset/>");

    RawZip longPart;
    longPart.add ("Presets/" + std::string ((size_t) maxPackageNamePartBytes + 1, 'n') + "/a.xml", "<preset/>");

    const std::pair<const RawZip*, const char*> cases[] {
        { &tooMany, "The package was refused: it holds more than 20000 entries. Nothing was installed." },
        { &bigEntry, "The package was refused: it holds a file larger than 512 MB (Sounds/huge.wav). Nothing was installed." },
        { &bigTotal, "The package was refused: it would unpack to more than 2 GB. Nothing was installed." },
        { &longName, "The package was refused: it holds an entry name longer than 1024 bytes. Nothing was installed." },
        { &longPart, "" },
    };

    for (const auto& [zip, message] : cases)
    {
        const auto data = userDataFolder();
        const auto before = listing (data);
        const auto file = scratch().getChildFile ("package.zip");
        ASSERT_TRUE (zip->writeTo (file));

        const auto result = installZipArchive (file, data, true);
        EXPECT_FALSE (result.ok);

        if (*message != 0)
            EXPECT_EQ (result.message, juce::String (message));
        else
            EXPECT_TRUE (result.message.contains ("a file or folder name longer than 255 bytes")) << result.message;

        EXPECT_EQ (listing (data), before) << result.message;
    }
}

TEST (ContentDownloadTest, AnEntryLongerThanItClaimsStopsTheInstallAndTakesBackEverythingItWrote)
{
    const auto data = userDataFolder();
    const auto before = listing (data);

    // The last entry claims 100 bytes and inflates to 4 MB.
    const auto lying = scratch().getChildFile ("lying.zip");
    RawZip zip;
    zip.add ("Presets/Shop/keep.xml", "<preset name=\"the package's\"/>")
        .add ("Presets/Shop/new.xml", "<preset name=\"new\"/>")
        .add ("Sounds/Pads/warm.wav", bodyOfSize (70000), true)
        .add ("Sounds/Pads/bomb.wav", std::string (4 << 20, '\0'), true, 100);
    ASSERT_TRUE (zip.writeTo (lying));
    ASSERT_LT (lying.getSize(), 100000);

    const auto result = installZipArchive (lying, data, true);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Extraction failed: Sounds/Pads/bomb.wav holds more data than the archive declares. Nothing was installed.");

    // The user's own preset is untouched, and nothing the install made is left.
    EXPECT_EQ (data.getChildFile ("Presets/Shop/keep.xml").loadFileAsString(), "<preset name=\"the user's own\"/>");
    EXPECT_EQ (listing (data), before);

    // The same package without the lie installs, over the user's file of the same name.
    RawZip honest;
    honest.add ("Presets/Shop/keep.xml", "<preset name=\"the package's\"/>").add ("Sounds/Pads/warm.wav", bodyOfSize (70000), true);
    ASSERT_TRUE (honest.writeTo (lying));
    const auto installed = installZipArchive (lying, data, true);
    EXPECT_TRUE (installed.ok) << installed.message;
    EXPECT_EQ (installed.message, "Installed 2 files.");
    EXPECT_EQ (data.getChildFile ("Presets/Shop/keep.xml").loadFileAsString(), "<preset name=\"the package's\"/>");
    EXPECT_EQ (data.getChildFile ("Sounds/Pads/warm.wav").loadFileAsString().toStdString(), bodyOfSize (70000));
    EXPECT_EQ (listing (data), (std::set<juce::String> { "Presets", "Presets/Shop", "Presets/Shop/keep.xml", "Sounds", "Sounds/Pads", "Sounds/Pads/warm.wav" }));
}

TEST (ContentDownloadTest, AnInstallStoppedBetweenEntriesTakesBackEverythingItWrote)
{
    const auto data = userDataFolder();
    const auto before = listing (data);

    const auto package = scratch().getChildFile ("package.zip");
    RawZip zip;
    zip.add ("Presets/Shop/keep.xml", "<preset name=\"the package's\"/>")
        .add ("Sounds/Keys/a.wav", bodyOfSize (5000), true)
        .add ("Sounds/Keys/b.wav", bodyOfSize (5000), true);
    ASSERT_TRUE (zip.writeTo (package));

    // Stops once the first entry lies whole in its temporary file.
    int checks = 0;
    const auto stop = [&] {
        ++checks;
        for (const auto& f : data.findChildFiles (juce::File::findFiles, true, ".nuvel-install-*"))
            if (f.getSize() > 0)
                return true;
        return false;
    };

    const auto result = installZipArchive (package, data, true, stop);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Installation cancelled. Nothing was installed.");
    EXPECT_GT (checks, 1);
    EXPECT_EQ (data.getChildFile ("Presets/Shop/keep.xml").loadFileAsString(), "<preset name=\"the user's own\"/>");
    EXPECT_EQ (listing (data), before);
}

TEST (ContentDownloadTest, EntriesWhoseDataDoesNotMatchTheirDeclaredSizeAreTakenBack)
{
    const std::pair<const char*, const char*> cases[] {
        { "entry-larger-than-declared.zip", "Extraction failed: Sounds/bomb.wav holds more data than the archive declares. Nothing was installed." },
        { "stored-entry-larger-than-declared.zip", "Extraction failed: Sounds/b.wav holds more data than the archive declares. Nothing was installed." },
        { "entry-shorter-than-declared.zip",
          "Extraction failed: Sounds/c.wav holds less data than the archive declares (the archive is damaged). Nothing was installed." },
    };

    for (const auto& [name, message] : cases)
    {
        const auto data = userDataFolder();
        const auto before = listing (data);
        const auto zip = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/PackageZip").getChildFile (name);

        const auto result = installZipArchive (zip, data, true);
        EXPECT_FALSE (result.ok) << name;
        EXPECT_EQ (result.message, juce::String (message)) << name;
        EXPECT_EQ (listing (data), before) << name;
    }
}
