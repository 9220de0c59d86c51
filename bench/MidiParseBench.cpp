/*
 * Times the path from a model answer to playable notes: parsing the answer, normalising it to 64
 * bars and turning it into tick notes, then writing the phrase as a MIDI file and reading such a
 * file back. All three benchmarks share one answer text, built once and cached by answer(), so
 * building it is never timed.
 */
#include <benchmark/benchmark.h>

#include "engine/midi/MidiResult.h"
#include "engine/midi/TickNote.h"

#include <string>

namespace
{
constexpr int benchBars = 64;
constexpr int benchNotes = 1000;

/** A 64-bar, 1000-note answer as the request front end hands it over: the model's JSON
    inside the "text" member of an outer object, with note names mixed in.
*/
juce::String makeAnswer()
{
    const char* names[] = { "C4", "E4", "G4", "Bb3" };
    std::string model = R"({"title":"Bench","midi_name":"Bench Groove","notes":[)";

    for (int i = 0; i < benchNotes; ++i)
    {
        // Starts are spread evenly over 256 beats (64 bars of four): note 1 starts at 0.256 and
        // note 999 at 255.744.
        const auto start = (i * benchBars * 4.0) / benchNotes;
        model += (i > 0 ? "," : "");
        model += R"({"note":)";
        // Every fifth pitch is a note-name string chosen by i % 4 (i = 0 gives "C4", i = 5 gives
        // "E4"); the rest are numbers from 48 to 83.
        model += (i % 5 == 0) ? "\"" + std::string (names[i % 4]) + "\"" : std::to_string (48 + (i * 7) % 36);
        model += R"(,"startBeat":)" + std::to_string (start) + R"(,"durationBeats":0.5,"velocity":)" + std::to_string (60 + i % 60) + "}";
    }

    model += "]}";

    auto* outer = new juce::DynamicObject();
    outer->setProperty ("text", juce::String (model));
    // The model JSON becomes one escaped string member of the outer object, and the whole answer
    // is written on one line.
    return juce::JSON::toString (juce::var (outer), true);
}

const juce::String& answer()
{
    static const juce::String text = makeAnswer();
    return text;
}
} // namespace

// The work between an answer's arrival and the phrase being shown and played.
static void BM_ParseNormaliseTickGrid (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto phrase = MidiResult::fromAiAnswer (answer()).normalisedToBars (benchBars);
        const auto ticks = toTickNotes (phrase);
        benchmark::DoNotOptimize (ticks.size());
    }

    state.SetItemsProcessed (state.iterations() * benchNotes);
}
BENCHMARK (BM_ParseNormaliseTickGrid)->Unit (benchmark::kMicrosecond);

static void BM_WriteMidi (benchmark::State& state)
{
    const auto phrase = MidiResult::fromAiAnswer (answer()).normalisedToBars (benchBars);
    const GenerationParameters params;

    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        phrase.buildMidiFile (params).midiFile.writeTo (out, 0);
        benchmark::DoNotOptimize (out.getDataSize());
    }

    state.SetItemsProcessed (state.iterations() * phrase.notes.size());
}
BENCHMARK (BM_WriteMidi)->Unit (benchmark::kMicrosecond);

static void BM_ReadMidi (benchmark::State& state)
{
    const auto phrase = MidiResult::fromAiAnswer (answer()).normalisedToBars (benchBars);
    juce::TemporaryFile temp (".mid");

    {
        juce::FileOutputStream out (temp.getFile());
        phrase.buildMidiFile ({}).midiFile.writeTo (out, 0);
    }

    for (auto _ : state)
    {
        const auto back = MidiResult::fromMidiFile (temp.getFile());
        benchmark::DoNotOptimize (back.notes.size());
    }

    state.SetItemsProcessed (state.iterations() * phrase.notes.size());
}
BENCHMARK (BM_ReadMidi)->Unit (benchmark::kMicrosecond);
