#include "presets/LibraryFileList.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using tovrin::presets::HiddenEntries;

TEST (LibraryFileListTest, PresetWalksTakeDotNamesButNotOtherSystemsLeftoversTrashOrVersionControl)
{
    const auto presets = nuvel::test::makeLibraryFolder ("Presets");

    struct Case
    {
        const char* relative;
        bool listed;
    };
    const Case cases[] {
        { "Me/Initial/Drift Arp.xml", true },
        { "Me/Initial/.secret bass.xml", true },   // a name the save dialogs take
        { ".hidden/Initial/Plain.xml", true },     // an author folder starting with "."
        { "Me/._pack/Plain.xml", true },           // a package folder the toolbar's save may write
        { "Me/Initial/._Drift Arp.xml", false },   // metadata another system left beside a copy
        { "._Top.xml", false },
        { ".Trash-1000/files/Old.xml", false },
        { ".Trash/Old.xml", false },
        { ".Trashes/Old.xml", false },
        { ".git/Old.xml", false },
        { "Me/.svn/Old.xml", false },
        { "Me/.hg/Old.xml", false },
    };

    for (const auto& c : cases)
        nuvel::test::writeTextFile (presets.getChildFile (c.relative), "<TOVRIN_PRESET/>");

    const auto listed = tovrin::presets::listLibraryFiles (presets, { ".xml" }, nullptr, HiddenEntries::taken);

    for (const auto& c : cases)
        EXPECT_EQ (listed.contains (presets.getChildFile (c.relative)), c.listed) << c.relative;

    EXPECT_EQ (listed.size(), 4);

    // Sound walks leave out every name starting with ".".
    EXPECT_EQ (tovrin::presets::listLibraryFiles (presets, { ".xml" }, nullptr, HiddenEntries::skipped),
               juce::Array<juce::File> { presets.getChildFile ("Me/Initial/Drift Arp.xml") });
}
