#include "audio/NarrationPlayer.h"

#include "audio/SoundFileCheck.h"

NarrationPlayer::NarrationPlayer()
{
    formatManager.registerBasicFormats();
    readAheadThread.startThread();
}

NarrationPlayer::~NarrationPlayer()
{
    transport.setSource (nullptr);
    // Without a time limit: the thread ends as soon as it runs, and one stopped by force on a
    // busy machine would take the process down.
    readAheadThread.stopThread (-1);
    mixBuffer.setSize (0, 0);
    readerSource.reset();
}

//==============================================================================
void NarrationPlayer::prepareToPlay (double sampleRate, int blockSize)
{
    transport.prepareToPlay (blockSize, sampleRate);

    // Never empty: a host that announces no block size still gets its narration.
    mixBuffer.setSize (2, juce::jmax (minimumMixSamples, blockSize));

    prepared = true;
}

void NarrationPlayer::releaseResources()
{
    prepared = false;
    transport.releaseResources();
}

//==============================================================================
bool NarrationPlayer::play (const juce::File& file, juce::String& error)
{
    if (! prepared)
    {
        error = "NarrationPlayer::prepareToPlay() was not called yet";
        return false;
    }

    if (! file.existsAsFile())
    {
        error = "Narration file not found: " + file.getFullPathName();
        return false;
    }

    // A narration comes from a demo script or a speech provider's answer: outside input, checked
    // the way the sounds in a sounds folder are before the framework's reader sees it.
    juce::String whyRefused;
    std::unique_ptr<juce::AudioFormatReader> reader (tovrin::audio::SoundFileCheck::createReader (formatManager, file, whyRefused));

    if (whyRefused.isNotEmpty())
    {
        error = "Narration file refused: " + file.getFullPathName() + ": " + whyRefused;
        return false;
    }

    if (reader == nullptr)
    {
        error = "Unrecognised or unreadable audio format: " + file.getFullPathName();
        return false;
    }

    const auto fileRate = reader->sampleRate;
    const auto fileChannels = (int) reader->numChannels;
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    transport.stop();
    // The transport swaps sources under its own lock, so the audio thread never sees the old
    // one after this returns and it can be deleted.
    transport.setSource (newSource.get(), readAheadSamples, &readAheadThread, fileRate, maxFileChannels);
    readerSource = std::move (newSource);

    monoSource = (fileChannels == 1);

    transport.setPosition (0.0);
    transport.start();
    return true;
}

void NarrationPlayer::mixInto (juce::AudioBuffer<float>& output)
{
    if (! prepared)
        return;

    // A host may send a larger block than it announced; that block is mixed in pieces of the
    // prepared size, since growing the buffer here would allocate on the audio thread.
    const auto capacity = mixBuffer.getNumSamples();
    const auto numSamples = output.getNumSamples();

    for (int done = 0; done < numSamples && capacity > 0;)
    {
        const auto count = juce::jmin (capacity, numSamples - done);

        mixBuffer.clear (0, count);
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&mixBuffer, 0, count));

        if (monoSource)
            mixBuffer.copyFrom (1, 0, mixBuffer, 0, 0, count);

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            output.addFrom (channel, done, mixBuffer, channel == 0 ? 0 : 1, 0, count);

        done += count;
    }
}
