#pragma once

#include "presets/PresetFiles.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

namespace tovrin::presets
{
//==============================================================================
/** The preset toolbar's load job: reads a preset file on a worker thread and hands the state
    tree and name to the message thread (the state is invalid when the file held nothing usable).

    A new load waits for the previous one first; the result arrives only while the job object
    exists, and its destructor waits for the worker.
*/
class PresetLoadJob final
{
public:
    PresetLoadJob() = default;
    ~PresetLoadJob();

    void load (const juce::File& file);

    /** (file, state, name) on the message thread, for every load. */
    std::function<void (const juce::File&, const juce::ValueTree&, const juce::String&)> onLoaded;

private:
    std::thread worker;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLoadJob)
};

} // namespace tovrin::presets
