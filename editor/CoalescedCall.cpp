/*
 * Maps request, flush and cancel onto the AsyncUpdater's trigger, handle-now and cancel calls, and
 * runs the stored function in handleAsyncUpdate.
 */
#include "editor/CoalescedCall.h"

CoalescedCall::CoalescedCall (std::function<void()> functionToCall)
    : function (std::move (functionToCall))
{
}

CoalescedCall::~CoalescedCall()
{
    cancelPendingUpdate();
}

void CoalescedCall::request()
{
    triggerAsyncUpdate();
}

void CoalescedCall::flush()
{
    handleUpdateNowIfNeeded();
}

void CoalescedCall::cancel()
{
    cancelPendingUpdate();
}

void CoalescedCall::handleAsyncUpdate()
{
    // An empty function turns the update into a no-op.
    if (function)
        function();
}
