#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nuvel::test
{

/** What a host hears through the framework: how often the processor said its state changed. */
struct StateChangeNotices final : juce::AudioProcessorListener
{
    explicit StateChangeNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~StateChangeNotices() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
        {
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++count;
        }
    }

    juce::AudioProcessor& processor;
    int count = 0;
    bool onMessageThread = true;
};

} // namespace nuvel::test
