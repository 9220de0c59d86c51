#include <gtest/gtest.h>

#include "engine/system/OwnerOnlyPropertiesFile.h"
#include "engine/system/ProductPaths.h"
#include "engine/system/SecretCipher.h"
#include "engine/system/SettingsStore.h"
#include "support/FileChecks.h"

#include <functional>

namespace
{
/** The problems that name the file. */
juce::StringArray naming (const juce::StringArray& problems, const juce::File& file)
{
    juce::StringArray found;

    for (const auto& problem : problems)
        if (problem.contains (file.getFullPathName()))
            found.add (problem);

    return found;
}
} // namespace

// The quit names on standard error every file it could not write, the settings and paths files
// of the whole process included: a change that only lives in memory is lost at the end.
TEST (FlushAllTest, NamesEachSettingsAndPathsFileItCouldNotWriteAndNoneOnceWritten)
{
    struct Case
    {
        const char* name;
        // Makes a change that goes to the file; the file it goes to.
        std::function<juce::File (const juce::String& value)> change;
        std::function<juce::StringArray()> flushAll;
    };

    const auto product = nuvel::test::uniqueProductName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    SettingsStore store { product, SecretCipher::getBuiltInKey(), "NUVEL-KEY2:", {}, home.getChildFile ("data-" + product) };
    ProductPaths paths { product };
    const auto elsewhere = home.getNonexistentChildFile ("nuvel-flush", {});
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());

    const Case cases[] {
        { "settings",
          [&] (const juce::String& value) {
              store.setValue ("model", value);
              return store.getSettingsFileLocation();
          },
          &SettingsStore::flushAll },
        { "paths",
          [&] (const juce::String& value) {
              paths.setDataDirectoryOverride (elsewhere.getChildFile (value));
              return paths.getPathsFile()->getFile();
          },
          &ProductPaths::flushAll },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.change ("first");
        ASSERT_TRUE (file.existsAsFile());

        // A folder in the file's place: every write of it fails, and the change stays in memory.
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.createDirectory().wasOk());
        c.change ("second");

        const auto problems = naming (c.flushAll(), file);
        EXPECT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");

        // With the place free again the next change is written, and nothing is left to name.
        ASSERT_TRUE (file.deleteRecursively());
        c.change ("third");
        EXPECT_TRUE (naming (c.flushAll(), file).isEmpty());
        EXPECT_TRUE (file.existsAsFile());
    }

    elsewhere.deleteRecursively();
    store.getDataDirectory().deleteRecursively();
}
