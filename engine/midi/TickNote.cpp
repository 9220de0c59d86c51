#include "engine/midi/TickNote.h"

#include <cmath>
#include <unordered_map>

namespace
{
// Beats to ticks, halves to the even neighbour. Out-of-range and non-finite times are held
// inside the grid first, so the conversion can never overflow an int.
int beatsToTick (double beats)
{
    if (std::isnan (beats))
        return 0;

    const auto clamped = juce::jlimit (0.0, TickNote::maximumBeat, beats);
    return static_cast<int> (std::nearbyint (clamped * TickNote::ticksPerBeat));
}
} // namespace

juce::Array<TickNote> toTickNotes (const MidiResult& phrase)
{
    juce::Array<TickNote> ticks;
    ticks.ensureStorageAllocated (phrase.notes.size());

    // (pitch, start) -> index in ticks, so merging stays linear for long phrases.
    std::unordered_map<std::int64_t, int> byPitchAndStart;
    byPitchAndStart.reserve (static_cast<size_t> (phrase.notes.size()));

    for (const auto& n : phrase.notes)
    {
        TickNote t;
        t.note = juce::jlimit (0, 127, n.note);
        t.startTick = beatsToTick (n.startBeat);
        t.endTick = juce::jmax (beatsToTick (n.startBeat + n.durationBeats), t.startTick + TickNote::minimumTicks);
        t.velocity = juce::jlimit (1, 127, n.velocity);

        const auto key = (static_cast<std::int64_t> (t.startTick) << 8) | t.note;
        const auto found = byPitchAndStart.find (key);

        if (found != byPitchAndStart.end())
        {
            auto& existing = ticks.getReference (found->second);
            existing.endTick = juce::jmax (existing.endTick, t.endTick);
            existing.velocity = juce::jmax (existing.velocity, t.velocity);
            continue;
        }

        byPitchAndStart.emplace (key, ticks.size());
        ticks.add (t);
    }

    std::sort (ticks.begin(), ticks.end(), [] (const TickNote& a, const TickNote& b) {
        if (a.startTick != b.startTick)
            return a.startTick < b.startTick;
        if (a.note != b.note)
            return a.note < b.note;
        return a.endTick < b.endTick;
    });

    // After merging, a pitch's next occurrence in sorted order always starts strictly later,
    // so walking backwards with the next start per pitch finds it without a search.
    int nextStart[128];
    std::fill (std::begin (nextStart), std::end (nextStart), -1);

    for (int i = ticks.size(); --i >= 0;)
    {
        auto& t = ticks.getReference (i);
        const auto next = nextStart[t.note];

        if (next >= 0 && next < t.endTick)
            t.endTick = next;

        t.endTick = juce::jmax (t.endTick, t.startTick + TickNote::minimumTicks);
        nextStart[t.note] = t.startTick;
    }

    return ticks;
}
