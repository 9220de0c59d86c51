#include "engine/midi/MidiFileReader.h"

#include "engine/midi/PromptBuilder.h"
#include "engine/midi/TickNote.h"
#include "engine/system/Utf8Text.h"

#include <array>
#include <cstring>
#include <queue>
#include <vector>

namespace
{
using Byte = juce::uint8;

juce::uint32 fourCharacterCode (const char* code)
{
    return juce::ByteOrder::bigEndianInt (code);
}

/** A big-endian number of @p numBytes; false (and nothing read) when fewer bytes are left. */
bool readBigEndian (const Byte*& p, const Byte* end, int numBytes, juce::uint32& value)
{
    if (end - p < numBytes)
        return false;

    value = 0;

    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | *p++;

    return true;
}

/** A variable-length number: at most four bytes, the largest the format allows. */
bool readVariableLength (const Byte*& p, const Byte* end, juce::uint32& value)
{
    value = 0;

    for (int i = 0; i < 4 && p < end; ++i)
    {
        const auto b = *p++;
        value = (value << 7) | (b & 0x7fu);

        if ((b & 0x80) == 0)
            return true;
    }

    return false;
}

/** Data bytes after a status byte, for the events that carry no length of their own. */
int dataBytesAfter (Byte status)
{
    switch (status)
    {
        case 0xf1:
        case 0xf3: return 1;
        case 0xf2: return 2;
        default: break;
    }

    const auto kind = status & 0xf0;
    return kind == 0xf0 ? 0 : (kind == 0xc0 || kind == 0xd0) ? 1
                                                             : 2;
}

//==============================================================================
/** One event of a track, as far as reading a phrase needs it. */
struct TrackEvent
{
    juce::int64 tick = 0;
    Byte status = 0;
    Byte data1 = 0;
    Byte data2 = 0;
    Byte metaType = 0;
    const Byte* metaData = nullptr;
    size_t metaLength = 0;
};

/** Walks one track chunk event by event, as the framework's reader reads a track: running
    status carries over meta and system events, data bytes are taken as they stand, missing
    data bytes at the very end read as 0, and a damaged event ends the track with what was
    read before it.
*/
class TrackCursor
{
public:
    TrackCursor (const Byte* chunkStart, size_t chunkSize)
        : p (chunkStart)
        , end (chunkStart + chunkSize)
    {
    }

    /** Reads the next event into `current`; false when the track has no more. */
    bool advance()
    {
        juce::uint32 delta = 0;

        if (! readVariableLength (p, end, delta) || p >= end)
            return false;

        current.tick += delta;
        auto status = *p;

        if (status < 0x80)
        {
            if (runningStatus == 0)
                return false;

            status = runningStatus;
        }
        else
        {
            ++p;
        }

        current.status = status;

        if (status == 0xff)
        {
            juce::uint32 length = 0;

            if (p >= end)
                return false;

            current.metaType = *p++;

            if (! readVariableLength (p, end, length))
                return false;

            current.metaData = p;
            current.metaLength = juce::jmin ((size_t) length, (size_t) (end - p));
            p += current.metaLength;
            return true;
        }

        if (status == 0xf0 || status == 0xf7)
        {
            juce::uint32 length = 0;

            if (! readVariableLength (p, end, length))
                return false;

            p += juce::jmin ((size_t) length, (size_t) (end - p));
            return true;
        }

        const auto numDataBytes = dataBytesAfter (status);
        current.data1 = numDataBytes > 0 && p < end ? *p++ : Byte (0);
        current.data2 = numDataBytes > 1 && p < end ? *p++ : Byte (0);

        if (status < 0xf0)
            runningStatus = status;

        return true;
    }

    TrackEvent current;

private:
    const Byte* p;
    const Byte* end;
    Byte runningStatus = 0;
};

/** Finds the time format and the track chunks. Accepts what the framework's reader accepts:
    "MThd" at the start or within the first words of a RIFF wrapper, format 0 to 2 (format 0
    with one track), and exactly the chunks the header announces with nothing after them.
*/
bool readChunks (const Byte* data, size_t size, std::vector<TrackCursor>& tracks, short& timeFormat)
{
    const Byte* p = data;
    const Byte* const end = data + size;
    juce::uint32 word = 0;

    if (! readBigEndian (p, end, 4, word))
        return false;

    if (word != fourCharacterCode ("MThd"))
    {
        if (word != fourCharacterCode ("RIFF"))
            return false;

        bool found = false;

        for (int i = 0; i < 8 && ! found; ++i)
        {
            if (! readBigEndian (p, end, 4, word))
                return false;

            found = word == fourCharacterCode ("MThd");
        }

        if (! found)
            return false;
    }

    juce::uint32 headerLength = 0, format = 0, numTracks = 0, division = 0;

    if (! readBigEndian (p, end, 4, headerLength) || headerLength > (juce::uint32) (end - p))
        return false;

    if (! readBigEndian (p, end, 2, format) || format > 2)
        return false;

    if (! readBigEndian (p, end, 2, numTracks) || (format == 0 && numTracks != 1))
        return false;

    if (! readBigEndian (p, end, 2, division))
        return false;

    // A longer header than the six bytes read so far carries nothing this reader knows.
    if (headerLength > 6)
        p += headerLength - 6;

    timeFormat = (short) (juce::uint16) division;
    tracks.reserve (numTracks);

    for (juce::uint32 i = 0; i < numTracks; ++i)
    {
        juce::uint32 type = 0, length = 0;

        if (! readBigEndian (p, end, 4, type) || ! readBigEndian (p, end, 4, length) || length > (juce::uint32) (end - p))
            return false;

        if (type == fourCharacterCode ("MTrk"))
            tracks.emplace_back (p, (size_t) length);

        p += length;
    }

    return p == end;
}

//==============================================================================
/** Ticks to beats. A metrical file counts ticks per quarter note. A time-code file counts
    ticks per second, which become beats through the file's tempo, changing wherever the file
    changes it; the events arrive in time order, so the clock moves along with them.
*/
class BeatClock
{
public:
    explicit BeatClock (short timeFormat)
    {
        if (timeFormat < 0 && (timeFormat & 0xff) != 0)
        {
            // The high byte is minus the frame rate; -29 is 30-frame drop-frame, 29.97 frames a second.
            const auto frames = -static_cast<int> (static_cast<juce::int8> (timeFormat >> 8));
            const auto framesPerSecond = frames == 29 ? 30000.0 / 1001.0 : static_cast<double> (frames);
            ticksPerSecond = framesPerSecond * (timeFormat & 0xff);
            ticksPerBeat = ticksPerSecond * defaultMicrosecondsPerBeat / 1.0e6;
        }
        else if (timeFormat > 0)
        {
            ticksPerBeat = timeFormat;
        }
    }

    [[nodiscard]] double beatAt (juce::int64 tick) const noexcept
    {
        return anchorBeat + static_cast<double> (tick - anchorTick) / ticksPerBeat;
    }

    /** Beats from an event at @p fromTick (at @p fromBeat) to @p toTick, a later event. */
    [[nodiscard]] double beatsBetween (juce::int64 fromTick, double fromBeat, juce::int64 toTick) const noexcept
    {
        return fromTick >= anchorTick ? static_cast<double> (toTick - fromTick) / ticksPerBeat : beatAt (toTick) - fromBeat;
    }

    /** A tempo event; it moves beats only in a time-code file, where ticks are seconds. */
    void setTempo (juce::int64 tick, juce::uint32 microsecondsPerBeat) noexcept
    {
        if (ticksPerSecond <= 0.0 || microsecondsPerBeat == 0)
            return;

        anchorBeat = beatAt (tick);
        anchorTick = tick;
        ticksPerBeat = ticksPerSecond * microsecondsPerBeat / 1.0e6;
    }

private:
    static constexpr double defaultMicrosecondsPerBeat = 500000.0; // 120 BPM, until a file says otherwise

    /** Used where the file gives no usable division (0, or time code with no ticks per frame). */
    double ticksPerBeat = TickNote::ticksPerBeat;
    double ticksPerSecond = 0.0;
    juce::int64 anchorTick = 0;
    double anchorBeat = 0.0;
};

//==============================================================================
/** The note of one channel and note number that is sounding. */
struct HeldNote
{
    static constexpr int none = -1;
    static constexpr int dropped = -2; ///< sounding, but past the notes a phrase keeps

    int index = none; ///< the note in the phrase, or none, or dropped
    juce::int64 startTick = 0;
    bool struckOverAnother = false; ///< its note-on ended an earlier note of the same key
};

bool beginsWithParameterBlock (const TrackEvent& e)
{
    const auto prefixLength = std::strlen (PromptBuilder::parameterBlockPrefix);
    return e.metaLength >= prefixLength && std::memcmp (e.metaData, PromptBuilder::parameterBlockPrefix, prefixLength) == 0;
}
} // namespace

//==============================================================================
MidiFileReader::Reading MidiFileReader::readFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > MidiResult::maximumMidiFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return read (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension());
}

MidiFileReader::Reading MidiFileReader::read (const void* data, size_t sizeInBytes, const juce::String& title)
{
    Reading reading;

    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > (size_t) MidiResult::maximumMidiFileBytes)
        return reading;

    std::vector<TrackCursor> tracks;
    short timeFormat = 0;

    if (! readChunks (static_cast<const Byte*> (data), sizeInBytes, tracks, timeFormat))
        return reading;

    // The tracks merge by time; at one tick, the earlier track first, and within a track the
    // file's own order.
    const auto later = [&tracks] (size_t a, size_t b) {
        const auto ta = tracks[a].current.tick, tb = tracks[b].current.tick;
        return ta != tb ? ta > tb : a > b;
    };

    std::priority_queue<size_t, std::vector<size_t>, decltype (later)> queue (later);

    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].advance())
            queue.push (i);

    auto& result = reading.phrase;
    auto& notes = result.notes;
    BeatClock clock (timeFormat);
    std::array<HeldNote, 16 * 128> held;
    bool blockFound = false;
    int invalidNotes = 0;

    const auto release = [&] (HeldNote& h, juce::int64 tick) {
        if (h.index >= 0)
        {
            auto& n = notes.getReference (h.index);
            n.durationBeats = clock.beatsBetween (h.startTick, n.startBeat, tick);
        }

        h.index = HeldNote::none;
        h.struckOverAnother = false;
    };

    while (! queue.empty())
    {
        const auto trackIndex = queue.top();
        queue.pop();
        auto& track = tracks[trackIndex];
        const auto& e = track.current;
        const auto kind = e.status & 0xf0;

        if (kind == 0x90 && e.data2 != 0)
        {
            // Data bytes are taken as they stand, so a damaged file can carry a "note" of 204
            // or a velocity of 200, which no instrument or grid row can hold.
            if (e.data1 > 127 || e.data2 > 127)
            {
                ++invalidNotes;
            }
            else
            {
                // Struck again while sounding: the earlier note ends where this one begins.
                auto& h = held[(size_t) ((e.status & 0x0f) * 128 + e.data1)];
                const auto struckOver = h.index != HeldNote::none;

                if (struckOver)
                    release (h, e.tick);

                ++reading.notesInFile;

                if (notes.size() < MidiResult::maximumNotes)
                {
                    h.index = notes.size();
                    notes.add ({ e.data1, clock.beatAt (e.tick), -1.0, e.data2 });
                }
                else
                {
                    h.index = HeldNote::dropped;
                }

                h.startTick = e.tick;
                h.struckOverAnother = struckOver;
            }
        }
        else if ((kind == 0x80 || kind == 0x90) && e.data1 <= 127)
        {
            auto& h = held[(size_t) ((e.status & 0x0f) * 128 + e.data1)];

            // A writer that strikes a key again before releasing it at the same tick means the
            // release for the note that just ended, not a note of no length.
            if (h.struckOverAnother && h.startTick == e.tick)
                h.struckOverAnother = false;
            else if (h.index != HeldNote::none)
                release (h, e.tick);
        }
        else if (e.status == 0xff && e.metaType == 0x51 && e.metaLength >= 3)
        {
            clock.setTempo (e.tick, (juce::uint32) ((e.metaData[0] << 16) | (e.metaData[1] << 8) | e.metaData[2]));
        }
        else if (e.status == 0xff && e.metaType == 1 && ! blockFound && beginsWithParameterBlock (e))
        {
            // A file may hold any bytes; the framework's String would take them as UTF-8 unchecked.
            result.parameterText = Utf8Text::fromBytes (e.metaData, e.metaLength);
            blockFound = true;
        }

        if (track.advance())
            queue.push (trackIndex);
    }

    int cappedTimes = 0;

    for (auto& n : notes)
    {
        auto duration = n.durationBeats < 0.0 ? unreleasedNoteBeats : juce::jmax (shortestNoteBeats, n.durationBeats);

        // A file may place a note billions of beats out; held at the furthest beat the grid
        // represents, as an answer's times are.
        if (! (n.startBeat <= TickNote::maximumBeat && duration <= TickNote::maximumBeat))
        {
            n.startBeat = juce::jlimit (0.0, TickNote::maximumBeat, n.startBeat);
            duration = juce::jlimit (shortestNoteBeats, TickNote::maximumBeat, duration);
            ++cappedTimes;
        }

        n.durationBeats = duration;
    }

    const auto droppedNotes = reading.notesInFile - notes.size();

    if (cappedTimes > 0)
        result.parseDiagnostics << "capped:note-times-" << cappedTimes;

    if (droppedNotes > 0)
        result.parseDiagnostics << (result.parseDiagnostics.isEmpty() ? "" : " | ") << "capped:notes-limit-" << MidiResult::maximumNotes << "-dropped-" << droppedNotes;

    if (invalidNotes > 0)
        result.parseDiagnostics << (result.parseDiagnostics.isEmpty() ? "" : " | ") << "skipped:invalid-notes-" << invalidNotes;

    result.importedFromFile = true;
    result.title = title;
    return reading;
}
