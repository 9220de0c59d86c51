/*
 * Tests AppConfig: parsing key=value text, typed lookups with their defaults, provider flags, a
 * local file that overrides the compiled pairs only when it is owner-only, and the process-wide
 * instance with reload. configFrom enciphers text with the built-in key and builds an AppConfig
 * from those bytes, the way compiled data arrives. writeLocalFile writes local.config in the home
 * directory with chosen permissions. The last three tests use getInstance, and one runs in a
 * process of its own because the key is read only once.
 */
#include <gtest/gtest.h>

#include "engine/system/AppConfig.h"
#include "engine/system/OwnerOnlyFile.h"
#include "engine/system/SecretCipher.h"
#include "support/FileChecks.h"
#include "support/ProcessLocale.h"
#include "support/ProcessOfItsOwn.h"

namespace
{
// The default empty File stands for no local file, so only the compiled text counts.
AppConfig configFrom (const juce::String& text, const juce::File& localFile = {})
{
    const auto key = SecretCipher::getBuiltInKey();
    const auto cipher = SecretCipher::encipherText (text, key);
    return AppConfig (cipher.toRawUTF8(), (int) cipher.getNumBytesAsUTF8(), key, localFile);
}

// chmod after the write sets the exact mode: 0600 is owner-only, and 0644, which others can read,
// makes AppConfig ignore the file.
juce::File writeLocalFile (const juce::String& text, int mode)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("local.config");
    file.replaceWithText (text);
    ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
    return file;
}

juce::File sourceFolder()
{
    // The resource paths in the compiled-configuration test are taken relative to this folder.
    return juce::File (NUVEL_TEST_SOURCE_DIR).getParentDirectory();
}
} // namespace

TEST (AppConfigTest, ParsingKeepsOnlyLinesWithAKey)
{
    // CRLF, CR and LF all end lines. A line starting with "#" after spaces is a comment, and lines
    // with an empty key or no "=" are dropped. The rest split at the first "=" with both sides
    // trimmed, so "  Padded Key  =  x = y  " gives key "Padded Key" and value "x = y".
    const auto pairs = AppConfig::parseKeyValueText ("A=1\r\n   # comment = no\n=no key\rno equals\n  Padded Key  =  x = y  \n");

    ASSERT_EQ (pairs.size(), 2);
    EXPECT_EQ (pairs["A"], "1");
    EXPECT_EQ (pairs["Padded Key"], "x = y");
}

// Keys compare without case: the later line wins, and the key keeps the spelling it was first
// given.
TEST (AppConfigTest, ALaterKeyInAnotherCaseReplacesTheValueAndKeepsTheFirstSpelling)
{
    const auto pairs = AppConfig::parseKeyValueText ("dl_app=first\nDL_APP=second\n");

    ASSERT_EQ (pairs.size(), 1);
    EXPECT_EQ (pairs.getAllKeys()[0], "dl_app");
    EXPECT_EQ (pairs["Dl_App"], "second");
}

TEST (AppConfigTest, TypedLookupsFallBackToTheirDefaults)
{
    // Lookups read trimmed values: "  yes " is true, and an unrecognised word like maybe gives the
    // default. getInt takes leading digits ("12abc" is 12), other text is 0, and blank or absent
    // give the default. A blank or absent AIP_ flag leaves its provider enabled.
    const auto config = configFrom ("YES_PADDED=  yes \nMAYBE=maybe\nOFF=Off\nNUM=12abc\nNONUM=abc\nBLANK=   \n"
                                    "AIP_ONE=1\nAIP_ZERO=0\nAIP_WORD=true\nAIP_BLANK=\ndl_sounds_wav= https://x/wav.zip \n");

    struct BoolCase
    {
        const char* key;
        bool defaultValue, expected;
    };

    for (const auto& c : { BoolCase { "YES_PADDED", false, true }, BoolCase { "OFF", true, false },
                           BoolCase { "MAYBE", true, true }, BoolCase { "MAYBE", false, false },
                           BoolCase { "ABSENT", true, true } })
        EXPECT_EQ (config.getBool (c.key, c.defaultValue), c.expected) << c.key;

    EXPECT_EQ (config.getInt ("NUM", 5), 12);
    EXPECT_EQ (config.getInt ("NONUM", 5), 0);
    EXPECT_EQ (config.getInt ("BLANK", 5), 5);
    EXPECT_EQ (config.getInt ("ABSENT", 5), 5);

    for (const auto* id : { "one", "blank", "absent" })
        EXPECT_TRUE (config.isProviderEnabled (id)) << id;

    for (const auto* id : { "zero", "word" })
        EXPECT_FALSE (config.isProviderEnabled (id)) << id;

    EXPECT_EQ (config.get ("BLANK", "d"), "d");
    EXPECT_EQ (config.getWavSoundsDownloadUrl(), "https://x/wav.zip");
    EXPECT_EQ (config.getVersion(), "1.0.1");
    EXPECT_EQ (configFrom ("VERSION= 2.3.4 ").getVersion(), "2.3.4");
}

TEST (AppConfigTest, KeysMatchInEveryCaseUnderATurkishLocale)
{
    // A Qt or GTK host has set the user's locale; its case mapping takes "i" to a dotted
    // capital and "I" to a dotless small letter.
    NUVEL_UNDER_LOCALE ("tr_TR.UTF-8");

    const auto local = writeLocalFile ("aip_fireworks=1\nAip_Huggingface=0\n", 0600);
    // Local pairs override compiled ones key by key in any case: fireworks is 0 compiled but 1
    // locally, so it is enabled. The count of 6 is the five compiled keys after dl_index and
    // DL_INDEX merge, plus Aip_Huggingface, since aip_fireworks merges into AIP_FIREWORKS.
    const auto config = configFrom ("AIP_OPENAI=0\naip_gemini=0\nAIP_FIREWORKS=0\nPRIVACYPOLICY=https://p\ndl_index=a\nDL_INDEX=b\n", local);

    struct Case
    {
        const char* id;
        bool enabled;
    };

    for (const auto& c : { Case { "openai", false }, Case { "gemini", false }, Case { "fireworks", true }, Case { "huggingface", false },
                           Case { "mistral", true } })
        EXPECT_EQ (config.isProviderEnabled (c.id), c.enabled) << c.id;

    // getFlag joins prefix and id and matches without case, so "aip_" with "OpenAI" finds
    // AIP_OPENAI.
    EXPECT_FALSE (config.getFlag ("aip_", "OpenAI", true));
    EXPECT_EQ (config.getPrivacyPolicyLink(), "https://p");
    EXPECT_EQ (config.get ("DL_INDEX"), "b");
    EXPECT_EQ (config.getValues().size(), 6) << config.getValues().getDescription();
    EXPECT_EQ (AppConfig::parseKeyValueText ("dl_index=a\nDL_INDEX=b\n").size(), 1);
}

TEST (AppConfigTest, MissingOrUndecipherableDataGivesAnEmptyConfiguration)
{
    // A null pointer, bytes that are not a cipher, and the wrong key all give an empty
    // configuration in which every lookup falls back to its default.
    const AppConfig none (nullptr, 0, SecretCipher::getBuiltInKey());
    const AppConfig garbage ("%%%", 3, SecretCipher::getBuiltInKey());
    const auto cipher = SecretCipher::encipherText ("VERSION=9", "other key");
    const AppConfig wrongKey (cipher.toRawUTF8(), (int) cipher.getNumBytesAsUTF8(), SecretCipher::getBuiltInKey());

    for (const auto* config : { &none, &garbage, &wrongKey })
    {
        EXPECT_EQ (config->getValues().size(), 0);
        EXPECT_EQ (config->getVersion(), "1.0.1");
        EXPECT_TRUE (config->isProviderEnabled ("openai"));
    }
}

TEST (AppConfigTest, AnOwnerOnlyLocalFileSuppliesTheCatalogueService)
{
    const auto text = "CATALOGUE_SERVER = http://127.0.0.1:8123/catalog \nCATALOGUE_USER=tester\nCATALOGUE_PASSWORD=pa=ss\nVERSION=1.2.3\n";
    const auto compiled = "CATALOGUE_SERVER=\nVERSION=1.0.1\nDEBUG=1\n";

    // A local value keeps everything after its first "=", so CATALOGUE_PASSWORD is "pa=ss".
    const auto local = configFrom (compiled, writeLocalFile (text, 0600));
    const auto server = local.getCatalogueServer();
    EXPECT_EQ (server.serverAddress, "http://127.0.0.1:8123/catalog");
    EXPECT_EQ (server.userName, "tester");
    EXPECT_EQ (server.password, "pa=ss");
    EXPECT_EQ (local.getVersion(), "1.2.3");
    EXPECT_TRUE (local.getBool ("DEBUG", false)) << "compiled pairs the file does not name stay";

    const auto readable = configFrom (compiled, writeLocalFile (text, 0644));
    EXPECT_EQ (readable.getCatalogueServer().serverAddress, "") << "a file others can read is ignored";
    EXPECT_EQ (readable.getVersion(), "1.0.1");
}

TEST (AppConfigTest, TheCompiledConfigurationIsTheEncipheredBuildSettings)
{
    // The committed enciphered resource must equal a fresh enciphering of the text source. On a
    // mismatch, the fresh text is written to the build folder to replace it, and the test fails.
    const auto source = sourceFolder().getChildFile ("resources/config/AppConfig.txt").loadFileAsString();
    const auto compiled = sourceFolder().getChildFile ("resources/binary/AppConfig.enc").loadFileAsString().trim();
    const auto expected = SecretCipher::encipherText (source, SecretCipher::getBuiltInKey());

    if (compiled != expected)
    {
        const auto fresh = juce::File (NUVEL_BUILD_DIR).getChildFile ("AppConfig.enc");
        fresh.replaceWithText (expected);
        FAIL() << "resources/binary/AppConfig.enc does not match resources/config/AppConfig.txt; "
               << "the enciphered text was written to " << fresh.getFullPathName();
    }

    const auto& config = AppConfig::getInstance();
    // getInstance gives the same object on each call, built from the compiled resource checked
    // above.
    EXPECT_EQ (&config, &AppConfig::getInstance());
    EXPECT_EQ (config.getVersion(), "1.0.1");
    EXPECT_EQ (config.getCatalogueServer().serverAddress, "");
    EXPECT_EQ (config.getCatalogueServer().password, "");
    EXPECT_FALSE (config.getBool ("DEBUG", true));
    EXPECT_EQ (config.getInt ("LOGLEVEL", 7), 0);

    for (const auto* id : { "openai", "anthropic", "gemini", "huggingface" })
        EXPECT_TRUE (config.isProviderEnabled (id)) << id;
}

TEST (AppConfigTest, AKeyFileAndALocalFileTogetherKeepTheCompiledPairs)
{
    // The key is read once per process, on first use.
    NUVEL_FIRST_USE_IN_A_PROCESS_OF_ITS_OWN();

    // The compiled text is enciphered with the built-in key; a key file of the user's own
    // must not make it unreadable just because the local file already gave some pairs.
    ASSERT_TRUE (OwnerOnlyFile::writeText (SecretCipher::getKeyFile(), "a key of this user's own"));
    // The key file holds a key of the user's own, unlike the built-in key, yet the compiled pairs
    // still decipher, and the local pair is added on top of them.
    ASSERT_TRUE (OwnerOnlyFile::writeText (AppConfig::getLocalConfigFile(), "CATALOGUE_USER=tester\n"));
    ASSERT_NE (SecretCipher::getKey(), SecretCipher::getBuiltInKey());

    const auto& config = AppConfig::getInstance();
    EXPECT_EQ (config.getCatalogueServer().userName, "tester");
    EXPECT_EQ (config.getInt ("LOGLEVEL", 7), 0);
    EXPECT_FALSE (config.getBool ("DEBUG", true));
}

TEST (AppConfigTest, ReadingAgainTakesTheLocalFileAsItIsNowAndKeepsWhatCallersHold)
{
    // The first getInstance reads the local file once; a later write has no effect until reload.
    const auto& before = AppConfig::getInstance();
    const auto userBefore = before.getCatalogueServer().userName;
    ASSERT_NE (userBefore, "second reader");

    ASSERT_TRUE (OwnerOnlyFile::writeText (AppConfig::getLocalConfigFile(), "CATALOGUE_USER=second reader\n"));
    EXPECT_EQ (AppConfig::getInstance().getCatalogueServer().userName, userBefore) << "the file alone changes nothing: it is read once";

    // reload reads both sources again, yet before keeps its old values, so the earlier instance is
    // not destroyed by the reload.
    AppConfig::reload();
    const auto& after = AppConfig::getInstance();
    EXPECT_EQ (after.getCatalogueServer().userName, "second reader");
    EXPECT_EQ (after.getVersion(), "1.0.1") << "the compiled pairs are read again too";
    EXPECT_EQ (before.getCatalogueServer().userName, userBefore) << "a reference got before stays valid with its values";

    ASSERT_TRUE (AppConfig::getLocalConfigFile().deleteFile());
    // With the local file deleted, a reload leaves only the compiled pairs, whose user name is
    // empty.
    AppConfig::reload();
    EXPECT_EQ (AppConfig::getInstance().getCatalogueServer().userName, "");
}
