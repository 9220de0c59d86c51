/*
 * Tests for PresetLoadJob, which reads preset files and reports each file's state tree and name to
 * onLoaded on the message thread. The tests check that results arrive in request order, that a
 * file with no state still reports its name, and that destroying the job drops its pending result.
 */
#include "presets/PresetLoadJob.h"
#include "PresetTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

using tovrin::presets::PresetLoadJob;

TEST (PresetLoadJobTest, LoadsStateAndNameOnTheMessageThreadInOrder)
{
    const auto folder = nuvel::test::makeLibraryFolder ("Presets");
    const auto good = nuvel::test::writeTextFile (folder.getChildFile ("a.xml"), "<TOVRIN_PRESET name=\"Alpha\"><NuvelGenerationState bars=\"2\"/></TOVRIN_PRESET>");
    // Has a name but no state child, so its state tree should come back invalid.
    const auto bad = nuvel::test::writeTextFile (folder.getChildFile ("b.xml"), "<TOVRIN_PRESET name=\"Beta\"/>");

    PresetLoadJob job;
    std::vector<std::pair<juce::String, bool>> loads;
    job.onLoaded = [&] (const juce::File& file, const juce::ValueTree& state, const juce::String& name)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        loads.emplace_back (file.getFileName() + ":" + name, state.isValid());
    };

    job.load (good);
    // Queued straight after the first; the results must come back in this order.
    job.load (bad);
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return loads.size() == 2; }));

    EXPECT_EQ (loads[0], std::make_pair (juce::String ("a.xml:Alpha"), true));
    EXPECT_EQ (loads[1], std::make_pair (juce::String ("b.xml:Beta"), false));
}

TEST (PresetLoadJobTest, AJobDestroyedBeforeItsResultDeliversNothing)
{
    const auto file = nuvel::test::writeTextFile (nuvel::test::makeLibraryFolder().getChildFile ("a.xml"), "<TOVRIN_PRESET><S/></TOVRIN_PRESET>");
    bool delivered = false;
    {
        PresetLoadJob job;
        job.onLoaded = [&delivered] (const auto&, const auto&, const auto&) { delivered = true; };
        // The job goes out of scope right after load is queued.
        job.load (file);
    }

    // Pumping gives any queued result the chance to run the callback.
    nuvel::test::pumpMessages (200);
    EXPECT_FALSE (delivered);
}
