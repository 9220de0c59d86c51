/*
 * Reads a preset file on a worker thread and posts the result to onLoaded. Each load first joins
 * the earlier worker, blocking its caller until that read ends, and the destructor's reset of
 * alive makes pending callbacks return.
 */
#include "presets/PresetLoadJob.h"

namespace tovrin::presets
{
PresetLoadJob::~PresetLoadJob()
{
    alive.reset();

    if (worker.joinable())
        worker.join();
}

void PresetLoadJob::load (const juce::File& file)
{
    if (worker.joinable())
        worker.join();

    std::weak_ptr<bool> weakAlive = alive;

    worker = std::thread ([this, file, weakAlive]
    {
        auto loaded = PresetFiles::readPresetFile (file);

        juce::MessageManager::callAsync ([this, weakAlive, file, loaded = std::move (loaded)]
        {
            if (weakAlive.lock() != nullptr && onLoaded != nullptr)
                onLoaded (file, loaded.state, loaded.name);
        });
    });
}

} // namespace tovrin::presets
