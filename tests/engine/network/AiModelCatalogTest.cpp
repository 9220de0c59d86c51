/*
 * Covers AiModelCatalog end to end. That means normalising the catalogue server address, fetching
 * the catalogue over HTTP with Basic authentication, reading providers and models leniently, and
 * saving to and loading from a JSON file. It also covers the bundled fallback catalogue and the
 * download-and-save flow configured from the local config. Fetches go to a scripted
 * LoopbackHttpServer and are awaited through Captured, while the download flow reports through a
 * callback awaited by pumping the message loop. The later tests use the real saved-file location
 * and log folder, and AMissingCatalogueComesFromTheContentArchive requires that no saved catalogue
 * exists when it starts.
 */
#include <gtest/gtest.h>

#include "engine/network/AiHttpExchange.h"
#include "engine/network/AiModelCatalog.h"
#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/ProductPaths.h"
#include "support/LocalConfig.h"
#include "support/ClosedLoopbackPort.h"
#include "support/LoopbackHttpServer.h"

#include "NetworkTestSupport.h"

using tovrin::network::AiCatalogProvider;
using tovrin::network::AiModelCatalog;

namespace
{
using Server = nuvel::test::LoopbackHttpServer;

// The first provider names itself with "provider" and has two models, one with a blank code that
// gets dropped and one whose padded code gets trimmed. The second provider uses "name" and has no
// models.
const char* const twoProviders = R"({"providers":[
    {"provider":"OpenAI","url":"https://openai.example","models":[
        {"name":"Small","code":" small-1 ","type":"chat","url":"https://openai.example/small","free":true},
        {"name":"Blank","code":"  ","type":"chat"}]},
    {"name":"Gemini","url":"https://gemini.example","models":[]}]})";

// Fetches with a 5-second timeout and waits for the callback. A missing result becomes a default
// FetchResult, so the assertions still run instead of dereferencing an empty optional.
AiModelCatalog::FetchResult fetchFrom (const juce::String& address, const juce::String& user = "user", const juce::String& password = "secret")
{
    nuvel::test::Captured<AiModelCatalog::FetchResult> captured;
    AiModelCatalog::fetchCatalog (address, user, password, 5000, captured.callback());
    EXPECT_TRUE (captured.wait());
    return captured.value.value_or (AiModelCatalog::FetchResult {});
}

juce::String base64Of (const std::string& text)
{
    // Base64 of the raw bytes, used to build the expected Basic credential.
    return juce::Base64::toBase64 (text.data(), text.size());
}

juce::String allLogText()
{
    // Joins all files found recursively under the data directory's Logs folder, so the checks see
    // every log written so far.
    juce::String text;

    for (const auto& f : ProductPaths::getInstance().getDataDirectory().getChildFile ("Logs").findChildFiles (juce::File::findFiles, true))
        text << f.loadFileAsString();

    return text;
}
} // namespace

//==============================================================================
TEST (AiModelCatalogTest, ServerAddressesAreNormalised)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  catalog.example.com  ", "https://catalog.example.com" },
        { "http://127.0.0.1:8080//", "http://127.0.0.1:8080" },
        { "HTTPS://Catalog.example/base/", "HTTPS://Catalog.example/base" },
        { "HtTp://x", "HtTp://x" },
        { "   ", "" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (AiModelCatalog::normaliseServerAddress (in), out) << in;
}

TEST (AiModelCatalogTest, ADownloadAsksForTheCatalogWithBasicAuthentication)
{
    Server server;
    ASSERT_TRUE (server.start());
    server.setScript ({ Server::Response::json (twoProviders) });

    // The address has trailing slashes, the user name is non-ASCII text given as UTF-8 bytes, and
    // the password itself contains a colon. The credential is user, colon, password, encoded as
    // one string.
    const auto result = fetchFrom (server.getBaseUrl() + "//", juce::String::fromUTF8 ("m\xc3\xa4ker"), "p:ss");

    ASSERT_EQ (server.getRequestCount(), 1u);
    const auto request = server.getRequest (0);
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, "/api/ai/catalog");
    EXPECT_EQ (request.header ("authorization"), "Basic " + base64Of ("m\xc3\xa4ker:p:ss"));
    EXPECT_EQ (request.header ("accept"), "application/json");

    EXPECT_TRUE (result.success) << result.error;
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.statusCode, 200);
    EXPECT_EQ (result.requestUrl, server.getBaseUrl() + "/api/ai/catalog");
    // requestHeaders records the headers exactly as sent, Accept before Authorization, each ending
    // in CRLF.
    EXPECT_EQ (result.requestHeaders, "Accept: application/json\r\nAuthorization: Basic " + base64Of ("m\xc3\xa4ker:p:ss") + "\r\n");
    EXPECT_EQ (result.responseBody, juce::String (twoProviders));

    ASSERT_EQ (result.providers.size(), 2);
    EXPECT_EQ (result.providers[0].name, "OpenAI");
    ASSERT_EQ (result.providers[0].models.size(), 1);
    EXPECT_EQ (result.providers[0].models[0].code, "small-1");
    EXPECT_TRUE (result.providers[0].models[0].free);
    EXPECT_EQ (result.providers[1].name, "Gemini");
    EXPECT_TRUE (result.providers[1].models.isEmpty());
}

TEST (AiModelCatalogTest, FailedDownloadsSayWhy)
{
    Server server;
    ASSERT_TRUE (server.start());

    struct Case
    {
        const char* what;
        Server::Response response;
        juce::String expectedError;
        int expectedStatus;
    };

    const auto errorBody = juce::String (R"({"error":{"message":"catalog offline"}})");
    // An error status gives "Server returned an error: " plus describeHttpError's text. A 200
    // answer with a top-level message counts as an error carrying that message trimmed. A non-JSON
    // body, or a providers member that is not an array, gives parseError.
    const Case cases[] = {
        { "an error status", Server::Response::json (errorBody, 500),
          "Server returned an error: " + tovrin::network::describeHttpError (errorBody, {}, 500), 500 },
        { "an error object with status 200", Server::Response::json (R"({"message":"  account locked  "})"), "account locked", 200 },
        { "an answer that is no catalogue", Server::Response::text ("<html>hello</html>"), AiModelCatalog::parseError, 200 },
        { "a providers member that is no array", Server::Response::json (R"({"providers":{}})"), AiModelCatalog::parseError, 200 },
    };

    for (const auto& c : cases)
    {
        server.setScript ({ c.response });
        const auto result = fetchFrom (server.getBaseUrl());
        EXPECT_FALSE (result.success) << c.what;
        EXPECT_TRUE (result.providers.isEmpty()) << c.what;
        EXPECT_EQ (result.statusCode, c.expectedStatus) << c.what;

        // The 500 case checks only the prefix and the provider's text, not the exact
        // describeHttpError result.
        if (c.expectedStatus == 500)
            EXPECT_TRUE (result.error.startsWith ("Server returned an error: ") && result.error.contains ("catalog offline")) << result.error;
        else
            EXPECT_EQ (result.error, c.expectedError) << c.what;
    }

    const nuvel::test::ClosedLoopbackPort closed;
    ASSERT_TRUE (closed.isValid());
    // An address with nothing answering gives networkError.
    EXPECT_EQ (fetchFrom (closed.getBaseUrl()).error, AiModelCatalog::networkError);

    // A blank address is rejected before any request is made, so no request URL is recorded.
    const auto unconfigured = fetchFrom ("  ");
    EXPECT_EQ (unconfigured.error, AiModelCatalog::notConfiguredError);
    EXPECT_TRUE (unconfigured.requestUrl.isEmpty());
}

//==============================================================================
TEST (AiModelCatalogTest, ProvidersAndModelsAreReadLeniently)
{
    // Lenient reading traced: "provider" wins over "name", and numbers become text (url 7, code
    // 42). free defaults to false, and blank codes and non-object entries are skipped. A provider
    // with an empty name is dropped, while one without models is kept.
    const auto parsed = AiModelCatalog::parseProviders (juce::JSON::parse (R"([
        {"provider":"Both","name":"Ignored","url":7,"models":[{"code":42,"name":"Answer"}]},
        {"name":"OnlyName","models":[{"code":"  "},{"code":" trimmed ","free":false},"not a model"]},
        {"provider":"","name":"Dropped"},
        "not a provider",
        {"provider":"NoModels"}])"));

    ASSERT_EQ (parsed.size(), 3);
    EXPECT_EQ (parsed[0].name, "Both");
    EXPECT_EQ (parsed[0].url, "7");
    ASSERT_EQ (parsed[0].models.size(), 1);
    EXPECT_EQ (parsed[0].models[0].code, "42");
    EXPECT_FALSE (parsed[0].models[0].free);
    EXPECT_EQ (parsed[1].name, "OnlyName");
    ASSERT_EQ (parsed[1].models.size(), 1);
    EXPECT_EQ (parsed[1].models[0].code, "trimmed");
    EXPECT_EQ (parsed[2].name, "NoModels");

    // parseProviders needs the providers array itself; given the whole answer object it yields
    // nothing.
    EXPECT_TRUE (AiModelCatalog::parseProviders (juce::JSON::parse (twoProviders)).isEmpty());
}

TEST (AiModelCatalogTest, ASavedFileReadsBackEqualAndBrokenFilesGiveNothing)
{
    // The temp path is used only as a unique folder name. saveToFile must create the missing
    // folders on the way to the file.
    const auto folder = juce::File::createTempFile ("catalog");
    const auto file = folder.getChildFile ("sub").getChildFile ("AIModels.json");
    const auto catalogue = AiModelCatalog::parseProviders (juce::JSON::parse (twoProviders)["providers"]);

    ASSERT_TRUE (AiModelCatalog::saveToFile (file, catalogue));
    const auto text = file.loadFileAsString();
    // Lines end in CRLF, with no bare LF anywhere.
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    // Member order of the file format.
    const auto first = juce::JSON::parse (text)[0];
    // Fixes the member order of the stored objects: provider, url, models for each provider, and
    // name through free for each model.
    EXPECT_EQ (nuvel::test::memberNames (first).joinIntoString (","), "provider,url,models");
    EXPECT_EQ (nuvel::test::memberNames (first["models"][0]).joinIntoString (","), "name,code,type,url,free");

    const auto loaded = AiModelCatalog::loadFromFile (file);
    ASSERT_EQ (loaded.size(), catalogue.size());

    // Every field of every model must survive the save and load round trip.
    for (int i = 0; i < loaded.size(); ++i)
    {
        EXPECT_EQ (loaded[i].name, catalogue[i].name);
        EXPECT_EQ (loaded[i].url, catalogue[i].url);
        ASSERT_EQ (loaded[i].models.size(), catalogue[i].models.size());

        for (int m = 0; m < loaded[i].models.size(); ++m)
        {
            const auto& a = loaded.getReference (i).models.getReference (m);
            const auto& b = catalogue.getReference (i).models.getReference (m);
            EXPECT_TRUE (a.name == b.name && a.code == b.code && a.type == b.type && a.url == b.url && a.free == b.free);
        }
    }

    // The full answer object instead of an array, invalid JSON, and an empty file all load as an
    // empty catalogue.
    for (const auto* broken : { twoProviders, "{ not json", "" })
    {
        ASSERT_TRUE (file.replaceWithText (broken));
        EXPECT_TRUE (AiModelCatalog::loadFromFile (file).isEmpty()) << broken;
    }

    EXPECT_TRUE (AiModelCatalog::loadFromFile (folder.getChildFile ("missing.json")).isEmpty());

    // A folder where the file should be: the save fails and says so.
    EXPECT_FALSE (AiModelCatalog::saveToFile (file.getParentDirectory(), catalogue));
    folder.deleteRecursively();
}

TEST (AiModelCatalogTest, AMissingCatalogueComesFromTheContentArchive)
{
    // Requires that no saved catalogue exists yet. loadSaved then writes one from the bundled
    // content.
    const auto file = AiModelCatalog::getSavedFile();
    ASSERT_FALSE (file.exists());

    const auto catalogue = AiModelCatalog::loadSaved();
    EXPECT_TRUE (file.existsAsFile());
    // The bundled catalogue has 11 providers, the first named OpenAI, and each has at least one
    // model.
    ASSERT_EQ (catalogue.size(), 11);
    EXPECT_EQ (catalogue[0].name, "OpenAI");

    for (const auto& p : catalogue)
        EXPECT_FALSE (p.models.isEmpty()) << p.name;
}

//==============================================================================
TEST (AiModelCatalogTest, DownloadsSaveGoodCataloguesAndKeepTheFileOtherwise)
{
    // The whole story runs in this one case, against one configuration naming its server.
    Server server;
    ASSERT_TRUE (server.start());
    // The server address is written with a trailing slash, followed by the user and password that
    // the credential below is built from.
    ASSERT_TRUE (nuvel::test::writeLocalConfig ("CATALOGUE_SERVER=" + server.getBaseUrl() + "/\nCATALOGUE_USER=maker\nCATALOGUE_PASSWORD=hunter2\n"));

    const auto credentials = base64Of ("maker:hunter2");
    const auto file = AiModelCatalog::getSavedFile();

    struct Outcome
    {
        bool ok = false;
        int providers = -1;
        juce::String error;
    };

    // Forced diagnostics: the exchange files are written even in quiet mode.
    const auto download = [] {
        std::optional<Outcome> outcome;
        // The second argument, true, forces the exchange diagnostics to be written, so the log
        // checks below have something to inspect.
        AiModelCatalog::downloadFromServer ([&] (bool ok, const juce::Array<AiCatalogProvider>& providers, const juce::String error) { outcome = Outcome { ok, providers.size(), error }; }, true);
        // downloadFromServer reports through its callback on the message loop, so the test pumps
        // until the outcome is set.
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return outcome.has_value(); }));
        return outcome.value_or (Outcome {});
    };

    // Success: the file is replaced, the exchange logged without the credentials.
    server.setScript ({ Server::Response::json (twoProviders) });
    auto outcome = download();
    EXPECT_TRUE (outcome.ok) << outcome.error;
    EXPECT_EQ (outcome.providers, 2);
    EXPECT_EQ (server.getLastRequest().header ("authorization"), "Basic " + credentials);
    EXPECT_EQ (AiModelCatalog::loadFromFile (file).size(), 2);
    auto logs = allLogText();
    // The log shows the authorization scheme but neither the encoded credential nor the plain
    // password.
    EXPECT_TRUE (logs.contains ("Basic "));
    EXPECT_FALSE (logs.contains (credentials));
    EXPECT_FALSE (logs.contains ("hunter2"));

    // A snapshot of the saved file, compared after each failing download.
    const auto savedText = file.loadFileAsString();

    // A server error, an empty catalogue and a catalogue whose providers all drop out leave
    // the saved file exactly as it was.
    for (const auto& response : { Server::Response::json (R"({"message":"down"})", 503),
                                  Server::Response::json (R"({"providers":[]})"),
                                  Server::Response::json (R"({"providers":[{"provider":""}]})") })
    {
        // Each failure reports an error text and zero providers, and it leaves the saved file byte
        // for byte unchanged.
        server.setScript ({ response });
        outcome = download();
        EXPECT_FALSE (outcome.ok);
        EXPECT_FALSE (outcome.error.isEmpty());
        EXPECT_EQ (outcome.providers, 0);
        EXPECT_EQ (file.loadFileAsString(), savedText);
    }

    // The last case parses, but its only provider is dropped for an empty name, and that reports
    // emptyCatalogError.
    EXPECT_EQ (outcome.error, AiModelCatalog::emptyCatalogError);

    // A catalogue that cannot be stored is not reported as stored.
    ASSERT_TRUE (file.deleteFile());
    // A non-empty directory now stands where the file goes, so the save fails even though the
    // download itself succeeds.
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("in the way").replaceWithText ("x"));
    server.setScript ({ Server::Response::json (twoProviders) });
    outcome = download();
    EXPECT_FALSE (outcome.ok);
    // A failed save keeps ok false and reports saveError.
    EXPECT_EQ (outcome.error, AiModelCatalog::saveError);

    // The logs are checked again after all downloads, including the failed ones.
    logs = allLogText();
    EXPECT_FALSE (logs.contains (credentials));
    EXPECT_FALSE (logs.contains ("hunter2"));
}
