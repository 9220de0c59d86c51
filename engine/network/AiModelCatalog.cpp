/*
 * Keeps the AI model catalogue in a JSON file in the data folder and refreshes it from a catalogue
 * service. fetchCatalog normalises the address, takes the current request generation and queues
 * runDownload on the one-thread catalogue pool. The worker performs a Basic-authenticated GET,
 * sorts the answer into a FetchResult and hands it to the message thread through deliverToCaller.
 * downloadFromServer builds on fetchCatalog with the configured server, logs the exchange and
 * saves a non-empty catalogue through saveToFile. toJson and parseProviders read and write the
 * same format, so a saved catalogue loads back through loadFromFile.
 */
#include "engine/network/AiModelCatalog.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/Utf8Text.h"

#include "engine/network/AiHttpExchange.h"
#include "engine/network/NetworkLog.h"
#include "engine/system/AppConfig.h"
#include "engine/system/ContentArchive.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/AsciiText.h"

#include <juce_events/juce_events.h>

namespace tovrin::network
{
namespace
{
    // A saved catalogue is as large as a downloaded one can be.
    constexpr juce::int64 maximumCatalogueFileBytes = (juce::int64) maxAnswerBytes;

    // Builds the Basic authentication token: a user "user" with password "pw" gives the Base64 of
    // the bytes of "user:pw".
    juce::String basicCredentials (const juce::String& userName, const juce::String& password)
    {
        // toStdString yields the UTF-8 bytes with a known length, which is what toBase64 encodes.
        const auto pair = (userName + ":" + password).toStdString();
        return juce::Base64::toBase64 (pair.data(), pair.size());
    }

    // Runs on the catalogue worker. Every outcome, a missing address included, ends in a returned
    // FetchResult, and success is set only when the answer holds a providers array.
    AiModelCatalog::FetchResult runDownload (juce::uint32 generation,
                                             const juce::String& address,
                                             const juce::String& userName,
                                             const juce::String& password,
                                             int timeoutMs)
    {
        AiModelCatalog::FetchResult result;

        // A blank address fails at once, with no network traffic.
        if (address.isEmpty())
        {
            result.error = AiModelCatalog::notConfiguredError;
            return result;
        }

        result.requestUrl = address + "/api/ai/catalog";
        result.requestHeaders = "Accept: application/json\r\nAuthorization: Basic " + basicCredentials (userName, password) + "\r\n";

        // The credentials follow no redirect, so they never reach another host.
        auto response = performHttpExchange (generation, result.requestUrl, false, {},
                                             result.requestHeaders, timeoutMs, true);

        // No stream means no readable answer. The status and headers that did arrive are kept for
        // the log, and there is no body to read.
        if (! response.streamOpened)
        {
            result.statusCode = response.statusCode;
            result.responseHeaders = response.headers;
            result.error = AiModelCatalog::networkError;
            return result;
        }

        result.responseBody = response.body;
        result.statusCode = response.statusCode;
        result.responseHeaders = response.headers;

        // Parsed before the status test so the same text serves both the error branch and the
        // catalogue branch.
        const auto answer = BoundedJson::parse (result.responseBody);
        const auto status = result.statusCode;

        // Status 0 with an open stream is not treated as an error and falls through to the JSON
        // checks. For example, 503 goes to describeHttpError, while 200 goes on.
        if (status != 0 && (status < 200 || status > 299))
        {
            result.error = "Server returned an error: " + describeHttpError (result.responseBody, result.responseHeaders, status);
        }
        else if (isJsonObject (answer) && ! answer.isArray() && answer["providers"].isArray())
        {
            // Reached only for a JSON object that is not an array (isJsonObject accepts arrays
            // too) and has a providers array. An empty array still counts as success here;
            // downloadFromServer rejects it later.
            result.providers = AiModelCatalog::parseProviders (answer["providers"]);
            result.success = true;
        }
        else
        {
            // A non-error answer without a providers array reports the service's own "message"
            // text when it has one, else parseError.
            const auto message = isJsonObject (answer) && ! answer.isArray() ? answer["message"].toString().trim() : juce::String();
            result.error = message.isNotEmpty() ? message : juce::String (AiModelCatalog::parseError);
        }

        return result;
    }

    // Writes the keys parseProviders reads, with the provider name under "provider", so a saved
    // file loads back unchanged. Each DynamicObject is owned by the var that wraps it.
    juce::var toJson (const juce::Array<AiCatalogProvider>& providers)
    {
        juce::Array<juce::var> list;

        for (const auto& p : providers)
        {
            juce::Array<juce::var> models;

            for (const auto& m : p.models)
            {
                auto* model = new juce::DynamicObject();
                model->setProperty ("name", m.name);
                model->setProperty ("code", m.code);
                model->setProperty ("type", m.type);
                model->setProperty ("url", m.url);
                model->setProperty ("free", m.free);
                models.add (juce::var (model));
            }

            auto* provider = new juce::DynamicObject();
            provider->setProperty ("provider", p.name);
            provider->setProperty ("url", p.url);
            provider->setProperty ("models", models);
            list.add (juce::var (provider));
        }

        return list;
    }
} // namespace

//==============================================================================
void AiModelCatalog::downloadFromServer (DownloadCallback done, bool forceDiagnostics)
{
    // The server settings are read once, when this is called, and the queued download uses those
    // values.
    const auto server = AppConfig::getInstance().getCatalogueServer();

    // The connection time-out is 60 seconds. The lambda runs through deliverToCaller, so it is
    // skipped once the request generation has moved on.
    fetchCatalog (server.serverAddress, server.userName, server.password, 60000, [done = std::move (done), forceDiagnostics] (const FetchResult& fetched) {
        auto& log = NetworkLog::getInstance();
        auto ok = fetched.success;
        auto error = fetched.error;

        if (ok)
        {
            log.dumpExchange (fetched.requestUrl, fetched.requestHeaders, fetched.responseBody, fetched.responseHeaders, forceDiagnostics);

            // An empty answer must not wipe the catalogue the user has, and a catalogue that
            // was not saved must not be reported as stored.
            if (fetched.providers.isEmpty())
                error = emptyCatalogError;
            else if (! saveToFile (getSavedFile(), fetched.providers))
                error = saveError;

            // ok now also reflects the empty-catalogue and save checks, so a download the server
            // answered correctly can still reach done as a failure.
            ok = error.isEmpty();

            if (! ok)
                log.writeFailure (fetched.requestUrl, fetched.requestHeaders, error, fetched.statusCode, fetched.responseHeaders, forceDiagnostics);
        }
        else
        {
            log.writeFailure (fetched.requestUrl, fetched.requestHeaders, error, fetched.statusCode, fetched.responseHeaders, forceDiagnostics);
        }

        // Providers are passed only when ok, so the caller never gets a catalogue that was not
        // stored.
        if (done)
            done (ok, ok ? fetched.providers : juce::Array<AiCatalogProvider>(), error);
    });
}

juce::Array<AiCatalogProvider> AiModelCatalog::loadSaved()
{
    const auto file = getSavedFile();

    // The archive is installed only when the file is missing. loadFromFile then returns an empty
    // list if the file is still absent.
    if (! file.exists())
        ContentArchive::installIntoDataFolder();

    return loadFromFile (file);
}

bool AiModelCatalog::save (const juce::Array<AiCatalogProvider>& providers)
{
    return saveToFile (getSavedFile(), providers);
}

void AiModelCatalog::fetchCatalog (const juce::String serverAddress,
                                   const juce::String userName,
                                   const juce::String password,
                                   int connectionTimeoutMs,
                                   FetchCallback onComplete)
{
    // Taken on the calling thread when the job is queued, so a later abandonInFlightRequests drops
    // this download's result.
    const auto generation = getRequestGeneration();

    // The address is normalised here, before queuing. The lambda holds copies of all its inputs,
    // because it runs after this call has returned.
    auto work = [generation, address = normaliseServerAddress (serverAddress), userName, password, connectionTimeoutMs, completion = std::move (onComplete)] {
        auto result = runDownload (generation, address, userName, password, connectionTimeoutMs);

        if (completion)
            deliverToCaller (generation, [completion, result = std::move (result)] { completion (result); });
    };

    // The pool deletes the job when it finishes, and its single thread keeps downloads from
    // overlapping.
    getCatalogueWorkerPool().addJob (new AiWorkJob ("AI catalog request", std::move (work)), true);
}

//==============================================================================
juce::Array<AiCatalogProvider> AiModelCatalog::parseProviders (const juce::var& value)
{
    juce::Array<AiCatalogProvider> providers;

    // A value that is not an array, such as the result of a failed parse, gives an empty list.
    if (! value.isArray())
        return providers;

    for (const auto& element : *value.getArray())
    {
        auto* object = element.getDynamicObject();

        // Arrays are skipped as well, because getDynamicObject alone does not rule them out (see
        // isJsonObject).
        if (object == nullptr || element.isArray())
            continue;

        AiCatalogProvider provider;
        // "provider" wins whenever the key is present, even if it is empty; "name" is read only
        // when there is no "provider" key.
        provider.name = object->hasProperty ("provider") ? element["provider"].toString() : element["name"].toString();
        provider.url = element["url"].toString();

        if (const auto* models = element["models"].getArray())
        {
            for (const auto& m : *models)
            {
                if (m.getDynamicObject() == nullptr || m.isArray())
                    continue;

                AiCatalogModel model;
                model.code = m["code"].toString().trim();

                // The code is the id sent to the provider, so a model whose code is blank after
                // trimming (for example "  ") is dropped.
                if (model.code.isEmpty())
                    continue;

                model.name = m["name"].toString();
                model.type = m["type"].toString();
                model.url = m["url"].toString();
                // A missing "free" key converts to false.
                model.free = static_cast<bool> (m["free"]);
                provider.models.add (model);
            }
        }

        // A provider without a name is dropped together with its models. A named provider with no
        // models is kept.
        if (provider.name.isNotEmpty())
            providers.add (provider);
    }

    return providers;
}

juce::Array<AiCatalogProvider> AiModelCatalog::loadFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // A catalogue file may have been edited or damaged: its text is repaired before parsing.
    return parseProviders (BoundedJson::parse (Utf8Text::loadFile (file, maximumCatalogueFileBytes)));
}

bool AiModelCatalog::saveToFile (const juce::File& file, const juce::Array<AiCatalogProvider>& providers)
{
    // The parent folder is created first so that a new data folder can be written to.
    // replaceWithText's return value is what reports failure.
    file.getParentDirectory().createDirectory();
    // Written as multi-line JSON with 15 significant digits, without a byte-order mark, and with
    // CR LF line ends.
    return file.replaceWithText (juce::JSON::toString (toJson (providers), false, 15), false, false, "\r\n");
}

juce::String AiModelCatalog::normaliseServerAddress (const juce::String& address)
{
    auto result = address.trim();

    if (result.isNotEmpty() && ! AsciiText::startsWithIgnoreCase (result, "http://") && ! AsciiText::startsWithIgnoreCase (result, "https://"))
        result = "https://" + result;

    while (result.endsWithChar ('/'))
        result = result.dropLastCharacters (1);

    return result;
}

juce::File AiModelCatalog::getSavedFile()
{
    return ProductPaths::getInstance().getDataDirectory().getChildFile (fileName);
}

} // namespace tovrin::network
