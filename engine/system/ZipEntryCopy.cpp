/*
 * Copies one entry of a zip archive into a file in 64 KiB blocks, holding the stream to the size
 * the entry declares. A stream that ends early or runs past that size is reported as such, not
 * taken. shouldStop, when set, is asked before each block. Any outcome but copied deletes the
 * destination afterwards, so only a complete copy stays on disk.
 */
#include "engine/system/ZipEntryCopy.h"

#include <memory>

ZipEntryCopy::Outcome ZipEntryCopy::toFile (juce::ZipFile& archive, int index, const juce::File& destination,
                                            const std::function<bool()>& shouldStop)
{
    const auto* entry = archive.getEntry (index);

    if (entry == nullptr)
        return Outcome::cannotRead;

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (index));

    if (in == nullptr)
        return Outcome::cannotRead;

    const auto declared = entry->uncompressedSize;
    auto outcome = Outcome::copied;

    {
        // Any existing file is removed first, because a juce::FileOutputStream writes on after an
        // existing file's content.
        if (! destination.deleteFile())
            return Outcome::cannotWrite;

        juce::FileOutputStream out (destination, 65536);

        if (out.failedToOpen())
            return Outcome::cannotWrite;

        constexpr int blockBytes = 65536;
        juce::HeapBlock<char> block (blockBytes);
        juce::int64 written = 0;

        for (;;)
        {
            if (shouldStop && shouldStop())
            {
                outcome = Outcome::stopped;
                break;
            }

            // One byte more than the rest of the declared size, so a longer entry shows itself
            // without more than that byte being read, let alone written.
            const auto wanted = (int) juce::jmin ((juce::int64) blockBytes, declared - written + 1);
            const auto got = in->read (block.get(), wanted);

            if (got <= 0)
            {
                // A read of nothing ends the copy, and fewer bytes than declared mark a short
                // entry.
                if (written < declared)
                    outcome = Outcome::shorterThanDeclared;

                break;
            }

            // With 100 bytes declared and none written, the read asks for 101 bytes; getting all
            // 101 lands here before any of them is written.
            if (written + got > declared)
            {
                outcome = Outcome::largerThanDeclared;
                break;
            }

            if (! out.write (block.get(), (size_t) got))
            {
                outcome = Outcome::cannotWrite;
                break;
            }

            written += got;
        }

        out.flush();

        // Checked after the flush so that a failure writing the buffered tail counts; any earlier
        // outcome keeps its own value.
        if (outcome == Outcome::copied && out.getStatus().failed())
            outcome = Outcome::cannotWrite;
    }

    // The stream's scope has already closed the file before a stopped or failed copy is deleted.
    if (outcome != Outcome::copied)
        destination.deleteFile();

    return outcome;
}
