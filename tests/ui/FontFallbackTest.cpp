// Names in a script the default font lacks, drawn through the real preset browser and toolbar.
// The framework paints every character its typeface lacks as the same empty box, so two
// different names of the same length paint the same pixels exactly when they show as boxes.

#include "ui/FontFallback.h"

#include "audio/NuvelAudioProcessor.h"
#include "editor/MainComponent.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetTestSupport.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "presets/TovrinPresetToolbarComponent.h"
#include "support/MessagePump.h"
#include "support/NameScripts.h"
#include "support/PixelChecks.h"
#include "support/TestPictures.h"
#include "support/MissingNeed.h"

#include <gtest/gtest.h>

using tovrin::ui::FontFallback;

namespace
{
juce::String japanese (const char* utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8));
}

const auto bassName = japanese ("\xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9\xe9\x9f\xb3");  // four characters
const auto leadName = japanese ("\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\x89\xe6\x9b\xb2");  // four others

struct FontFallbackFixture : ::testing::Test
{
    void SetUp() override
    {
        if (FontFallback::findCoveringFamilies (bassName + leadName).isEmpty())
            NUVEL_NEED_MISSING ("no installed font has Japanese characters (scripts/install-deps.sh installs fonts-ipafont-gothic)");
    }

    /** The first row of a browser whose library holds one preset of that name. */
    static juce::Image browserRow (const juce::String& name)
    {
        const auto library = nuvel::test::makeLibraryFolder ("Library " + juce::String (juce::Random::getSystemRandom().nextInt()));
        const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
        const auto presets = library.getChildFile ("Presets");
        presets.createDirectory();

        {
            tovrin::presets::PresetDatabase db;
            EXPECT_TRUE (db.open (dbFile));
            db.upsert (presets.getChildFile ("a.xml").getFullPathName(), "preset", name, "Ann", "Lead", "Pop", "Initial", {}, "");
        }

        tovrin::ui::TovrinPresetBrowserComponent browser;
        browser.setSize (1020, 720);
        browser.setPresetsFolder (presets);
        EXPECT_TRUE (browser.openDatabase (dbFile));
        EXPECT_TRUE (nuvel::test::pumpUntil ([&] { return ! browser.isQueryBusy() && ! browser.isScanBusy(); }, 30000));
        EXPECT_EQ (browser.getResults().size(), 1);

        juce::Image row (juce::Image::ARGB, 400, 28, true);
        juce::Graphics g (row);
        browser.paintListBoxItem (0, g, row.getWidth(), row.getHeight(), false);
        return row;
    }

    /** The toolbar's name button as the editor shows it. */
    static juce::Image toolbarName (const juce::String& name)
    {
        NuvelAudioProcessor processor;
        MainComponent editor (processor);
        editor.setSize (1400, 900);
        auto& toolbar = editor.getPresetToolbar();
        toolbar.setCurrentPresetName (name);
        auto* button = toolbar.findChildWithID ("presetToolbarOpenButton");
        EXPECT_NE (button, nullptr);
        return button != nullptr ? button->createComponentSnapshot (button->getLocalBounds()) : juce::Image();
    }
};
} // namespace

//==============================================================================
TEST_F (FontFallbackFixture, TextTheDefaultFontLacksGetsAnInstalledFamilyThatHasIt)
{
    const juce::Font plain (14.0f);
    const auto ownFamily = plain.getTypefacePtr()->getName();

    EXPECT_TRUE (nuvel::test::familyCovers (ownFamily, "Warm Pad 2"));
    EXPECT_FALSE (nuvel::test::familyCovers (ownFamily, bassName)) << ownFamily << " has Japanese characters: nothing to show here";

    // Latin text is in the default family; a Japanese name gets an installed family that has it.
    EXPECT_TRUE (FontFallback::findCoveringFamilies ("Warm Pad 2").contains (ownFamily));
    const auto covering = FontFallback::findCoveringFamilies ("Bass " + bassName);
    ASSERT_FALSE (covering.isEmpty());
    EXPECT_FALSE (covering.contains (ownFamily));

    for (const auto& family : covering)
        EXPECT_TRUE (nuvel::test::familyCovers (family, "Bass " + bassName)) << family;
}

TEST_F (FontFallbackFixture, BrowserRowsDrawJapaneseNamesAsCharactersNotBoxes)
{
    const auto bass = browserRow (bassName);
    EXPECT_FALSE (nuvel::test::imagesEqual (bass, browserRow (leadName)));
    EXPECT_TRUE (nuvel::test::saveTestPicture (bass, "browser-row-japanese-name.png").existsAsFile());
}

TEST_F (FontFallbackFixture, TheToolbarDrawsAJapanesePresetNameAsCharactersNotBoxes)
{
    const auto bass = toolbarName (bassName);
    EXPECT_FALSE (nuvel::test::imagesEqual (bass, toolbarName (leadName)));
    EXPECT_TRUE (nuvel::test::saveTestPicture (bass, "toolbar-japanese-name.png").existsAsFile());
}
