/*
 * Tests the sounds-folder helpers: display names built from the package layout of folders and file
 * names, the defaults and percussive flag looked up from the type and variant tables, and where
 * the sounds folders lie. A package sound lies in Package_N/Type/Variant and is named
 * type_variant, and the table lookups match that name in any case. The name and percussion checks
 * run under each host locale. The folder tests require the data folder to point into a temporary
 * directory.
 */
#include <gtest/gtest.h>

#include "audio/SoundFolders.h"
#include "engine/system/ProductPaths.h"
#include "support/ProcessLocale.h"

using namespace tovrin::audio;

// A number is appended only when the file lies exactly three levels under a Package_N folder whose
// N is all digits, so Package_x3, Package_ and Package_12/Bass give none. A base name of the form
// type_variant found in the tables is spelled out with table names even outside a package, as
// TAIKO_REVERBED.OGG and 80s_modulated show. Any other name keeps its base name with only the last
// extension removed.
TEST (SoundFoldersTest, DisplayNamesNameTypeVariantAndPackageNumber)
{
    auto root = juce::File ("/music");

    struct Case
    {
        juce::File file;
        juce::String expected;
    };

    const Case cases[] = {
        { root.getChildFile ("Sounds/Package_3/Taiko Drum/Reverbed/taiko_reverbed.wav"), "Taiko Drum Reverbed 3" },
        { root.getChildFile ("Sounds/TAIKO_REVERBED.OGG"), "Taiko Drum Reverbed" },
        { root.getChildFile ("Sounds/my_bass_normal.wav"), "my_bass_normal" },
        { root.getChildFile ("package_3/Bass/Normal/bass_normal.wav"), "Bass Normal 3" },
        { root.getChildFile ("Package_x3/Bass/Normal/bass_normal.wav"), "Bass Normal" },
        { root.getChildFile ("Package_/Bass/Normal/bass_normal.wav"), "Bass Normal" },
        { root.getChildFile ("Package_12/Bass/bass_normal.wav"), "Bass Normal" },
        { root.getChildFile ("Package_7/a/b/my sample.wav"), "my sample 7" },
        { root.getChildFile ("Package_7/Analog Bass/Delayed/analogbass_delayed.ogg"), "Analog Bass Delayed 7" },
        { root.getChildFile ("Sounds/80s_modulated.wav"), "80s Modulated" },
        { root.getChildFile ("Sounds/.hidden"), ".hidden" },
        { root.getChildFile ("Sounds/bass_normal.tar.gz"), "bass_normal.tar" },
    };

    // Names match in any case under the locales a host may have set (Turkish takes "I" to a
    // dotless i).
    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
            EXPECT_EQ (getSoundDisplayName (c.file), c.expected) << locale << ": " << c.file.getFullPathName();
    }
}

// The lookup writes root, attack and release only when it finds the name; each false case leaves
// the sentinels -5, -1 and -2 in place. A match needs a known type, an underscore and a known
// variant, in any case. A bare type, an unknown variant, an extension or a prefixed type all miss.
TEST (SoundFoldersTest, DefaultsComeFromThePackageTypeTableAndOnlyForPackageNames)
{
    struct Case
    {
        const char* baseName;
        bool found;
        int rootNote;
        double attack, release;
    };

    const Case cases[] = {
        { "taiko_normal", true, 43, 0.001, 0.35 },
        { "analogbass_delayed", true, 36, 0.004, 0.2 },
        { "CHOIR_Reverbed", true, 60, 0.32, 0.9 },
        { "christmasbell_resonant", true, 84, 0.002, 0.6 },
        { "bass", false, -5, -1.0, -2.0 },
        { "bass_loud", false, -5, -1.0, -2.0 },
        { "taiko_normal.wav", false, -5, -1.0, -2.0 },
        { "xbass_normal", false, -5, -1.0, -2.0 },
    };

    for (const auto& c : cases)
    {
        int root = -5;
        double attack = -1.0, release = -2.0;
        EXPECT_EQ (lookupSoundDefaults (c.baseName, root, attack, release), c.found) << c.baseName;
        EXPECT_EQ (root, c.rootNote) << c.baseName;
        EXPECT_DOUBLE_EQ (attack, c.attack) << c.baseName;
        EXPECT_DOUBLE_EQ (release, c.release) << c.baseName;
    }
}

// Each entry's id must equal its position in its table: 27 types and 5 variants.
TEST (SoundFoldersTest, TablesHoldEveryTypeAndVariantInIdOrder)
{
    const auto& types = packageSoundTypeTable();
    const auto& variants = packageVariantTable();
    ASSERT_EQ (types.size(), 27u);
    ASSERT_EQ (variants.size(), 5u);

    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ (types[i].typeId, (int) i);

    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_EQ (variants[i].variantId, (int) i);

    EXPECT_EQ (types[24].id, "water");
    EXPECT_EQ (types[26].displayName, "Organ");
}

// The assertion stops the test unless the data folder lies under the test's temporary prefix.
// getPreviewSoundFolders lists the data folder's Sounds first and Documents/Nuvel/Sounds second,
// and the two single getters agree with it; none of these calls creates either folder.
TEST (SoundFoldersTest, SoundsFoldersLieInTheDataFolderAndInTheDocumentsWithoutBeingCreated)
{
    auto dataFolder = ProductPaths::getApplicationDataFolder()
                          .getChildFile ("Tovrin")
                          .getChildFile ("Nuvel");
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (dataFolder.getFullPathName().startsWith ("/tmp/nuvel-test-")) << "a temporary folder of the test's own";

    auto folders = getPreviewSoundFolders();
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (folders[0], dataFolder.getChildFile ("Sounds"));
    EXPECT_EQ (folders[1], documents.getChildFile ("Nuvel").getChildFile ("Sounds"));
    EXPECT_EQ (getSoundsDirectory(), folders[0]);
    EXPECT_EQ (getDocumentsSoundsDirectory(), folders[1]);
    EXPECT_FALSE (folders[0].exists());
    EXPECT_FALSE (folders[1].exists());
}

// After a data directory override, both getters return the Sounds folder of the moved data folder.
TEST (SoundFoldersTest, TheSoundsFolderFollowsAMovedDataFolder)
{
    auto moved = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("elsewhere/data");
    ASSERT_TRUE (ProductPaths::getInstance().setDataDirectoryOverride (moved));

    EXPECT_EQ (getSoundsDirectory(), moved.getChildFile ("Sounds"));
    EXPECT_EQ (getPreviewSoundFolders()[0], moved.getChildFile ("Sounds"));
}

// A file counts as percussive when its base name is a type_variant package name of a percussive
// type, wherever it lies, or when its folder is named after a percussive type, in any case.
// konga.wav lacks a variant and "Drums and more" is not a type name, so neither counts. Exactly 6
// of the 27 type ids are percussive.
TEST (SoundFoldersTest, StruckSoundTypesArePercussiveByNameOrFolderNotOnlyPercussion)
{
    struct Case
    {
        const char* path;
        bool percussive;
    };

    const Case cases[] = {
        { "/s/Package_1/Konga/Normal/konga_normal.wav", true },
        { "/s/Package_1/Electronic Drums/Delayed/edrums_delayed.wav", true },
        { "/s/Package_1/Synthwave Drums/Reverbed/synthwavedrums_reverbed.wav", true },
        { "/s/Package_1/Taiko Drum/Normal/taiko_normal.wav", true },
        { "/s/Package_1/Shaker/Modulated/shaker_modulated.wav", true },
        { "/s/Package_1/Percussion/Resonant/percussion_resonant.wav", true },
        { "/s/elsewhere/KONGA_DELAYED.OGG", true },   // named like one, wherever it lies
        { "/s/ELECTRONIC DRUMS/kick.wav", true },     // lying in one's folder
        { "/s/percussion/my_hit.wav", true },
        { "/s/Package_1/Pad/Normal/pad_normal.wav", false },
        { "/s/Package_1/Bass/Delayed/bass_delayed.wav", false },
        { "/s/konga.wav", false },                     // no variant: not a package name
        { "/s/Drums and more/pad_normal.wav", false },
    };

    for (const auto* locale : nuvel::test::hostLocales)
    {
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
            EXPECT_EQ (tovrin::audio::isPercussiveSound (juce::File (c.path)), c.percussive) << locale << ": " << c.path;
    }

    int percussiveTypes = 0;
    for (int type = 0; type < 27; ++type)
        percussiveTypes += tovrin::audio::isPercussiveSoundType (type) ? 1 : 0;
    EXPECT_EQ (percussiveTypes, 6);
}
