/*
 * Builds a ZIP archive in memory: each entry writes a local header and its data to one stream
 * while a matching central-directory record is gathered in a second, and toBytes then appends that
 * directory and the end-of-directory record. Both headers come from writeCommon, so their method,
 * CRC and sizes always agree, and a declared size goes only into the unpacked-size field. Offsets
 * and sizes are written as 32 bits and entry counts as 16, with no ZIP64 records.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace nuvel::test
{
//==============================================================================
/** A ZIP archive written byte by byte, so that a test can make it declare whatever it likes
    (sizes that are not the real ones, as many entries as it wants).
*/
class RawZip final
{
public:
    /** Adds an entry holding @p content, deflated or stored, whose directory records
        @p declaredSize as its unpacked size (-1: the true size).
    */
    RawZip& add (const std::string& name, const std::string& content, bool deflate = false, juce::int64 declaredSize = -1)
    {
        // Any negative declared size, not only -1, records the content's real length.
        entries.push_back ({ name, content, deflate, declaredSize < 0 ? (juce::int64) content.size() : declaredSize });
        return *this;
    }

    [[nodiscard]] juce::MemoryBlock toBytes() const
    {
        juce::MemoryOutputStream out;
        juce::MemoryOutputStream directory;

        for (const auto& e : entries)
        {
            // The stored bytes fill the compressed-size field and the data, while the CRC below is
            // taken over the unpacked content, as a reader checks it after inflating.
            const auto stored = e.deflate ? deflated (e.content) : e.content;
            // The offset is taken before the local header is written, because the directory record
            // must point at that header's first byte.
            const auto offset = (juce::uint32) out.getPosition();
            const auto crc = crc32 (e.content);

            out.writeInt (0x04034b50);
            writeCommon (out, e, stored, crc);
            out.writeShort (0); // extra field
            out.write (e.name.data(), e.name.size());
            out.write (stored.data(), stored.size());

            directory.writeInt (0x02014b50);
            directory.writeShort (20); // made by
            writeCommon (directory, e, stored, crc);
            directory.writeShort (0); // extra field
            directory.writeShort (0); // comment
            directory.writeShort (0); // disk
            directory.writeShort (0); // internal attributes
            directory.writeInt (0);   // external attributes
            directory.writeInt ((int) offset);
            directory.write (e.name.data(), e.name.size());
        }

        // Everything written so far is the entries, so the directory starts right after them.
        const auto directoryStart = (juce::uint32) out.getPosition();
        out << directory.getMemoryBlock();

        // The end record: disk numbers 0, then the entry count twice (on this disk and in all),
        // the directory's size and offset, and an empty archive comment.
        out.writeInt (0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directory.getDataSize());
        out.writeInt ((int) directoryStart);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    bool writeTo (const juce::File& file) const
    {
        const auto bytes = toBytes();
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

private:
    struct Entry
    {
        std::string name, content;
        bool deflate;
        juce::int64 declaredSize;
    };

    static void writeCommon (juce::MemoryOutputStream& out, const Entry& e, const std::string& stored, juce::uint32 crc)
    {
        out.writeShort (20);                // version needed
        out.writeShort (0);                 // flags
        out.writeShort (e.deflate ? 8 : 0); // method
        out.writeShort (0);                 // time
        // DOS dates pack (year - 1980) << 9 | month << 5 | day, so 1980-01-01 is 0 << 9 | 1 << 5 |
        // 1 = 33 = 0x21.
        out.writeShort (0x21);              // date: 1 January 1980
        out.writeInt ((int) crc);
        out.writeInt ((int) stored.size());
        // Declared sizes above 32 bits wrap: 4294967297 is written as 1.
        out.writeInt ((int) (juce::uint32) e.declaredSize);
        out.writeShort ((short) e.name.size());
    }

    static std::string deflated (const std::string& content)
    {
        juce::MemoryOutputStream block;

        {
            // Raw deflate, with no gzip or zlib header, is what ZIP method 8 holds; the braces end
            // the compressor before the block is read.
            juce::GZIPCompressorOutputStream zipper (block, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
            zipper.write (content.data(), content.size());
            zipper.flush();
        }

        return { static_cast<const char*> (block.getData()), block.getDataSize() };
    }

    // The bitwise CRC-32 of ZIP, with the reflected polynomial 0xedb88320 and the start and end
    // inverted; 0u - (crc & 1u) is all ones when the low bit is set, else zero, so the polynomial
    // is applied only then. An empty string gives ~0xffffffff = 0.
    static juce::uint32 crc32 (const std::string& data)
    {
        juce::uint32 crc = 0xffffffffu;

        for (const auto c : data)
        {
            crc ^= (juce::uint8) c;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    std::vector<Entry> entries;
};
} // namespace nuvel::test
