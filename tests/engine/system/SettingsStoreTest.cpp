#include <gtest/gtest.h>

#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/SecondInstance.h"
#include "support/TempHome.h"

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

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

const char* const sharedFolderVariable = "NUVEL_TEST_SHARED_SETTINGS_FOLDER";
const char* const sharedProductVariable = "NUVEL_TEST_SHARED_SETTINGS_PRODUCT";
const char* const startTimeVariable = "NUVEL_TEST_SHARED_SETTINGS_START";
constexpr int valuesPerProcess = 40;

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

TEST (SettingsStoreFailureTest, AWriteThatFailsSaysWhereAndWhyAndTheValueIsNotTakenForStored)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& folder, const juce::File& file)> block;
        std::function<juce::String (const juce::File& folder, const juce::File& file)> expectedProblem;
        const char* loadProblem; // what reading the file met at start, empty when nothing
    };

    const Case cases[] = {
        { "a folder named like the settings file",
          [] (const juce::File&, const juce::File& file) { file.createDirectory(); },
          [] (const juce::File&, const juce::File& file) { return "cannot write " + file.getFullPathName() + " (Is a directory)"; },
          "Is a directory" },
        { "a file where the data folder must be",
          [] (const juce::File& folder, const juce::File&) { folder.replaceWithText ("in the way"); },
          [] (const juce::File& folder, const juce::File&) {
              return "cannot create the folder " + folder.getFullPathName() + " (" + folder.getFullPathName() + " is a file, not a folder)";
          },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto product = nuvel::test::uniqueProductName();
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("data-" + product);
        const auto file = folder.getChildFile (product + ".settings");
        c.block (folder, file);

        SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, folder };
        const auto loadProblem = store.takeLoadProblem();
        EXPECT_TRUE (loadProblem.contains (c.loadProblem)) << loadProblem;
        EXPECT_EQ (loadProblem.isEmpty(), juce::String (c.loadProblem).isEmpty()) << loadProblem;
        EXPECT_TRUE (store.takeLoadProblem().isEmpty()) << "told once";

        EXPECT_FALSE (store.setSecureValue ("apiKey", "sk-only-in-memory-0001"));
        EXPECT_EQ (store.getWriteProblem(), c.expectedProblem (folder, file));
        EXPECT_EQ (store.getSecureValue ("apiKey"), "sk-only-in-memory-0001") << "in use until the program closes";
        EXPECT_FALSE (store.isStored ("apiKey"));
        EXPECT_TRUE (store.isStored ("never written"));

        // Once the way is clear, the next write stores what waited in memory too.
        folder.deleteRecursively();
        ASSERT_TRUE (store.setValue ("provider", "groq"));
        EXPECT_EQ (store.getWriteProblem(), "");
        EXPECT_TRUE (store.isStored ("apiKey"));
        EXPECT_TRUE (storedText (file, "apiKey").startsWith ("NUVEL-KEY2:"));
        EXPECT_EQ (storedText (file, "provider"), "groq");
    }
}

TEST_F (SettingsStoreTest, ADamagedFileIsReadAsASaveReadsItAndTheUserIsToldOnceWhereItsCopyIs)
{
    ASSERT_TRUE (store.setSecureValue ("apiKey", "sk-whole-0042"));
    ASSERT_TRUE (store.setValue ("provider", "anthropic"));
    ASSERT_TRUE (store.setValue ("maxTokens", "24000"));
    ASSERT_TRUE (store.setValue ("model_anthropic", "claude"));
    EXPECT_TRUE (store.takeLoadProblem().isEmpty());

    // Cut inside the third element: the key and the provider before it are whole.
    const auto whole = file.loadFileAsString();
    const auto third = whole.indexOf (whole.indexOf (whole.indexOf ("<VALUE") + 1, "<VALUE") + 1, "<VALUE");
    ASSERT_GT (third, 0);
    const auto damaged = whole.substring (0, third + 20);
    ASSERT_TRUE (file.replaceWithText (damaged, false, false, "\n"));

    // The next start.
    SettingsStore::flushAll();
    EXPECT_EQ (store.getSecureValue ("apiKey"), "sk-whole-0042");
    EXPECT_EQ (store.getValue ("provider"), "anthropic");
    EXPECT_EQ (store.getValue ("model_anthropic", "<none>"), "<none>");

    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    const auto problem = store.takeLoadProblem();
    EXPECT_EQ (problem, file.getFullPathName() + " was damaged; what could still be read from it is in use, and the damaged file is kept as "
                            + aside.getFullPathName());
    EXPECT_TRUE (store.takeLoadProblem().isEmpty()) << "told once";
    EXPECT_EQ (aside.loadFileAsString(), damaged);
    EXPECT_EQ (nuvel::test::fileMode (aside), 0600);

    // What was read is written whole at once, so any other reader finds it too, and the start
    // after that has nothing more to say or keep.
    EXPECT_EQ (storedText (file, "provider"), "anthropic");
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);
    SettingsStore::flushAll();
    EXPECT_EQ (store.getSecureValue ("apiKey"), "sk-whole-0042");
    EXPECT_TRUE (store.takeLoadProblem().isEmpty());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.damaged*").size(), 1);
}

TEST_F (SettingsStoreTest, AnEmptiedFileAtStartIsToldOnce)
{
    ASSERT_TRUE (store.setSecureValue ("apiKey", "sk-gone-0042"));
    ASSERT_TRUE (store.setValue ("provider", "anthropic"));
    EXPECT_TRUE (store.takeLoadProblem().isEmpty());

    // A crash or a full disk left the file with no bytes at all: nothing is there to keep, but
    // the key and the settings are gone, and the next start says so.
    ASSERT_TRUE (file.replaceWithText ({}));
    ASSERT_EQ (file.getSize(), 0);
    SettingsStore::flushAll();

    EXPECT_EQ (store.getSecureValue ("apiKey"), "");
    EXPECT_EQ (store.takeLoadProblem(), file.getFullPathName() + " was empty; everything saved in it is gone");
    EXPECT_TRUE (store.takeLoadProblem().isEmpty()) << "told once";
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.damaged*").size(), 0);

    // The start after that has nothing more to say.
    SettingsStore::flushAll();
    EXPECT_TRUE (store.takeLoadProblem().isEmpty());
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);
}

TEST_F (SettingsStoreTest, ADamagedFileIsKeptAsideAndNoValueHeldInMemoryIsLost)
{
    struct Case
    {
        const char* name;
        std::function<juce::String (const juce::String& whole)> damage;
        bool keptAside;
        bool deleted = false;
    };

    const Case cases[] = {
        { "cut short by a full disk", [] (const juce::String& whole) { return whole.substring (0, whole.length() / 2); }, true },
        { "all but the closing tag", [] (const juce::String& whole) { return whole.upToLastOccurrenceOf ("</PROPERTIES>", false, false); }, true },
        { "emptied", [] (const juce::String&) { return juce::String(); }, false },
        { "edited into something else", [] (const juce::String&) { return juce::String ("provider = groq\n"); }, true },
        { "only the declaration", [] (const juce::String&) { return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"); }, true },
        { "deleted while the program runs", [] (const juce::String&) { return juce::String(); }, false, true },
    };

    int setAside = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (store.setSecureValue ("apiKey_openai", "sk-open-0042"));
        ASSERT_TRUE (store.setSecureValue ("apiKey_groq", "gsk-groq-0077"));
        ASSERT_TRUE (store.setValue ("provider", "openai"));
        ASSERT_TRUE (store.setValue ("maxTokens", "16000"));

        const auto damaged = c.damage (file.loadFileAsString());
        ASSERT_TRUE (c.deleted ? file.deleteFile() : file.replaceWithText (damaged, false, false, "\n"));

        // Any save afterwards: one value changes.
        ASSERT_TRUE (store.setValue ("maxTokens", "24000"));

        EXPECT_EQ (store.getSecureValue ("apiKey_openai"), "sk-open-0042");
        EXPECT_EQ (store.getSecureValue ("apiKey_groq"), "gsk-groq-0077");
        EXPECT_EQ (store.getValue ("provider"), "openai");
        EXPECT_EQ (store.getValue ("maxTokens"), "24000");

        // The next start reads the file again.
        SettingsStore::flushAll();
        EXPECT_EQ (store.getSecureValue ("apiKey_openai"), "sk-open-0042");
        EXPECT_EQ (store.getSecureValue ("apiKey_groq"), "gsk-groq-0077");
        EXPECT_EQ (store.getValue ("provider"), "openai");
        EXPECT_EQ (store.getValue ("maxTokens"), "24000");
        EXPECT_EQ (nuvel::test::fileMode (file), 0600);

        // What was damaged is still there to look at, under a name of its own; an earlier one
        // is not written over.
        if (c.keptAside)
            ++setAside;

        const auto aside = folder.findChildFiles (juce::File::findFiles, false, file.getFileName() + ".damaged*");
        ASSERT_EQ (aside.size(), setAside);

        if (c.keptAside)
        {
            const auto newest = file.getSiblingFile (file.getFileName() + ".damaged" + (setAside > 1 ? "-" + juce::String (setAside) : juce::String()));
            EXPECT_EQ (newest.loadFileAsString(), damaged);
            EXPECT_EQ (nuvel::test::fileMode (newest), 0600);
        }
    }
}

TEST_F (SettingsStoreTest, AFolderMovedToGetsTheLaterChangesOverWhatItHolds)
{
    const auto moved = folder.getSiblingFile ("moved-" + product);
    const auto movedFile = moved.getChildFile (product + ".settings");
    SettingsStore there { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, moved };

    ASSERT_TRUE (store.setValue ("provider", "openai"));
    ASSERT_TRUE (store.setSecureValue ("apiKey_openai", "sk-before-0001"));
    ASSERT_TRUE (there.setValue ("provider", "groq"));

    store.followMovedDataFolder (moved);

    // Another instance on that folder saves meanwhile; this one stores a value it already had
    // and changes a key.
    ASSERT_TRUE (there.setValue ("model_groq", "llama"));
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    ASSERT_TRUE (store.setSecureValue ("apiKey_openai", "sk-after-0002"));
    EXPECT_FALSE (movedFile.loadFileAsString().contains ("sk-after-0002"));
    EXPECT_EQ (nuvel::test::fileMode (movedFile), 0600);

    // A file cut short there is kept aside, and the change still lands.
    const auto whole = movedFile.loadFileAsString();
    ASSERT_TRUE (movedFile.replaceWithText (whole.substring (0, whole.length() - 20), false, false, "\n"));
    ASSERT_TRUE (store.setValue ("maxTokens", "9000"));
    EXPECT_TRUE (movedFile.getSiblingFile (movedFile.getFileName() + ".damaged").existsAsFile());

    // Back to its own folder: nothing more goes there.
    store.followMovedDataFolder (folder);
    ASSERT_TRUE (store.setValue ("maxTokens", "1000"));

    SettingsStore::flushAll();
    EXPECT_EQ (there.getValue ("provider"), "groq");
    EXPECT_EQ (there.getValue ("model_groq"), "llama");
    EXPECT_EQ (there.getSecureValue ("apiKey_openai"), "sk-after-0002");
    EXPECT_EQ (there.getValue ("maxTokens"), "9000");
    EXPECT_EQ (store.getValue ("maxTokens"), "1000");
}

TEST_F (SettingsStoreTest, AFolderMovedToGetsAChangeEvenWhenItsFileWasChangedMeanwhile)
{
    const auto moved = folder.getSiblingFile ("moved-" + product);
    const auto movedFile = moved.getChildFile (product + ".settings");

    store.followMovedDataFolder (moved);
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    ASSERT_EQ (storedText (movedFile, "provider"), "openai");

    // Other processes change the key in both files, the moved-to one after a save of another
    // key brought the first one's value into this store.
    const auto saveElsewhere = [this] (const juce::File& target, const char* value)
    {
        juce::PropertiesFile other (target, OwnerOnlyPropertiesFile::makeOptions (product, "settings", {}));
        other.setValue ("provider", value);
        return other.save();
    };

    ASSERT_TRUE (saveElsewhere (file, "groq"));
    ASSERT_TRUE (store.setValue ("model_openai", "gpt-5.4"));
    ASSERT_EQ (store.getValue ("provider"), "groq");
    ASSERT_TRUE (saveElsewhere (movedFile, "gemini"));

    ASSERT_TRUE (store.setValue ("provider", "openai"));
    EXPECT_EQ (storedText (file, "provider"), "openai");
    EXPECT_EQ (storedText (movedFile, "provider"), "openai");
}

TEST (SettingsStoreThreadsTest, TwoThreadsStoringOneKeyLeaveBothFoldersWithTheSameLastValue)
{
    // A store after a move, as the program's own is: it follows the folder its paths name.
    const auto product = nuvel::test::uniqueProductName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto own = home.getChildFile ("own-" + product);
    const auto moved = home.getChildFile ("moved-" + product);
    ProductPaths paths (product);
    SettingsStore store { product, SecretCipher::getKey(), "NUVEL-KEY2:", {}, own, &paths };
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    ASSERT_TRUE (paths.setDataDirectoryOverride (moved));
    store.followMovedDataFolder (moved);

    const auto ownFile = own.getChildFile (product + ".settings");
    const auto movedFile = moved.getChildFile (product + ".settings");

    for (int round = 0; round < 100; ++round)
    {
        // Both start at once; each stores its own value of the one key.
        std::atomic<int> waiting { 2 };
        const auto storeOne = [&store, &waiting] (juce::String value) {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            store.setValue ("provider", value);
        };

        std::thread first (storeOne, "first-" + juce::String (round));
        std::thread second (storeOne, "second-" + juce::String (round));
        first.join();
        second.join();

        ASSERT_EQ (storedText (movedFile, "provider"), storedText (ownFile, "provider")) << "round " << round;
        ASSERT_EQ (store.getValue ("provider"), storedText (ownFile, "provider")) << "round " << round;
    }
}

TEST_F (SettingsStoreTest, AfterADamagedFileWasRepairedTheOtherInstanceKeepsItsOwnChanges)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto alias = folder.getSiblingFile ("alias-" + product);
    ASSERT_TRUE (folder.createSymbolicLink (alias, true));
    SettingsStore other { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, alias };

    ASSERT_TRUE (store.setSecureValue ("apiKey_openai", "sk-open-0042"));
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    EXPECT_EQ (other.getSecureValue ("apiKey_openai"), "sk-open-0042");

    const auto whole = file.loadFileAsString();
    ASSERT_TRUE (file.replaceWithText (whole.substring (0, whole.length() - 20), false, false, "\n"));

    ASSERT_TRUE (other.setValue ("model_openai", "gpt-5.4"));
    EXPECT_EQ (other.getValue ("provider"), "openai");
    EXPECT_EQ (other.getSecureValue ("apiKey_openai"), "sk-open-0042");

    ASSERT_TRUE (store.setValue ("provider", "groq"));

    SettingsStore::flushAll();
    EXPECT_EQ (store.getSecureValue ("apiKey_openai"), "sk-open-0042");
    EXPECT_EQ (store.getValue ("model_openai"), "gpt-5.4");
    EXPECT_EQ (store.getValue ("provider"), "groq");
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
    const auto appData = ProductPaths::getApplicationDataFolder();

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

    const auto appData = ProductPaths::getApplicationDataFolder();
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

TEST_F (SettingsStoreTest, TwoInstancesOnOneFileKeepWhatTheOtherSaved)
{
    // The other instance reaches the same file through a folder link of its own, so it keeps a
    // copy of its own, as the standalone program and a plug-in in a host each do.
    ASSERT_TRUE (folder.createDirectory());
    const auto alias = folder.getSiblingFile ("alias-" + product);
    ASSERT_TRUE (folder.createSymbolicLink (alias, true));
    SettingsStore other { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, alias };
    ASSERT_EQ (other.getSettingsFileLocation().getLinkedTarget(), other.getSettingsFileLocation());
    ASSERT_NE (other.getSettingsFile(), store.getSettingsFile());

    // Both have read the file before either saves.
    EXPECT_EQ (store.getValue ("provider", "none"), "none");
    EXPECT_EQ (other.getValue ("provider", "none"), "none");

    // A saves a key; B then presses Save on settings of its own.
    ASSERT_TRUE (store.setSecureValue ("apiKey_anthropic", "sk-ant-first-4711"));
    ASSERT_TRUE (store.setValue ("model_anthropic", "claude"));
    ASSERT_TRUE (other.setValue ("provider", "anthropic"));

    EXPECT_TRUE (storedText (file, "apiKey_anthropic").startsWith ("NUVEL-KEY2:"));
    EXPECT_EQ (storedText (file, "model_anthropic"), "claude");
    EXPECT_EQ (storedText (file, "provider"), "anthropic");
    EXPECT_EQ (other.getSecureValue ("apiKey_anthropic"), "sk-ant-first-4711") << "a save takes in what the others saved";

    // A clears its key and removes a value; B, whose copy still holds both, saves again.
    ASSERT_TRUE (store.setSecureValue ("apiKey_anthropic", "  "));
    store.getSettingsFile()->removeValue ("model_anthropic");
    ASSERT_TRUE (store.getSettingsFile()->saveAtomicallyIfNeeded());
    ASSERT_TRUE (other.setValue ("maxTokens", "9000"));

    EXPECT_EQ (storedText (file, "apiKey_anthropic"), "");
    EXPECT_EQ (storedText (file, "model_anthropic"), "<absent>");
    EXPECT_EQ (storedText (file, "maxTokens"), "9000");
    EXPECT_EQ (storedText (file, "provider"), "anthropic");
    EXPECT_EQ (nuvel::test::fileMode (file), 0600);

    // The later change of one value wins.
    ASSERT_TRUE (store.setValue ("provider", "openai"));
    ASSERT_TRUE (other.setValue ("provider", "groq"));
    EXPECT_EQ (storedText (file, "provider"), "groq");

    SettingsStore::flushAll();
    EXPECT_EQ (store.getValue ("provider"), "groq");
    EXPECT_EQ (store.getValue ("maxTokens"), "9000");
    EXPECT_EQ (store.getSecureValue ("apiKey_anthropic"), "");
}

TEST_F (SettingsStoreTest, WhatAnotherWriterLeftInTheFileComesThroughASaveUnchanged)
{
    EXPECT_EQ (store.getValue ("maxTokens", "none"), "none"); // read before the other writes

    const juce::StringPairArray written = [] {
        juce::StringPairArray v;
        v.set ("awkward", juce::String (juce::CharPointer_UTF8 ("a&b<c>\"d'\n\r\te \xe2\x82\xac ]]> &amp; \x01")));
        v.set ("a rather long key name that pushes the line past its wrap length",
               "and a value long enough that the framework puts it on a line of its own");
        v.set ("spaces", "  leading and trailing  ");
        v.set (juce::String (juce::CharPointer_UTF8 ("cl\xc3\xa9")), "");
        return v;
    }();

    {
        juce::PropertiesFile framework (file, OwnerOnlyPropertiesFile::makeOptions (product, "settings", {}));
        framework.getAllProperties().addArray (written);
        framework.setNeedsToBeSaved (true);
        ASSERT_TRUE (framework.save());
    }

    ASSERT_TRUE (store.setValue ("maxTokens", "16000"));

    juce::PropertiesFile reread (file, OwnerOnlyPropertiesFile::makeOptions (product, "settings", {}));
    EXPECT_EQ (reread.getValue ("maxTokens"), "16000");

    for (const auto& key : written.getAllKeys())
    {
        EXPECT_TRUE (reread.containsKey (key)) << key;
        EXPECT_EQ (reread.getValue (key), written[key]) << key;
        EXPECT_EQ (store.getValue (key, "<absent>"), written[key]) << key;
    }
}

TEST (SettingsStoreFollowTest, AMoveAnotherInstanceMadeIsFollowedAtTheNextWrite)
{
    const auto product = nuvel::test::uniqueProductName();
    const auto moved = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("moved-" + product);
    ProductPaths paths (product);
    SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, paths.getDataDirectory(), &paths };
    ASSERT_TRUE (store.setValue ("provider", "groq"));

    // Another instance moves the data folder: its Save leaves the new folder in the paths file.
    ASSERT_TRUE (moved.createDirectory());
    {
        OwnerOnlyPropertiesFile otherInstance (paths.getPathsFile()->getFile(), OwnerOnlyPropertiesFile::makeOptions (product, "paths", {}));
        otherInstance.setValue (ProductPaths::overrideKey, moved.getFullPathName());
        ASSERT_TRUE (otherInstance.saveAtomicallyIfNeeded());
    }

    EXPECT_EQ (paths.getDataDirectoryOverride(), moved) << "what the settings dialog shows";
    ASSERT_TRUE (store.setSecureValue ("apiKey", "sk-typed-after-the-move"));

    // The next start reads the folder moved to.
    SettingsStore::flushAll();
    ProductPaths::flushAll();
    ProductPaths nextStart (product);
    nextStart.syncWithRegistry();
    ASSERT_EQ (nextStart.getDataDirectory(), moved);
    const SettingsStore next { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, nextStart.getDataDirectory() };
    EXPECT_EQ (next.getSecureValue ("apiKey"), "sk-typed-after-the-move");
    EXPECT_EQ (next.getValue ("provider"), "groq") << "the folder without settings got this instance's as well";
}

// The process SecondInstance starts: it moves the data folder, then stores a key if given one.
TEST (SettingsStoreMoveProcessTest, DISABLED_MovesTheDataFolder)
{
    using nuvel::test::SecondInstance;
    SecondInstance::takeTheStartingProcessesHome();
    const auto product = juce::SystemStats::getEnvironmentVariable (SecondInstance::productVariable, {});
    const juce::File moved (juce::SystemStats::getEnvironmentVariable (SecondInstance::folderVariable, {}));
    const auto key = juce::SystemStats::getEnvironmentVariable (SecondInstance::keyVariable, {});
    ASSERT_TRUE (product.isNotEmpty());
    ASSERT_TRUE (juce::File::isAbsolutePath (moved.getFullPathName()));

    ProductPaths paths (product);
    SettingsStore store { product, SecretCipher::getKey(), "NUVEL-KEY2:", "Tovrin/" + product, paths.getDataDirectory(), &paths };
    juce::ignoreUnused (store.getValue ("provider"));

    ASSERT_TRUE (paths.setDataDirectoryOverride (moved));
    store.followMovedDataFolder (moved);

    if (key.isNotEmpty())
        store.setSecureValue ("apiKey", key);
}

TEST (SettingsStoreMoveProcessTest, AProcessEndedBetweenItsTwoWritesLeavesTheKeyWhereTheNextStartReads)
{
    const auto product = nuvel::test::uniqueProductName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto own = home.getChildFile ("own-" + product);
    const auto moved = home.getChildFile ("moved-" + product);

    {
        ProductPaths paths (product);
        ASSERT_TRUE (paths.setDataDirectoryOverride (own));
        SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, own };
        ASSERT_TRUE (store.setValue ("provider", "groq"));
        SettingsStore::flushAll();
        ProductPaths::flushAll();
    }

    // The folder the process started on is held by another writer, so its write there waits:
    // the process is ended while it does, as a crash between the two writes would end it.
    const int ownFd = ::open (own.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (ownFd, 0);
    ASSERT_EQ (::flock (ownFd, LOCK_EX), 0);

    juce::ChildProcess process;
    ASSERT_TRUE (nuvel::test::SecondInstance::startMovingTheDataFolder (process, product, moved, "sk-typed-after-the-move"));

    const auto movedFile = moved.getChildFile (product + ".settings");
    const auto holdsKey = [] (const juce::File& f) { return storedText (f, "apiKey").startsWith ("NUVEL-KEY2:"); };
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 120000;

    while (! holdsKey (movedFile) && process.isRunning() && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep (1);

    const bool movedFirst = holdsKey (movedFile);
    const bool ownMeanwhile = holdsKey (own.getChildFile (product + ".settings"));
    process.kill();
    ::close (ownFd);

    EXPECT_TRUE (movedFirst) << process.readAllProcessOutput();
    EXPECT_FALSE (ownMeanwhile) << "the folder the next start reads is written first";

    // The next start.
    ProductPaths nextStart (product);
    nextStart.syncWithRegistry();
    ASSERT_EQ (nextStart.getDataDirectory(), moved);
    const SettingsStore next { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, moved };
    EXPECT_EQ (next.getSecureValue ("apiKey"), "sk-typed-after-the-move");
}

// Run by the next test in two processes at once; each saves values of its own, one by one.
TEST (SettingsStoreProcessesTest, DISABLED_SavesItsOwnValuesIntoTheSharedFile)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable (sharedFolderVariable, {}));
    const auto product = juce::SystemStats::getEnvironmentVariable (sharedProductVariable, {});
    ASSERT_TRUE (juce::File::isAbsolutePath (folder.getFullPathName()));
    ASSERT_TRUE (product.isNotEmpty());

    SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, folder };
    const auto tag = juce::String ((int) ::getpid());

    // Both start at the same clock tick, spinning rather than sleeping, so their saves overlap.
    const auto startAt = juce::SystemStats::getEnvironmentVariable (startTimeVariable, "0").getLargeIntValue();
    ASSERT_LT (startAt - juce::Time::currentTimeMillis(), 20000);

    while (juce::Time::currentTimeMillis() < startAt)
        std::this_thread::yield();

    for (int i = 0; i < valuesPerProcess; ++i)
        ASSERT_TRUE (store.setSecureValue ("apiKey_" + tag + "_" + juce::String (i), "sk-" + tag + "-" + juce::String (i)));

    std::cout << "TAG:" << tag << std::endl;
}

TEST (SettingsStoreProcessesTest, TwoProcessesSavingAtOnceLoseNoValue)
{
    const auto product = nuvel::test::uniqueProductName();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("shared");
    ASSERT_TRUE (folder.createDirectory());
    ::setenv (sharedFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
    ::setenv (sharedProductVariable, product.toRawUTF8(), 1);
    ::setenv (startTimeVariable, juce::String (juce::Time::currentTimeMillis() + 1000).toRawUTF8(), 1); // both are up by then

    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=SettingsStoreProcessesTest.DISABLED_SavesItsOwnValuesIntoTheSharedFile" };
    juce::ChildProcess first, second;
    ASSERT_TRUE (first.start (command));
    ASSERT_TRUE (second.start (command));
    const auto firstOutput = first.readAllProcessOutput();
    const auto secondOutput = second.readAllProcessOutput();
    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u) << firstOutput;
    EXPECT_EQ (second.getExitCode(), 0u) << secondOutput;

    juce::StringArray tags;
    for (const auto& line : juce::StringArray::fromLines (firstOutput + "\n" + secondOutput))
        if (line.startsWith ("TAG:"))
            tags.add (line.substring (4).trim());
    ASSERT_EQ (tags.size(), 2) << firstOutput << secondOutput;

    const SettingsStore reader { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, folder };
    for (const auto& tag : tags)
        for (int i = 0; i < valuesPerProcess; ++i)
            EXPECT_EQ (reader.getSecureValue ("apiKey_" + tag + "_" + juce::String (i)), "sk-" + tag + "-" + juce::String (i)) << tag << " " << i;

    EXPECT_EQ (nuvel::test::fileMode (reader.getSettingsFileLocation()), 0600);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing but the settings file";
}
