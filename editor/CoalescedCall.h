#pragma once

#include <juce_events/juce_events.h>

#include <functional>

//==============================================================================
/** Runs a function once on the message thread after any number of requests made before it
    got its turn. A burst of requests (a slider dragged across many steps) therefore costs one
    call, and calls never pile up behind each other. Message thread only.
*/
class CoalescedCall final : private juce::AsyncUpdater
{
public:
    explicit CoalescedCall (std::function<void()> functionToCall);
    ~CoalescedCall() override;

    /** Asks for one call; requests made before that call runs are merged into it. */
    void request();
    /** Runs a pending call now (and only then). */
    void flush();
    /** Drops a pending call. */
    void cancel();

    [[nodiscard]] bool isPending() const noexcept { return isUpdatePending(); }

private:
    void handleAsyncUpdate() override;

    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoalescedCall)
};
