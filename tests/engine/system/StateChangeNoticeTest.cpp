#include "engine/system/StateChangeNotice.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

TEST (StateChangeNoticeTest, ChangesThatNeverPauseAreStillToldEveryFewTenthsOfASecond)
{
    int told = 0;
    StateChangeNotice notice ([&told] { ++told; });

    // A change every few hundredths of a second, as fast typing makes them. A loaded machine may
    // pause this loop for as long as a burst's quiet interval, which ends the burst and tells
    // it; so only a run of changes without any such pause counts, and a pause starts a new run.
    // In a run of a few seconds the first change may be told, and with it those that follow
    // every so often; told only at its start and its end, a run would hear of one at most.
    const auto longestGapMs = (double) StateChangeNotice::quietIntervalMs / 2.0;
    auto lastChangeAt = juce::Time::getMillisecondCounterHiRes();
    auto toldBeforeTheRun = told;
    int changes = 0;

    const bool toldWhileChangesWentOn = nuvel::test::pumpUntil (
        [&] {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now - lastChangeAt > longestGapMs)
                toldBeforeTheRun = told;

            lastChangeAt = now;
            notice.changed();
            ++changes;
            nuvel::test::pumpMessages (20);
            return told - toldBeforeTheRun >= 3;
        },
        120000);

    EXPECT_TRUE (toldWhileChangesWentOn) << changes << " changes, told " << told << " times";

    // The end of the burst is still told: what changed after the last notice is news too.
    const auto toldBeforeTheEnd = told;
    notice.changed();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&] { return told > toldBeforeTheEnd; }, 60000));
    nuvel::test::pumpMessages (StateChangeNotice::quietIntervalMs * 2);
    EXPECT_EQ (told, toldBeforeTheEnd + 1) << "a burst that ended is told once";
}
