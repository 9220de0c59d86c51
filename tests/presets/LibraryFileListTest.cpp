#include "presets/LibraryFileList.h"
#include "PresetTestSupport.h"
#include "audio/SoundLibraryScanner.h"
#include "engine/system/FolderWalkRule.h"
#include "support/FolderChain.h"
#include "support/LinkedFolderTrees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

//==============================================================================
// The Sounds window and the main window's sound list go as deep as each other: a sound is
// listed however many folders deep it lies, while its path is one the system opens.
TEST (LibraryFileListTest, ListsSoundsAsDeepAsThePreviewSoundListDoes)
{
    const auto sounds = nuvel::test::makeLibraryFolder ("Sounds");

    // 200 levels, deeper than any limit of levels would allow.
    const auto deepest = nuvel::test::makeFolderChain (sounds.getChildFile ("deep"), 200);
    ASSERT_NE (deepest, juce::File());
    ASSERT_TRUE (nuvel::test::writeShortWav (deepest.getChildFile ("deep.wav")));

    // Folders of long names, down to where a short name still fits in a path and a long one
    // does not.
    auto path = sounds.getChildFile ("long").getFullPathName().toStdString();
    ASSERT_EQ (::mkdir (path.c_str(), 0755), 0);
    const std::string longName (200, 'n');
    const size_t bottomLength = FolderWalkRule::maximumPathLength - 200;

    while (path.size() + 1 + longName.size() + 10 < bottomLength)
    {
        path += "/" + longName;
        ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << path.size();
    }

    path += "/" + std::string (bottomLength - path.size() - 1, 'm');
    ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << path.size();

    const juce::File bottom (juce::String::fromUTF8 (path.c_str()));
    ASSERT_TRUE (nuvel::test::writeShortWav (bottom.getChildFile ("fits.wav")));
    const std::string tooLong (std::string (216, 'x') + ".wav");
    ASSERT_GE (path.size() + 1 + tooLong.size(), FolderWalkRule::maximumPathLength);
    const int bottomHandle = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (bottomHandle, 0);
    const int tooLongFile = ::openat (bottomHandle, tooLong.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (tooLongFile, 0);
    juce::MemoryBlock wav;
    ASSERT_TRUE (bottom.getChildFile ("fits.wav").loadFileAsData (wav));
    ASSERT_EQ (::write (tooLongFile, wav.getData(), wav.getSize()), (ssize_t) wav.getSize());
    ::close (tooLongFile);

    const auto window = tovrin::presets::listLibraryFiles (sounds, { ".wav" });
    tovrin::audio::SoundLibraryScanner scanner ([sounds] { return juce::Array<juce::File> { sounds }; }, {}, {});
    const auto preview = scanner.scanNow();
    ASSERT_NE (preview, nullptr);

    juce::StringArray previewPaths;

    for (const auto& entry : *preview)
        previewPaths.add (entry.path);

    for (const auto& listed : { deepest.getChildFile ("deep.wav"), bottom.getChildFile ("fits.wav") })
    {
        EXPECT_TRUE (window.contains (listed)) << "the Sounds window leaves out " << listed.getFullPathName().length() << " characters of path";
        EXPECT_TRUE (previewPaths.contains (listed.getFullPathName())) << listed.getFullPathName().length();
    }

    EXPECT_EQ (window.size(), 2) << "a path longer than the system opens is left out";
    EXPECT_EQ (previewPaths.size(), 2) << previewPaths.joinIntoString ("\n");

    // The file the paths can not name goes by its folder's handle.
    EXPECT_EQ (::unlinkat (bottomHandle, tooLong.c_str(), 0), 0);
    ::close (bottomHandle);
}
