/*
 * Turns a model's text answer into a phrase. findNotesInAnswer trims the text, unwraps an answer
 * sent as one JSON string, and cuts it to the span from its first brace to its last. It then
 * checks nesting and member names through BoundedJson before parsing, and hands the parsed value
 * to searchValue, which recurses through nested objects and strings until one path yields notes.
 * ParseLimits gathers what was held back so fromAiAnswer can name it in the diagnostics.
 * normalisedToBars loops a short phrase up to a bar length and rebuilds it from tick notes, and
 * noteNumberFromVar reads numbers or note names.
 */
#include "engine/midi/MidiResult.h"

#include "engine/midi/TickNote.h"
#include "engine/system/BoundedJson.h"
#include "engine/system/AsciiText.h"

#include <cmath>

namespace
{
//==============================================================================
// Answers are outside input: these bounds keep a hostile answer from overflowing, exhausting
// memory or hanging the message thread. They lie far beyond any musical phrase.
constexpr int maximumNotes = MidiResult::maximumNotes;
// searchValue passes one more to each nested value it searches and findNotesInAnswer to a string
// it searches, and both give up past 4, so an answer wrapped inside strings inside objects is
// followed only a few levels down.
constexpr int maximumSearchDepth = 4;
// Any parsed duration below this, zero and negative ones included, is raised to 0.05 beats.
constexpr double minimumParsedDuration = 0.05;
// Before snapping to ticks, normalisation raises every note to at least a quarter beat.
constexpr double minimumNormalisedDuration = 0.25;

/** What the search had to hold back; reported in the diagnostics. */
struct ParseLimits
{
    // Notes skipped because a time was not a number, plus notes whose times were clamped to
    // TickNote::maximumBeat.
    int cappedTimes = 0;
    // Notes left out once the phrase already held maximumNotes.
    int droppedNotes = 0;
    // Set when BoundedJson refused a text for its nesting or for its member names; that text is
    // then not parsed at all.
    bool tooDeep = false;
    bool tooManyNames = false;
};

// Strings, numbers and booleans count as text; containers and empty values give an empty string
// through memberText, so a wrongly shaped member reads as absent.
bool isTextLike (const juce::var& v)
{
    return ! (v.isObject() || v.isArray() || v.isVoid() || v.isUndefined() || v.isBinaryData() || v.isMethod());
}

juce::String memberText (const juce::var& object, const juce::Identifier& name)
{
    const auto& member = object[name];
    return isTextLike (member) ? member.toString() : juce::String();
}

/** A JSON number or number text as a double, read without the framework's overflows. */
double numberFromVar (const juce::var& v)
{
    return BoundedJson::toDouble (v);
}

/** Saturating leading integer of a text: optional sign, then digits (0 when there are none). */
int leadingInteger (juce::String::CharPointerType p, int limit)
{
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    int value = 0;

    // Each step is clamped to the limit, so with 1000 the text "99999" gives 9, 99, 999 and then
    // stays at 1000, and value * 10 can never overflow.
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin (limit, value * 10 + static_cast<int> (*p - '0'));

    return negative ? -value : value;
}

// A text such as "abc" reads as 0 and becomes 1; a number such as 200.7 is truncated to 200 and
// clamped to 127; NaN gives 1.
int velocityFromVar (const juce::var& v)
{
    if (v.isString())
        return juce::jlimit (1, 127, leadingInteger (v.toString().trim().getCharPointer(), 1000));

    const auto d = BoundedJson::toDouble (v);

    if (std::isnan (d))
        return 1;

    return static_cast<int> (juce::jlimit (1.0, 127.0, std::trunc (d)));
}

//==============================================================================
bool findNotesInAnswer (const juce::String& text, MidiResult& result, int depth, ParseLimits& limits);
bool searchValue (const juce::var& value, MidiResult& result, int depth, ParseLimits& limits);

// Elements that are not objects, or that lack note, startBeat or durationBeats, are skipped
// without being counted. The return value tells whether the phrase holds notes, including notes
// added by earlier calls on the same result.
bool readNotesArray (const juce::var& object, MidiResult& result, ParseLimits& limits)
{
    // Built once: every Identifier built from text takes a lock and a pool look-up.
    static const juce::Identifier notesId ("notes"), noteId ("note"), startId ("startBeat"),
        durationId ("durationBeats"), velocityId ("velocity");

    const auto* notes = object[notesId].getArray();

    if (notes == nullptr)
        return false;

    for (const auto& element : *notes)
    {
        auto* obj = element.getDynamicObject();

        if (obj == nullptr || ! obj->hasProperty (noteId) || ! obj->hasProperty (startId) || ! obj->hasProperty (durationId))
            continue;

        auto note = noteNumberFromVar (obj->getProperty (noteId));

        if (note < 0)
            continue;

        // noteNumberFromVar can give 128 for a large number, or more for a number text or a high
        // octave; all of these become 127.
        note = juce::jmin (note, 127);

        auto start = numberFromVar (obj->getProperty (startId));
        auto duration = numberFromVar (obj->getProperty (durationId));

        // A note whose time is not a number is counted as capped and skipped, not stored.
        if (std::isnan (start) || std::isnan (duration))
        {
            ++limits.cappedTimes;
            continue;
        }

        duration = juce::jmax (minimumParsedDuration, duration);

        // The duration has already been raised to 0.05 beats, so only a huge one trips this; a
        // start may stay negative down to minus the limit.
        if (std::abs (start) > TickNote::maximumBeat || duration > TickNote::maximumBeat)
        {
            start = juce::jlimit (-TickNote::maximumBeat, TickNote::maximumBeat, start);
            duration = juce::jmin (duration, TickNote::maximumBeat);
            ++limits.cappedTimes;
        }

        // The cap is checked after the time checks, so a note with clamped times that is then
        // dropped counts in both tallies.
        if (result.notes.size() >= maximumNotes)
        {
            ++limits.droppedNotes;
            continue;
        }

        result.notes.add ({ note, start, duration, velocityFromVar (obj->getProperty (velocityId)) });
    }

    return ! result.notes.isEmpty();
}

// The first path that yields notes wins, in this order: the object's own notes array, its "midi"
// object, its "text" member, then the entries of "output".
bool searchValue (const juce::var& value, MidiResult& result, int depth, ParseLimits& limits)
{
    if (depth > maximumSearchDepth)
        return false;

    if (value.isString())
        return findNotesInAnswer (value.toString(), result, depth + 1, limits);

    // A number or an array here adds nothing; the answer is whether earlier steps already found
    // notes.
    if (! value.isObject() || value.getDynamicObject() == nullptr)
        return ! result.notes.isEmpty();

    const auto next = depth + 1;

    // title and midi_name are taken from every object visited, so a nested object overwrites a
    // title found further out.
    if (const auto title = memberText (value, "title"); title.isNotEmpty())
        result.title = title;

    if (const auto name = memberText (value, "midi_name"); name.isNotEmpty())
        result.midiName = name;

    if (readNotesArray (value, result, limits))
        return true;

    // Searched as a value rather than written out and read again: the same outcome, without
    // a second parse of a long note list.
    if (const auto& midi = value["midi"]; midi.isObject() && searchValue (midi, result, next, limits))
        return true;

    if (const auto text = memberText (value, "text"); text.isNotEmpty() && findNotesInAnswer (text, result, next, limits))
        return true;

    // This covers answers whose "output" array holds parts with "content" lists of "output_text"
    // entries, objects with their own "text", or plain strings.
    if (const auto* output = value["output"].getArray())
    {
        for (const auto& element : *output)
        {
            if (element.isObject())
            {
                if (const auto* content = element["content"].getArray())
                {
                    for (const auto& part : *content)
                    {
                        if (! part.isObject() || part["type"].toString() != "output_text")
                            continue;

                        if (const auto text = memberText (part, "text"); text.isNotEmpty() && findNotesInAnswer (text, result, next, limits))
                            return true;
                    }
                }

                if (const auto text = memberText (element, "text"); text.isNotEmpty() && findNotesInAnswer (text, result, next, limits))
                    return true;
            }
            else if (element.isString())
            {
                if (findNotesInAnswer (element.toString(), result, next, limits))
                    return true;
            }
        }
    }

    return ! result.notes.isEmpty();
}

// depth is passed unchanged to searchValue; it only grows when a value inside the parsed text is
// searched again.
bool findNotesInAnswer (const juce::String& answer, MidiResult& result, int depth, ParseLimits& limits)
{
    if (depth > maximumSearchDepth)
        return false;

    auto text = answer.trim();

    if (text.isEmpty())
        return false;

    // A whole answer sent as one JSON string: its escaped braces would defeat the cut below.
    if (text.startsWithChar ('"'))
    {
        const auto decoded = BoundedJson::fromString (text);

        // If the decoded string yields no notes, the raw quoted text still goes through the cut
        // below.
        if (decoded.isString() && searchValue (decoded, result, depth, limits))
            return true;
    }

    // Cutting from the first "{" to the last "}" strips prose and code fences, so "Here it is:
    // ```json {...} ```" leaves "{...}". Text with no such pair is parsed whole.
    const auto open = text.indexOfChar ('{');
    const auto close = text.lastIndexOfChar ('}');

    if (open >= 0 && close > open)
        text = text.substring (open, close + 1);

    if (! BoundedJson::isNestingParseable (text))
    {
        limits.tooDeep = true;
        return false;
    }

    if (! BoundedJson::memberNamesAreWithinLimit (text))
    {
        limits.tooManyNames = true;
        return false;
    }

    juce::var parsed;

    if (BoundedJson::parse (text, parsed).failed() || parsed.isVoid())
        return false;

    return searchValue (parsed, result, depth, limits);
}
} // namespace

//==============================================================================
int noteNumberFromVar (const juce::var& value)
{
    // Integers and booleans are clamped to -1..128, so 300 gives 128, -5 gives -1 and true gives
    // 1.
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<int> (juce::jlimit<juce::int64> (-1, 128, static_cast<juce::int64> (value)));

    if (value.isDouble())
    {
        const auto d = static_cast<double> (value);
        return std::isnan (d) ? -1 : static_cast<int> (std::trunc (juce::jlimit (-1.0, 128.0, d)));
    }

    const auto text = value.toString().trim();

    if (text.isEmpty())
        return -1;

    // Number texts keep their leading integer: "60.5" gives 60, and "-3" gives -3, which the
    // caller rejects.
    if (text.containsOnly ("0123456789-+."))
        return leadingInteger (text.getCharPointer(), 1000);

    auto p = text.getCharPointer();
    int pitchClass = 0;

    // Only the letters A to G start a name, in either case; "1e3" starts with a digit outside the
    // number characters and gives -1.
    switch (AsciiText::toUpperCase (*p))
    {
        case 'C': pitchClass = 0; break;
        case 'D': pitchClass = 2; break;
        case 'E': pitchClass = 4; break;
        case 'F': pitchClass = 5; break;
        case 'G': pitchClass = 7; break;
        case 'A': pitchClass = 9; break;
        case 'B': pitchClass = 11; break;
        default: return -1;
    }

    ++p;

    for (;; ++p)
    {
        const auto c = *p;

        // '#' and U+266F raise the pitch class by one, while 'b', 'B' and U+266D lower it, so both
        // "Bb" and "BB" read as B flat.
        if (c == '#' || c == 0x266f)
            ++pitchClass;
        else if (c == 'b' || c == 'B' || c == 0x266d)
            --pitchClass;
        else
            break;

        // An endless run of accidentals leaves the range anyway; stop counting there.
        pitchClass = juce::jlimit (-1000, 1000, pitchClass);
    }

    const auto rest = juce::String (p).trim();
    // With no octave, octave 4 is used. "C4" gives 0 + 48 + 12 = 60, "F#3" gives 6 + 36 + 12 = 54,
    // and "Bb2" gives 10 + 24 + 12 = 46.
    const auto octave = rest.isEmpty() ? 4 : leadingInteger (rest.getCharPointer(), 1000);

    return pitchClass + 12 * octave + 12;
}

//==============================================================================
MidiResult MidiResult::fromAiAnswer (const juce::String& answer)
{
    MidiResult result;
    result.rawJson = answer;
    result.parseDiagnostics = "Trying outer response JSON.";

    ParseLimits limits;

    if (findNotesInAnswer (answer, result, 0, limits) && ! result.notes.isEmpty())
    {
        result.parseDiagnostics = "Parsed notes: " + juce::String (result.notes.size());
    }
    else
    {
        // When the search reports no success, any notes gathered along the way are discarded.
        result.notes.clearQuick();
        result.parseDiagnostics = "No notes found in the AI's response.";
    }

    if (limits.cappedTimes > 0)
        result.parseDiagnostics << " | capped:note-times-" << limits.cappedTimes;

    if (limits.droppedNotes > 0)
        result.parseDiagnostics << " | capped:notes-limit-" << maximumNotes << "-dropped-" << limits.droppedNotes;

    if (limits.tooDeep)
        result.parseDiagnostics << " | rejected:json-nesting-over-" << BoundedJson::maximumNesting;

    if (limits.tooManyNames)
        result.parseDiagnostics << " | rejected:json-names-over-" << BoundedJson::maximumMemberNames;

    return result;
}

MidiResult MidiResult::normalisedToBars (int bars) const
{
    MidiResult copy (*this);

    if (copy.notes.isEmpty())
        return copy;

    double length = 0.0;

    for (const auto& n : notes)
        length = juce::jmax (length, n.startBeat + n.durationBeats);

    // There are four beats per bar, and 0 or 1 bar both mean one bar. A phrase 6 beats long asked
    // for 4 bars has a target of 16 and is looped at offsets 0, 6 and 12; offset 18 ends the loop.
    const auto target = juce::jmin (TickNote::maximumBeat, 4.0 * (bars < 2 ? 1.0 : static_cast<double> (bars)));

    // Only a phrase shorter than the target by more than 0.01 beats is looped; a longer one keeps
    // its length and is not trimmed.
    if (length > 0.0 && target - 0.01 > length)
    {
        juce::Array<MidiNote> looped;
        bool capped = false;

        for (int pass = 0; ! capped; ++pass)
        {
            const auto offset = pass * length;

            if (offset >= target)
                break;

            // Every pass normally adds notes, so the note cap ends a tiny period; the pass cap
            // covers a phrase whose notes all lie beyond the target.
            if (pass >= maximumNotes)
            {
                capped = true;
                break;
            }

            for (const auto& n : notes)
            {
                const auto start = offset + n.startBeat;

                if (start >= target)
                    continue;

                if (looped.size() >= maximumNotes)
                {
                    capped = true;
                    break;
                }

                // Durations are cut at the target, so no looped note runs past the requested bars.
                looped.add ({ n.note, start, juce::jmin (target - start, n.durationBeats), n.velocity });
            }
        }

        copy.notes.swapWith (looped);
        copy.parseDiagnostics << " | normalised:looped-to-" << bars << "-bars";

        if (capped)
            copy.parseDiagnostics << " | normalised:loop-capped-at-" << maximumNotes << "-notes";
    }
    else
    {
        copy.parseDiagnostics << " | normalised:kept-source-length";
    }

    for (auto& n : copy.notes)
        n.durationBeats = juce::jmax (minimumNormalisedDuration, n.durationBeats);

    // Start and length are read back from each tick note's start and end ticks divided by
    // TickNote::ticksPerBeat, and the note count reported below is the count after that rebuild.
    const auto ticks = toTickNotes (copy);
    copy.notes.clearQuick();
    copy.notes.ensureStorageAllocated (ticks.size());

    for (const auto& t : ticks)
        copy.notes.add ({ t.note,
                          t.startTick / static_cast<double> (TickNote::ticksPerBeat),
                          (t.endTick - t.startTick) / static_cast<double> (TickNote::ticksPerBeat),
                          t.velocity });

    copy.parseDiagnostics << " | normalised:sanitised-notes-" << copy.notes.size();
    return copy;
}

MidiResult MidiResult::makeFallbackPattern()
{
    struct Segment
    {
        int bass;
        int chord[4];
        int melody[2];
    };

    // Four two-beat segments. Each holds a bass note and a four-note chord for 2 beats, plus two
    // 0.95-beat melody notes on the segment's first and second beats, giving 8 beats and 28 notes.
    static constexpr Segment segments[] = {
        { 48, { 60, 64, 67, 72 }, { 72, 74 } },
        { 48, { 62, 65, 69, 74 }, { 76, 79 } },
        { 50, { 60, 64, 67, 72 }, { 76, 74 } },
        { 47, { 62, 65, 69, 74 }, { 72, 69 } },
    };

    MidiResult result;
    result.title = "Nuvel_Fallback";
    result.parseDiagnostics = "Fallback used: parser did not find notes.";

    for (int k = 0; k < 4; ++k)
    {
        const auto& s = segments[k];
        const auto start = 2.0 * k;

        result.notes.add ({ s.bass, start, 2.0, 72 });

        for (auto chordNote : s.chord)
            result.notes.add ({ chordNote, start, 2.0, 60 });

        result.notes.add ({ s.melody[0], start, 0.95, 92 });
        result.notes.add ({ s.melody[1], start + 1.0, 0.95, 92 });
    }

    return result;
}
