#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** MIDI files at the sizes the program accepts, written byte by byte (sharing no code with the
    program's reader or the framework's), at 96 ticks per quarter note. Header-only, so that
    the benchmarks build the same files as the tests.
*/
namespace nuvel::test
{
inline void writeVariableLength (juce::OutputStream& out, juce::uint32 value)
{
    juce::uint8 bytes[4];
    int count = 0;

    do
    {
        bytes[count++] = (juce::uint8) (value & 0x7f);
        value >>= 7;
    } while (value != 0 && count < 4);

    while (count > 1)
        out.writeByte ((char) (bytes[--count] | 0x80));

    out.writeByte ((char) bytes[0]);
}

/** A file of the given track chunks' events; each chunk gets its end-of-track event. */
inline juce::MemoryBlock midiFileBytes (int format, const std::vector<juce::MemoryBlock>& tracks)
{
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian ((short) format);
    out.writeShortBigEndian ((short) tracks.size());
    out.writeShortBigEndian (96);

    for (const auto& t : tracks)
    {
        out.write ("MTrk", 4);
        out.writeIntBigEndian ((int) t.getSize() + 4);
        out.write (t.getData(), t.getSize());
        out.write ("\x00\xff\x2f\x00", 4);
    }

    return out.getMemoryBlock();
}

/** Note-ons never released, as drum machines export them: twelve keys (36 to 47) struck in
    turn, one every 24 ticks, in running status, three bytes each. Each note lasts until its
    key comes round again, three beats later.
*/
inline juce::MemoryBlock unreleasedNoteOnsFile (int count)
{
    juce::MemoryOutputStream track ((size_t) count * 3 + 1);

    for (int i = 0; i < count; ++i)
    {
        track.writeByte (24);

        if (i == 0)
            track.writeByte ((char) 0x90);

        track.writeByte ((char) (36 + i % 12));
        track.writeByte (100);
    }

    return midiFileBytes (0, { track.getMemoryBlock() });
}

/** A type-1 file of short tracks: track t plays one key six times for a beat each, from beat
    t / 16 on, so sixteen tracks start on each beat and up to 96 sound at once. Tracks that
    share a key (channel t % 16, note 24 + (t / 16) % 8) never sound together.
*/
inline juce::MemoryBlock shortTracksFile (int numTracks)
{
    std::vector<juce::MemoryBlock> tracks;

    for (int t = 0; t < numTracks; ++t)
    {
        juce::MemoryOutputStream track;
        const auto channel = (juce::uint8) (t % 16);
        const auto note = (juce::uint8) (24 + (t / 16) % 8);
        writeVariableLength (track, (juce::uint32) (t / 16) * 96);

        for (int n = 0; n < 6; ++n)
        {
            const juce::uint8 events[] = { (juce::uint8) (0x90 | channel), note, 100, 96, (juce::uint8) (0x80 | channel), note, 0, 0 };
            track.write (events, n < 5 ? sizeof (events) : sizeof (events) - 1);
        }

        tracks.push_back (track.getMemoryBlock());
    }

    return midiFileBytes (1, tracks);
}
} // namespace nuvel::test
