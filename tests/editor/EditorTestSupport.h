#pragma once

#include "audio/NuvelAudioProcessor.h"
#include "audio/SoundFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace nuvel::test
{
/** A short sine sample where the preview looks for sounds, so that an editor finds a usable
    sound and does not start writing a sound package of its own. */
inline bool writeToneSound (const juce::File& folder = tovrin::audio::getSoundsDirectory())
{
    auto file = folder.getChildFile ("a_tone.wav");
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

/** How the audio of a processor stands when the user presses a play control. */
struct AudioPathCase
{
    enum Audio
    {
        neverStarted,
        running,
        stopped
    };

    const char* name;
    juce::AudioProcessor::WrapperType type;
    Audio audio;
    /** What the play controls say; empty where the audio runs and the sound plays. */
    juce::String noOutputText;
};

/** The ways there is no audio path to play into, and one with audio running. */
inline std::vector<AudioPathCase> audioPathCases()
{
    const juce::String standaloneText ("No audio output - choose one in Options > Audio/MIDI Settings");
    return {
        { "standalone program without an output device", juce::AudioProcessor::wrapperType_Standalone, AudioPathCase::neverStarted, standaloneText },
        { "standalone program whose device was closed", juce::AudioProcessor::wrapperType_Standalone, AudioPathCase::stopped, standaloneText },
        { "plug-in before the host starts its audio", juce::AudioProcessor::wrapperType_VST3, AudioPathCase::neverStarted,
          "No audio output - the host has not started audio for this plug-in" },
        { "running audio", juce::AudioProcessor::wrapperType_Standalone, AudioPathCase::running, {} },
    };
}

/** A processor of the case's wrapper type, as the framework's wrappers create it, with its
    audio started and stopped as the case says. */
inline std::unique_ptr<NuvelAudioProcessor> makeProcessorFor (const AudioPathCase& c)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
    auto processor = std::make_unique<NuvelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    if (c.audio != AudioPathCase::neverStarted)
        processor->prepareToPlay (44100.0, 512);

    if (c.audio == AudioPathCase::stopped)
        processor->releaseResources();

    return processor;
}
} // namespace nuvel::test
