#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** The build settings compiled into the program (links, download addresses, version, which
    providers are offered, the model-catalogue service, diagnostics switches): an enciphered
    KEY=VALUE text, read once per process, with typed lookups and defaults. Keys ignore the case
    of A-Z, whatever the process locale.

    Values of the maker's services are not compiled in; an owner-only "Nuvel.config" in the
    default data folder (same KEY=VALUE form) adds to and replaces the compiled pairs.
*/
class AppConfig final
{
public:
    /** Address and Basic-authentication credentials of the model-catalogue service. */
    struct CatalogueServer
    {
        juce::String serverAddress;
        juce::String userName;
        juce::String password;
    };

    /** Builds a configuration from enciphered data (Base64 ciphertext, no prefix) and the key,
        then lays the pairs of the local file over it when that file is owner-only. No data
        (null or size 0) or data that does not decipher give no compiled pairs.
    */
    AppConfig (const char* resourceData, int resourceSize, const juce::String& key, const juce::File& localFile = {});

    /** The process-wide configuration: the compiled resource with the run-time key
        (SecretCipher::getKey) and getLocalConfigFile(). Thread-safe, built on first use.
    */
    static const AppConfig& getInstance();

    /** Reads the compiled resource and the local file again; getInstance() answers from what
        they hold now. What callers got from getInstance() before stays valid, with the values
        it had. The program reads its configuration once; this is for a process that plays one
        scenario after another on fresh files, as the test runner does.
    */
    static void reload();

    /** <default data folder>/Nuvel.config: the owner-only file of local values. */
    [[nodiscard]] static juce::File getLocalConfigFile();

    //==============================================================================
    /** The trimmed value; the default when the key is absent or its value blank. */
    [[nodiscard]] juce::String get (const juce::String& key, const juce::String& defaultValue = {}) const;

    /** TRUE/1/ON/YES and FALSE/0/OFF/NO in any case; anything else gives the default. */
    [[nodiscard]] bool getBool (const juce::String& key, bool defaultValue) const;

    /** The leading integer of a non-blank value (0 when it has none); else the default. */
    [[nodiscard]] int getInt (const juce::String& key, int defaultValue) const;

    /** Key prefix + name in upper case; a non-blank value is true exactly when it is "1". */
    [[nodiscard]] bool getFlag (const juce::String& prefix, const juce::String& name, bool defaultValue) const;

    /** "AIP_" + the id in upper case; on when absent. */
    [[nodiscard]] bool isProviderEnabled (const juce::String& providerId) const;

    /** "VERSION", or the build's own version (1.0.1) when blank. */
    [[nodiscard]] juce::String getVersion() const;

    [[nodiscard]] juce::String getCompanyLink() const { return get ("COMPANY_LINK"); }
    [[nodiscard]] juce::String getDataDeletionLink() const { return get ("datadeletion"); }
    [[nodiscard]] juce::String getPrivacyPolicyLink() const { return get ("privacypolicy"); }
    [[nodiscard]] juce::String getProductPageLink() const { return get ("PRODUCT_PAGE"); }
    [[nodiscard]] juce::String getTermsLink() const { return get ("terms"); }
    [[nodiscard]] juce::String getYoutubeLink() const { return get ("YOUTUBE_LINK"); }
    [[nodiscard]] juce::String getAppDownloadUrl() const { return get ("DL_APP"); }
    [[nodiscard]] juce::String getDocumentationUrl() const { return get ("DL_DOC"); }
    [[nodiscard]] juce::String getPresetsDownloadUrl() const { return get ("DL_PRESETS"); }
    [[nodiscard]] juce::String getOggSoundsDownloadUrl() const { return get ("DL_SOUNDS_OGG"); }
    [[nodiscard]] juce::String getWavSoundsDownloadUrl() const { return get ("DL_SOUNDS_Wav"); }
    [[nodiscard]] juce::String getVersionInfoUrl() const { return get ("DL_VERSION"); }

    /** "CATALOGUE_SERVER", "CATALOGUE_USER" and "CATALOGUE_PASSWORD", each trimmed. */
    [[nodiscard]] CatalogueServer getCatalogueServer() const;

    /** All pairs (keys ignore case). */
    [[nodiscard]] const juce::StringPairArray& getValues() const noexcept { return values; }

    //==============================================================================
    /** Parses KEY=VALUE lines (CR LF, LF or CR): blank lines, "#" comments and lines without a
        key are skipped; key and value are trimmed; a later key replaces an earlier one.
    */
    [[nodiscard]] static juce::StringPairArray parseKeyValueText (const juce::String& text);

private:
    juce::StringPairArray values { true };

    JUCE_LEAK_DETECTOR (AppConfig)
};
