// The preset browser and toolbar as the user feels them: a keystroke in the browser's search
// box until the list shows the new rows, and the toolbar's list of preset files rebuilt for a
// folder. Each is run beside its baseline: the bare library query for the same filter, and a
// plain recursive file search of the same folder.

#include "BenchTiming.h"
#include "PresetBenchLibraries.h"
#include "presets/PresetDatabase.h"
#include "presets/TovrinPresetBrowserComponent.h"
#include "presets/TovrinPresetToolbarComponent.h"
#include "tests/support/MessagePump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using nuvel::bench::Clock;
using nuvel::bench::median;
using nuvel::bench::millisecondsSince;

double percentile95 (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) ((double) values.size() * 0.95))];
}

/** What a user types into the search box, one keystroke at a time, then clears. */
const char* const keystrokes[] = { "w", "wa", "war", "warm", "warm ", "warm p", "warm pa", "warm pad", "" };
} // namespace

//==============================================================================
// One keystroke in the browser's search box: the text change, the background query, and the
// rows handed to the list on the message thread, until the browser is idle again. Beside it,
// the same query on a warm connection of its own.
static void BM_BrowserKeystroke (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    const auto file = nuvel::bench::libraryWithRows (rows);

    tovrin::ui::TovrinPresetBrowserComponent browser;
    browser.setSize (1020, 720);
    browser.setPresetsFolder (file.getSiblingFile ("Presets"));

    if (! browser.openDatabase (file) || ! nuvel::test::pumpUntil ([&] { return ! browser.isQueryBusy() && ! browser.isScanBusy(); }, 120000))
    {
        state.SkipWithError ("the library did not open");
        return;
    }

    tovrin::presets::PresetDatabase baseline;
    baseline.open (file);
    std::vector<double> endToEnd, bare;
    size_t key = 0;
    int listed = 0;

    for (auto _ : state)
    {
        const juce::String text (keystrokes[key++ % std::size (keystrokes)]);
        auto& search = browser.getSearchEditor();
        search.setText (text, juce::dontSendNotification);

        const auto start = Clock::now();
        browser.textEditorTextChanged (search); // what the key press's change message calls
        nuvel::test::pumpUntil ([&] { return ! browser.isQueryBusy(); }, 120000);
        const auto ms = millisecondsSince (start);
        state.SetIterationTime (ms / 1000.0);
        endToEnd.push_back (ms);
        listed = browser.getResults().size();

        tovrin::presets::PresetFilter filter;
        filter.kind = "preset";
        filter.searchText = text;
        const auto queryStart = Clock::now();
        benchmark::DoNotOptimize (baseline.query (filter).size());
        bare.push_back (millisecondsSince (queryStart));
    }

    state.counters["rows_listed"] = listed;
    state.counters["p50_ms"] = median (endToEnd);
    state.counters["p95_ms"] = percentile95 (endToEnd);
    state.counters["query_p50_ms"] = median (bare);
    state.counters["ratio_p50"] = median (bare) > 0 ? median (endToEnd) / median (bare) : 0;
}
BENCHMARK (BM_BrowserKeystroke)->Arg (10000)->Arg (100000)->Iterations (27)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// The toolbar's list of preset files made anew for a folder (its background job and the hand-over
// on the message thread), beside a plain recursive search for the same files.
static void BM_ToolbarListRebuild (benchmark::State& state)
{
    const auto files = (int) state.range (0);
    const auto folder = nuvel::bench::presetTree (files);

    tovrin::ui::TovrinPresetToolbarComponent toolbar;
    toolbar.setPresetFileExtension (".xml");
    std::vector<double> rebuild, plain;
    int listed = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        toolbar.setPresetFolder (folder);
        nuvel::test::pumpUntil ([&] { return ! toolbar.isListBusy(); }, 120000);
        const auto ms = millisecondsSince (start);
        state.SetIterationTime (ms / 1000.0);
        rebuild.push_back (ms);
        listed = toolbar.getPresetFiles().size();

        const auto plainStart = Clock::now();
        benchmark::DoNotOptimize (folder.findChildFiles (juce::File::findFiles, true, "*.xml").size());
        plain.push_back (millisecondsSince (plainStart));
    }

    state.counters["files_listed"] = listed;
    state.counters["p50_ms"] = median (rebuild);
    state.counters["find_p50_ms"] = median (plain);
    state.counters["ratio_p50"] = median (plain) > 0 ? median (rebuild) / median (plain) : 0;
}
BENCHMARK (BM_ToolbarListRebuild)->Arg (1000)->Arg (10000)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
