/*
 * Copies a state blob between the host's stream callbacks and memory, looping because each host
 * call may move fewer bytes than asked. Reading fills the destination from its start in 64 KiB
 * chunks until the stream reports zero. Writing advances through the buffer until every byte is
 * taken.
 */
#include "plugin/clap/StateStreams.h"

namespace tovrin::clap
{
bool StateStreams::readAll (const abi::InputStream& stream, juce::MemoryBlock& destination)
{
    if (stream.read == nullptr)
        return false;

    constexpr size_t chunkSize = 64 * 1024;
    // false makes writing start at the beginning of destination, and the flush below trims the
    // block to the bytes written.
    juce::MemoryOutputStream collected (destination, false);
    juce::HeapBlock<char> chunk (chunkSize);

    for (;;)
    {
        const auto got = stream.read (&stream, chunk.get(), chunkSize);

        if (got == 0)
            break;

        if (got < 0 || (uint64_t) got > chunkSize)
            return false;

        // The limit is checked before the chunk is written, so a stream that already holds 64 MiB
        // fails on its next byte.
        if (collected.getPosition() + got > maximumStateBytes)
            return false;

        collected.write (chunk.get(), (size_t) got);
    }

    collected.flush();
    return true;
}

bool StateStreams::writeAll (const abi::OutputStream& stream, const void* data, size_t size)
{
    if (stream.write == nullptr)
        return false;

    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (written < size)
    {
        const auto put = stream.write (&stream, bytes + written, (uint64_t) (size - written));

        // A stream that takes nothing would keep us here for ever.
        if (put <= 0 || (uint64_t) put > size - written)
            return false;

        written += (size_t) put;
    }

    return true;
}

} // namespace tovrin::clap
