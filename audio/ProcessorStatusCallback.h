#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

//==============================================================================
/** A channel from the processor to its editor (the status texts, the notice that a state was
    loaded): assigned like a std::function, called from any thread.

    Texts posted to the message thread look the callback up when they are delivered, not when
    they are posted, and a background job holds the channel rather than a copy of the callback.
    So once the editor that set the callback clears it (its destructor does), no text that was
    still queued or still being produced can call into the destroyed editor.
*/
class ProcessorStatusCallback final
{
public:
    using Function = std::function<void (const juce::String&)>;

    ProcessorStatusCallback() = default;

    ProcessorStatusCallback& operator= (Function newFunction);
    ProcessorStatusCallback& operator= (std::nullptr_t);

    [[nodiscard]] explicit operator bool() const;

    /** Delivers the text: posted to the message thread when a message manager exists, else
        called at once on the calling thread. Nothing happens while no callback is set.
    */
    void post (const juce::String& text) const;

    //==============================================================================
    /** The shared slot behind the channel; a job that outlives one call keeps this. */
    struct Slot : std::enable_shared_from_this<Slot>
    {
        void set (Function newFunction);
        [[nodiscard]] Function get() const;
        void post (const juce::String& text);

    private:
        juce::CriticalSection lock;
        Function function;
    };

    [[nodiscard]] std::shared_ptr<Slot> getSlot() const { return slot; }

private:
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();

    JUCE_DECLARE_NON_COPYABLE (ProcessorStatusCallback)
};
