#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/** One model of the maker's catalogue. */
struct AiCatalogModel
{
    juce::String name; ///< display name
    juce::String code; ///< the id sent to the provider; never empty in a loaded catalogue
    juce::String type;
    juce::String url;
    bool free = false;
};

namespace tovrin::network
{
using ::AiCatalogModel;

//==============================================================================
/** One provider of the catalogue with its models in the order of the source. */
struct AiCatalogProvider
{
    juce::String name; ///< never empty in a loaded catalogue
    juce::String url;
    juce::Array<AiCatalogModel> models;
};

//==============================================================================
/** The model catalogue: the copy kept as "AIModels.json" in the data folder, and its
    download from the maker's catalogue service.

    Downloads run one after another on a worker of their own; results come back on the
    message thread, except those of downloads that abandonInFlightRequests dropped. Files are read and written on the calling thread.
*/
class AiModelCatalog final
{
public:
    /** The outcome of one download. */
    struct FetchResult
    {
        bool success = false;
        juce::Array<AiCatalogProvider> providers; ///< empty on failure
        juce::String error;                       ///< empty on success, else the text for the user
        juce::String requestUrl;
        juce::String requestHeaders;
        juce::String responseBody;
        int statusCode = 0; ///< 0 when no status arrived
        juce::StringPairArray responseHeaders;
    };

    using DownloadCallback = std::function<void (bool ok, const juce::Array<AiCatalogProvider>& providers, const juce::String error)>;
    using FetchCallback = std::function<void (const FetchResult&)>;

    //==============================================================================
    /** Fetches the catalogue from the configured service, saves it on success and logs the
        exchange. Returns at once; @p done (may be empty) runs later on the message thread.
        A catalogue without providers is reported as a failure and never replaces the saved
        one, and so is a catalogue that could not be saved.
    */
    static void downloadFromServer (DownloadCallback done, bool forceDiagnostics);

    /** The saved catalogue, installing the content archive first when the file is missing. */
    [[nodiscard]] static juce::Array<AiCatalogProvider> loadSaved();

    /** Writes "AIModels.json" in the data folder. */
    static bool save (const juce::Array<AiCatalogProvider>& providers);

    /** Queues one download from @p serverAddress with Basic authentication. */
    static void fetchCatalog (const juce::String serverAddress,
                              const juce::String userName,
                              const juce::String password,
                              int connectionTimeoutMs,
                              FetchCallback onComplete);

    //==============================================================================
    [[nodiscard]] static juce::Array<AiCatalogProvider> parseProviders (const juce::var& value);

    /** Empty when the file is missing or holds no catalogue. */
    [[nodiscard]] static juce::Array<AiCatalogProvider> loadFromFile (const juce::File& file);

    static bool saveToFile (const juce::File& file, const juce::Array<AiCatalogProvider>& providers);

    //==============================================================================
    /** The address a download goes to: scheme added when missing, trailing "/" removed. */
    [[nodiscard]] static juce::String normaliseServerAddress (const juce::String& address);

    /** "AIModels.json" in the data folder. */
    [[nodiscard]] static juce::File getSavedFile();

    static constexpr const char* fileName = "AIModels.json";
    static constexpr const char* notConfiguredError = "The AI model catalog server is not configured.";
    static constexpr const char* networkError = "Network error while fetching the AI model catalog.";
    static constexpr const char* parseError = "Could not parse the catalog response.";
    static constexpr const char* emptyCatalogError = "The AI model catalog from the server lists no providers.";
    static constexpr const char* saveError = "Could not save the AI model catalog.";

private:
    AiModelCatalog() = delete;
};

} // namespace tovrin::network
