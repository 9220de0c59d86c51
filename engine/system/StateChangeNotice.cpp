#include "engine/system/StateChangeNotice.h"

#include <utility>

StateChangeNotice::StateChangeNotice (std::function<void()> functionToCall)
    : function (std::move (functionToCall))
{
}

StateChangeNotice::~StateChangeNotice()
{
    stopTimer();
    cancelPendingUpdate();
}

void StateChangeNotice::changed()
{
    // Without a message loop nothing could ever be told; a headless instance has no host to tell.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    lastChangeAt = now;

    if (! burstRunning)
    {
        burstRunning = true;
        firstChangeTold = false;
        changedSinceTold = false;
        triggerAsyncUpdate();
    }
    else if (firstChangeTold && ! std::exchange (changedSinceTold, true))
    {
        firstUntoldChangeAt = now;
    }

    // Each change puts the end of the burst off, but never a change's telling for longer than
    // the longest wait.
    const auto untoldFor = changedSinceTold ? (int) (now - firstUntoldChangeAt) : 0;
    startTimer (juce::jlimit (1, quietIntervalMs, longestUntoldMs - untoldFor));
}

void StateChangeNotice::flush()
{
    const auto toTell = isUpdatePending() || changedSinceTold;
    cancel();

    if (toTell && function)
        function();
}

void StateChangeNotice::cancel()
{
    stopTimer();
    cancelPendingUpdate();
    burstRunning = false;
    firstChangeTold = false;
    changedSinceTold = false;
}

void StateChangeNotice::handleAsyncUpdate()
{
    firstChangeTold = true;

    if (function)
        function();
}

void StateChangeNotice::timerCallback()
{
    const auto quietFor = (int) (juce::Time::getMillisecondCounter() - lastChangeAt);

    // The burst goes on: what it changed so far is told now, the rest later.
    if (changedSinceTold && quietFor < quietIntervalMs)
    {
        changedSinceTold = false;
        startTimer (quietIntervalMs - quietFor);

        if (function)
            function();

        return;
    }

    const auto toTell = changedSinceTold || isUpdatePending();
    cancel();

    if (toTell && function)
        function();
}
