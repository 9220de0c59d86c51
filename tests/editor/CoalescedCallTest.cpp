/*
 * Tests CoalescedCall on the message thread. A burst of request() calls runs the callback once, a
 * flush runs only a call that is pending, and cancel drops one.
 */
#include "editor/CoalescedCall.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

TEST (CoalescedCallTest, ABurstOfRequestsBecomesOneCallOnTheMessageThread)
{
    int calls = 0;
    CoalescedCall call ([&calls] { ++calls; });

    for (int i = 0; i < 100; ++i)
        call.request();

    // request only schedules, so nothing runs until messages are pumped.
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (call.isPending());
    ASSERT_TRUE (nuvel::test::pumpUntil ([&call] { return ! call.isPending(); }));
    EXPECT_EQ (calls, 1);

    // Once the call has run, a new request schedules it again.
    call.request();
    ASSERT_TRUE (nuvel::test::pumpUntil ([&calls] { return calls == 2; }));
}

TEST (CoalescedCallTest, FlushRunsOnlyAPendingCallAndCancelDropsIt)
{
    int calls = 0;
    CoalescedCall call ([&calls] { ++calls; });

    call.flush();
    EXPECT_EQ (calls, 0);

    call.request();
    call.flush();
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (call.isPending());

    call.request();
    call.cancel();

    // Messages run in order: once a later one has run, a cancelled call would have run too.
    bool later = false;
    juce::MessageManager::callAsync ([&later] { later = true; });
    ASSERT_TRUE (nuvel::test::pumpUntil ([&later] { return later; }));
    EXPECT_EQ (calls, 1);
}
