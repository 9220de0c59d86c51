/*
 * Lists preset files on one worker thread and hands the sorted list to onListed through the
 * message loop. The busy flag lets one listing run at a time and is cleared only in the posted
 * callback, so a start made while a result is still in flight is refused. The shared alive flag,
 * reset in the destructor before the join, makes a callback that was already posted see its weak
 * copy expired and return without touching the object.
 */
#include "presets/PresetListJob.h"

#include "presets/LibraryFileList.h"
#include "presets/PresetDatabase.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <vector>

namespace tovrin::presets
{
PresetListJob::~PresetListJob()
{
    // Reset first, so any callback already queued finds its weak pointer expired.
    alive.reset();
    cancel = true;

    if (worker.joinable())
        worker.join();
}

bool PresetListJob::start (const juce::File& folder, const juce::String& extension)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return false;

    // exchange sets busy and returns the old value, so of two racing starts only one sees false
    // and goes on.
    if (busy.exchange (true))
        return false;

    // A finished worker is still joinable, and assigning over a joinable std::thread calls
    // std::terminate.
    if (worker.joinable())
        worker.join();

    cancel = false;
    std::weak_ptr<bool> weakAlive = alive;

    worker = std::thread ([this, folder, extension, weakAlive]
    {
        auto files = listPresetFiles (folder, extension, &cancel);

        juce::MessageManager::callAsync ([this, weakAlive, files = std::move (files)]
        {
            if (weakAlive.lock() == nullptr)
                return;

            // Cleared before onListed runs, so onListed may start another listing.
            busy = false;

            if (onListed != nullptr)
                onListed (files);
        });
    });

    return true;
}

juce::Array<juce::File> PresetListJob::listPresetFiles (const juce::File& folder, const juce::String& extension,
                                                        const std::atomic<bool>* cancel)
{
    std::vector<std::pair<juce::String, juce::File>> named;

    // An empty extension falls back to ".xml".
    for (const auto& file : listLibraryFiles (folder, { extension.isEmpty() ? juce::String (".xml") : extension }, cancel,
                                              HiddenEntries::taken))
    {
        // A file that does not parse would load nothing: a step onto it would seem to do nothing.
        if (const auto root = PresetFiles::loadXml (file))
            named.emplace_back (PresetFiles::presetDisplayName (file, root.get()), file);
    }

    // The browser's order, so that stepping goes through the presets as the browser lists them.
    std::sort (named.begin(), named.end(),
               [] (const auto& a, const auto& b)
               { return PresetDatabase::listsBefore (a.first, a.second.getFullPathName(), b.first, b.second.getFullPathName()); });

    // The display names served only as sort keys; the files are copied out in that order.
    juce::Array<juce::File> files;

    for (const auto& entry : named)
        files.add (entry.second);

    return files;
}

} // namespace tovrin::presets
