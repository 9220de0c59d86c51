#include "editor/DefaultSoundCheck.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

//==============================================================================
// A look that is slow (a network folder) holds only the check's own thread: asking returns at
// once, and the answer comes to the message thread when the look ends.
TEST (DefaultSoundCheckTest, AskingNeverWaitsForALookAndTheNewestPathIsLookedAtWhenItEnds)
{
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> heldUntilReleased { false };
    std::mutex lookedMutex;
    juce::StringArray looked;

    DefaultSoundCheck check ([&] (const juce::String& path) {
        // The first look waits until the test lets it go; should the asker be the one that
        // waits, it gives up after a while and the test fails instead of hanging.
        if (path == "slow/first.wav")
        {
            entered.set_value();
            heldUntilReleased = released.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
        }

        const std::lock_guard<std::mutex> guard (lookedMutex);
        looked.add (path);
        return path == "found.wav";
    });

    const auto messageThread = juce::MessageManager::getInstance()->getCurrentMessageThread();
    int changes = 0;
    bool answeredElsewhere = false;
    check.onAnswerChanged = [&] {
        ++changes;
        answeredElsewhere = answeredElsewhere || juce::Thread::getCurrentThreadId() != messageThread;
    };

    check.request ("slow/first.wav");
    ASSERT_EQ (entered.get_future().wait_for (std::chrono::seconds (30)), std::future_status::ready);
    check.request ("gone.wav");
    check.request ("missing.wav");
    EXPECT_FALSE (check.isKnownMissing ("missing.wav")) << "no look has ended yet";
    release.set_value();

    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return check.isKnownMissing ("missing.wav"); }, 30000));
    EXPECT_TRUE (heldUntilReleased.load()) << "asking waited for the look";
    EXPECT_FALSE (check.isKnownMissing ("slow/first.wav")) << "only the newest answer counts";
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (answeredElsewhere);

    {
        // Of the paths asked while a look ran, only the newest is looked at.
        const std::lock_guard<std::mutex> guard (lookedMutex);
        EXPECT_EQ (looked.joinIntoString (","), "slow/first.wav,missing.wav");
    }

    // A sound that is found clears the mark.
    check.request ("found.wav");
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return changes == 3; }, 30000));
    EXPECT_FALSE (check.isKnownMissing ("found.wav"));
}
