/*
 * Reshapes a list of MIDI notes according to transform settings and guesses the key of a phrase.
 * apply runs a fixed chain on a copy of the notes: conform snaps pitches to the target scale
 * (optionally per bar), mood and brightness shift velocities and pitches, complexity thins or adds
 * notes, bass replaces the low register, and cleanUp merges duplicates and removes same-pitch
 * overlaps. Root pitch classes come from the target root name; per-bar roots come from each bar's
 * lowest note. detectKey scores every root and mode pair against a duration- and velocity-weighted
 * pitch-class profile and keeps the best score.
 */
#include "engine/midi/MidiTransform.h"
#include "engine/system/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

namespace
{
//==============================================================================
constexpr double beatsPerBar = 4.0;

/** Nearest whole number, exact halves to the even neighbour (7.5 -> 8, 6.5 -> 6). */
int roundHalfEven (double value)
{
    // Clamping below the int limits keeps the cast defined for huge inputs. nearbyint uses the
    // current rounding mode, which by default rounds halves to even.
    const auto limited = juce::jlimit (-2147483000.0, 2147483000.0, value);
    return static_cast<int> (std::nearbyint (limited));
}

int clampNote (int note)
{
    return juce::jlimit (0, 127, note);
}
int clampVelocity (int velocity)
{
    return juce::jlimit (1, 127, velocity);
}
int pitchClassOf (int note)
{
    // Double modulo keeps negative inputs in 0..11: -1 gives 11.
    return ((note % 12) + 12) % 12;
}

/** Deterministic stand-in for a random fraction in 0..1, decided by the note's index alone. */
double indexHash (int index)
{
    // Unsigned 32-bit multiplication wraps, which scatters consecutive indices across the range;
    // dividing by 2^32 - 1 maps the product into 0..1. The same index always gives the same
    // fraction.
    const auto product = static_cast<std::uint32_t> (index) * static_cast<std::uint32_t> (2654435761u);
    return static_cast<double> (product) / 4294967295.0;
}

double endOf (const MidiNote& n)
{
    return n.startBeat + n.durationBeats;
}

/** The bar of a start, limited to 0..barCount - 1 (and safe for absurd or NaN starts). */
int barOf (double startBeat, int barCount)
{
    // A start of 9 beats falls in bar floor(9 / 4) = 2.
    const auto bar = std::floor (startBeat / beatsPerBar);

    // The negated comparison also sends NaN starts to bar 0.
    if (! (bar >= 0.0))
        return 0;

    return bar >= barCount - 1 ? barCount - 1 : static_cast<int> (bar);
}

/** The request's bar count, or the bars the notes actually span when they end somewhere. */
int phraseBarCount (const juce::Array<MidiNote>& notes, int bars)
{
    auto count = bars;

    if (! notes.isEmpty())
    {
        auto largestEnd = endOf (notes.getReference (0));

        for (const auto& n : notes)
            largestEnd = std::max (largestEnd, endOf (n));

        // If every note ends at or before beat 0, the requested bar count is used. Otherwise, for
        // example, a largest end of 9 beats gives ceil(2.25) = 3 bars.
        if (largestEnd > 0.0)
        {
            const auto spanned = std::ceil (largestEnd / beatsPerBar);
            count = spanned >= MidiTransform::maxBars ? MidiTransform::maxBars : static_cast<int> (spanned);
        }
    }

    return juce::jlimit (1, MidiTransform::maxBars, count);
}

ScaleDefinition makeScale (const char* name, std::initializer_list<int> offsets)
{
    ScaleDefinition s;
    s.name = name;

    for (auto o : offsets)
    {
        s.offsets.add (o);
        // Each offset sets one bit of a 12-bit pitch-class mask, relative to the scale root.
        s.mask |= 1u << o;
    }

    return s;
}

const std::vector<ScaleDefinition>& scaleTable()
{
    // The table is built once on first use. The order of its entries is the order that
    // getScaleNames reports.
    static const std::vector<ScaleDefinition> table {
        makeScale ("major", { 0, 2, 4, 5, 7, 9, 11 }),
        makeScale ("minor", { 0, 2, 3, 5, 7, 8, 10 }),
        makeScale ("dorian", { 0, 2, 3, 5, 7, 9, 10 }),
        makeScale ("phrygian", { 0, 1, 3, 5, 7, 8, 10 }),
        makeScale ("lydian", { 0, 2, 4, 6, 7, 9, 11 }),
        makeScale ("mixolydian", { 0, 2, 4, 5, 7, 9, 10 }),
        makeScale ("aeolian", { 0, 2, 3, 5, 7, 8, 10 }),
        makeScale ("locrian", { 0, 1, 3, 5, 6, 8, 10 }),
        makeScale ("harmonic minor", { 0, 2, 3, 5, 7, 8, 11 }),
        makeScale ("melodic minor", { 0, 2, 3, 5, 7, 9, 11 }),
        makeScale ("hungarian minor", { 0, 2, 3, 6, 7, 8, 11 }),
        makeScale ("pentatonic major", { 0, 2, 4, 7, 9 }),
        makeScale ("pentatonic minor", { 0, 3, 5, 7, 10 }),
        makeScale ("blues", { 0, 3, 5, 6, 7, 10 }),
    };
    return table;
}

//==============================================================================
juce::Array<MidiNote> conform (juce::Array<MidiNote> notes, const MidiTransformSettings& s, int r0, int bars)
{
    // Nothing is snapped when the target root and scale match the current ones, ignoring case. An
    // unknown target scale name also leaves the notes unchanged.
    if (AsciiText::equalsIgnoreCase (s.targetRoot, s.currentRoot) && AsciiText::equalsIgnoreCase (s.targetScale, s.currentScale))
        return notes;

    const auto* scale = MidiTransform::findScale (s.targetScale);

    if (scale == nullptr)
        return notes;

    if (! s.chordAware)
    {
        for (auto& n : notes)
            n.note = clampNote (MidiTransform::snapToScale (n.note, r0, *scale));

        return notes;
    }

    // In chord-aware mode each note snaps around its own bar's root, the pitch class of that bar's
    // lowest note, instead of around the key root.
    const auto barCount = phraseBarCount (notes, bars);
    const auto roots = MidiTransform::chordRootsPerBar (notes, barCount, r0);

    for (auto& n : notes)
        n.note = clampNote (MidiTransform::snapToScale (n.note, roots[barOf (n.startBeat, barCount)], *scale));

    return notes;
}

void applyMood (juce::Array<MidiNote>& notes, const MidiTransformSettings& s, int r0)
{
    const auto m = s.mood;

    // moodAffects 0 changes velocity only, 1 changes pitch only, and any other value changes both.
    // For example, mood 0.5 adds round(10.0) = 10 to every velocity.
    if (s.moodAffects != 1)
    {
        const auto change = roundHalfEven (m * 20.0);

        for (auto& n : notes)
            n.velocity = clampVelocity (n.velocity + change);

        if (s.moodAffects == 0)
            return;
    }

    const auto share = std::min (std::abs (m), 1.0);

    // A share of 0 ends the function, and so does a NaN mood, because the negated comparison is
    // true for NaN.
    if (! (share > 0.0))
        return;

    const auto* scale = MidiTransform::findScale (m > 0.0 ? "major" : "minor");

    // Roughly |mood| of the notes, picked by their index hash, snap to major for a positive mood
    // or minor for a negative one, around the target root.
    for (int i = 0; i < notes.size(); ++i)
        if (indexHash (i) < share)
            notes.getReference (i).note = clampNote (MidiTransform::snapToScale (notes[i].note, r0, *scale));
}

void applyBrightness (juce::Array<MidiNote>& notes, const MidiTransformSettings& s, int r0)
{
    const auto x = s.brightness;
    // Brightness 0.25 moves every note up round(3.0) = 3 semitones before it snaps back into the
    // target scale.
    const auto shift = roundHalfEven (x * 12.0);
    const auto* scale = MidiTransform::findScale (s.targetScale);

    for (auto& n : notes)
    {
        n.note = clampNote (n.note + shift);

        if (scale != nullptr)
            n.note = clampNote (MidiTransform::snapToScale (n.note, r0, *scale));
    }

    const auto share = std::min (std::abs (x), 1.0);

    if (! (share > 0.0) || notes.size() < 2)
        return;

    // Only notes that start before a note's end, and less than the longest duration before
    // its start, can overlap it: walk the notes in start order over that window only.
    struct Voice
    {
        double start, end;
        int note, index;
    };

    const auto count = notes.size();
    std::vector<Voice> voices;
    voices.reserve (static_cast<size_t> (count));
    auto longest = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto& n = notes.getReference (i);
        voices.push_back ({ n.startBeat, endOf (n), n.note, i });
        longest = std::max (longest, n.durationBeats);
    }

    std::stable_sort (voices.begin(), voices.end(), [] (const Voice& a, const Voice& b) { return a.start < b.start; });

    std::vector<char> isTop (static_cast<size_t> (count), 0);
    const auto byStart = [] (const Voice& v, double t) { return v.start < t; };
    size_t from = 0;

    // For each note, `from` only moves forward, because starts ascend. `to` is the first note
    // starting at or after this note's end, so only notes in [from, to) can overlap it.
    for (const auto& vj : voices)
    {
        while (from < voices.size() && ! (voices[from].start > vj.start - longest))
            ++from;

        const auto to = static_cast<size_t> (std::lower_bound (voices.begin() + static_cast<std::ptrdiff_t> (from), voices.end(), vj.end, byStart) - voices.begin());
        bool overlapped = false, covered = false;

        for (auto p = from; p < to && ! covered; ++p)
        {
            const auto& vk = voices[p];

            if (vk.index == vj.index || ! (vk.end > vj.start && vj.end > vk.start))
                continue;

            overlapped = true;

            // Of two overlapping notes of one pitch only the earlier in the list is a voice.
            if (vk.note > vj.note || (vk.note == vj.note && vk.index < vj.index))
                covered = true;
        }

        isTop[static_cast<size_t> (vj.index)] = overlapped && ! covered;
    }

    // Brightness 0.5 gives round(7.5) = 8 velocity added to each top voice; brightness -0.5
    // subtracts 8.
    const auto accent = roundHalfEven (share * 15.0) * (x > 0.0 ? 1 : -1);

    for (int j = 0; j < count; ++j)
        if (isTop[static_cast<size_t> (j)])
            notes.getReference (j).velocity = clampVelocity (notes[j].velocity + accent);
}

// Keeps the notes that fall most squarely on strong beats and drops the rest. Starts on beat 0 of
// a bar rank first, starts on beat 2 rank second, and all others last; stable_sort keeps the
// earlier note first within a rank. For example, 10 notes at complexity 20 keep round(10 × 0.5) =
// 5. Always at least one note survives.
juce::Array<MidiNote> thin (const juce::Array<MidiNote>& sorted, int e)
{
    const auto count = sorted.size();
    std::vector<int> priority (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        const auto p = std::fmod (std::fmod (sorted[i].startBeat, beatsPerBar) + beatsPerBar, beatsPerBar);
        priority[static_cast<size_t> (i)] = p < 0.01 ? 2 : (std::abs (p - 2.0) < 0.01 ? 1 : 0);
    }

    std::vector<int> order (static_cast<size_t> (count));
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return priority[static_cast<size_t> (a)] > priority[static_cast<size_t> (b)]; });

    const auto keepShare = std::min (std::max (e / 40.0, 0.0), 1.0);
    const auto keepCount = juce::jlimit (1, count, roundHalfEven (count * keepShare));

    std::vector<int> kept (order.begin(), order.begin() + keepCount);
    // Re-sorting the kept indices restores start order, because sorted is ordered by start.
    std::sort (kept.begin(), kept.end());

    juce::Array<MidiNote> out;
    out.ensureStorageAllocated (keepCount);

    for (auto idx : kept)
    {
        const auto& next = sorted.getReference (idx);

        if (! out.isEmpty())
        {
            auto& previous = out.getReference (out.size() - 1);

            // Each kept note is lengthened to reach the next kept start when a gap opened between
            // them. A note that already overlaps the next one keeps its duration.
            if (next.startBeat > endOf (previous))
                previous.durationBeats = next.startBeat - previous.startBeat;
        }

        out.add (next);
    }

    return out;
}

juce::Array<MidiNote> addNotes (const juce::Array<MidiNote>& sorted, const MidiTransformSettings& s, int e, int r0, int bars)
{
    const auto mode = juce::jlimit (0, 2, s.newNotes);

    if (mode == 0)
        return sorted;

    const auto count = sorted.size();
    // The step sets how often a gap gets a note: complexity 61 gives 8 (every 8th note), 80 gives
    // 5, and 100 gives the floor of 2.
    const auto step = std::max (2, 8 - roundHalfEven ((e - 60) * 6.0 / 40.0));
    const auto* scale = MidiTransform::findScale (s.targetScale);

    juce::Array<int> roots;
    auto barCount = 1;

    if (s.chordAware && scale != nullptr)
    {
        barCount = phraseBarCount (sorted, bars);
        roots = MidiTransform::chordRootsPerBar (sorted, barCount, r0);
    }

    juce::Array<MidiNote> out;
    out.ensureStorageAllocated (count * 2);

    for (int i = 0; i < count; ++i)
    {
        const auto& current = sorted.getReference (i);
        out.add (current);

        // At most one new note per gap: a gap nothing fits into must not stall the walk.
        if (out.size() >= 2 * count || i + 1 >= count || i % step != 0)
            continue;

        const auto& next = sorted.getReference (i + 1);
        const auto gapStart = endOf (current);
        const auto gap = next.startBeat - gapStart;

        if (! (gap > 0.05))
            continue;

        // The new note starts where the current note ends. Its velocity is 15 below the quieter
        // neighbour, with a floor of 1.
        MidiNote added { 0, gapStart, 0.0, std::max (1, std::min (current.velocity, next.velocity) - 15) };

        if (mode == 1)
        {
            // Mode 1 searches the phrase, starting at a position chosen by the index hash, for a
            // note short enough to fit the gap with 0.02 beats to spare, and copies that note's
            // pitch and duration.
            const auto start = static_cast<int> (indexHash (i) * count) % count;
            bool found = false;

            for (int k = 0; k < count && ! found; ++k)
            {
                const auto& candidate = sorted.getReference ((start + k) % count);

                if (candidate.durationBeats <= gap - 0.02)
                {
                    added.note = candidate.note;
                    added.durationBeats = candidate.durationBeats;
                    found = true;
                }
            }

            if (! found)
                continue;
        }
        else
        {
            // Mode 2 places a note of at most half a beat at the midpoint pitch, snapped to the
            // current bar's root when chord-aware and otherwise to the key root.
            added.durationBeats = std::min (0.5, gap - 0.02);

            if (! (added.durationBeats > 0.02))
                continue;

            added.note = (current.note + next.note) / 2;

            if (scale != nullptr)
            {
                const auto root = roots.isEmpty() ? r0 : roots[barOf (current.startBeat, barCount)];
                added.note = MidiTransform::snapToScale (added.note, root, *scale);
            }
        }

        out.add (added);
    }

    return out;
}

juce::Array<MidiNote> applyComplexity (const juce::Array<MidiNote>& notes, const MidiTransformSettings& s, int r0, int bars)
{
    const auto e = juce::jlimit (0, 100, s.complexity);

    // Complexity 40 to 60 leaves the notes unchanged; below that notes are thinned, and above it
    // notes are added.
    if (notes.isEmpty() || (e >= 40 && e <= 60))
        return notes;

    auto sorted = notes;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startBeat < b.startBeat; });

    if (e < 40)
        return thin (sorted, e);

    return addNotes (sorted, s, e, r0, bars);
}

juce::Array<MidiNote> applyBass (const juce::Array<MidiNote>& notes, const MidiTransformSettings& s, int r0, int bars)
{
    // The low register is cleared in every mode, Off included, so the generated bass (or none)
    // never fights a bass line the phrase already had.
    juce::Array<MidiNote> out;
    out.ensureStorageAllocated (notes.size());

    for (const auto& n : notes)
        if (n.note >= 48)
            out.add (n);

    const auto mode = juce::jlimit (0, 3, s.bassMode);

    if (mode == 0)
        return out;

    const auto barCount = phraseBarCount (out, bars);
    const auto roots = MidiTransform::chordRootsPerBar (out, barCount, r0);
    // bassOctave 0 gives a base of 60, and each step moves it down 12, so octave 2 gives 36. The
    // roots are pitch classes added to this base.
    const auto base = 60 - 12 * juce::jlimit (0, 3, s.bassOctave);
    const auto* scale = MidiTransform::findScale (s.targetScale);

    out.ensureStorageAllocated (out.size() + barCount * 4);

    for (int b = 0; b < barCount; ++b)
    {
        const auto root = roots[b];
        const auto barStart = b * beatsPerBar;

        if (mode == 1)
        {
            // Mode 1 holds one whole-bar note on the bar's root.
            out.add ({ base + root, barStart, 4.0, 88 });
            continue;
        }

        for (int k = 0; k < 4; ++k)
        {
            if (mode == 2)
            {
                // Mode 2 plays four 0.9-beat notes on the root, with the downbeat louder.
                out.add ({ base + root, barStart + k, 0.9, k == 0 ? 92 : 78 });
                continue;
            }

            const auto nextRoot = roots[(b + 1) % barCount];
            // Mode 3 walks toward the next bar's root; the last bar walks toward the first. For
            // root 0, next root 7 and base 36, the pitches are 36, 37.75 → 38, 39.5 → 40 and 41.25
            // → 41, and each is then snapped to the target scale.
            auto pitch = roundHalfEven (base + root + (nextRoot - root) * k / 4.0);

            if (scale != nullptr)
                pitch = MidiTransform::snapToScale (pitch, r0, *scale);

            out.add ({ clampNote (pitch), barStart + k, 0.9, k == 0 ? 90 : 76 });
        }
    }

    return out;
}

juce::Array<MidiNote> cleanUp (const juce::Array<MidiNote>& notes)
{
    struct Span
    {
        int note;
        double start, end;
        int velocity;
    };

    std::vector<Span> kept;
    kept.reserve (static_cast<size_t> (notes.size()));
    std::vector<int> keptByNumber[128];

    for (const auto& n : notes)
    {
        const auto number = clampNote (n.note);
        const auto start = std::max (n.startBeat, 0.0);
        // Negative starts move to 0, and every note lasts at least 0.05 beats.
        const auto end = std::max (endOf (n), start + 0.05);
        const auto velocity = clampVelocity (n.velocity);

        auto& sameNumber = keptByNumber[number];
        auto merged = false;

        for (auto idx : sameNumber)
        {
            auto& k = kept[static_cast<size_t> (idx)];

            // Same-pitch notes whose starts lie within 0.001 beats of an already kept one are
            // merged into it, keeping the later end and the louder velocity.
            if (std::abs (k.start - start) <= 0.001)
            {
                k.end = std::max (k.end, end);
                k.velocity = std::max (k.velocity, velocity);
                merged = true;
                break;
            }
        }

        if (! merged)
        {
            sameNumber.push_back (static_cast<int> (kept.size()));
            kept.push_back ({ number, start, end, velocity });
        }
    }

    // The sort orders notes by start, with lower pitch first at equal starts, which is the order
    // the output uses.
    std::stable_sort (kept.begin(), kept.end(), [] (const Span& a, const Span& b) {
        if (a.start != b.start)
            return a.start < b.start;

        return a.note < b.note;
    });

    // Walking backwards, remember per number the earliest later start and the next distinct
    // one, so each note finds its first strictly later repeat in constant time.
    constexpr double none = std::numeric_limits<double>::infinity();
    double nearest[128], nextDistinct[128];
    std::fill (std::begin (nearest), std::end (nearest), none);
    std::fill (std::begin (nextDistinct), std::end (nextDistinct), none);

    for (auto i = kept.size(); i-- > 0;)
    {
        auto& span = kept[i];
        // If the earliest later start equals this note's start, the next distinct one is used
        // instead, so a note is never cut to zero by a twin.
        const auto later = nearest[span.note] > span.start ? nearest[span.note] : nextDistinct[span.note];

        // A note is cut where the same pitch starts again: C from 0 to 2 followed by C at 1
        // becomes 0 to 1.
        if (later < span.end)
            span.end = later;

        // The minimum length is restored after cutting, so a repeat closer than 0.05 beats can
        // still leave a small overlap.
        span.end = std::max (span.end, span.start + 0.05);

        if (span.start < nearest[span.note])
        {
            nextDistinct[span.note] = nearest[span.note];
            nearest[span.note] = span.start;
        }
    }

    juce::Array<MidiNote> out;
    out.ensureStorageAllocated (static_cast<int> (kept.size()));

    for (const auto& span : kept)
        out.add ({ span.note, span.start, span.end - span.start, span.velocity });

    return out;
}

//==============================================================================
struct KeyMode
{
    const char* name;
    unsigned int mask;
    double bonus;
};

constexpr unsigned int maskOf (std::initializer_list<int> offsets)
{
    unsigned int m = 0;

    for (auto o : offsets)
        m |= 1u << o;

    return m;
}

// The key modes that detectKey can report. Major and minor get a 0.1 bonus so that they win over
// modes with the same pitch set; for example, C major wins over D dorian on an even profile.
constexpr KeyMode keyModes[] {
    { "major", maskOf ({ 0, 2, 4, 5, 7, 9, 11 }), 0.1 },
    { "minor", maskOf ({ 0, 2, 3, 5, 7, 8, 10 }), 0.1 },
    { "dorian", maskOf ({ 0, 2, 3, 5, 7, 9, 10 }), 0.0 },
    { "phrygian", maskOf ({ 0, 1, 3, 5, 7, 8, 10 }), 0.0 },
    { "lydian", maskOf ({ 0, 2, 4, 6, 7, 9, 11 }), 0.0 },
    { "mixolydian", maskOf ({ 0, 2, 4, 5, 7, 9, 10 }), 0.0 },
    { "harmonic minor", maskOf ({ 0, 2, 3, 5, 7, 8, 11 }), 0.0 },
};

/** Sixteenth-note slot of a start, halves away from zero, kept in a range llround can hold. */
long long sixteenthSlot (double startBeat)
{
    const auto scaled = startBeat * 4.0;

    // A value that is not equal to itself is NaN, and it maps to slot 0.
    if (! (scaled == scaled))
        return 0;

    return std::llround (juce::jlimit (-1.0e15, 1.0e15, scaled));
}

} // namespace

//==============================================================================
const juce::StringArray& MidiTransform::getKeyNames()
{
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& MidiTransform::getScaleNames()
{
    static const juce::StringArray names = [] {
        juce::StringArray list;

        for (const auto& s : scaleTable())
            list.add (s.name);

        return list;
    }();
    return names;
}

const ScaleDefinition* MidiTransform::findScale (const juce::String& name)
{
    for (const auto& s : scaleTable())
        if (AsciiText::equalsIgnoreCase (s.name, name))
            return &s;

    return nullptr;
}

int MidiTransform::rootIndex (const juce::String& name)
{
    const auto index = AsciiText::indexOfIgnoreCase (getKeyNames(), name);
    // An unknown key name falls back to index 0, the first key name.
    return index < 0 ? 0 : index;
}

int MidiTransform::snapToScale (int note, int rootPitchClass, const ScaleDefinition& scale)
{
    const auto inScale = [&] (int m) { return scale.containsPitchClass (pitchClassOf (m - rootPitchClass)); };

    if (inScale (note))
        return note;

    // The search goes outward up to a tritone, trying the lower neighbour first, so a tie resolves
    // downward: in C major, C# (61) becomes C (60). Candidates outside 0..127 are skipped, and if
    // nothing is found the note comes back unchanged.
    for (int d = 1; d <= 6; ++d)
    {
        if (note - d >= 0 && inScale (note - d))
            return note - d;

        if (note + d <= 127 && inScale (note + d))
            return note + d;
    }

    return note;
}

juce::Array<int> MidiTransform::chordRootsPerBar (const juce::Array<MidiNote>& notes, int barCount, int defaultRoot)
{
    // Each bar's root is the pitch class of its lowest note. An empty bar inherits the previous
    // bar's root, and leading empty bars use defaultRoot. For example, lowest notes 45, none and
    // 43 give roots 9, 9 and 7. Notes outside 0..count-1 bars are ignored.
    const auto count = juce::jlimit (0, maxBars, barCount);
    std::vector<int> lowest (static_cast<size_t> (count), std::numeric_limits<int>::max());

    for (const auto& n : notes)
    {
        const auto bar = std::floor (n.startBeat / beatsPerBar);

        if (bar >= 0.0 && bar < count)
        {
            auto& slot = lowest[static_cast<size_t> (bar)];
            slot = std::min (slot, n.note);
        }
    }

    juce::Array<int> roots;
    roots.ensureStorageAllocated (count);
    auto previous = defaultRoot;

    for (auto low : lowest)
    {
        if (low != std::numeric_limits<int>::max())
            previous = pitchClassOf (low);

        roots.add (previous);
    }

    return roots;
}

juce::Array<MidiNote> MidiTransform::apply (const juce::Array<MidiNote>& notes, const MidiTransformSettings& settings, int bars)
{
    // The order matters: velocity and pitch changes happen before complexity, so added notes take
    // their neighbours' adjusted values. Bass comes after complexity, so its roots follow the
    // final upper notes. cleanUp runs last to clamp and untangle everything the earlier steps
    // produced.
    const auto requestBars = std::max (1, bars);
    const auto r0 = rootIndex (settings.targetRoot);

    auto out = conform (notes, settings, r0, requestBars);
    applyMood (out, settings, r0);
    applyBrightness (out, settings, r0);
    out = applyComplexity (out, settings, r0, requestBars);
    out = applyBass (out, settings, r0, requestBars);
    return cleanUp (out);
}

bool MidiTransform::detectKey (const MidiResult& phrase, juce::String& root, juce::String& scale)
{
    if (phrase.notes.isEmpty())
        return false;

    double profile[12] {}, bassProfile[12] {};
    double total = 0.0, bassTotal = 0.0;

    struct SlotEntry
    {
        int note;
        double duration;
    };
    std::map<long long, SlotEntry> lowestPerSlot;

    const MidiNote* first = nullptr;
    const MidiNote* last = nullptr;
    double lastEnd = 0.0;

    for (const auto& n : phrase.notes)
    {
        const auto pc = pitchClassOf (n.note);
        const auto duration = std::max (n.durationBeats, 0.05);
        // A velocity of 127 weights a note by its full duration, and a velocity of 1 by about half
        // of it. Durations below 0.05 beats count as 0.05.
        const auto weight = (clampVelocity (n.velocity) / 254.0 + 0.5) * duration;
        profile[pc] += weight;
        total += weight;

        // The bass profile takes only the lowest note in each sixteenth slot.
        const auto [it, inserted] = lowestPerSlot.try_emplace (sixteenthSlot (n.startBeat), SlotEntry { n.note, duration });

        if (! inserted && n.note < it->second.note)
            it->second = { n.note, duration };

        // The first note is the earliest start and the last note is the latest end. Ties within
        // 1e-6 beats go to the lower pitch.
        if (first == nullptr || n.startBeat < first->startBeat - 1.0e-6 || (std::abs (n.startBeat - first->startBeat) <= 1.0e-6 && n.note < first->note))
            first = &n;

        const auto end = n.startBeat + duration;

        if (last == nullptr || end > lastEnd + 1.0e-6 || (std::abs (end - lastEnd) <= 1.0e-6 && n.note < last->note))
        {
            last = &n;
            lastEnd = end;
        }
    }

    if (! (total > 0.0))
        return false;

    for (const auto& [slot, entry] : lowestPerSlot)
    {
        bassProfile[pitchClassOf (entry.note)] += entry.duration;
        bassTotal += entry.duration;
    }

    const auto firstPc = pitchClassOf (first->note);
    const auto lastPc = pitchClassOf (last->note);
    auto bestScore = -1.0e9;
    int bestRoot = 0;
    const char* bestMode = keyModes[0].name;

    for (int r = 0; r < 12; ++r)
    {
        for (const auto& mode : keyModes)
        {
            double outside = 0.0;
            int missing = 0;

            for (int pc = 0; pc < 12; ++pc)
            {
                const auto inMode = (mode.mask >> pitchClassOf (pc - r)) & 1;

                if (! inMode)
                    outside += profile[pc];
                else if (profile[pc] / total < 0.01)
                    ++missing;
            }

            const auto tonic = profile[r] * 0.4 / total;
            const auto dominant = profile[(r + 7) % 12] * 0.4 / total;
            const auto bass = bassTotal > 0.0 ? bassProfile[r] * 0.3 / bassTotal : 0.0;
            const auto lastTerm = lastPc == r ? 0.12 : 0.0;
            const auto firstTerm = firstPc == r ? 0.06 : 0.0;
            // The score subtracts four times the share of weight outside the mode and 0.1 for each
            // mode tone below 1% of the weight. It rewards the tonic and dominant shares, the bass
            // share on the root, a matching last note (0.12) and a matching first note (0.06).
            const auto score = -4.0 * outside / total - 0.1 * missing + tonic + bass + lastTerm + firstTerm + dominant + mode.bonus;

            // Strict comparison keeps the first pair found on a tie: the lower root, then the
            // earlier entry in keyModes.
            if (score > bestScore)
            {
                bestScore = score;
                bestRoot = r;
                bestMode = mode.name;
            }
        }
    }

    root = getKeyNames()[bestRoot];
    scale = bestMode;
    return true;
}
