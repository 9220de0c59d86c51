/*
 * Tests the WAV structure check that runs before a sound file is handed to a reader. WavBuilder
 * assembles a RIFF/WAVE image in memory from a default format chunk and data chunk plus any chunks
 * a case adds, and check() feeds that image to SoundFileCheck::checkStream. The table test pairs
 * each image with the expected verdict and a fragment of the error text. Later tests show that
 * input which is not RIFF/WAVE passes the check untouched, that createReader refuses a file the
 * check rejects and says why, and that describeUnreadable explains files no registered reader
 * takes.
 */
#include <gtest/gtest.h>

#include "audio/SoundFileCheck.h"

#include <string>

using tovrin::audio::SoundFileCheck;

namespace
{
/** A small RIFF/WAVE file: 16-bit mono, 8 frames, then the given chunks. */
struct WavBuilder
{
    // Holds every chunk written so far, with headers and padding; build() copies it after the RIFF
    // and WAVE tags, so chunks appear in the order they were added.
    juce::MemoryOutputStream chunks;
    // Added to the RIFF size that build() writes, so a file can declare more or less than it
    // holds; zero gives the true size.
    juce::int64 riffSizeAdjust = 0;

    // The default chunks are a PCM format of one channel at 44100 Hz, 88200 bytes a second and
    // 2-byte frames of 16 bits, then 16 zero bytes of samples, which is 8 frames. Helpers that
    // need another format call chunks.reset() first to drop both chunks.
    WavBuilder()
    {
        chunk ("fmt ", [] (juce::MemoryOutputStream& o) {
            o.writeShort (1);
            o.writeShort (1);
            o.writeInt (44100);
            o.writeInt (88200);
            o.writeShort (2);
            o.writeShort (16);
        });
        chunk ("data", [] (juce::MemoryOutputStream& o) { o.writeRepeatedByte (0, 16); });
    }

    // The lambda writes the body into a scratch stream, and the chunk then declares exactly the
    // size written; rawChunk is the way to declare a size that differs from the body.
    template <typename Fill>
    WavBuilder& chunk (const char* id, Fill fill)
    {
        juce::MemoryOutputStream body;
        fill (body);
        return rawChunk (id, (juce::uint32) body.getDataSize(), body.getData(), body.getDataSize());
    }

    // Writes the four-byte id, the declared size as a little-endian 32-bit word and the body. RIFF
    // keeps chunks on even offsets, so an odd body gets one pad byte; that byte depends on the
    // bytes actually written, not on the declared size.
    WavBuilder& rawChunk (const char* id, juce::uint32 declaredSize, const void* data, size_t size)
    {
        chunks.write (id, 4);
        chunks.writeInt ((int) declaredSize);
        chunks.write (data, size);

        if ((size & 1) != 0)
            chunks.writeByte (0);

        return *this;
    }

    // The RIFF size counts the "WAVE" tag plus all chunks. For the default builder the two chunks
    // take 8 + 16 bytes each, so the file declares 4 + 48 = 52 and the whole image is 60 bytes.
    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (chunks.getDataSize() + 4 + (size_t) riffSizeAdjust));
        out.write ("WAVE", 4);
        out.write (chunks.getData(), chunks.getDataSize());
        return out.getMemoryBlock();
    }
};

// The stream reads the block in place without copying it, so the block must outlive the call; here
// it is the caller's argument.
juce::Result check (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return SoundFileCheck::checkStream (in);
}

// Builds a sampler chunk body: nine 32-bit header words, the eighth being the declared loop count,
// then six zero words for each loop actually written. smpl (89000000, 1) therefore declares 89
// million loops in a body of 9 * 4 + 6 * 4 = 60 bytes.
juce::MemoryBlock smpl (juce::uint32 loops, int loopsWritten)
{
    juce::MemoryOutputStream o;

    for (auto v : { 0u, 0u, 22675u, 60u, 0u, 0u, 0u, loops, 0u })
        o.writeInt ((int) v);

    for (int i = 0; i < loopsWritten * 6; ++i)
        o.writeInt (0);

    return o.getMemoryBlock();
}

/** A 16-bit file in the extensible format with the given channels and channel mask. */
juce::MemoryBlock extensible (int channels, juce::uint32 mask)
{
    // Format tag 0xfffe selects the extensible layout: after the usual 16 bytes comes a 22-byte
    // extension holding the valid bits, the channel mask and a sub-format identifier. Byte rate
    // and block align scale with the channel count, and the data holds 4 frames, so 6 channels
    // give 2 * 6 * 4 = 48 bytes.
    WavBuilder b;
    // Drops the default format and data chunks so this helper's format is the only one in the
    // file.
    b.chunks.reset();
    b.chunk ("fmt ", [&] (juce::MemoryOutputStream& o) {
        o.writeShort ((short) 0xfffe);
        o.writeShort ((short) channels);
        o.writeInt (44100);
        o.writeInt (44100 * 2 * channels);
        o.writeShort ((short) (2 * channels));
        o.writeShort (16);
        o.writeShort (22);
        o.writeShort (16);
        o.writeInt ((int) mask);
        o.writeInt (1); // the PCM sub-format
        o.write ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    });
    b.chunk ("data", [&] (juce::MemoryOutputStream& o) { o.writeRepeatedByte (0, (size_t) (2 * channels * 4)); });
    return b.build();
}
/** A 16-bit PCM file with the given channels and sample rate in its format chunk. */
juce::MemoryBlock plain (int channels, int rate)
{
    // Block align stays 2 and the byte rate stays rate * 2 whatever the channel count, so only the
    // channel and rate fields vary; plain (0, 44100) and plain (1, 0) each test one of them.
    WavBuilder b;
    b.chunks.reset();
    b.chunk ("fmt ", [&] (juce::MemoryOutputStream& o) {
        o.writeShort (1);
        o.writeShort ((short) channels);
        o.writeInt (rate);
        o.writeInt (rate * 2);
        o.writeShort (2);
        o.writeShort (16);
    });
    b.chunk ("data", [] (juce::MemoryOutputStream& o) { o.writeRepeatedByte (0, 16); });
    return b.build();
}
} // namespace

// Each case builds one image and states whether the check accepts it and a fragment its error must
// contain. Metadata chunks that claim more than they hold are refused, while a short data chunk
// and bytes trailing the RIFF end are accepted.
TEST (SoundFileCheckTest, ChunksMustFitTheFileAndDeclareNoMoreThanTheyHold)
{
    // Both bodies hold one loop, and only the declared count differs, so the second case is
    // refused on the count alone.
    const auto oneLoop = smpl (1, 1);
    const auto manyLoops = smpl (89000000, 1);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool ok;
        const char* reason;
    } cases[] = {
        { "a plain file", WavBuilder().build(), true, "" },
        { "a sampler chunk with one loop", WavBuilder().rawChunk ("smpl", (juce::uint32) oneLoop.getSize(), oneLoop.getData(), oneLoop.getSize()).build(), true, "" },
        { "a sampler chunk declaring 4 GB", WavBuilder().rawChunk ("smpl", 0xfffffff0u, oneLoop.getData(), oneLoop.getSize()).build(), false, "\"smpl\" chunk declares 4294967280 bytes" },
        { "a sampler chunk declaring 89 million loops", WavBuilder().rawChunk ("smpl", (juce::uint32) manyLoops.getSize(), manyLoops.getData(), manyLoops.getSize()).build(), false, "declares 89000000 loops" },
        { "a cue chunk declaring a million points", WavBuilder().chunk ("cue ", [] (juce::MemoryOutputStream& o) { o.writeInt (1000000); }).build(), false, "cue points" },
        { "a label sub-chunk too short for its header",
          WavBuilder().chunk ("LIST", [] (juce::MemoryOutputStream& o) { o.write ("adtl", 4); o.write ("labl", 4); o.writeInt (2); o.writeShort (0); }).build(),
          false, "too short" },
        { "a label sub-chunk larger than its list",
          WavBuilder().chunk ("LIST", [] (juce::MemoryOutputStream& o) { o.write ("adtl", 4); o.write ("labl", 4); o.writeInt (400); o.writeInt (0); }).build(),
          false, "larger than itself" },
        { "an info text that is not UTF-8",
          WavBuilder().chunk ("LIST", [] (juce::MemoryOutputStream& o) { o.write ("INFO", 4); o.write ("INAM", 4); o.writeInt (2); o.write ("\xff\xfe", 2); }).build(),
          false, "not valid UTF-8" },
        { "an info text in UTF-8", WavBuilder().chunk ("LIST", [] (juce::MemoryOutputStream& o) { o.write ("INFO", 4); o.write ("INAM", 4); o.writeInt (4); o.write ("Taik", 4); }).build(), true, "" },
        { "embedded XML with a document type",
          WavBuilder().chunk ("iXML", [] (juce::MemoryOutputStream& o) { o << "<!DOCTYPE x [<!ENTITY e \"&e;\">]><x>&e;</x>"; }).build(),
          false, "document type" },
        { "embedded XML with an instruction before text, which the reader never gets past",
          WavBuilder().chunk ("iXML", [] (juce::MemoryOutputStream& o) { o << "<a><?x?>t</a>"; }).build(),
          false, "processing instruction" },
        { "embedded XML with escaped text", WavBuilder().chunk ("iXML", [] (juce::MemoryOutputStream& o) { o << "<?xml version=\"1.0\"?><BWFXML><NOTE>A &amp; B&#10;</NOTE></BWFXML>"; }).build(), true, "" },
        { "sample data declared longer than the file (an interrupted recording)",
          [] { WavBuilder b; b.chunks.reset(); b.chunk ("fmt ", [] (juce::MemoryOutputStream& o) { o.writeShort (1); o.writeShort (1); o.writeInt (44100); o.writeInt (88200); o.writeShort (2); o.writeShort (16); });
               // The data chunk declares 100000 bytes but holds 4, and the case expects the file
               // to be accepted.
               b.rawChunk ("data", 100000, "\0\0\0\0", 4); return b.build(); }(),
          true, "" },
        { "an extensible format with a speaker for each channel", extensible (6, 0x3f), true, "" },
        { "an extensible format naming no speakers for its two channels", extensible (2, 0), true, "" },
        { "an extensible format with reserved and all-speaker mask bits", extensible (2, 0x80040001u), true, "" },
        { "an extensible format with 128 channels beyond its mask", extensible (130, 0x3), true, "" },
        { "an extensible format with 129 channels beyond its mask", extensible (131, 0x3), false, "\"fmt \" chunk declares 131 channels for 2 speaker positions" },
        { "an extensible format with thousands of channels and no mask", extensible (13311, 0), false, "declares 13311 channels for 0 speaker positions" },
        { "a format chunk cut to two bytes", [] { WavBuilder b; b.chunks.reset(); b.rawChunk ("fmt ", 2, "\x01\x00", 2); b.chunk ("data", [] (juce::MemoryOutputStream& o) { o.writeInt (0); }); return b.build(); }(),
          false, "the \"fmt \" chunk is too short" },
        { "a format declaring no channels", plain (0, 44100), false, "the \"fmt \" chunk declares 0 channels" },
        { "a format declaring no sample rate", plain (1, 0), false, "the \"fmt \" chunk declares a sample rate of 0" },
        { "junk after the declared end of the RIFF data",
          [] { WavBuilder b; auto bytes = b.build(); bytes.append ("ID3\x03\xff\xff\xff\xff", 8); return bytes; }(),
          true, "" },
    };

    // Each result is reported with the case label and the actual message, so a wrong verdict and a
    // wrong reason show up as separate failures.
    for (const auto& c : cases)
    {
        const auto result = check (c.bytes);
        EXPECT_EQ (result.wasOk(), c.ok) << c.what << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
    }
}

TEST (SoundFileCheckTest, FilesThatAreNotWavFilesAreLeftToTheOtherReaders)
{
    // Empty input, an Ogg page header, a RIFF with an AVI form type and a five-byte text are none
    // of them RIFF/WAVE, and checkStream passes each so the registered readers decide. The sized
    // std::string constructors keep the embedded zero bytes that converting a plain literal would
    // cut off.
    const std::string texts[] = { "", "OggS\0\0\0\0\xff\xff\xff\xff", std::string ("RIFF\x04\0\0\0AVI LIST\xff\xff\xff\xff", 20), "short" };

    for (const auto& text : texts)
    {
        juce::MemoryBlock bytes (text.data(), text.size());
        EXPECT_TRUE (check (bytes).wasOk()) << text;
    }
}

// createReader builds a reader only when the check passes. On refusal it returns null and puts the
// check's message in why, here naming the "smpl" chunk whose declared 0xfffffff0 bytes exceed the
// file.
TEST (SoundFileCheckTest, ARefusedFileGetsNoReaderAndSaysWhy)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto good = folder.getChildFile ("good.wav");
    const auto goodBytes = WavBuilder().build();
    ASSERT_TRUE (good.replaceWithData (goodBytes.getData(), goodBytes.getSize()));

    const auto bad = folder.getChildFile ("bad.wav");
    const auto loop = smpl (1, 1);
    const auto badBytes = WavBuilder().rawChunk ("smpl", 0xfffffff0u, loop.getData(), loop.getSize()).build();
    ASSERT_TRUE (bad.replaceWithData (badBytes.getData(), badBytes.getSize()));

    juce::String why;
    EXPECT_NE (SoundFileCheck::createReader (formats, good, why), nullptr);
    EXPECT_TRUE (why.isEmpty());

    EXPECT_EQ (SoundFileCheck::createReader (formats, bad, why), nullptr);
    EXPECT_TRUE (why.contains ("smpl")) << why;
}

TEST (SoundFileCheckTest, AFileNoReaderTakesIsDescribedForTheUser)
{
    // What lands in a sounds folder by mistake: no reader takes these, and the framework says
    // nothing of why, so the reason comes from here.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("unreadable");
    ASSERT_TRUE (folder.createDirectory());

    // A RIFF header whose form type is AVI, so the WAVE tag is missing.
    const auto noWave = std::string ("RIFF\x04\0\0\0AVI ", 12);
    // Starts with the Ogg capture pattern but holds no Vorbis stream, so the expected reason says
    // the stream cannot be read rather than that the header is missing.
    const auto notVorbis = std::string ("OggS\0\x02\0\0\0\0\0\0\0\0", 14) + std::string (64, 'x');

    const struct
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        { "empty.wav", "", "the file is empty" },
        { "garbage.wav", "These are my notes about the session, not a sound.\n", "not a WAV file: no RIFF header" },
        { "video.wav", noWave, "not a WAV file: no WAVE header" },
        { "EMPTY.OGG", "", "the file is empty" },
        { "garbage.ogg", "Not an Ogg stream at all", "not an Ogg file: no OggS header" },
        { "not-vorbis.ogg", notVorbis, "its Ogg stream cannot be read as Ogg Vorbis" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.create());
        // Empty cases rely on create() alone and write nothing.
        ASSERT_TRUE (c.bytes.empty() || file.replaceWithData (c.bytes.data(), c.bytes.size()));

        juce::String why;
        EXPECT_EQ (SoundFileCheck::createReader (formats, file, why), nullptr) << c.name;
        // The reason follows the extension. A .wav file gets a missing RIFF or WAVE header, and an
        // .ogg file gets a missing OggS header or a stream that is not Vorbis; an empty file is
        // reported as empty under either.
        EXPECT_EQ (SoundFileCheck::describeUnreadable (file), c.reason) << c.name;
    }

    // A file that is not there cannot be opened, whatever its name says.
    EXPECT_EQ (SoundFileCheck::describeUnreadable (folder.getChildFile ("gone.wav")), "the file cannot be opened");
}
