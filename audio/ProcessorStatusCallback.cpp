/*
 * Forwards each operation of the wrapper to its shared Slot, which guards the function with a
 * critical section. Post either queues a later lookup on the message thread or, when no message
 * manager exists, calls the function at once on the caller's thread.
 */
#include "audio/ProcessorStatusCallback.h"

#include <juce_events/juce_events.h>

ProcessorStatusCallback& ProcessorStatusCallback::operator= (Function newFunction)
{
    slot->set (std::move (newFunction));
    return *this;
}

ProcessorStatusCallback& ProcessorStatusCallback::operator= (std::nullptr_t)
{
    slot->set (nullptr);
    return *this;
}

ProcessorStatusCallback::operator bool() const
{
    return slot->get() != nullptr;
}

void ProcessorStatusCallback::post (const juce::String& text) const
{
    slot->post (text);
}

//==============================================================================
void ProcessorStatusCallback::Slot::set (Function newFunction)
{
    const juce::ScopedLock sl (lock);
    function = std::move (newFunction);
}

ProcessorStatusCallback::Function ProcessorStatusCallback::Slot::get() const
{
    const juce::ScopedLock sl (lock);
    // Returns a copy taken under the lock, so callers run the function outside the lock.
    return function;
}

void ProcessorStatusCallback::Slot::post (const juce::String& text)
{
    // The delivered message checks again, since the callback may be cleared before it arrives.
    if (get() == nullptr)
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        // The slot, not the function, travels with the message: the callback is looked up
        // when the message is delivered.
        juce::MessageManager::callAsync ([self = shared_from_this(), text] {
            if (auto current = self->get())
                current (text);
        });
        return;
    }

    if (auto current = get())
        current (text);
}
