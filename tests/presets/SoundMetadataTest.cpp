#include "presets/SoundMetadata.h"
#include "PresetTestSupport.h"
#include "support/ProcessLocale.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <limits>

using tovrin::presets::describeRootNote;
using tovrin::presets::readPackageMapping;
using tovrin::presets::readSoundMetadata;

namespace
{
// CRLF line ends and a lower-case marker, with text before the marker, so the reader must find the
// marker on its own line and match it in any case.
const char* const mappingFile = "Some words\r\n##mapping\r\nPackage/Type/Style/File\r\n";

/** A short WAV file written by the framework's writer, with a sampler chunk when note >= 0. */
juce::File writeWav (const juce::File& file, int note)
{
    // The folder is created and any earlier file removed, so a writer that cannot be created
    // leaves no stale file behind.
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::StringPairArray metadata;

    // A negative note writes no sampler chunk at all; that case shows "n/a".
    if (note >= 0)
    {
        metadata.set ("MidiUnityNote", juce::String (note));
        metadata.set ("NumSampleLoops", "0");
    }

    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // The writer takes ownership of the stream only once it has been created, so release hands
    // over the stream only on success; on failure the unique_ptr still deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, metadata, 0));

    if (writer != nullptr)
    {
        stream.release();
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        // 64 silent mono frames are enough to make a valid file; the writer's destruction on
        // return completes its header.
        writer->writeFromAudioSampleBuffer (buffer, 0, 64);
    }

    return file;
}
} // namespace

//==============================================================================
TEST (SoundMetadataTest, FolderDepthDecidesThePackageTypeStyleAuthorAndTags)
{
    const auto sounds = nuvel::test::makeLibraryFolder ("Sounds");

    struct Case
    {
        const char* relative;
        const char* name;
        const char* author;
        const char* package;
        const char* type;
        const char* style;
        const char* tags;
    };

    // Depth decides the fields: a file at the top gets package "User", type "Base" and style
    // "unknown"; one level gives the style; two give package and style; three give package, type
    // and style; five add the author first and tags last. Underscores and dashes in a file name
    // become spaces, as in "a_b-c" giving "a b c"; a file with no author level takes the sounds
    // folder's own name, "Sounds".
    const Case cases[] = {
        { "Bass.wav", "Bass", "Sounds", "User", "Base", "unknown", "" },
        { "Dark/a_b-c.wav", "a b c", "Sounds", "User", "Base", "Dark", "" },
        { "Pack1/Bright/a.wav", "a", "Sounds", "Pack1", "Base", "Bright", "" },
        { "Pack1/Lead/Bright/a.wav", "a", "Sounds", "Pack1", "Lead", "Bright", "" },
        { "Me/Pack1/Lead/Bright/warm, soft/a.wav", "a", "Me", "Pack1", "Lead", "Bright", "warm|soft" },
        { "Me/Pack1/Lead/Bright/warm/warm,,x/a.ogg", "a", "Me", "Pack1", "Lead", "Bright", "warm|warm|x" },
    };

    for (const auto& c : cases)
    {
        const auto meta = readSoundMetadata (sounds, sounds.getChildFile (c.relative));
        EXPECT_EQ (meta.name, c.name) << c.relative;
        EXPECT_EQ (meta.author, c.author) << c.relative;
        EXPECT_EQ (meta.package, c.package) << c.relative;
        EXPECT_EQ (meta.type, c.type) << c.relative;
        EXPECT_EQ (meta.style, c.style) << c.relative;
        EXPECT_EQ (meta.tags.joinIntoString ("|"), c.tags) << c.relative;
    }
}

TEST (SoundMetadataTest, APackageMappingNamesTheFolderLevelsBelowThePackage)
{
    const auto sounds = nuvel::test::makeLibraryFolder ("Sounds");
    // The same mapping is placed one level down, with "Vendor" above the package, and at the top
    // level, so its author comes from the level above the package or else from the sounds folder's
    // name.
    nuvel::test::writeTextFile (sounds.getChildFile ("Vendor/Pack2/package.txt"), mappingFile);
    nuvel::test::writeTextFile (sounds.getChildFile ("Pack3/package.txt"), mappingFile);
    nuvel::test::writeTextFile (sounds.getChildFile ("Short/package.txt"), "##MAPPING\nPackage/Type\n");
    nuvel::test::writeTextFile (sounds.getChildFile ("Only/package.txt"), "##MAPPING\n Package \n");
    nuvel::test::writeTextFile (sounds.getChildFile ("Words/package.txt"), "##MAPPING\nPackage/Author/Tags/Colour/Style/File\n");
    nuvel::test::writeTextFile (sounds.getChildFile ("None/package.txt"), "no mapping here\n##MAPPING");
    nuvel::test::writeTextFile (sounds.getChildFile ("Lower/package.txt"), "##mapping\npackage/author/tags/colour/style/file\n");

    struct Case
    {
        const char* relative;
        const char* author;
        const char* package;
        const char* type;
        const char* style;
        const char* tags;
    };

    // Levels that the mapping does not name become tags: "Short" names only Package and Type, so
    // Dark and Extra are tags and the style stays "unknown"; "Only" names just a padded " Package
    // ", so every level below is a tag, split at commas; in "Words" the Tags level splits "t1,t2"
    // and the Colour level is taken but not checked here.
    const Case cases[] = {
        { "Vendor/Pack2/Pad/Dark/x.wav", "Vendor", "Pack2", "Pad", "Dark", "" },
        { "Pack3/Pad/Dark/x.wav", "Sounds", "Pack3", "Pad", "Dark", "" },
        { "Short/Pad/Dark/Extra/x.wav", "Sounds", "Short", "Pad", "unknown", "Dark|Extra" },
        { "Only/a, b/c/x.wav", "Sounds", "Only", "Base", "unknown", "a|b|c" },
        { "Words/Ann/t1,t2/Blue/Soft/x.wav", "Ann", "Words", "Base", "Soft", "t1|t2" },
        { "Lower/Ann/t1,t2/Blue/Soft/x.wav", "Ann", "Lower", "Base", "Soft", "t1|t2" },
        // No mapping: the depth rules apply below the sounds folder.
        { "None/Lead/Bright/x.wav", "Sounds", "None", "Lead", "Bright", "" },
    };

    // The mapping's words match in any case under the locales a host may have set.
    for (const auto* locale : nuvel::test::hostLocales)
    {
        // Each locale stays in force while its cases run, so lower-case words such as "package"
        // and "##mapping" must still match.
        NUVEL_UNDER_LOCALE (locale);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (locale);
            const auto meta = readSoundMetadata (sounds, sounds.getChildFile (c.relative));
            EXPECT_EQ (meta.author, c.author) << c.relative;
            EXPECT_EQ (meta.package, c.package) << c.relative;
            EXPECT_EQ (meta.type, c.type) << c.relative;
            EXPECT_EQ (meta.style, c.style) << c.relative;
            EXPECT_EQ (meta.tags.joinIntoString ("|"), c.tags) << c.relative;
        }
    }
}

TEST (SoundMetadataTest, PackageMappingReadsTheLineAfterTheFirstMarker)
{
    const auto folder = nuvel::test::makeLibraryFolder();
    // Only the line after the first marker counts, its words trimmed and empty ones dropped ("//"
    // gives none); a marker with spaces and mixed case still matches; a marker on the last line,
    // or an empty file, gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        { "##MAPPING\n Package / Type //File \n##MAPPING\nX/Y", "Package|Type|File" },
        { "text\n  ##Mapping  \nA/B", "A|B" },
        { "A/B\n##MAPPING", "" },
        { "", "" },
    };

    for (const auto& [content, expected] : cases)
    {
        const auto file = nuvel::test::writeTextFile (folder.getChildFile ("package.txt"), content);
        EXPECT_EQ (readPackageMapping (file).joinIntoString ("|"), expected) << content;
    }

    // A file that does not exist also gives an empty list rather than an error.
    EXPECT_TRUE (readPackageMapping (folder.getChildFile ("missing.txt")).isEmpty());
}

TEST (SoundMetadataTest, RootNoteComesFromTheWavSamplerChunkOrTheOggComment)
{
    const auto folder = nuvel::test::makeLibraryFolder();

    // Note numbers are shown with 60 as C3, so 1 is C#-2; 128, which lies outside 0 to 127, and a
    // file with no sampler chunk both give "n/a"; three spaces separate the result from the file
    // name.
    EXPECT_EQ (describeRootNote (writeWav (folder.getChildFile ("c3.wav"), 60)), "Root: C3 (60)   c3.wav");
    EXPECT_EQ (describeRootNote (writeWav (folder.getChildFile ("low.wav"), 1)), "Root: C#-2 (1)   low.wav");
    EXPECT_EQ (describeRootNote (writeWav (folder.getChildFile ("high.wav"), 128)), "Root: n/a   high.wav");
    EXPECT_EQ (describeRootNote (writeWav (folder.getChildFile ("none.wav"), -1)), "Root: n/a   none.wav");

    // The reader of our own agrees with an independent reading of the chunk.
    EXPECT_TRUE (nuvel::test::readWavChunksIndependently (folder.getChildFile ("c3.wav")).contains ("unity=60"));

    // Writes only the "OggS" start and a body of raw text, so the reader is seen to look for the
    // RootNote text rather than to decode an Ogg stream.
    auto writeOgg = [&folder] (const char* name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        juce::MemoryOutputStream data;
        data << "OggS" << body;
        file.replaceWithData (data.getData(), data.getDataSize());
        return file;
    };

    // The digits end at the first non-digit byte; when a value is missing or out of range, such as
    // "x" or 200, a later RootNote is tried, so 61 is used; with no digits at all the result is
    // "n/a".
    EXPECT_EQ (describeRootNote (writeOgg ("a.ogg", "....RootNote=48\x01....")), "Root: C2 (48)   a.ogg");
    EXPECT_EQ (describeRootNote (writeOgg ("b.ogg", "RootNote=x RootNote=200 RootNote=61")), "Root: C#3 (61)   b.ogg");
    EXPECT_EQ (describeRootNote (writeOgg ("c.ogg", "RootNote=")), "Root: n/a   c.ogg");
    // The .mp3 file was never written; a missing or unsupported file still gives a line ending in
    // its name.
    EXPECT_EQ (describeRootNote (folder.getChildFile ("x.mp3")), "Root: n/a   x.mp3");
}

TEST (SoundMetadataTest, HostileWavFilesGiveNoRootNoteWithoutLargeReads)
{
    const auto fixtures = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("presets/fixtures");

    for (const auto* name : { "sound-smpl-4gb.wav", "sound-smpl-loops-hang.wav" })
    {
        const auto file = fixtures.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        // Only the "Root: " start is checked: the point is that describeRootNote returns on these
        // fixtures at all.
        EXPECT_TRUE (describeRootNote (file).startsWith ("Root: ")) << name;
    }

    const auto folder = nuvel::test::makeLibraryFolder();
    const auto truncated = folder.getChildFile ("t.wav");
    // A RIFF header followed by a sampler chunk whose declared size runs far past the end of the
    // file must give "n/a", not a read beyond the data.
    truncated.replaceWithText ("RIFF\x10\x00\x00\x00WAVEsmpl\xff\xff\xff\xff");
    EXPECT_EQ (describeRootNote (truncated), "Root: n/a   t.wav");
}

TEST (SoundMetadataTest, Rf64SizesOfAnyMagnitudeEndTheWalkInsideTheFile)
{
    const auto folder = nuvel::test::makeLibraryFolder();

    using Bytes = juce::MemoryBlock;

    // Builds a chunk with its id, a 32-bit size and the body, with one pad byte after an odd-sized
    // body so that the next chunk starts on an even offset.
    const auto chunk = [] (const char* id, const Bytes& body)
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        out.writeInt ((int) body.getSize());
        out << body;

        if ((body.getSize() & 1) != 0)
            out.writeByte (0);

        return out.getMemoryBlock();
    };

    // An RF64 file whose "ds64" chunk gives the data size that the data chunk's own 32-bit
    // field (0xffffffff) cannot hold; four bytes of data follow whatever that size says.
    const auto rf64 = [] (juce::uint64 dataSize, const Bytes& before, const Bytes& after)
    {
        juce::MemoryOutputStream out;
        out.write ("RF64\xff\xff\xff\xffWAVE", 12);
        out.write ("ds64", 4);
        // 28 is the ds64 body: three 64-bit sizes (RIFF, data, sample count) plus a 32-bit table
        // length.
        out.writeInt (28);
        out.writeInt64 (0); // RIFF size
        out.writeInt64 ((juce::int64) dataSize);
        out.writeInt64 (0); // sample count
        out.writeInt (0);   // table length
        out << before;
        out.write ("data\xff\xff\xff\xff", 8);
        out.writeRepeatedByte (0, 4);
        out << after;
        return out.getMemoryBlock();
    };

    // A 36-byte sampler chunk: twelve zero bytes, the unity note at offset 12, then twenty more
    // zero bytes.
    const auto sampler = [&chunk] (int note)
    {
        juce::MemoryOutputStream body;
        body.writeRepeatedByte (0, 12);
        body.writeInt (note);
        body.writeRepeatedByte (0, 20);
        return chunk ("smpl", body.getMemoryBlock());
    };

    const juce::uint8 instrument[] { 48, 0, 0, 0, 127, 1, 127 };
    // An instrument chunk, seven bytes long, so chunk() pads it to eight.
    const auto instrumentChunk = chunk ("inst", Bytes (instrument, sizeof (instrument)));

    // The walk has to skip the data chunk by the ds64 size in order to reach a sampler chunk
    // behind it: size 4 skips exactly the four data bytes; size 3 skips three bytes plus the pad
    // byte; the largest unsigned and signed sizes point beyond the file, so the walk stops there
    // with "n/a".
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* root;
    } cases[] = {
        { "after-data.wav", rf64 (4, {}, sampler (60)), "C3 (60)" },
        { "odd-data.wav", rf64 (3, {}, sampler (61)), "C#3 (61)" }, // three bytes and the pad byte
        { "largest.wav", rf64 (~(juce::uint64) 0, {}, sampler (60)), "n/a" },
        { "signed-largest.wav", rf64 ((juce::uint64) std::numeric_limits<juce::int64>::max(), {}, sampler (60)), "n/a" },
        { "instrument-first.wav", rf64 ((juce::uint64) 1 << 63, instrumentChunk, sampler (60)), "C2 (48)" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Each expected line is "Root: ", the note, three spaces and the file name, for example
        // "Root: C#3 (61)   odd-data.wav".
        EXPECT_EQ (describeRootNote (file), juce::String ("Root: ") + c.root + "   " + c.name) << c.name;
    }

    // The file whose size overflowed the position in signed arithmetic.
    const auto hostile = juce::File (NUVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/corpus/SoundRootNote/sound-rf64-ds64-size-overflow.wav");
    ASSERT_TRUE (hostile.existsAsFile());
    EXPECT_EQ (describeRootNote (hostile), "Root: n/a   sound-rf64-ds64-size-overflow.wav");
}
