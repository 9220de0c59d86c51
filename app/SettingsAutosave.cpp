#include "app/SettingsAutosave.h"

#include "engine/system/OwnerOnlyFile.h"

#include <utility>

SettingsAutosave::SettingsAutosave (juce::PropertiesFile& settingsToWrite, std::function<void (bool)> gatherIntoSettings,
                                    std::function<void (const juce::String&)> sayFailure)
    : settings (settingsToWrite)
    , gather (std::move (gatherIntoSettings))
    , tellFailure (std::move (sayFailure))
{
}

SettingsAutosave::~SettingsAutosave()
{
    watchProcessor (nullptr);
    finish();
}

void SettingsAutosave::watchProcessor (juce::AudioProcessor* processor)
{
    if (processor == watchedProcessor)
        return;

    if (watchedProcessor != nullptr)
        watchedProcessor->removeListener (this);

    watchedProcessor = processor;

    if (watchedProcessor != nullptr)
        watchedProcessor->addListener (this);
}

void SettingsAutosave::changed (bool includingPluginState)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pluginStateChanged = pluginStateChanged || includingPluginState;
    const auto now = juce::Time::getMillisecondCounter();

    if (! unwritten)
    {
        unwritten = true;
        firstUnwrittenChangeAt = now;
    }

    const auto longestWaitLeft = (int) (firstUnwrittenChangeAt + (juce::uint32) longestDelayMs - now);
    startTimer (juce::jlimit (1, quietIntervalMs, longestWaitLeft));
}

void SettingsAutosave::writeSoon()
{
    JUCE_ASSERT_MESSAGE_THREAD

    pluginStateChanged = true;

    if (! std::exchange (unwritten, true))
        firstUnwrittenChangeAt = juce::Time::getMillisecondCounter();

    startTimer (1);
}

void SettingsAutosave::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The processor tells of edits on the message thread; anything else is a host's business.
    if (! details.nonParameterStateChanged || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    changed (true);
}

void SettingsAutosave::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // Parameters may move on the audio thread, which must not wait for a message to be posted:
    // only a move made on the message thread counts at once, the others go with the next write.
    if (juce::MessageManager::existsAndIsCurrentThread())
        changed (true);
}

void SettingsAutosave::timerCallback()
{
    // One write at a time, in the order they were gathered: the next waits for the one on its way.
    if (writing)
    {
        startTimer (50);
        return;
    }

    stopTimer();
    unwritten = false;
    const auto withPluginState = std::exchange (pluginStateChanged, false);

    if (gather != nullptr)
        gather (withPluginState);

    const bool ownFileDue = settings.needsToBeSaved();
    const bool copyDue = writeCopy != nullptr && (ownFileDue || (isCopyDue != nullptr && isCopyDue()));

    if (! ownFileDue && ! copyDue)
        return;

    // The framework's own file form, as the quit writes it; marked saved now, so that a change
    // made while the write is on its way marks the settings unsaved again.
    auto text = ownFileDue ? settings.createXml ("PROPERTIES")->toString() : juce::String();
    auto values = copyDue ? settings.getAllProperties() : juce::StringPairArray();
    settings.setNeedsToBeSaved (false);
    writing = true;
    writeProblem.clear();

    writer = std::thread ([this, file = settings.getFile(), text = std::move (text), values = std::move (values), ownFileDue, copyDue] {
        juce::StringArray problems;
        juce::String problem;

        // The copy first: it is what the next start reads.
        if (copyDue && ! writeCopy (values, problem))
            problems.add (problem);

        problem.clear();

        if (ownFileDue && ! OwnerOnlyFile::writeText (file, text, &problem))
            problems.add (problem.isNotEmpty() ? problem : file.getFullPathName());

        writeProblem = problems.joinIntoString ("; ");
        triggerAsyncUpdate();
    });
}

void SettingsAutosave::handleAsyncUpdate()
{
    takeOutcome();
}

void SettingsAutosave::takeOutcome()
{
    if (! writing)
        return;

    writer.join();
    writing = false;

    if (writeProblem.isEmpty())
    {
        failureSaid = false;
        return;
    }

    // What was not written stays for the next change's write and for the quit.
    settings.setNeedsToBeSaved (true);

    if (! std::exchange (failureSaid, true) && tellFailure != nullptr)
        tellFailure (writeProblem);
}

void SettingsAutosave::finish()
{
    stopTimer();
    cancelPendingUpdate();
    takeOutcome();

    // What the caller gathers now includes the plug-in state whether or not it was told of.
    unwritten = false;
    pluginStateChanged = false;
}
