#include <gtest/gtest.h>

#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/AppConfig.h"
#include "engine/system/SecretCipher.h"
#include "engine/system/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/ProcessOfItsOwn.h"
#include "support/TempHome.h"

#include <cstdlib>

namespace
{
juce::File appData()
{
    return ProductPaths::getApplicationDataFolder();
}

/** Reads the paths file the way any other program would: straight from disk. */
juce::String storedOverride (const juce::String& product)
{
    const auto xml = juce::parseXML (appData().getChildFile ("Tovrin/" + product + "/" + product + ".paths"));

    if (xml == nullptr)
        return "<no file>";

    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == ProductPaths::overrideKey)
            return e->getStringAttribute ("val");

    return {};
}

juce::String registryValue (const juce::String& product)
{
    juce::String value ("<none>");
    readRegistryString (ProductPaths::getRegistryKeyPath (product), ProductPaths::registryValueName, value);
    return value;
}

struct ProductPathsTest : ::testing::Test
{
    juce::String product = nuvel::test::uniqueProductName();
    ProductPaths paths { product };
    juce::File defaultFolder = appData().getChildFile ("Tovrin").getChildFile (product);
    juce::File elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("nuvel-data", {});

    ~ProductPathsTest() override { elsewhere.deleteRecursively(); }
};
} // namespace

TEST_F (ProductPathsTest, WithNothingStoredTheDefaultFolderIsUsedAndHandedOn)
{
    paths.syncWithRegistry();

    EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
    EXPECT_TRUE (defaultFolder.isDirectory());
    EXPECT_EQ (registryValue (product), defaultFolder.getFullPathName());

    const auto valueFile = appData().getChildFile ("Tovrin/Plugin/" + product + "/DataDirectory");
    EXPECT_EQ (valueFile.loadFileAsString(), defaultFolder.getFullPathName());
    EXPECT_EQ (nuvel::test::fileMode (valueFile), 0600);
}

TEST_F (ProductPathsTest, AnExistingFolderInTheRegistryBecomesTheOverride)
{
    elsewhere.createDirectory();
    ASSERT_TRUE (writeRegistryString (ProductPaths::getRegistryKeyPath (product), "DataDirectory", elsewhere.getFullPathName()));

    paths.syncWithRegistry();

    EXPECT_EQ (paths.getDataDirectory(), elsewhere);
    EXPECT_EQ (storedOverride (product), elsewhere.getFullPathName());
    EXPECT_EQ (nuvel::test::fileMode (defaultFolder.getChildFile (product + ".paths")), 0600);
}

TEST_F (ProductPathsTest, RegistryValuesThatNameNoFolderAreIgnored)
{
    const juce::String values[] = { "", "relative/folder", elsewhere.getFullPathName() /* does not exist */ };

    for (const auto& value : values)
    {
        ASSERT_TRUE (writeRegistryString (ProductPaths::getRegistryKeyPath (product), "DataDirectory", value));
        ProductPaths fresh (product);
        fresh.syncWithRegistry();
        EXPECT_EQ (fresh.getDataDirectory(), defaultFolder) << value;
        EXPECT_EQ (registryValue (product), defaultFolder.getFullPathName()) << value;
    }
}

TEST_F (ProductPathsTest, AnOverrideTakesPrecedenceOverTheRegistry)
{
    const auto other = elsewhere.getChildFile ("registry");
    other.createDirectory();
    writeRegistryString (ProductPaths::getRegistryKeyPath (product), "DataDirectory", other.getFullPathName());
    ASSERT_TRUE (paths.setDataDirectoryOverride (elsewhere.getChildFile ("chosen")));

    paths.syncWithRegistry();

    EXPECT_EQ (paths.getDataDirectory(), elsewhere.getChildFile ("chosen"));
    EXPECT_EQ (registryValue (product), elsewhere.getChildFile ("chosen").getFullPathName());
}

TEST_F (ProductPathsTest, AVanishedOverrideIsCreatedAgainOrElseTheDefaultIsUsed)
{
    const auto chosen = elsewhere.getChildFile ("chosen");
    ASSERT_TRUE (paths.setDataDirectoryOverride (chosen));
    chosen.deleteRecursively();

    EXPECT_EQ (paths.getDataDirectory(), chosen);
    EXPECT_TRUE (chosen.isDirectory());

    // A file where a parent folder must be: the override cannot be created again.
    chosen.deleteRecursively();
    elsewhere.deleteRecursively();
    elsewhere.replaceWithText ("in the way");

    EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
    EXPECT_EQ (storedOverride (product), chosen.getFullPathName()) << "the override stays stored";
    elsewhere.deleteFile();
}

TEST_F (ProductPathsTest, SettingOverridesAndRemovingThem)
{
    elsewhere.replaceWithText ("a file, not a folder");
    EXPECT_FALSE (paths.setDataDirectoryOverride (elsewhere.getChildFile ("x")));
    EXPECT_EQ (storedOverride (product), "<no file>") << "nothing is stored";
    elsewhere.deleteFile();

    ASSERT_TRUE (paths.setDataDirectoryOverride (elsewhere));
    EXPECT_EQ (paths.getDataDirectoryOverride(), elsewhere);

    ASSERT_TRUE (paths.setDataDirectoryOverride (juce::File()));
    EXPECT_EQ (storedOverride (product), "");
    EXPECT_EQ (paths.getDataDirectoryOverride(), juce::File());
    EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
}

TEST_F (ProductPathsTest, TheRegistryValueFollowsTheOverrideSoTheNextStartKeepsIt)
{
    // Each "start" is a fresh instance that reads the paths file from disk and syncs.
    const auto nextStart = [this] {
        ProductPaths::flushAll();
        ProductPaths started (product);
        started.syncWithRegistry();
        return started.getDataDirectory();
    };

    paths.syncWithRegistry();
    ASSERT_TRUE (paths.setDataDirectoryOverride (elsewhere));
    EXPECT_EQ (registryValue (product), elsewhere.getFullPathName());
    EXPECT_EQ (nextStart(), elsewhere);

    ASSERT_TRUE (paths.setDataDirectoryOverride (juce::File()));
    EXPECT_EQ (registryValue (product), "") << "cleared, so that no start takes it for a missing override";

    for (int start = 0; start < 2; ++start)
    {
        EXPECT_EQ (nextStart(), defaultFolder) << start;
        EXPECT_EQ (storedOverride (product), "") << start;
        EXPECT_EQ (registryValue (product), defaultFolder.getFullPathName()) << start;
    }
}

TEST_F (ProductPathsTest, AFolderThatTakesNoFileIsNeitherStoredNorTakenFromTheRegistry)
{
    // Folders of the kernel's virtual file systems exist, yet refuse every new file, even to root.
    for (const auto& unwritable : { juce::File ("/proc"), juce::File ("/sys/kernel") })
    {
        SCOPED_TRACE (unwritable.getFullPathName());
        ASSERT_TRUE (unwritable.isDirectory());
        ASSERT_FALSE (unwritable.getChildFile ("probe.txt").create().wasOk());

        ASSERT_TRUE (paths.setDataDirectoryOverride (elsewhere));
        EXPECT_FALSE (paths.setDataDirectoryOverride (unwritable));
        EXPECT_EQ (paths.getDataDirectoryOverride(), elsewhere);
        EXPECT_EQ (storedOverride (product), elsewhere.getFullPathName());
        EXPECT_EQ (registryValue (product), elsewhere.getFullPathName());
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "the write check leaves nothing behind";

        // Handed on by the registry (an older version may have written it there).
        ASSERT_TRUE (paths.setDataDirectoryOverride (juce::File()));
        ASSERT_TRUE (writeRegistryString (ProductPaths::getRegistryKeyPath (product), "DataDirectory", unwritable.getFullPathName()));
        paths.syncWithRegistry();
        EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
        EXPECT_EQ (registryValue (product), defaultFolder.getFullPathName());
    }
}

TEST_F (ProductPathsTest, AMoveAnotherProcessSavedIsSeenAtTheNextCallAndOwnChangesStay)
{
    EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
    paths.getPathsFile()->setValue ("unsaved", "mine");

    // Another process moves the data folder: its Save replaces the paths file.
    ASSERT_TRUE (elsewhere.createDirectory());
    {
        OwnerOnlyPropertiesFile otherProcess (paths.getPathsFile()->getFile(), OwnerOnlyPropertiesFile::makeOptions (product, "paths", {}));
        otherProcess.setValue (ProductPaths::overrideKey, elsewhere.getFullPathName());
        ASSERT_TRUE (otherProcess.saveAtomicallyIfNeeded());
    }

    EXPECT_EQ (paths.getDataDirectoryOverride(), elsewhere);
    EXPECT_EQ (paths.getDataDirectory(), elsewhere);
    EXPECT_EQ (paths.getPathsFile()->getValue ("unsaved"), "mine");

    ASSERT_TRUE (paths.getPathsFile()->saveAtomicallyIfNeeded());
    EXPECT_EQ (storedOverride (product), elsewhere.getFullPathName());
}

TEST_F (ProductPathsTest, AFolderThatCannotBeUsedIsDescribedWithItsPathAndTheReason)
{
    EXPECT_EQ (paths.describeDataFolderProblem(), "");

    // The chosen folder is gone and cannot be made again: the default folder stands in.
    ASSERT_TRUE (paths.setDataDirectoryOverride (elsewhere.getChildFile ("chosen")));
    elsewhere.deleteRecursively();
    ASSERT_TRUE (elsewhere.replaceWithText ("in the way"));
    EXPECT_EQ (paths.describeDataFolderProblem(),
               "The chosen data folder is not available: cannot create the folder " + elsewhere.getFullPathName() + "/chosen ("
                   + elsewhere.getFullPathName() + " is a file, not a folder) - using " + defaultFolder.getFullPathName() + " instead.");
    elsewhere.deleteFile();
}

TEST (ProductPathsFolderProblemTest, ADefaultFolderThatCannotBeMadeIsDescribed)
{
    // Where the maker's folder must be, a file: nothing of the program's can be kept.
    const auto product = nuvel::test::uniqueProductName();
    const auto vendor = ProductPaths::getApplicationDataFolder().getChildFile ("Tovrin");
    ASSERT_TRUE (vendor.replaceWithText ("in the way"));

    const ProductPaths paths (product);
    EXPECT_EQ (paths.describeDataFolderProblem(),
               "Cannot use the data folder: cannot create the folder " + vendor.getChildFile (product).getFullPathName() + " ("
                   + vendor.getFullPathName() + " is a file, not a folder) - settings and API keys are kept only until the program closes.");
    vendor.deleteFile();
}

TEST_F (ProductPathsTest, StoredOverridesAreTrimmedAndRelativeOnesIgnored)
{
    elsewhere.createDirectory();
    paths.getPathsFile()->setValue (ProductPaths::overrideKey, "  " + elsewhere.getFullPathName() + " \t");
    EXPECT_EQ (paths.getDataDirectory(), elsewhere);

    paths.getPathsFile()->setValue (ProductPaths::overrideKey, "relative/data");
    EXPECT_EQ (paths.getDataDirectoryOverride(), juce::File());
    EXPECT_EQ (paths.getDataDirectory(), defaultFolder);
}

TEST_F (ProductPathsTest, FlushAllWritesAndTheNextAccessReadsFromDisk)
{
    elsewhere.createDirectory();
    paths.getPathsFile()->setValue (ProductPaths::overrideKey, elsewhere.getFullPathName());
    EXPECT_EQ (storedOverride (product), "<no file>") << "not yet written";

    ProductPaths::flushAll();
    EXPECT_EQ (storedOverride (product), elsewhere.getFullPathName());

    const auto pathsFile = defaultFolder.getChildFile (product + ".paths");
    pathsFile.deleteFile();
    ProductPaths::flushAll();
    EXPECT_EQ (paths.getDataDirectory(), defaultFolder) << "a fresh file object sees the deleted file";
}

TEST (ProductPathsRegistryTest, RegistryKeysMapToFilesInsideTheApplicationDataFolder)
{
    struct Case
    {
        const char* keyPath;
        const char* valueName;
        const char* expected; // relative to the application-data folder, empty when refused
    };

    const Case cases[] = {
        { "Software\\Tovrin\\Plugin\\Nuvel", "DataDirectory", "Tovrin/Plugin/Nuvel/DataDirectory" },
        { "Software\\\\Tovrin\\", "Name", "Tovrin/Name" },
        { "Software\\..\\..\\etc", "passwd", "" },
        { "Software\\Tovrin", "../escape", "" },
        { "Software\\Tovrin", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto file = getRegistryValueFile (c.keyPath, c.valueName);
        const auto expected = juce::String (c.expected).isEmpty() ? juce::File() : appData().getChildFile (c.expected);
        EXPECT_EQ (file, expected) << c.keyPath << " " << c.valueName;
    }
}

TEST (ProductPathsRegistryTest, ReadingAMissingValueFailsAndLeavesTheTextAlone)
{
    const auto key = "Software\\Tovrin\\Plugin\\" + nuvel::test::uniqueProductName();
    juce::String out ("unchanged");

    EXPECT_FALSE (readRegistryString (key, "DataDirectory", out));
    EXPECT_EQ (out, "unchanged");

    const auto text = juce::String (juce::CharPointer_UTF8 ("/home/j\xc3\xb6rg/Nuvel Daten"));
    ASSERT_TRUE (writeRegistryString (key, "DataDirectory", text));
    EXPECT_TRUE (readRegistryString (key, "DataDirectory", out));
    EXPECT_EQ (out, text);
}

TEST (ProductPathsInstanceTest, TheSharedInstanceHandsItsFolderToTheRegistryOnFirstUse)
{
    NUVEL_FIRST_USE_IN_A_PROCESS_OF_ITS_OWN();
    auto& paths = ProductPaths::getInstance();

    EXPECT_EQ (&paths, &ProductPaths::getInstance());
    EXPECT_EQ (paths.getProductName(), "Nuvel");
    EXPECT_EQ (registryValue ("Nuvel"), paths.getDataDirectory().getFullPathName());
}

//==============================================================================
TEST (ProductPathsApplicationDataTest, XdgConfigHomeIsUsedWhenItIsAnAbsolutePath)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::String previous (std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "");

    struct Case
    {
        const char* value; // nullptr: not set
        juce::File expected;
    };

    const Case cases[] = {
        { "/srv/elsewhere/config", juce::File ("/srv/elsewhere/config") },
        { nullptr, home.getChildFile (".config") },
        { "", home.getChildFile (".config") },
        { "relative/config", home.getChildFile (".config") },
        { "~/config", home.getChildFile (".config") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");

        if (c.value != nullptr)
            ::setenv ("XDG_CONFIG_HOME", c.value, 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (ProductPaths::getApplicationDataFolder(), c.expected);
    }

    ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}

TEST (ProductPathsApplicationDataTest, DataKeptUnderTheHomeConfigFolderIsFoundUntilXdgConfigHomeHoldsSome)
{
    const auto homeConfig = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    const auto xdg = juce::File::createTempFile ("xdg-config");
    const juce::String previous (std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "");
    ::setenv ("XDG_CONFIG_HOME", xdg.getFullPathName().toRawUTF8(), 1);

    struct Case
    {
        const char* name;
        const char* underHome; // what an earlier version left under ~/.config/Tovrin, if anything
        bool underXdg;
        juce::File expected;
    };

    const Case cases[] = {
        { "a new user", nullptr, false, xdg },
        { "settings from before the variable was honoured", "Nuvel/Nuvel.settings", false, homeConfig },
        { "the folder handed on from before", "Plugin/Nuvel/DataDirectory", false, homeConfig },
        { "the key of the stored secrets from before", "Nuvel/Nuvel.key", false, homeConfig },
        { "an empty folder left after deleting the data", "Nuvel/", false, xdg },
        { "a folder of some other product of the maker", "Other/Other.settings", false, xdg },
        { "data under both", "Nuvel/Nuvel.settings", true, xdg },
        { "data under the variable only", nullptr, true, xdg },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        homeConfig.getChildFile ("Tovrin").deleteRecursively();
        xdg.deleteRecursively();

        if (c.underHome != nullptr)
        {
            const auto left = homeConfig.getChildFile ("Tovrin").getChildFile (c.underHome);
            ASSERT_TRUE (juce::String (c.underHome).endsWithChar ('/') ? left.createDirectory().wasOk() : nuvel::test::touch (left).existsAsFile());
        }

        if (c.underXdg)
        {
            ASSERT_TRUE (xdg.getChildFile ("Tovrin/Nuvel").createDirectory().wasOk());
        }

        EXPECT_EQ (ProductPaths::getApplicationDataFolder(), c.expected);
    }

    homeConfig.getChildFile ("Tovrin").deleteRecursively();
    xdg.deleteRecursively();
    ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}

TEST (ProductPathsApplicationDataTest, WithXdgConfigHomeApartFromHomeEveryOwnFileIsUnderIt)
{
    nuvel::test::TempHome apart (nuvel::test::TempHome::ConfigHome::apart);
    const auto config = apart.getConfigHome();
    ASSERT_FALSE (config.isAChildOf (apart.getHome()));

    // Files the process opened under the home it had before are forgotten, so that they are
    // looked for under this one.
    SettingsStore::flushAll();
    ProductPaths::flushAll();

    const juce::File files[] = {
        ProductPaths::getDefaultDataDirectoryFor ("Nuvel"),
        ProductPaths ("Nuvel").getPathsFile()->getFile(),
        getRegistryValueFile (ProductPaths::getRegistryKeyPath ("Nuvel"), ProductPaths::registryValueName),
        SecretCipher::getKeyFile(),
        AppConfig::getLocalConfigFile(),
        SettingsStore ("Nuvel", "key", "NUVEL-KEY2:", {}, {}).getSettingsFileLocation(),
    };

    for (const auto& file : files)
        EXPECT_TRUE (file.isAChildOf (config.getChildFile ("Tovrin"))) << file.getFullPathName();

    ProductPaths::flushAll();
    EXPECT_FALSE (apart.getHome().getChildFile (".config").exists());
}
