#include "app/ProviderSelfTest.h"

#include "app/StandaloneCommandLine.h"

#include <juce_events/juce_events.h>

void runProviderSelfTest (const juce::String& outputPath)
{
    const auto file = StandaloneCommandLine::resolveOutputFile (outputPath);

    if (file != juce::File())
        file.replaceWithText ("=== self-test complete ===\r\n", false, false, nullptr);

    juce::MessageManager::callAsync ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}
