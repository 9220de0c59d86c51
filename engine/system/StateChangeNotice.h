#pragma once

#include <juce_events/juce_events.h>

#include <functional>

//==============================================================================
/** Tells someone (the host) that a state changed, on the message thread, once per burst of
    changes rather than once per change.

    The first change of a burst is told at once (on the next turn of the message loop, merged
    with whatever else that turn changes), so a host that is about to ask whether to save
    already knows. The changes that follow within the quiet interval belong to the same burst
    (a knob dragged across a hundred steps, a prompt typed letter by letter); they are told once
    more when the burst has ended, because the host may have saved between its first change
    and its last. A burst that goes on is told every longestUntoldMs as well: whoever writes the
    state as it is told (the standalone program's autosave) must not go without news for as
    long as someone keeps typing. Message thread only.
*/
class StateChangeNotice final : private juce::Timer,
                                private juce::AsyncUpdater
{
public:
    /** How long the state must stand still before a burst counts as ended. */
    static constexpr int quietIntervalMs = 250;
    /** The longest a change waits to be told while further changes keep coming. */
    static constexpr int longestUntoldMs = 500;

    explicit StateChangeNotice (std::function<void()> functionToCall);
    ~StateChangeNotice() override;

    /** The state changed. */
    void changed();

    /** Tells now what is still to be told (the editor that made the changes is closing). */
    void flush();

    /** Drops what is still to be told (the state was replaced by one the host itself set). */
    void cancel();

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    std::function<void()> function;
    bool burstRunning = false;
    bool firstChangeTold = false;
    bool changedSinceTold = false;
    juce::uint32 lastChangeAt = 0;
    juce::uint32 firstUntoldChangeAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateChangeNotice)
};
