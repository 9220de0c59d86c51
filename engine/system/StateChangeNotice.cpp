#include "engine/system/StateChangeNotice.h"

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

    if (! burstRunning)
    {
        burstRunning = true;
        firstChangeTold = false;
        changedSinceTold = false;
        triggerAsyncUpdate();
    }
    else if (firstChangeTold)
    {
        changedSinceTold = true;
    }

    startTimer (quietIntervalMs);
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
    const auto toTell = changedSinceTold || isUpdatePending();
    cancel();

    if (toTell && function)
        function();
}
