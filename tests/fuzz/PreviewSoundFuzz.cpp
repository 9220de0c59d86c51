// A sound file in a sounds folder, opened the way the preview sound loader opens it.

#include "FuzzTarget.h"

#include "audio/SamplePreviewPlayer.h"
#include "audio/SoundFileCheck.h"

#include <cstring>

NUVEL_FUZZ_TARGET (PreviewSound)
{
    static juce::AudioFormatManager formats;

    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    // The loader finds sounds by extension; the content decides which reader takes them.
    const bool looksLikeOgg = size >= 4 && std::memcmp (data, "OggS", 4) == 0;
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (looksLikeOgg ? "fuzz-sound.ogg" : "fuzz-sound.wav");

    // An empty file stays a file (writing no bytes deletes it).
    if (size == 0 ? ! (file.deleteFile() && file.create()) : ! file.replaceWithData (data, size))
        return;

    juce::String whyRefused;
    auto reader = tovrin::audio::SoundFileCheck::createReader (formats, file, whyRefused);

    // As the scan does: a file left out always has a reason to give.
    if (reader == nullptr && whyRefused.isEmpty())
        whyRefused = tovrin::audio::SoundFileCheck::describeUnreadable (file);
    else if (reader != nullptr)
        whyRefused = tovrin::audio::SamplePreviewPlayer::describeUnplayable (*reader, file);

    nuvel::fuzz::requireThat (reader != nullptr || whyRefused.isNotEmpty(), "a file no reader takes is left out with a reason");

    if (reader != nullptr)
    {
        juce::ignoreUnused (reader->metadataValues.getValue ("MidiUnityNote", {}).getIntValue());

        // As the loader does: no more frames than an uncompressed file can hold, two channels
        // at most, and only a bounded stretch of them here.
        auto frames = juce::jmin (reader->lengthInSamples, (juce::int64) 1 << 16);

        if (reader->getFormatName() == juce::WavAudioFormat().getFormatName())
            frames = juce::jmin (frames, file.getSize() / ((juce::int64) juce::jmax (1u, reader->numChannels) * juce::jmax (1u, reader->bitsPerSample / 8u)));

        if (frames > 0 && reader->numChannels > 0)
        {
            juce::AudioBuffer<float> buffer (juce::jlimit (1, 2, (int) reader->numChannels), (int) frames);
            reader->read (&buffer, 0, (int) frames, 0, true, true);
        }
    }
}
