#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tovrin::audio
{
//==============================================================================
/** Stores a rendered sound as a WAV or Ogg Vorbis file together with its root note and
    descriptive texts, so the preview sound library can play it at the right pitch.
*/
class SoundFileWriter final
{
public:
    /** The format value that selects Ogg Vorbis; every other value writes WAV. */
    static constexpr int oggVorbisFormat = 1;

    /** Writes every sample of every channel of the buffer into the file.

        The format decides the encoding, whatever the file's extension says. WAV samples are
        integer PCM at every bit depth (8, 16, 24 or 32), never floating point. A root note
        outside 0..127 is left out of the metadata. The file is replaced only once the new one
        is complete. On failure the error holds the reason, a file that was at the path stays
        as it was (else none is left there), and false is returned; on success the error is
        left as it was.
    */
    static bool writeSoundFile (const juce::AudioBuffer<float>& buffer,
                                double sampleRate,
                                const juce::File& file,
                                juce::String& error,
                                int bitsPerSample,
                                int rootNote,
                                int format);

    //==============================================================================
    /** The key/value metadata handed to the WAV writer. */
    [[nodiscard]] static juce::StringPairArray createWavMetadata (int rootNote);

    /** The single Vorbis comment text ("COMMENT") of an Ogg Vorbis sound. */
    [[nodiscard]] static juce::String createOggComment (int rootNote);

    /** The rights notice of a generated sound, dated with the current local year. */
    [[nodiscard]] static juce::String createRightsNotice();

private:
    SoundFileWriter() = delete;
};

} // namespace tovrin::audio
