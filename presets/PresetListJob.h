#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tovrin::presets
{
//==============================================================================
/** The preset toolbar's list job: lists the preset files below a folder on a worker thread,
    sorted by display name in the browser's order, and hands the list to the message thread.

    One listing at a time: a request while one runs is dropped (not queued). The result arrives
    only while the job object exists; its destructor waits for the worker.
*/
class PresetListJob final
{
public:
    PresetListJob() = default;
    ~PresetListJob();

    /** Starts listing unless a listing is busy or the folder does not exist; false when nothing
        was started.
    */
    bool start (const juce::File& folder, const juce::String& extension);
    [[nodiscard]] bool isBusy() const noexcept { return busy.load(); }

    /** The sorted files (message thread). */
    std::function<void (const juce::Array<juce::File>&)> onListed;

    /** The toolbar's list on the calling thread: every file below folder matching the extension
        that parses as a preset, symbolic links followed once, sorted by presetDisplayName in the
        library's order (PresetDatabase::listsBefore).
    */
    [[nodiscard]] static juce::Array<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension,
                                                                  const std::atomic<bool>* cancel = nullptr);

private:
    std::atomic<bool> busy { false }, cancel { false };
    std::thread worker;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListJob)
};

} // namespace tovrin::presets
