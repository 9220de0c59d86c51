#include <gtest/gtest.h>

#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/TempHome.h"

namespace
{
/** The stored text of a key, read straight from the file as any XML reader would. */
juce::String storedText (const juce::File& file, const juce::String& key)
{
    const auto xml = juce::parseXML (file);

    if (xml == nullptr)
        return "<no file>";

    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return e->getStringAttribute ("val");

    return "<absent>";
}

struct SettingsStoreTest : ::testing::Test
{
    juce::String product = nuvel::test::uniqueProductName();
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("data-" + product);
    SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, folder };
    juce::File file = folder.getChildFile (product + ".settings");
};
} // namespace

TEST_F (SettingsStoreTest, PlainValuesAreWrittenAtOnceOwnerOnlyAndReadBackFromDisk)
{
    EXPECT_EQ (store.getValue ("model", "fallback"), "fallback");
    EXPECT_EQ (store.getSettingsFileLocation(), file);

    ASSERT_TRUE (store.setValue ("model", "gpt-5.4-nano"));
    EXPECT_EQ (storedText (file, "model"), "gpt-5.4-nano");
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);

    const auto awkward = juce::String (juce::CharPointer_UTF8 ("a&b<c>\"d'\n\te \xe2\x82\xac ]]>"));
    ASSERT_TRUE (store.setValue ("awkward", awkward));
    EXPECT_EQ (storedText (file, "awkward"), awkward);

    // Another process's change is only seen after the cached file is dropped.
    juce::PropertiesFile other (file, OwnerOnlyPropertiesFile::makeOptions (product, "settings", {}));
    other.setValue ("model", "changed elsewhere");
    ASSERT_TRUE (other.save());
    EXPECT_EQ (store.getValue ("model"), "gpt-5.4-nano");

    SettingsStore::flushAll();
    EXPECT_EQ (store.getValue ("model"), "changed elsewhere");
}

TEST_F (SettingsStoreTest, SecretsAreStoredEncipheredAndReadBackTrimmed)
{
    struct Case
    {
        const char* value;
        const char* expected;
        bool enciphered;
    };

    const Case cases[] = { { "  sk-abc-123  ", "sk-abc-123", true },
                           { "12345678", "12345678", true },
                           { "   ", "", false },
                           { "", "", false } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (store.setSecureValue ("apiKey", c.value));
        const auto stored = storedText (file, "apiKey");

        EXPECT_EQ (stored.startsWith ("NUVEL-KEY2:"), c.enciphered) << c.value;
        EXPECT_EQ (stored.isEmpty(), ! c.enciphered) << c.value;
        EXPECT_EQ (store.getSecureValue ("apiKey"), c.expected) << c.value;

        if (c.enciphered)
        {
            EXPECT_FALSE (stored.contains (c.expected));
            EXPECT_EQ (decipherText (stored.substring (11).toRawUTF8(), (int) stored.length() - 11, SecretCipher::getBuiltInKey()), c.expected);
        }
    }

    // Eight bytes take a whole block of padding: sixteen bytes of ciphertext.
    store.setSecureValue ("apiKey", "12345678");
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, store.getValue ("apiKey").substring (11)));
    EXPECT_EQ (decoded.getDataSize(), 16u);
}

TEST_F (SettingsStoreTest, StoredTextsThatAreNotCipherTextReadAsPlainOrEmpty)
{
    const struct
    {
        const char* stored;
        const char* expected;
    } cases[] = { { "  plain-key ", "plain-key" },
                  { "NUVEL-KEY2:%%% not base64", "" },
                  { "nuvel-key2:abc", "nuvel-key2:abc" } };

    for (const auto& c : cases)
    {
        store.setValue ("apiKey_gemini", c.stored);
        EXPECT_EQ (store.getSecureValue ("apiKey_gemini"), c.expected) << c.stored;
    }

    EXPECT_EQ (store.getSecureValue ("never written"), "");
}

TEST_F (SettingsStoreTest, AFailedWriteIsReportedAndTheValueStaysInMemory)
{
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    file.deleteFile();
    file.getChildFile ("blocker").create(); // a folder where the file must go

    EXPECT_FALSE (store.setValue ("provider", "gemini"));
    EXPECT_EQ (store.getValue ("provider"), "gemini");
    EXPECT_TRUE (file.getChildFile ("blocker").existsAsFile());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file remains";
}

TEST_F (SettingsStoreTest, AFileTheFrameworkWroteIsReadAndRewrittenOwnerOnly)
{
    folder.createDirectory();
    {
        juce::PropertiesFile plain (file, OwnerOnlyPropertiesFile::makeOptions (product, "settings", {}));
        plain.setValue ("model_gemini", "gemini-2.5-pro");
        ASSERT_TRUE (plain.save());
    }
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);

    EXPECT_EQ (store.getValue ("model_gemini"), "gemini-2.5-pro");
    ASSERT_TRUE (store.setValue ("maxTokens", "16000"));
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);
    EXPECT_EQ (storedText (file, "model_gemini"), "gemini-2.5-pro");
}

TEST (SettingsStoreFolderTest, WithoutADataFolderTheVendorFolderIsUsed)
{
    const auto product = nuvel::test::uniqueProductName();
    const SettingsStore store (product, "key", "P:", {}, {});
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    EXPECT_EQ (store.getSettingsFileLocation(), appData.getChildFile ("Tovrin/" + product + "/" + product + ".settings"));
}

TEST (SettingsStoreSecrecyTest, NoFileUnderTheDataFolderHoldsAStoredSecretInClearText)
{
    const juce::String secret ("sk-live-VERY-SECRET-4711");
    auto& store = SettingsStore::getInstance();

    ASSERT_TRUE (store.setSecureValue ("apiKey", "  " + secret + "  "));
    ASSERT_TRUE (store.setSecureValue ("apiKey_anthropic", secret));
    EXPECT_EQ (store.getSecureValue ("apiKey"), secret);

    SettingsStore::flushAll();
    ProductPaths::flushAll();

    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_TRUE (store.getSettingsFileLocation().existsAsFile());
    EXPECT_TRUE (nuvel::test::filesContaining (appData, secret).isEmpty());
    EXPECT_TRUE (nuvel::test::filesContaining (store.getDataDirectory(), secret).isEmpty());
    EXPECT_EQ (store.getSecureValue ("apiKey"), secret) << "read back from disk";
}

TEST_F (SettingsStoreTest, AFileObjectTakenBeforeAFlushStaysUsableAfterIt)
{
    // A worker may hold the shared file while the program shuts down and flushes.
    ASSERT_TRUE (store.setValue ("model", "before"));
    auto* heldByAnotherThread = store.getSettingsFile();

    SettingsStore::flushAll();

    EXPECT_EQ (heldByAnotherThread->getValue ("model"), "before");
    heldByAnotherThread->setValue ("model", "after");
    EXPECT_TRUE (heldByAnotherThread->saveAtomicallyIfNeeded());
    EXPECT_EQ (storedText (file, "model"), "after");
}
