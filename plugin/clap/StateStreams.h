#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_core/juce_core.h>

namespace tovrin::clap
{
//==============================================================================
/** Moves a state blob through the host's streams. A host may hand over fewer bytes than asked
    for in one call, so both directions loop until everything has passed or the stream fails.
*/
class StateStreams final
{
public:
    /** A blob larger than this is no state of ours; reading it would only hold memory. */
    static constexpr juce::int64 maximumStateBytes = 64 * 1024 * 1024;

    /** Reads the stream to its end. False when the stream reports an error, claims more bytes
        than it was asked for, or holds more than maximumStateBytes.
    */
    static bool readAll (const abi::InputStream& stream, juce::MemoryBlock& destination);

    /** Writes every byte. False when the stream reports an error or stops taking bytes. */
    static bool writeAll (const abi::OutputStream& stream, const void* data, size_t size);

private:
    StateStreams() = delete;
};

} // namespace tovrin::clap
