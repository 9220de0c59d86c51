#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tovrin::audio
{
//==============================================================================
/** Checks a sound file from a sounds folder before the framework's reader is built on it.

    The framework's WAV reader trusts the chunk sizes a file declares: it allocates what a
    "smpl", "bext", "inst" or "cue " chunk claims (4 GB for a 96-byte file), builds metadata for
    every loop a sampler chunk declares, parses embedded XML without limits, takes text
    chunks as UTF-8 unchecked, and numbers the channels an extensible format chunk declares
    beyond its channel mask past what the framework's channel type can hold. A file in a sounds folder is outside input, read at every
    instance's start, so its chunk structure is checked here against the file's real size
    first, and a file that fails is refused whole (the loader skips it and logs why).
    Files that are not RIFF/RF64 WAV files pass unchecked to the other format readers.
*/
class SoundFileCheck final
{
public:
    /** More loops or cue points than any sampler file holds; beyond them a file is refused
        rather than turned into millions of metadata entries.
    */
    static constexpr juce::uint32 maximumSampleLoops = 1024;
    static constexpr juce::uint32 maximumCuePoints = 4096;

    /** The largest metadata chunk read for checking; larger ones are refused. */
    static constexpr juce::int64 maximumMetadataChunkBytes = 16 * 1024 * 1024;

    /** Ok, or the reason the file must not reach the framework's reader. */
    [[nodiscard]] static juce::Result checkFile (const juce::File& file);

    /** The same check on a stream (from its start to its total length). */
    [[nodiscard]] static juce::Result checkStream (juce::InputStream& in);

    /** Why no format reader takes a file that the check let through (an empty file, text named
        like a sound, a format no reader decodes): a reason for a user, never empty.
    */
    [[nodiscard]] static juce::String describeUnreadable (const juce::File& file);

    /** The reader the loaders use: the file checked first, then the manager's own reader.
        nullptr when the file is refused (@p whyRefused says why) or no format reads it
        (@p whyRefused empty).
    */
    [[nodiscard]] static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats,
                                                                                const juce::File& file,
                                                                                juce::String& whyRefused);

    SoundFileCheck() = delete;
};

} // namespace tovrin::audio
