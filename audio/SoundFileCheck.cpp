#include "audio/SoundFileCheck.h"

#include "audio/HostStateReader.h"
#include "engine/system/Utf8Text.h"

#include <algorithm>
#include <cstring>

namespace tovrin::audio
{
namespace
{
constexpr juce::uint32 chunkId (const char (&name)[5]) noexcept
{
    return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
         | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
}

juce::String chunkName (juce::uint32 id)
{
    juce::String name;

    for (int i = 0; i < 4; ++i)
    {
        const auto c = (char) ((id >> (8 * i)) & 0xff);
        name << (c >= 0x20 && c < 0x7f ? juce::String::charToString (c) : juce::String ("?"));
    }

    return name;
}

juce::uint32 readLE32 (const juce::uint8* p) noexcept
{
    return juce::ByteOrder::littleEndianInt (p);
}

juce::uint16 readLE16 (const juce::uint8* p) noexcept
{
    return juce::ByteOrder::littleEndianShort (p);
}

/** The speakers the framework's reader places from a WAVE_FORMAT_EXTENSIBLE channel mask: one
    per set bit of the mask's magnitude, as it reads the mask as a signed number.
*/
int countNamedSpeakers (juce::uint32 mask) noexcept
{
    const auto value = (juce::int64) (juce::int32) mask;
    auto magnitude = (juce::uint32) (value < 0 ? -value : value);
    int count = 0;

    for (; magnitude != 0; magnitude &= magnitude - 1)
        ++count;

    return count;
}

/** The bytes up to the first zero (or the end): what the framework turns into a String. */
bool isValidText (const juce::uint8* data, size_t size) noexcept
{
    const auto* zero = static_cast<const juce::uint8*> (std::memchr (data, 0, size));
    return Utf8Text::isValid (data, zero != nullptr ? (size_t) (zero - data) : size);
}

juce::Result fail (juce::uint32 id, const juce::String& what)
{
    return juce::Result::fail ("the \"" + chunkName (id) + "\" chunk " + what);
}

/** The sub-chunks of a "LIST" chunk: each inside the list, its text valid UTF-8. */
juce::Result checkList (juce::uint32 id, const juce::uint8* body, size_t size)
{
    if (size < 4)
        return juce::Result::ok();

    const auto listType = readLE32 (body);
    const bool info = listType == chunkId ("INFO") || listType == chunkId ("info");
    const bool adtl = listType == chunkId ("adtl");

    if (! info && ! adtl)
        return juce::Result::ok();

    for (size_t pos = 4; pos + 8 <= size;)
    {
        const auto subType = readLE32 (body + pos);
        const auto subLength = (size_t) readLE32 (body + pos + 4);
        const auto available = size - pos - 8;

        if (adtl)
        {
            // The reader walks these by their declared sizes and reads their text by
            // "length - 4" or "length - 20": a size out of the list or too small for its
            // header sends it round the same bytes again and again.
            const bool text = subType == chunkId ("labl") || subType == chunkId ("note");
            const bool region = subType == chunkId ("ltxt");

            if (subLength > available)
                return fail (id, "holds a sub-chunk larger than itself");

            if ((text && subLength < 4) || (region && subLength < 20))
                return fail (id, "holds a sub-chunk too short for its header");

            const size_t textStart = text ? 4 : (region ? 20 : subLength);

            if (! isValidText (body + pos + 8 + textStart, subLength - textStart))
                return fail (id, "holds text that is not valid UTF-8");
        }
        else if (! isValidText (body + pos + 8, juce::jmin (subLength, available)))
        {
            return fail (id, "holds text that is not valid UTF-8");
        }

        pos += 8 + subLength + (subLength & 1);
    }

    return juce::Result::ok();
}

/** The content checks of the chunks the framework's reader parses. */
juce::Result checkChunkBody (juce::uint32 id, const juce::uint8* body, size_t size)
{
    if (id == chunkId ("fmt "))
    {
        // In an extensible format (40 bytes at least, or the reader ignores the rest) the
        // reader places one speaker per bit of the channel mask and numbers every further
        // channel upwards from discreteChannel0. The channel type holds no number past 255, so
        // more than 128 such channels make values the type cannot hold.
        static constexpr int unnamedChannelsTheReaderCanNumber = 256 - (int) juce::AudioChannelSet::discreteChannel0;

        // Without channels or a rate the framework's reader takes no file, and says nothing of
        // why; said here, the file is left out with its reason like any other damaged one.
        // The reader takes the 16 bytes of the basic format whatever size the chunk declares,
        // reading a shorter chunk's values out of the chunks after it.
        if (size < 16)
            return fail (id, "is too short");

        if (readLE16 (body + 2) == 0)
            return fail (id, "declares 0 channels");

        if (readLE32 (body + 4) == 0)
            return fail (id, "declares a sample rate of 0");

        if (size >= 40 && readLE16 (body) == 0xfffe)
        {
            const int channels = readLE16 (body + 2);
            const int named = countNamedSpeakers (readLE32 (body + 20));

            if (channels > named + unnamedChannelsTheReaderCanNumber)
                return fail (id, "declares " + juce::String (channels) + " channels for "
                                     + juce::String (named) + " speaker positions");
        }
    }
    else if (id == chunkId ("smpl"))
    {
        if (size >= 32 && readLE32 (body + 28) > SoundFileCheck::maximumSampleLoops)
            return fail (id, "declares " + juce::String (readLE32 (body + 28)) + " loops");
    }
    else if (id == chunkId ("cue "))
    {
        if (size >= 4 && readLE32 (body) > SoundFileCheck::maximumCuePoints)
            return fail (id, "declares " + juce::String (readLE32 (body)) + " cue points");
    }
    else if (id == chunkId ("bext"))
    {
        // Description, originator, its reference, date and time, then the coding history.
        static constexpr size_t fields[][2] = { { 0, 256 }, { 256, 32 }, { 288, 32 }, { 320, 10 }, { 330, 8 } };

        for (const auto& field : fields)
            if (field[0] < size && ! isValidText (body + field[0], juce::jmin (field[1], size - field[0])))
                return fail (id, "holds text that is not valid UTF-8");

        if (size > 602 && ! isValidText (body + 602, size - 602))
            return fail (id, "holds text that is not valid UTF-8");
    }
    else if (id == chunkId ("LIST"))
    {
        return checkList (id, body, size);
    }
    else if (id == chunkId ("axml") || id == chunkId ("iXML"))
    {
        const auto* zero = static_cast<const juce::uint8*> (std::memchr (body, 0, size));
        const auto textSize = zero != nullptr ? (size_t) (zero - body) : size;

        if (const auto checked = HostStateReader::checkXmlText (reinterpret_cast<const char*> (body), textSize); checked.failed())
            return fail (id, "is refused: " + checked.getErrorMessage());
    }
    else if (id == chunkId ("Trkn"))
    {
        if (! isValidText (body, size))
            return fail (id, "holds text that is not valid UTF-8");
    }

    return juce::Result::ok();
}

bool isParsedChunk (juce::uint32 id)
{
    static constexpr juce::uint32 parsed[] = { chunkId ("smpl"), chunkId ("cue "), chunkId ("bext"), chunkId ("LIST"),
                                               chunkId ("axml"), chunkId ("iXML"), chunkId ("Trkn"), chunkId ("inst"),
                                               chunkId ("INST"), chunkId ("acid"), chunkId ("fmt ") };
    return std::find (std::begin (parsed), std::end (parsed), id) != std::end (parsed);
}
} // namespace

//==============================================================================
juce::Result SoundFileCheck::checkStream (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    juce::uint8 header[12] = {};

    if (total < 12 || ! in.setPosition (0) || in.read (header, 12) != 12)
        return juce::Result::ok(); // too short to be a WAV file: the readers refuse it themselves

    const auto riff = readLE32 (header);
    const bool isRF64 = riff == chunkId ("RF64");

    if ((riff != chunkId ("RIFF") && ! isRF64) || readLE32 (header + 8) != chunkId ("WAVE"))
        return juce::Result::ok();

    // The reader stops at the end the RIFF header declares (RF64 declares it elsewhere);
    // whatever follows it in the file is never parsed.
    auto end = total;

    if (! isRF64)
        end = juce::jmin (total, (juce::int64) readLE32 (header + 4) + 8);

    for (juce::int64 pos = 12; pos + 8 <= end;)
    {
        juce::uint8 chunkHeader[8];

        if (! in.setPosition (pos) || in.read (chunkHeader, 8) != 8)
            break;

        const auto id = readLE32 (chunkHeader);
        const auto length = (juce::int64) readLE32 (chunkHeader + 4);
        const auto body = pos + 8;

        if (id == chunkId ("data"))
        {
            // Sample data may be declared longer than the file holds (an interrupted
            // recording); the loader reads only what is there. Nothing after it can be found.
            if (body + length > total)
                break;
        }
        else if (id == chunkId ("ds64"))
        {
            if (length < 28 || body + length > total)
                return fail (id, "is damaged");
        }
        else if (body + length > total)
        {
            return fail (id, "declares " + juce::String (length) + " bytes, but the file ends "
                                 + juce::String (total - body) + " bytes after its start");
        }
        else if (isParsedChunk (id))
        {
            if (length > maximumMetadataChunkBytes)
                return fail (id, "is larger than any sound's metadata");

            juce::HeapBlock<juce::uint8> bytes ((size_t) length + 1, true);

            if (in.read (bytes.get(), (int) length) != (int) length)
                return fail (id, "could not be read");

            if (const auto checked = checkChunkBody (id, bytes.get(), (size_t) length); checked.failed())
                return checked;
        }

        pos = body + length + (length & 1);
    }

    return juce::Result::ok();
}

juce::Result SoundFileCheck::checkFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("the file cannot be opened");

    return checkStream (in);
}

juce::String SoundFileCheck::describeUnreadable (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return "the file cannot be opened";

    if (in.getTotalLength() <= 0)
        return "the file is empty";

    juce::uint8 header[12] = {};
    const auto got = in.read (header, (int) sizeof (header));
    const auto extension = file.getFileExtension();

    if (extension.equalsIgnoreCase (".wav"))
    {
        if (got < 4 || (readLE32 (header) != chunkId ("RIFF") && readLE32 (header) != chunkId ("RF64")))
            return "not a WAV file: no RIFF header";

        if (got < 12 || readLE32 (header + 8) != chunkId ("WAVE"))
            return "not a WAV file: no WAVE header";

        return "its WAV sound format cannot be read";
    }

    if (extension.equalsIgnoreCase (".ogg"))
    {
        if (got < 4 || std::memcmp (header, "OggS", 4) != 0)
            return "not an Ogg file: no OggS header";

        return "its Ogg stream cannot be read as Ogg Vorbis";
    }

    return "no sound format reader takes it";
}

std::unique_ptr<juce::AudioFormatReader> SoundFileCheck::createReader (juce::AudioFormatManager& formats,
                                                                       const juce::File& file,
                                                                       juce::String& whyRefused)
{
    whyRefused.clear();

    if (const auto checked = checkFile (file); checked.failed())
    {
        whyRefused = checked.getErrorMessage();
        return {};
    }

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

} // namespace tovrin::audio
