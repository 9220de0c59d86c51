/*
 * Checks each enabled provider that has a saved key, one blocking request at a time. It asks the
 * engine for the provider's model list and waits on a shared state record for the callback or a
 * timeout. It then sends a fixed one-word prompt to each of the first models in turn, writing one
 * report line per result. When every provider is done, it posts a quit request to the message
 * thread.
 */
#include "app/ProviderSelfTest.h"

#include "app/StandaloneCommandLine.h"
#include "engine/network/AiService.h"
#include "engine/providers/AiProviderRegistry.h"
#include "engine/providers/AiProviderSettings.h"
#include "engine/system/AppConfig.h"
#include "engine/system/AsciiText.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
// Shared with the engine's callbacks, so one that arrives after its wait timed out still writes
// into a living record.
struct ModelListState
{
    juce::WaitableEvent done;
    bool ok = false;
    juce::StringArray models;
    juce::String error;
};

// Filled by one generation callback; a fresh record per model keeps a late answer from a timed-out
// model out of the next model's result.
struct GenerationState
{
    juce::WaitableEvent done;
    juce::String text;
};

// Waits per request in milliseconds; a provider with fifteen tested models can take up to 15 s
// plus 15 × 20 s.
constexpr int modelListTimeoutMs = 15000;
constexpr int generationTimeoutMs = 20000;

class ReportWriter
{
public:
    explicit ReportWriter (juce::File target)
        : file (std::move (target))
    {
        // Emptied at construction so each run starts a fresh report; an empty path gives the
        // default File, and every line is then dropped.
        if (file != juce::File())
            file.replaceWithText ({}, false, false, nullptr);
    }

    void line (const juce::String& text) const
    {
        if (file != juce::File())
            file.appendText (text + "\r\n", false, false, nullptr);
    }

private:
    juce::File file;
};
} // namespace

void runProviderSelfTest (const juce::String& outputPath)
{
    using tovrin::network::AiService;

    const ReportWriter report (StandaloneCommandLine::resolveOutputFile (outputPath));
    const juce::String prompt ("Reply with exactly the single word: OK");

    for (const auto& provider : AiProviderRegistry::getProviders())
    {
        if (! AppConfig::getInstance().isProviderEnabled (provider.id))
            continue;

        // Trimmed, so a key of only blanks counts as missing and the provider is reported as
        // skipped.
        const auto key = AiProviderSettings::getApiKey (provider.id).trim();
        report.line ("=== " + provider.displayName + " (" + provider.id + ") ===");

        if (key.isEmpty())
        {
            report.line ("  no API key saved - skipped");
            continue;
        }

        auto list = std::make_shared<ModelListState>();
        AiService::listModels (
            provider.id, key,
            [list] (bool ok, const juce::StringArray& models, const juce::String& error) {
                list->ok = ok;
                list->models = models;
                list->error = error;
                list->done.signal();
            },
            false);

        // After a timeout the callback may still arrive; the shared pointer it captured keeps the
        // record alive, and the loop moves on to the next provider.
        if (! list->done.wait (modelListTimeoutMs))
        {
            report.line ("  model list: TIMEOUT");
            continue;
        }

        if (! list->ok)
        {
            report.line ("  model list: FAILED - " + list->error);
            continue;
        }

        const int n = list->models.size();
        report.line ("  model list: OK (" + juce::String (n) + " models)");

        if (n == 0)
        {
            report.line ("  (no models to test generation with)");
            continue;
        }

        const bool shortList = AsciiText::equalsIgnoreCase (provider.id, "openai") || AsciiText::equalsIgnoreCase (provider.id, "openrouter");
        // At most ten models for the two named providers and fifteen for the rest; for example, 40
        // listed models with the limit 15 test the first 15 and report 25 more not tested.
        const int tested = juce::jmin (n, shortList ? 10 : 15);

        for (int i = 0; i < tested; ++i)
        {
            const auto model = list->models[i];
            auto generation = std::make_shared<GenerationState>();
            AiService::generate (
                provider.id, key, model, prompt, AiService::midiAnswer,
                [generation] (const juce::String& text) {
                    generation->text = text;
                    generation->done.signal();
                },
                false, {}, {}, {});

            // Any non-blank reply counts as OK; whether it is the word asked for is not checked.
            if (! generation->done.wait (generationTimeoutMs))
                report.line ("  [" + model + "] TIMEOUT");
            else if (generation->text.trim().isNotEmpty())
                report.line ("  [" + model + "] OK");
            else
            {
                // An empty reply is a failure, and its reason is whatever the service last
                // recorded as its error, if anything.
                const auto reason = AiService::getLastError();
                report.line ("  [" + model + "] FAILED" + (reason.isNotEmpty() ? " - " + reason : juce::String (" (empty response, no reason captured)")));
            }
        }

        if (n > tested)
            report.line ("  (" + juce::String (n - tested) + " more not tested)");
    }

    report.line ("=== self-test complete ===");

    // Posted rather than called directly, so the quit request runs on the message thread; without
    // an application instance nothing happens.
    juce::MessageManager::callAsync ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}
