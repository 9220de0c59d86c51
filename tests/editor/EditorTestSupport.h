#pragma once

#include "audio/SoundFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace nuvel::test
{
/** A short sine sample where the preview looks for sounds, so that an editor finds a usable
    sound and does not start writing a sound package of its own. */
inline bool writeToneSound()
{
    auto file = tovrin::audio::getSoundsDirectory().getChildFile ("a_tone.wav");
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> buffer (1, 22050);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.06f));

    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace nuvel::test
