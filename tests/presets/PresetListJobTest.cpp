/*
 * Tests for PresetListJob: background listing of preset files under a folder, delivered to
 * onListed on the message loop, plus the synchronous listPresetFiles it relies on. The tests cover
 * which files count as presets, how they are sorted, refusal of a second start while a listing
 * runs, and silence after the job is destroyed. The last test checks that listPresetFiles matches
 * the order of rows that LibraryScanner writes into PresetDatabase.
 */
#include "presets/PresetListJob.h"

#include "presets/LibraryScanner.h"
#include "presets/PresetDatabase.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <unistd.h>

using tovrin::presets::PresetListJob;

TEST (PresetListJobTest, ListsPresetFilesSortedByDisplayNameAndDropsRequestsWhileBusy)
{
    const auto folder = nuvel::test::makeLibraryFolder ("Presets");
    // Display names must set the order: "Zeta" sorts after lowercase "a" and "m", so this is not
    // plain byte order of names.
    nuvel::test::writeTextFile (folder.getChildFile ("b_pad.xml"), "<TOVRIN_PRESET name=\"Zeta\"/>");
    // Upper-case ".XML" must still match the ".xml" extension.
    nuvel::test::writeTextFile (folder.getChildFile ("Me/P/a.XML"), "<TOVRIN_PRESET/>");
    nuvel::test::writeTextFile (folder.getChildFile ("Me/P/m.xml"), "<NuvelGenerationState presetName=\"x\"/>");
    nuvel::test::writeTextFile (folder.getChildFile ("notes.txt"), "");
    // A symlink back to the root; the listing has to finish and list no file twice through it.
    ASSERT_EQ (::symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("Me/loop").getFullPathName().toRawUTF8()), 0);

    PresetListJob job;
    std::optional<juce::Array<juce::File>> listed;
    int lists = 0;
    job.onListed = [&] (const juce::Array<juce::File>& files)
    {
        listed = files;
        ++lists;
    };

    ASSERT_TRUE (job.start (folder, ".xml"));
    // A second start while the first listing runs is refused.
    EXPECT_FALSE (job.start (folder, ".xml"));
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return listed.has_value(); }));
    EXPECT_FALSE (job.isBusy());

    juce::StringArray names;

    for (const auto& file : *listed)
        names.add (file.getFileName());

    EXPECT_EQ (names.joinIntoString ("|"), "a.XML|m.xml|b_pad.xml");
    // A folder that does not exist is refused, and no callback follows.
    EXPECT_FALSE (job.start (folder.getChildFile ("missing"), ".xml"));
    // Only the first, accepted start reached onListed.
    EXPECT_EQ (lists, 1);
}

TEST (PresetListJobTest, AJobDestroyedBeforeItsResultDeliversNothing)
{
    const auto folder = nuvel::test::makeLibraryFolder ("Presets");

    // Fifty files keep the listing running long enough for the job to be destroyed first.
    for (int i = 0; i < 50; ++i)
        nuvel::test::writeTextFile (folder.getChildFile ("p" + juce::String (i) + ".xml"), "<TOVRIN_PRESET/>");

    bool delivered = false;
    {
        PresetListJob job;
        job.onListed = [&delivered] (const auto&) { delivered = true; };
        ASSERT_TRUE (job.start (folder, "xml"));
    }

    // Pump the message loop so that any result still queued would have reached the callback.
    nuvel::test::pumpMessages (200);
    EXPECT_FALSE (delivered);
}

TEST (PresetListJobTest, ListsOnlyFilesThatReadAsPresets)
{
    const auto folder = nuvel::test::makeLibraryFolder ("Presets");
    nuvel::test::writeTextFile (folder.getChildFile ("Me/Initial/Drift Arp.xml"), "<TOVRIN_PRESET name=\"Drift Arp\"/>");
    // What another system leaves beside a copied file: binary, under a name starting with "._".
    const char appleDouble[] { 0, 5, 22, 7, 0, 2, 0, 0, 'M', 'a', 'c', ' ', 'O', 'S', ' ', 'X' };
    folder.getChildFile ("Me/Initial/._Drift Arp.xml").replaceWithData (appleDouble, sizeof (appleDouble));
    // Cut-off XML fails to parse and is left out.
    nuvel::test::writeTextFile (folder.getChildFile ("Me/Initial/half.xml"), "<TOVRIN_PRESET name=\"Half\"><NuvelGen");
    // Files under a dot-folder are left out even when they are valid presets.
    nuvel::test::writeTextFile (folder.getChildFile (".git/Old.xml"), "<TOVRIN_PRESET name=\"Old\"/>");

    // Called directly and synchronously, with no job or message loop.
    EXPECT_EQ (PresetListJob::listPresetFiles (folder, ".xml"), juce::Array<juce::File> { folder.getChildFile ("Me/Initial/Drift Arp.xml") });
}

TEST (PresetListJobTest, TheToolbarStepsInTheOrderTheBrowserLists)
{
    // Names the save dialogs make every day ("." is saved as "_") beside letters of both cases,
    // the other characters between "Z" and "a", and equal names in several packages.
    const auto library = nuvel::test::makeLibraryFolder();
    const auto folder = library.getChildFile ("Presets");
    const auto dbFile = library.getChildFile ("NuvelPresetLibrary.sqlite");
    const char* const names[] { "_hidden pad", "Zither", "zebra", "apple", "[draft] Lead", "\\slash", "]x", "^up", "Bass", "`tick",
                                "Init", "init", "Init", "0 start", "{brace" };

    // i % 3 spreads the names over Pack0 to Pack2, so the repeated "Init" names land in different
    // packages.
    for (int i = 0; i < (int) std::size (names); ++i)
        nuvel::test::writeTextFile (folder.getChildFile ("Pack" + juce::String (i % 3) + "/f" + juce::String (i) + ".xml"),
                                    "<TOVRIN_PRESET name=\"" + juce::String (names[i]) + "\"/>");

    std::atomic<bool> cancel { false };
    // A full scan with a cancel flag that is never set builds the database that the browser reads.
    tovrin::presets::LibraryScanner::runScan ({ dbFile, folder, { ".xml" }, "preset", {}, {}, {} }, cancel, [] (const auto&) {});
    tovrin::presets::PresetDatabase db;
    ASSERT_TRUE (db.open (dbFile));
    juce::StringArray browserOrder, toolbarOrder;

    for (const auto& row : db.query ({}))
        browserOrder.add (row.filePath);

    for (const auto& file : PresetListJob::listPresetFiles (folder, ".xml"))
        toolbarOrder.add (file.getFullPathName());

    // Every file must have been indexed, so the comparison below covers all fifteen names.
    ASSERT_EQ (browserOrder.size(), (int) std::size (names));
    EXPECT_EQ (toolbarOrder, browserOrder);
}
